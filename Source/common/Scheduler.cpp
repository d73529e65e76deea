#include "Scheduler.h"

#include <memory>
#include <vector>

namespace {

// JUCE's own delayed call deletes itself only when it runs: one still waiting
// at quit is leaked, with whatever it holds. These are owned here instead.
class SystemScheduler final : public Scheduler {
public:
    void callAfterDelay(int milliseconds, std::function<void()> call) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        pending.push_back(std::make_unique<PendingCall>(*this, std::move(call)));
        pending.back()->startTimer(juce::jmax(1, milliseconds));
    }
    juce::uint32 getMillisecondCounter() const override { return juce::Time::getMillisecondCounter(); }
    void cancelPending() override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        // Moved out first: a dropped call's captures may schedule again as
        // they are destroyed.
        auto dropped = std::move(pending);
        pending.clear();
    }

private:
    struct PendingCall final : private juce::Timer {
        PendingCall(SystemScheduler& s, std::function<void()> c) : owner(s), call(std::move(c)) {}
        using juce::Timer::startTimer;

        void timerCallback() override
        {
            stopTimer();
            // This call is deleted before it runs, so it may schedule or drop
            // calls itself.
            auto run = std::move(call);
            owner.forget(this);
            run();
        }

        SystemScheduler& owner;
        std::function<void()> call;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PendingCall)
    };

    void forget(PendingCall* done)
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->get() == done) {
                pending.erase(it);
                return;
            }
    }

    std::vector<std::unique_ptr<PendingCall>> pending;
};

} // namespace

Scheduler& Scheduler::system()
{
    static SystemScheduler instance;
    return instance;
}
