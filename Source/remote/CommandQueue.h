// What a phone's commands leave for the message thread: bounded in entries
// and taken at a bounded rate, yet never behind the phone. A later move of a
// control replaces the one still waiting and goes to the end, so applying the
// queue in order leaves every setting where the phone's last command put it,
// also where two controls act on one setting. A barrier (a preset key) or a
// reading (a state request) depends on what came before it: no move passes
// it. A reading still waiting is merged into a later one of its kind, which
// reads a console at least as new; the moves it held apart then replace one
// another too, so a phone that asks after every move never fills the queue.
// The merged reading keeps the time of the oldest request in it, and once
// that has waited its due time, it is taken with everything before it, past
// the rate: a reading is never starved by moves that keep coming behind it.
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

    enum class Kind {
        move,     // replaced by a later move of the same key
        barrier,  // never replaced, never passed
        reading,  // merged into a later reading of the same key, when nothing else holds them apart
    };

    // readingDueMs: how long a reading may wait before the rate stops holding it back.
    CommandQueue(size_t capacity, double perSecond, double burst, double readingDueMs);

    // An empty key is never replaced. nowMs on the clock that take reads.
    void push(const std::string& key, Kind kind, Work work, double nowMs);
    bool isFull() const;
    size_t size() const;
    // The entries that may run now, in order: as many as the rate allows,
    // and at least up to the last reading that is due. Each one taken counts
    // against the rate, which never goes below nothing.
    std::vector<Work> take(double nowMs);
    // Milliseconds until take gives something: 0 now, negative never (empty).
    double msUntilReady(double nowMs) const;
    // Empty, with a full burst from nowMs on.
    void reset(double nowMs);

private:
    struct Entry {
        std::string key;
        Kind kind;
        Work work;
        double askedMs;  // a reading: when the oldest request merged into it came
    };

    double tokensAt(double nowMs) const;
    // In the run of moves around index from, keeps each key's last move.
    void dropReplacedMoves(size_t from);

    const size_t capacity;
    const double perSecond, burst, readingDueMs;
    mutable std::mutex lock;
    std::deque<Entry> entries;
    double tokens;
    double tokensTime = 0.0;
};

} // namespace corvanthe
