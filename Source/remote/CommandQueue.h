// What a phone's commands leave for the message thread: bounded in entries
// and taken at a bounded rate, yet never behind the phone. A later move of a
// control replaces the one still waiting and goes to the end, so applying the
// queue in order leaves every setting where the phone's last command put it,
// also where two controls act on one setting. A barrier (a state request, a
// preset key) reads or depends on what came before it: no move passes it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace corvanthe {

class CommandQueue {
public:
    using Work = std::function<void()>;

    CommandQueue(size_t capacity, double perSecond, double burst);

    // An empty key is never replaced. A barrier with a key replaces its own
    // kind only.
    void push(const std::string& key, bool isBarrier, Work work);
    bool isFull() const;
    // The entries that may run now, in order, as many as the rate allows;
    // each one taken counts against it.
    std::vector<Work> take(double nowMs);
    // Milliseconds until take gives something: 0 now, negative never (empty).
    double msUntilReady(double nowMs) const;
    // Empty, with a full burst from nowMs on.
    void reset(double nowMs);

private:
    struct Entry {
        std::string key;
        bool isBarrier;
        Work work;
    };

    double tokensAt(double nowMs) const;

    const size_t capacity;
    const double perSecond, burst;
    mutable std::mutex lock;
    std::deque<Entry> entries;
    double tokens;
    double tokensTime = 0.0;
};

} // namespace corvanthe
