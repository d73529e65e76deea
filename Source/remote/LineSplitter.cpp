/*
 * Gathers stream bytes and returns whole lines without their line feed. Lines waiting for next lie
 * between start and partialStart, and the unfinished tail follows. One line over maxLineBytes
 * drops everything and makes append refuse more until clear.
 */
#include "LineSplitter.h"

namespace corvanthe {

bool LineSplitter::append(const char* data, size_t size)
{
    if (overflowed)
        return false;
    const size_t oldSize = buffer.size();
    buffer.append(data, size);
    // Only the new bytes are scanned, so a long stream costs linear time.
    for (size_t lf = buffer.find('\n', oldSize); lf != std::string::npos; lf = buffer.find('\n', lf + 1)) {
        if (lf - partialStart > maxLineBytes)
            overflowed = true;
        partialStart = lf + 1;
    }
    if (buffer.size() - partialStart > maxLineBytes)
        overflowed = true;
    if (overflowed) {
        buffer.clear();
        buffer.shrink_to_fit();
        start = partialStart = 0;
    }
    return !overflowed;
}

std::optional<std::string> LineSplitter::next()
{
    if (start == partialStart)
        return std::nullopt;
    const size_t lf = buffer.find('\n', start);
    std::string line = buffer.substr(start, lf - start);
    start = lf + 1;
    // Read bytes are erased only once they pass half the buffer, so many short lines do not each
    // shift the rest.
    if (start > buffer.size() / 2) {
        buffer.erase(0, start);
        partialStart -= start;
        start = 0;
    }
    return line;
}

void LineSplitter::clear()
{
    buffer.clear();
    start = partialStart = 0;
    overflowed = false;
}

} // namespace corvanthe
