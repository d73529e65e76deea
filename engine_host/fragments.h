// Cuts the tone generator's fixed 128-sample fragments into chunks of any
// length without a gap or a repeat: the unused rest of a fragment waits for
// the next chunk, across callbacks too.
#pragma once

#include <cstring>

// fragment holds the last rendered fragment of fragmentLength samples, of
// which the last *left are not yet taken; render(fragment) writes a new one.
template <typename Render>
inline void takeFromFragments(float* fragment, int fragmentLength, int* left, float* out, int n, Render&& render)
{
    while (n > 0) {
        if (*left == 0) {
            render(fragment);
            *left = fragmentLength;
        }
        const int take = n < *left ? n : *left;
        memcpy(out, fragment + (fragmentLength - *left), sizeof(float) * static_cast<size_t>(take));
        out += take;
        n -= take;
        *left -= take;
    }
}
