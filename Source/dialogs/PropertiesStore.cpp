#include "PropertiesStore.h"

#include "common/FileStore.h"

namespace {

// JUCE's own names, so a PropertiesFile reads what we write.
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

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
    return saved;
}
