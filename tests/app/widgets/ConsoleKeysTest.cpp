// The console's keys played from several sources at once: a note sounds while
// any of them holds it and its key is lit exactly then. And a soak of the
// on-screen manuals and pedals: random presses, glides, releases outside the
// keys, boxes opening and closing and MIDI notes in between, with the clock
// standing still between events as a busy message thread takes them in one
// go; it ends with silence and no key lit.
#include "ConsoleRig.h"
#include "CorvantheUIComponent.h"
#include "CustomMidiKeyboard.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "MessagePump.h"
#include "MouseDriver.h"
#include "PedalBarKeyboard.h"
#include "PlayedConsole.h"
#include "LabelFit.h"
#include "RecordedBoxes.h"
#include "RingWords.h"
#include "SoundStatus.h"
#include "common/MessageBoxes.h"
#include "common/WindowFocus.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "midi/MidiInputManager.h"
#include "presets/BankSelector.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

class HeldByMany : public PlayedConsole<> {
protected:
    void midi(const juce::String& device, const juce::MidiMessage& m)
    {
        // As the MIDI thread would.
        std::thread([this, device, m] { console->getMidiInputManager()->processIncoming(device, m); }).join();
        pumpMessages();
    }
};

// Each step: one source takes or lets go of the note; then whether it sounds
// in the tone generator, and whether its key is lit.
TEST_F(HeldByMany, ANoteSoundsUntilItsLastHolderLetsGoAndIsLitExactlyWhileItSounds)
{
    enum Source { keysA, keysB, mouseKey, panic };
    struct Step {
        Source source;
        bool press;
        bool sounds;
    };
    struct Case {
        const char* name;
        int manual, note, channel;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "two MIDI keyboards on one channel", 0, 60, 1,
          { { keysA, true, true }, { keysB, true, true }, { keysA, false, true }, { keysB, false, false } } },
        { "the mouse, then MIDI, the mouse lets go first", 0, 62, 1,
          { { mouseKey, true, true }, { keysA, true, true }, { mouseKey, false, true }, { keysA, false, false } } },
        { "MIDI, then the mouse, MIDI lets go first", 1, 55, 2,
          { { keysA, true, true }, { mouseKey, true, true }, { keysA, false, true }, { mouseKey, false, false } } },
        { "a pedal, MIDI and the mouse", 2, 30, 3,
          { { keysA, true, true }, { mouseKey, true, true }, { keysA, false, true }, { mouseKey, false, false } } },
        // Panic ends the note for every holder; what each lets go after it
        // changes nothing, and the next press strikes afresh.
        { "panic while two hold", 0, 64, 1,
          { { keysA, true, true }, { mouseKey, true, true }, { panic, true, false }, { keysA, false, false },
            { mouseKey, false, false }, { keysB, true, true }, { keysB, false, false } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            clock.advance(50);
            switch (step.source) {
            case keysA:
            case keysB: {
                const juce::String name = step.source == keysA ? "Keys A" : "Keys B";
                midi(name, step.press ? juce::MidiMessage::noteOn(c.channel, c.note, (juce::uint8) 100)
                                      : juce::MidiMessage::noteOff(c.channel, c.note));
                break;
            }
            case mouseKey:
                if (step.press)
                    mouse->press(keyPosition(*console, c.manual, c.note));
                else
                    mouse->release(keyPosition(*console, c.manual, c.note));
                break;
            case panic:
                console->getPanicButton().triggerClick();
                break;
            }
            pumpMessages();
            EXPECT_EQ(keysDown(engine), step.sounds ? 1 : 0);
            EXPECT_EQ(isLit(*console, c.manual, c.note), step.sounds);
            if (c.manual == 2) {
                EXPECT_EQ(console->getPedalKeyboard().keyLit[static_cast<size_t>(c.note - 24)], step.sounds);
            }
        }
    }
}

// A click on any control of the console, or on its wood, leaves the keys
// with the manual that has them, so typed notes go on playing there; a click
// on the other manual gives it the keys.
TEST_F(HeldByMany, AClickOnAControlLeavesTheKeysWithTheManualThatHasThem)
{
    auto centreOf = [this](juce::Component& widget) {
        return console->getLocalArea(widget.getParentComponent(), widget.getBounds()).getCentre().toFloat();
    };
    auto widget = [this](const char* id) -> juce::Component& {
        for (const auto& control : console->getWidgets().getControls())
            if (control.id == id)
                return *control.widget;
        throw std::runtime_error(std::string("no control ") + id);
    };
    ASSERT_NO_FATAL_FAILURE(clickManual(0, 60));
    const std::pair<const char*, std::function<juce::Point<float>()>> clicks[] = {
        { "a drawbar", [&] { return centreOf(console->getDrawbar(0, 2)); } },
        { "a knob", [&] { return centreOf(widget("reverb")); } },
        { "a switch", [&] { return centreOf(console->getVibratoButton(0)); } },
        { "the rotary switch", [&] { return centreOf(console->getLeslieSwitch()); } },
        { "the panic button", [&] { return centreOf(console->getPanicButton()); } },
        { "a pedal", [&] { return keyPosition(*console, 2, 30); } },
        { "the bank list", [&] { return centreOf(console->getBankSelector()); } },
        // The console's own wood, where no control is.
        { "the lid", [] { return juce::Point<float>(700, 45); } },
        { "a cheek", [] { return juce::Point<float>(50, 400); } },
        { "the name plate", [] { return juce::Point<float>(220, 70); } },
        { "the dark area", [] { return juce::Point<float>(10, 400); } },
        { "the gap between the manuals", [] { return juce::Point<float>(700, 452); } },
    };
    for (const auto& [name, where] : clicks) {
        SCOPED_TRACE(name);
        mouse->click(where());
        pumpMessages();  // the bank list opens
        juce::PopupMenu::dismissAllActiveMenus();
        // A list that closes hands the keys back by the window system, which
        // answers in its own time, and by the organ's tries on its clock.
        const bool kept = pumpMessagesUntil([this] { return console->getManualKeyboard(0).hasKeyboardFocus(false); },
                                            [this] { clock.advance(WindowFocus::tryEveryMs); });
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE(kept) << "the keys are with "
                          << (focused != nullptr ? focused->getName() + " " + typeid(*focused).name() : "none");
    }
    mouse->click(keyPosition(*console, 1, 60));
    pumpMessages();
    EXPECT_TRUE(console->getManualKeyboard(1).hasKeyboardFocus(false));
}

// What the facade sends the engine, read from its event ring (the stream is
// stopped, so every word stays there): the notes sounding on each manual.
class EngineNotes {
public:
    explicit EngineNotes(CorvantheAudioEngine& e) : engine(e) {}
    void take()
    {
        for (const uint32_t word : drainRing(engine.getEngineHandle())) {
            const int kind = static_cast<int>(word & 0xF0);
            const int channel = static_cast<int>((word >> 8) & 0x0F);
            const int data1 = static_cast<int>((word >> 16) & 0x7F);
            if (kind == eventNoteOn)
                sounding.insert({ channel, data1 });
            else if (kind == eventNoteOff)
                sounding.erase({ channel, data1 });
            else if (kind == eventControlChange && data1 == 123)
                std::erase_if(sounding, [channel](const auto& n) { return n.first == channel; });
        }
    }
    bool sounds(int manual, int note) const { return sounding.count({ manual, note }) > 0; }
    size_t size() const { return sounding.size(); }

private:
    CorvantheAudioEngine& engine;
    std::set<std::pair<int, int>> sounding;
};

// Cores of the machine kept busy while it lives (three at most: the
// machine is shared).
class BusyCores {
public:
    BusyCores()
    {
        for (unsigned i = 1; i < std::clamp(std::thread::hardware_concurrency(), 2u, 4u); ++i)
            threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (busy.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        busy = false;
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> busy { true };
    std::vector<std::thread> threads;
};

// A restart that leaves nothing sounding, its box answered: the console says
// so for as long as it lasts, with its lamp and a line in the language it
// shows, clear of every key and control; a key pressed on any road then
// lights nothing, reaches no engine and has the line say why for a moment;
// the next Apply that works brings the sound and the lit keys back.
struct SilentCase {
    const char* language;
    const char* silentStart;
    const char* keyStart;
    const char* boxTitle;
};

class SilentOrgan : public PlayedConsole<::testing::TestWithParam<SilentCase>> {
protected:
    void SetUp() override
    {
        chooseShippedLanguage(GetParam().language);
        PlayedConsole::SetUp();
    }

    AudioMidiSettingsComponent& audioMidi()
    {
        console->showAudioMidiSettings();
        return console->getAudioMidiSettings()->getDialog()->getContent();
    }
    void setAlsa(const juce::String& text)
    {
        // Replaced, not rewritten in place, so ALSA sees a new file.
        ASSERT_TRUE(juce::File(device.home().tree().file(".asoundrc")).replaceWithText(text, false, false, "\n"));
    }

    RecordedBoxes boxes;
};

TEST_P(SilentOrgan, AfterAFailedRestartNoKeyLightsAndTheConsoleSaysWhy)
{
    const auto& c = GetParam();
    auto& status = console->getSoundStatus();
    const auto& line = status.getLine();
    ASSERT_FALSE(status.isSilent());
    EXPECT_FALSE(line.isVisible());

    const auto workingAlsa = juce::File(device.home().tree().file(".asoundrc")).loadFileAsString();
    auto& settings = audioMidi();
    settings.getSampleRateChoice().setSelectedId(1, juce::sendNotificationSync);
    setAlsa("pcm.!default {\n    type hw\n    card 9\n}\n");
    settings.getApplyButton().onClick();
    ASSERT_EQ(boxes.titles(), juce::StringArray({ c.boxTitle }));
    boxes.answer(0);
    pumpMessages();

    ASSERT_TRUE(status.isSilent());
    EXPECT_TRUE(line.isVisible());
    const auto silentText = line.getText();
    EXPECT_TRUE(silentText.startsWith(juce::CharPointer_UTF8(c.silentStart))) << silentText;
    EXPECT_TRUE(labelFits(line));
    const auto lineArea = console->getLocalArea(&line, line.getLocalBounds());
    for (const auto& control : console->getWidgets().getControls())
        EXPECT_FALSE(lineArea.intersects(control.widget->getBoundsInParent())) << control.id.toStdString();
    for (juce::Component* keys : std::initializer_list<juce::Component*> {
             &console->getManualKeyboard(0), &console->getManualKeyboard(1), &console->getPedalKeyboard() })
        EXPECT_FALSE(lineArea.intersects(keys->getBoundsInParent())) << keys->getName().toStdString();
    clock.advance(60000);
    pumpMessages();
    EXPECT_TRUE(line.isVisible()) << "for as long as nothing sounds";

    struct Road {
        const char* name;
        int manual, note;
        std::function<void()> press, release;
    };
    const Road roads[] = {
        { "mouse on a manual", 0, 60, [&] { mouse->press(keyPosition(*console, 0, 60)); },
          [&] { mouse->release(keyPosition(*console, 0, 60)); } },
        { "mouse on the pedals", 2, 36, [&] { mouse->press(keyPosition(*console, 2, 36)); },
          [&] { mouse->release(keyPosition(*console, 2, 36)); } },
        { "a MIDI keyboard", 1, 64,
          [&] {
              std::thread([&] { console->getMidiInputManager()->processIncoming("Keys", juce::MidiMessage::noteOn(2, 64, 0.8f)); })
                  .join();
          },
          [&] {
              std::thread([&] { console->getMidiInputManager()->processIncoming("Keys", juce::MidiMessage::noteOff(2, 64)); })
                  .join();
          } },
        { "playback", 0, 67, [&] { console->updateKeyboardFromMidi(0, 67, 100); },
          [&] { console->updateKeyboardFromMidi(0, 67, 0); } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        road.press();
        pumpMessages();
        EXPECT_FALSE(isLit(*console, road.manual, road.note));
        if (road.manual == 2) {
            EXPECT_FALSE(console->getPedalKeyboard().keyLit[static_cast<size_t>(road.note - 24)]);
        }
        EXPECT_TRUE(status.isStandingOut());
        EXPECT_TRUE(line.getText().startsWith(juce::CharPointer_UTF8(c.keyStart))) << line.getText();
        EXPECT_TRUE(labelFits(line));
        road.release();
        pumpMessages();
        clock.advance(CorvantheUIComponent::silentKeyStandOutMs);
        pumpMessages();
        EXPECT_FALSE(status.isStandingOut());
        EXPECT_EQ(line.getText(), silentText);
    }
    if (auto* failed = engine.getEngineHandle()) {
        for (const uint32_t word : drainRing(failed))
            EXPECT_NE(word & 0xf0u, 0x90u) << "no note-on reached the engine that did not start";
    }

    setAlsa(workingAlsa);
    settings.getApplyButton().onClick();
    pumpMessages();
    ASSERT_TRUE(engine.isRunning());
    EXPECT_FALSE(status.isSilent());
    EXPECT_FALSE(line.isVisible());
    clock.advance(5000);
    pumpMessages();
    mouse->press(keyPosition(*console, 0, 60));
    pumpMessages();
    EXPECT_TRUE(isLit(*console, 0, 60)) << "the keys play again";
    mouse->release(keyPosition(*console, 0, 60));
    pumpMessages();
}

INSTANTIATE_TEST_SUITE_P(Languages, SilentOrgan,
                         ::testing::Values(SilentCase { "fr", "Orgue muet", "Touche muette", "Erreur audio" },
                                           SilentCase { "en", "No sound", "This key is silent", "Audio error" }),
                         [](const auto& info) { return std::string(info.param.language); });

// The soak. Load shows on the message thread as events taken in a burst:
// the clock often stands still between them and posted work waits.
TEST(ConsoleKeysSoak, RandomPlayUnderLoadEndsInSilenceWithNoKeyLit)
{
    ConsoleRig rig(ConsoleRig::Stream::stopped);
    auto& console = rig.open();
    auto& engine = rig.engine;
    auto& clock = rig.clock;
    MouseDriver mouse(console);
    MessageBoxes::setMainWindow(&console);
    EngineNotes notes(engine);
    pumpMessages();
    notes.take();
    ASSERT_EQ(notes.size(), 0u);

    BusyCores load;

    std::mt19937 random(40);
    auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto anyKey = [&](bool onKey) -> juce::Point<float> {
        const int manual = static_cast<int>(random() % 3);
        if (!onKey) {
            // Above, below or beside the keys, or outside the window.
            const float x = static_cast<float>(static_cast<int>(random() % 1600) - 200);
            const float y = static_cast<float>(static_cast<int>(random() % 1000) - 150);
            return { x, y };
        }
        const int note = manual == 2 ? 24 + static_cast<int>(random() % 25) : 36 + static_cast<int>(random() % 61);
        return keyPosition(console, manual, note);
    };
    auto openBox = [] {
        return dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    };

    bool down = false;
    std::set<std::tuple<juce::String, int, int>> midiHeld;
    const int steps = 6000;
    int checks = 0;
    for (int step = 0; step < steps; ++step) {
        const int action = static_cast<int>(random() % 100);
        if (action < 25) {
            if (!down)
                mouse.press(anyKey(!chance(10)));
            else
                mouse.drag(anyKey(!chance(15)));  // a glide, now and then off the keys
            down = true;
        } else if (action < 45) {
            if (down)
                mouse.release(anyKey(!chance(30)));  // released outside the keys too
            down = false;
        } else if (action < 55) {
            if (down)
                mouse.drag(anyKey(true));
        } else if (action < 60) {
            if (openBox() == nullptr)
                MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Soak", "A box over the keys");
            else
                openBox()->triggerButtonClick("OK");
        } else if (action < 72) {
            // A MIDI keyboard plays the manuals' channels, from one of two inputs.
            const juce::String input = chance(50) ? "Keys A" : "Keys B";
            const int channel = 1 + static_cast<int>(random() % 3);
            const int note = (channel == 3 ? 24 : 36) + static_cast<int>(random() % 25);
            const auto key = std::make_tuple(input, channel, note);
            const bool release = midiHeld.count(key) > 0;
            if (release)
                midiHeld.erase(key);
            else
                midiHeld.insert(key);
            const auto message = release ? juce::MidiMessage::noteOff(channel, note)
                                         : juce::MidiMessage::noteOn(channel, note, (juce::uint8) 90);
            std::thread([&] { console.getMidiInputManager()->processIncoming(input, message); }).join();
        } else {
            clock.advance(chance(60) ? 0 : static_cast<int>(random() % 40));
        }
        // Posted work runs only now and then, as on a loaded message thread.
        if (!chance(70))
            continue;
        pumpMessages();
        notes.take();
        ++checks;
        for (int manual = 0; manual < 3; ++manual)
            for (int note = 0; note < 128; ++note) {
                const bool lit = isLit(console, manual, note);
                if (lit != notes.sounds(manual, note)) {
                    FAIL() << "step " << step << ": manual " << manual << " note " << note
                           << (lit ? " is lit and silent" : " sounds unlit");
                }
                if (manual == 2 && note >= 24 && note <= 48) {
                    ASSERT_EQ(console.getPedalKeyboard().keyLit[static_cast<size_t>(note - 24)], lit)
                        << "step " << step << ": pedal " << note << " drawn otherwise";
                }
                if (!down && console.getKeyboardState(manual).isNoteOn(1, note))
                    FAIL() << "step " << step << ": manual " << manual << " note " << note
                           << " still held by the mouse after its release";
            }
    }

    // The end: every hold let go, the last box closed.
    if (down)
        mouse.release({ -100.0f, -100.0f });
    for (const auto& [input, channel, note] : midiHeld)
        std::thread([&, input = input, channel = channel, note = note] {
            console.getMidiInputManager()->processIncoming(input, juce::MidiMessage::noteOff(channel, note));
        }).join();
    if (auto* box = openBox())
        box->triggerButtonClick("OK");
    pumpMessages();
    notes.take();
    EXPECT_EQ(notes.size(), 0u) << "silence";
    for (int manual = 0; manual < 3; ++manual)
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE(isLit(console, manual, note)) << manual << " " << note;
    RecordProperty("steps", steps);
    RecordProperty("checks", checks);
    MessageBoxes::setMainWindow(nullptr);
}

}  // namespace
