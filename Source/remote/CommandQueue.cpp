#include "CommandQueue.h"

#include <algorithm>
#include <cmath>

namespace corvanthe {

CommandQueue::CommandQueue(size_t capacity, double perSecond, double burst)
    : capacity(capacity), perSecond(perSecond), burst(burst), tokens(burst)
{
}

void CommandQueue::push(const std::string& key, bool isBarrier, Work work)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (!key.empty()) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->key == key) {
                entries.erase(std::next(it).base());
                break;
            }
            if (it->isBarrier)
                break;
        }
    }
    entries.push_back({ key, isBarrier, std::move(work) });
}

bool CommandQueue::isFull() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return entries.size() >= capacity;
}

double CommandQueue::tokensAt(double nowMs) const
{
    return std::min(burst, tokens + std::max(0.0, nowMs - tokensTime) * perSecond / 1000.0);
}

std::vector<CommandQueue::Work> CommandQueue::take(double nowMs)
{
    const std::lock_guard<std::mutex> guard(lock);
    tokens = tokensAt(nowMs);
    tokensTime = nowMs;
    const auto count = std::min(entries.size(), static_cast<size_t>(std::floor(tokens)));
    tokens -= static_cast<double>(count);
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
    return std::max(0.0, (1.0 - tokensAt(nowMs)) * 1000.0 / perSecond);
}

void CommandQueue::reset(double nowMs)
{
    const std::lock_guard<std::mutex> guard(lock);
    entries.clear();
    tokens = burst;
    tokensTime = nowMs;
}

} // namespace corvanthe
