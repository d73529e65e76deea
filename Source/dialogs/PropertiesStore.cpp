#include "PropertiesStore.h"

#include "common/FileStore.h"

#include <set>

namespace {

// JUCE's own names, so a PropertiesFile reads what we write.
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

// The files whose failed write was told. A store is made afresh for every
// change, so what was told is kept for the whole run, by path.
std::set<juce::String>& failuresTold()
{
    static std::set<juce::String> paths;
    return paths;
}

} // namespace

juce::String PropertiesStore::getValue(const juce::String& key, const juce::String& fallback) const
{
    FileStore::ReadStatus status;
    const auto xml = FileStore::readXml(file, FileStore::settingsCap, status);
    if (xml == nullptr || !xml->hasTagName(fileTag))
        return fallback;
    if (const auto* entry = xml->getChildByAttribute(nameAttribute, key); entry != nullptr && entry->hasTagName(valueTag))
        return entry->getStringAttribute(valueAttribute);
    return fallback;
}

PropertiesStore::Saved PropertiesStore::setValue(const juce::String& key, const juce::String& value)
{
    GuardedFile guarded(file, FileStore::settingsCap);
    auto xml = guarded.loadXml();
    if (xml != nullptr && !xml->hasTagName(fileTag)) {
        guarded.markUnusable();
        xml = nullptr;
    }
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement>(fileTag);
    auto* entry = xml->getChildByAttribute(nameAttribute, key);
    if (entry == nullptr) {
        entry = xml->createNewChildElement(valueTag);
        entry->setAttribute(nameAttribute, key);
    }
    entry->setAttribute(valueAttribute, value);
    Saved saved;
    saved.result = guarded.saveXml(*xml);
    saved.keptCopy = guarded.getKeptCopy();
    const auto path = file.getFullPathName();
    if (saved.result.failed())
        saved.isFailureToTell = failuresTold().insert(path).second;
    else
        failuresTold().erase(path);
    return saved;
}
