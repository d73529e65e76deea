#include "Scheduler.h"

namespace {

class SystemScheduler final : public Scheduler {
public:
    void callAfterDelay(int milliseconds, std::function<void()> call) override
    {
        juce::Timer::callAfterDelay(milliseconds, std::move(call));
    }
    juce::uint32 getMillisecondCounter() const override { return juce::Time::getMillisecondCounter(); }
};

} // namespace

Scheduler& Scheduler::system()
{
    static SystemScheduler instance;
    return instance;
}
