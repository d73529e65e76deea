// The pictures compiled into the program, decoded once per byte array through
// JUCE's image cache, so widgets of the same picture share one image.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace BuiltInImages {

enum class Picture {
    console,
    knob,
    drawbarBlack,
    drawbarBrown,
    drawbarWhite,
    pedalBlackKey,
    pedalBlackKeyPushed,
    pedalWhiteKey,
    pedalWhiteKeyPushed
};

// The decoded picture, or an invalid image when it does not decode (or while
// a ScopedUnavailable lives). Message thread.
juce::Image get(Picture picture);

// While one lives, get() returns invalid images, so the widgets built then
// draw their substitutes: the console's layout and the widgets' fallbacks are
// tested that way.
class ScopedUnavailable {
public:
    ScopedUnavailable();
    ~ScopedUnavailable();
    JUCE_DECLARE_NON_COPYABLE(ScopedUnavailable)
};

}  // namespace BuiltInImages
