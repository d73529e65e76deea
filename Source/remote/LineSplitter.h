// Cuts a received byte stream into lines at each line feed, holding at most
// one line's worth of bytes: a peer that never ends its line cannot make the
// buffer grow past the cap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace corvanthe {

class LineSplitter {
public:
    explicit LineSplitter(size_t maxLineBytes) : maxLineBytes(maxLineBytes) {}

    // False once any line (ended or not) has grown past the cap; the stream
    // can no longer be framed and nothing more is taken.
    bool append(const char* data, size_t size);
    // The next complete line without its line feed, in arrival order.
    std::optional<std::string> next();
    bool hasLine() const { return start != partialStart; }
    bool hasOverflowed() const { return overflowed; }
    void clear();

private:
    size_t maxLineBytes;
    std::string buffer;
    size_t start = 0;         // first byte not handed out yet
    size_t partialStart = 0;  // first byte of the line still without its line feed
    bool overflowed = false;
};

} // namespace corvanthe
