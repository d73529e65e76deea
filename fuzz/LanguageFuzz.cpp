// Feeds arbitrary text to the language-file reader and looks up every entry
// it finds: each id answers with the text of the first entry of that id in
// the first section of that name.
#include "dialogs/LanguageManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto document = LanguageManager::parseLanguageText(text);
    if (document == nullptr)
        return 0;
    for (const auto* section : document->getChildIterator()) {
        const auto* firstSection = document->getChildByName(section->getTagName());
        for (const auto* entry : section->getChildIterator()) {
            const auto id = entry->getStringAttribute("id");
            const auto* first = firstSection->getChildByAttribute("id", id);
            const auto expected = first != nullptr ? first->getAllSubText() : section->getTagName() + "." + id;
            if (LanguageManager::findText(*document, section->getTagName(), id) != expected)
                __builtin_trap();
        }
    }
    return 0;
}
