// The keys a view draws must be the keys its state holds, however fast they
// move. A window paints later than a repaint is asked for, from the state of
// then, and keeps the pixels it painted: the screen below does the same, so
// a key struck or let go between a relight tick and the paint is drawn as it
// is at the paint.
#include "common/KeyRelightTimer.h"
#include "midi/UIKeyboardNoteHandler.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

constexpr int channel = UIKeyboardNoteHandler::displayOnlyChannel;

// The view's pixels as a window keeps them: repaints asked for gather until
// paintPending(), which draws only those areas.
class Screen final : public juce::CachedComponentImage {
public:
    explicit Screen(juce::Component& c) : view(c), pixels(juce::Image::ARGB, c.getWidth(), c.getHeight(), true) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        pending.add(view.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        pending.add(area);
        return true;
    }
    void releaseResources() override {}

    void paintPending()
    {
        if (pending.isEmpty())
            return;
        juce::Graphics g(pixels);
        g.reduceClipRegion(pending);
        view.paintEntireComponent(g, false);
        pending.clear();
    }

    juce::Component& view;
    juce::Image pixels;
    juce::RectangleList<int> pending;
};

struct DrawnKeys : ::testing::Test {
    juce::MidiKeyboardState state;
    juce::MidiKeyboardComponent view { state, juce::MidiKeyboardComponent::horizontalKeyboard };
    KeyRelightTimer relight { view, state };
    Screen* screen = nullptr;

    DrawnKeys()
    {
        // The console's manuals.
        view.setLowestVisibleKey(36);
        view.setAvailableRange(36, 96);
        view.setKeyWidth(22.22f);
        view.setBounds(0, 0, 800, 120);
        view.setVisible(true);
        auto owned = std::make_unique<Screen>(view);
        screen = owned.get();
        view.setCachedComponentImage(owned.release());  // the view owns it
        view.repaint();
        screen->paintPending();
    }

    // Steps: "+60" strikes and "-60" lets go of a key, "t" is a relight
    // tick, "p" the window painting, "r" a repaint of the whole view (an
    // exposure, say).
    void play(const std::string& steps)
    {
        std::istringstream in(steps);
        for (std::string step; in >> step;) {
            if (step == "t")
                relight.tick();
            else if (step == "p")
                screen->paintPending();
            else if (step == "r")
                view.repaint();
            else if (step[0] == '+')
                state.noteOn(channel, std::stoi(step.substr(1)), 0.8f);
            else
                state.noteOff(channel, std::stoi(step.substr(1)), 0.0f);
        }
    }

    // The ticks run until one finds nothing new, with a paint after each.
    void settle()
    {
        for (int i = 0; i < 10 && relight.isTicking(); ++i) {
            relight.tick();
            screen->paintPending();
        }
        EXPECT_FALSE(relight.isTicking());
        screen->paintPending();
    }

    // The keys whose colour differs from a view drawn afresh from the state,
    // looked at where no other key overlaps: a white key's foot, a black key's middle.
    std::vector<int> wronglyDrawnKeys()
    {
        juce::Image truth(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        {
            juce::Graphics g(truth);
            view.paintEntireComponent(g, false);
        }
        std::vector<int> wrong;
        for (int note = view.getRangeStart(); note <= view.getRangeEnd(); ++note) {
            const auto key = view.getRectangleForKey(note);
            const auto spot = juce::MidiMessage::isMidiNoteBlack(note) ? key.getCentre()
                                                                        : key.getRelativePoint(0.5f, 0.9f);
            const int x = juce::roundToInt(spot.x), y = juce::roundToInt(spot.y);
            if (truth.getPixelAt(x, y) != screen->pixels.getPixelAt(x, y))
                wrong.push_back(note);
        }
        return wrong;
    }

    // Every key let go and the window painted afresh, for the next case.
    void clear()
    {
        state.allNotesOff(0);
        settle();
        view.repaint();
        screen->paintPending();
    }
};

struct Timeline {
    const char* name;
    const char* steps;
    std::vector<int> lit;  // keys held at the end
};

TEST_F(DrawnKeys, EveryKeyIsDrawnAsHeldOnceTheTicksRest)
{
    const Timeline timelines[] = {
        // Let go and struck again between two ticks: the first tick drew it
        // up, the window painted it down, and it was let go before the next.
        { "struckBetweenATickAndThePaint", "+96 t -96 t +96 p -96", {} },
        { "chordStruckBetweenATickAndThePaint", "+60 +64 +67 t -60 -64 -67 t +60 +64 +67 p -60 -64 -67", {} },
        // Down only while the window repainted for another reason.
        { "downWhileTheWindowRepainted", "+59 r p -59", {} },
        { "blackKeyDownWhileTheWindowRepainted", "t +61 r p -61 t", {} },
        // Keys held at the end stay lit, whatever came between.
        { "heldThroughTicksAndPaints", "+60 t p +62 -60 t -62 +62 p +60", { 60, 62 } },
        { "struckAgainBeforeThePaint", "+72 t -72 +72 p", { 72 } },
    };
    for (const auto& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        play(timeline.steps);
        settle();
        std::vector<int> held;
        for (int note = 0; note < 128; ++note)
            if (state.isNoteOnForChannels(0xffff, note))
                held.push_back(note);
        EXPECT_EQ(held, timeline.lit);
        EXPECT_EQ(wronglyDrawnKeys(), std::vector<int> {});
        clear();
    }
}

// Fast passages on neighbouring keys, with ticks and paints between at
// random: once the ticks rest, the screen shows the state.
TEST_F(DrawnKeys, FastPassagesLeaveTheScreenAsTheState)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::ostringstream steps;
        for (int i = 0; i < 400; ++i) {
            const int pick = static_cast<int>(random() % 10);
            const int note = 57 + static_cast<int>(random() % 9);
            if (pick < 4)
                steps << '+' << note << ' ';
            else if (pick < 8)
                steps << '-' << note << ' ';
            else
                steps << (pick == 8 ? "t " : "p ");
        }
        play(steps.str());
        settle();
        EXPECT_EQ(wronglyDrawnKeys(), std::vector<int> {});
        // As Panic does: whatever stayed drawn must go with the keys let go.
        state.allNotesOff(0);
        settle();
        EXPECT_EQ(wronglyDrawnKeys(), std::vector<int> {});
        clear();
    }
}

} // namespace
