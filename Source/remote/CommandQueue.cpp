/*
 * Keeps waiting work in one ordered deque, with a token bucket that limits how fast it drains.
 * push tidies the queue as it appends, take moves out a prefix, and msUntilReady tells when take
 * is worth calling again. Work is handed back instead of run, so none of it executes under the
 * lock. isFull reports the capacity; push does not enforce it.
 */
#include "CommandQueue.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvanthe {

CommandQueue::CommandQueue(size_t capacity, double perSecond, double burst, double readingDueMs)
    : capacity(capacity), perSecond(perSecond), burst(burst), readingDueMs(readingDueMs), tokens(burst)
{
}

void CommandQueue::push(const std::string& key, Kind kind, Work work, double nowMs)
{
    const std::lock_guard<std::mutex> guard(lock);
    double askedMs = nowMs;
    if (!key.empty() && kind != Kind::barrier) {
        // The newest match is enough, because earlier pushes left at most one entry per key in a
        // run of moves.
        for (size_t i = entries.size(); i-- > 0;) {
            const auto& entry = entries[i];
            const bool isSame = entry.kind == kind && entry.key == key;
            if (!isSame && entry.kind != Kind::move)
                break;  // nothing is replaced across a barrier or another reading
            if (!isSame)
                continue;
            // The earlier request is answered by this reading: it keeps its turn's time.
            askedMs = std::min(askedMs, entry.askedMs);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            // The reading merged away held the moves before and after it
            // apart: they now form one run, where a later move replaces an
            // earlier one.
            if (kind == Kind::reading)
                dropReplacedMoves(i);
            break;
        }
    }
    entries.push_back({ key, kind, std::move(work), askedMs });
}

void CommandQueue::dropReplacedMoves(size_t from)
{
    // The run reaches back to the barrier or reading before it.
    size_t first = std::min(from, entries.size());
    while (first > 0 && entries[first - 1].kind == Kind::move)
        --first;
    std::set<std::string> later;
    // Entries behind from are all moves, since push passed nothing else on its way back. Scanning
    // from the end meets each key's last move first, so A, B, A becomes B, A.
    for (size_t i = entries.size(); i-- > first;) {
        const auto& key = entries[i].key;
        if (key.empty() || later.insert(key).second)
            continue;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool CommandQueue::isFull() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return entries.size() >= capacity;
}

size_t CommandQueue::size() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return entries.size();
}

double CommandQueue::tokensAt(double nowMs) const
{
    // Call with the lock held. At 20 per second, 100 ms add 2 tokens, up to burst; a clock that
    // steps back adds none.
    return std::min(burst, tokens + std::max(0.0, nowMs - tokensTime) * perSecond / 1000.0);
}

std::vector<CommandQueue::Work> CommandQueue::take(double nowMs)
{
    const std::lock_guard<std::mutex> guard(lock);
    tokens = tokensAt(nowMs);
    tokensTime = nowMs;
    auto count = std::min(entries.size(), static_cast<size_t>(std::floor(tokens)));
    // Stretches the prefix to the last due reading, since running that reading alone would put it
    // ahead of the moves it depends on.
    for (size_t i = entries.size(); i-- > count;)
        if (entries[i].kind == Kind::reading && nowMs - entries[i].askedMs >= readingDueMs) {
            count = i + 1;
            break;
        }
    tokens = std::max(0.0, tokens - static_cast<double>(count));
    std::vector<Work> ready;
    ready.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        ready.push_back(std::move(entries.front().work));
        entries.pop_front();
    }
    return ready;
}

double CommandQueue::msUntilReady(double nowMs) const
{
    const std::lock_guard<std::mutex> guard(lock);
    if (entries.empty())
        return -1.0;
    // The wait for one whole token: with 0.4 left at 20 per second, 0.6 * 1000 / 20 = 30 ms. A
    // reading that falls due sooner shortens it.
    double dueMs = (1.0 - tokensAt(nowMs)) * 1000.0 / perSecond;
    for (const auto& entry : entries)
        if (entry.kind == Kind::reading)
            dueMs = std::min(dueMs, entry.askedMs + readingDueMs - nowMs);
    return std::max(0.0, dueMs);
}

void CommandQueue::reset(double nowMs)
{
    const std::lock_guard<std::mutex> guard(lock);
    entries.clear();
    tokens = burst;
    tokensTime = nowMs;
}

} // namespace corvanthe
