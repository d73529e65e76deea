// Feeds arbitrary bytes, as a phone on the network could send them, through
// the line splitter and the remote-control codec. Every accepted command must
// carry its fields within the ranges the codec promises.
#include "Source/remote/LineSplitter.h"
#include "Source/remote/RemoteCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using corvanthe::RemoteCodec;
    corvanthe::LineSplitter splitter(RemoteCodec::maxLineBytes);
    // The first byte picks the piece size, so framing across reads is fuzzed too.
    const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    for (size_t at = 0; at < size; at += piece) {
        const auto* bytes = reinterpret_cast<const char*>(data + at);
        if (!splitter.append(bytes, std::min(piece, size - at)))
            break;
        while (auto line = splitter.next()) {
            if (line->size() > RemoteCodec::maxLineBytes)
                std::abort();
            const auto command = RemoteCodec::parse(*line);
            if (command && !(command->realValue >= 0.0f && command->realValue <= 1.0f))
                std::abort();
        }
    }
    return 0;
}
