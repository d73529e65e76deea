// How long a test waits for what another thread or process answers (the X
// server, a window manager, the audio stream, a child process) before it
// fails: long enough for a machine whose two cores are busy with other work
// as well. A test waits for the answer itself, never for a share of time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline constexpr int outsideAnswerLimitMs = 60000;

// Takes a step (a turn of the message loop, say), then asks whether the
// condition holds, until it does or the limit has passed: true when it held.
// Between tries the thread gives way to the one that answers.
inline bool waitUntil(const std::function<bool()>& condition, const std::function<void()>& step = {},
                      int limitMs = outsideAnswerLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (step)
            step();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}
