#include "BuiltInImages.h"

#include "BinaryData.h"

namespace BuiltInImages {

namespace {
int numUnavailableScopes = 0;

struct Bytes {
    const char* data;
    int size;
};

Bytes bytesOf(Picture picture)
{
    switch (picture) {
    case Picture::console:
        return { BinaryData::console_png, BinaryData::console_pngSize };
    case Picture::knob:
        return { BinaryData::knob_png, BinaryData::knob_pngSize };
    case Picture::drawbarBlack:
        return { BinaryData::drawbar_black_png, BinaryData::drawbar_black_pngSize };
    case Picture::drawbarBrown:
        return { BinaryData::drawbar_brown_png, BinaryData::drawbar_brown_pngSize };
    case Picture::drawbarWhite:
        return { BinaryData::drawbar_white_png, BinaryData::drawbar_white_pngSize };
    case Picture::pedalBlackKey:
        return { BinaryData::pedal_black_key_png, BinaryData::pedal_black_key_pngSize };
    case Picture::pedalBlackKeyPushed:
        return { BinaryData::pedal_black_key_push_png, BinaryData::pedal_black_key_push_pngSize };
    case Picture::pedalWhiteKey:
        return { BinaryData::pedal_white_key_png, BinaryData::pedal_white_key_pngSize };
    case Picture::pedalWhiteKeyPushed:
        return { BinaryData::pedal_white_key_push_png, BinaryData::pedal_white_key_push_pngSize };
    }
    return { nullptr, 0 };
}
}  // namespace

juce::Image get(Picture picture)
{
    if (numUnavailableScopes > 0)
        return {};
    const auto bytes = bytesOf(picture);
    if (bytes.data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory(bytes.data, bytes.size);
}

ScopedUnavailable::ScopedUnavailable() { ++numUnavailableScopes; }
ScopedUnavailable::~ScopedUnavailable() { --numUnavailableScopes; }

}  // namespace BuiltInImages
