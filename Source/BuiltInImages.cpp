#include "BuiltInImages.h"

namespace BuiltInImages {

namespace {
int numUnavailableScopes = 0;
}

juce::Image get(Picture)
{
    // Not built yet: the pictures are not compiled in, so every widget draws
    // its substitute.
    return {};
}

ScopedUnavailable::ScopedUnavailable() { ++numUnavailableScopes; }
ScopedUnavailable::~ScopedUnavailable() { --numUnavailableScopes; }

}  // namespace BuiltInImages
