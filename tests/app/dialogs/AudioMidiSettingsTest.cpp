// The audio and MIDI settings window on the real engine (the test's ALSA
// file device), real settings.xml files in a temporary HOME and test MIDI
// devices behind the real MIDI input manager.
#include "dialogs/AmpSimLauncher.h"
#include "dialogs/AudioMidiSettingsLauncher.h"

#include "CorvantheUIComponent.h"
#include "LoadingOverlay.h"
#include "midi/MidiLearnManager.h"
#include "midi/NoteHolders.h"

#include "DialogTestSupport.h"
#include "LabelFit.h"
#include "ManualScheduler.h"
#include "ReadOnlyFolder.h"
#include "TestMidiDevices.h"

#include <portaudio.h>

namespace {

using Settings = SettingsManager::Settings;

// The tests drive the dialog through its own controls, then check three places against each other:
// the engine's live stream, the settings file, and the MIDI inputs that are open. Closing is in
// two steps throughout: Apply, Cancel and the close button hide the dialog at once, and a posted
// message deletes it. Tests therefore call pumpMessages() when they need it gone, and must not use
// a content reference after that.
class AudioMidiSettings : public DialogTest {
protected:
    // A test that assigns its own onAudioRestarted replaces this counter, so it has to increment
    // restarts itself if it checks the count.
    void SetUp() override
    {
        DialogTest::SetUp();
        launcher.onAudioRestarted = [this] { ++restarts; };
    }

    // Gives rows 0, 1 and 2 in this order. The row numbers and identifiers expected by the tests
    // rely on it: row 1 is Keys B, which is 21-0.
    void plugThree()
    {
        devices.plug("Keys A", "20-0");
        devices.plug("Keys B", "21-0");
        devices.plug("Keys C", "22-0");
    }
    // Empties the list first, so the new list follows the order given here. Reusing an identifier
    // means the same device has moved in the list; a new identifier with an old name stands for
    // another port.
    void replug(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        for (const auto& d : devices.getAvailableDevices())
            devices.unplug(d.identifier);
        for (const auto& [name, identifier] : list)
            devices.plug(name, identifier);
    }

    // The content belongs to the dialog, so the reference lasts only until the posted close
    // deletes that dialog. After an Apply that succeeds it may still be read until pumpMessages()
    // runs.
    AudioMidiSettingsComponent& open()
    {
        launcher.show();
        EXPECT_NE(launcher.getDialog(), nullptr);
        return launcher.getDialog()->getContent();
    }
    static void apply(AudioMidiSettingsComponent& content) { click(content.getApplyButton()); }
    // Takes the item's id, not its index. For the sample rate 1 is 44100, 3 is 88200 and 4 is
    // 96000; for the buffer 2 is 128. The synchronous notification makes the dialog's listeners
    // run before this returns, so an Apply on the next line sees the choice.
    static void choose(juce::ComboBox& choice, int id) { choice.setSelectedId(id, juce::sendNotificationSync); }

    // The format the engine's stream runs.
    int streamSampleRate() const
    {
        // PortAudio returns null when the stream is not valid. The 0 then fails a comparison with
        // the expected rate instead of crashing the test.
        const auto* info = Pa_GetStreamInfo(engine.getEngineHandle()->stream);
        return info != nullptr ? static_cast<int>(info->sampleRate) : 0;
    }
    int streamBufferSize() const { return engine.getEngineHandle()->config.buffer_size; }

    // The one box shown says the organ is silent, then what was tried and
    // what was kept (device, rate and buffer of each), then the engine's
    // reason, then what to do. Its first button leaves the dialog open and
    // in front.
    void expectSilentOrganBox(const juce::String& tried, const juce::String& kept)
    {
        // An ASSERT leaves this helper only, not the test that called it; the test goes on with
        // its own checks after the failure is recorded.
        ASSERT_EQ(boxes.shown.size(), 1u);
        const auto& box = boxes.shown[0].box;
        EXPECT_EQ(box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ(box.title, "Audio error");
        auto lines = juce::StringArray::fromLines(box.message);
        // Guards the indexes 0 to 4 read below.
        ASSERT_EQ(lines.size(), 5) << box.message;
        EXPECT_EQ(lines[0], "The organ is silent: the audio did not start.");
        EXPECT_EQ(lines[1], tried);
        EXPECT_EQ(lines[2], kept);
        // The system's words, in a sentence of the console's language.
        EXPECT_TRUE(engine.getLastError().isNotEmpty());
        EXPECT_TRUE(lines[3].startsWith("The system says: ")) << lines[3];
        // The full stop at the end of the engine's text is dropped before the search, so the match
        // holds whether or not the box keeps it when it builds its own sentence.
        EXPECT_TRUE(lines[3].contains(engine.getLastError().trimCharactersAtEnd("."))) << lines[3];
        EXPECT_EQ(lines[4], "Choose another format or another device in Audio/MIDI.");
        EXPECT_EQ(box.buttons, (juce::StringArray { "Audio/MIDI...", "OK" }));
        boxes.answer(1);
        // Runs whatever the answer posted before looking at the dialog. A close queued by mistake
        // would have deleted it by now, and the next check would catch that.
        pumpMessages();
        ASSERT_NE(launcher.getDialog(), nullptr);
        EXPECT_TRUE(launcher.getDialog()->isVisible());
    }

    // Declaration order matters here: midiInputs is constructed from the members above it, and
    // launcher from midiInputs. Destruction runs the other way, so the launcher goes before the
    // MIDI manager it was given.
    TestMidiDevices devices;
    ManualScheduler scheduler;
    MidiLearnManager learn;
    NoteHolders notes { &engine };
    MidiInputManager midiInputs { learn, engine, notes, devices, scheduler };
    AudioMidiSettingsLauncher launcher { settings, engine, midiInputs, language };
    int restarts = 0;
};

// Keeps the order in which the model returns the devices, so a comparison checks tick order as
// well as membership. No selection gives an empty string.
juce::String tickedIdentifiers(const MidiInputListBoxModel& model)
{
    juce::StringArray identifiers;
    for (const auto& d : model.getSelectedDevices())
        identifiers.add(d.identifier);
    return identifiers.joinIntoString(",");
}

// Turns 2, 0, 1 into "2,0,1", so that a failed comparison can be read and a wrong order counts as
// a failure. An empty array gives an empty string.
juce::String joined(const juce::Array<int>& values)
{
    juce::StringArray texts;
    for (int v : values)
        texts.add(juce::String(v));
    return texts.joinIntoString(",");
}

// Without settings.xml the engine runs its start-up format, 48000 Hz and 256
// frames, and the dialog shows it: Apply with nothing changed stores it and
// leaves the engine running, never restarted.
TEST_F(AudioMidiSettings, WithoutSettingsItShowsTheRunningFormatAndAnUntouchedApplyKeepsIt)
{
    auto& content = open();
    auto* dialog = launcher.getDialog();
    EXPECT_EQ(dialog->getName(), "Parametres Audio / MIDI");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(content.getSampleRateChoice().getText(), "48 000 Hz");
    // The delay is the buffer length over the rate: 256 / 48000 s is about 5.3 ms.
    EXPECT_EQ(content.getBufferChoice().getText(), "256 samples  (~5.3 ms)");
    EXPECT_EQ(content.getOutputChoice().getText(), "(Defaut systeme)");
    EXPECT_TRUE(content.getMidiListModel().getSelectedRows().isEmpty());
    EXPECT_TRUE(isClickable(content, content.getApplyButton()));
    EXPECT_TRUE(isClickable(content, content.getCancelButton()));

    // Kept to compare identity after Apply. The format alone would look the same after a needless
    // restart at 48000 Hz and 256 frames.
    const auto* before = engine.getEngineHandle();
    apply(content);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(engine.getEngineHandle(), before) << "the same engine instance plays on";
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.getBufferSize(), 256);
    EXPECT_EQ(streamBufferSize(), 256);
    EXPECT_EQ(streamSampleRate(), 48000);
    const auto stored = settings.loadSettings();
    EXPECT_EQ(stored.sampleRate, 48000);
    EXPECT_EQ(stored.bufferSize, 256);
    EXPECT_EQ(stored.outputDevice, "");
    EXPECT_EQ(stored.deviceId, -1);
    EXPECT_EQ(stored.audioAPI, "ALSA");
    EXPECT_TRUE(stored.autoDetectMidi);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(launcher.getDialog(), dialog) << "deleted by the posted close, not inside Apply";
    pumpMessages();
    EXPECT_EQ(launcher.getDialog(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
}

// Follows one changed format all the way: the engine's own values, the PortAudio stream, the
// stored file, and then the console, which has to send its control values again to the restarted
// engine.
TEST_F(AudioMidiSettings, ApplyRestartsAtTheChosenFormatAndTheConsoleResynchronises)
{
    CorvantheUIComponent console(&engine, scheduler);
    // Without this, the overlay checked at the end could be the one from start-up and not the one
    // raised by the restart.
    scheduler.advance(10000);  // past the console's own start-up overlay
    // Replaces the counter set in SetUp(), so it counts here too before passing the event on to
    // the console.
    launcher.onAudioRestarted = [&] {
        ++restarts;
        console.onAudioRestarted();
    };
    auto& content = open();
    // Id 1 is 44100 Hz and, on the next line, id 2 is 128 samples. Both differ from the running
    // 48000 and 256.
    choose(content.getSampleRateChoice(), 1);
    choose(content.getBufferChoice(), 2);
    apply(content);

    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.getSampleRate(), 44100);
    EXPECT_EQ(engine.getBufferSize(), 128);
    EXPECT_EQ(streamSampleRate(), 44100);
    EXPECT_EQ(streamBufferSize(), 128);
    const auto stored = settings.loadSettings();
    EXPECT_EQ(stored.sampleRate, 44100);
    EXPECT_EQ(stored.bufferSize, 128);

    auto* overlay = console.getLoadingOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title, "Synchronizing...");
    EXPECT_EQ(overlay->status, "Waiting for audio engine...");
    // The two steps add up: after 2500 the overlay is still up with its second status, and after a
    // further 1500, 4000 in all, it is hidden. The time is the manual scheduler's, so nothing
    // really waits.
    scheduler.advance(2500);
    EXPECT_EQ(overlay->status, "Sending control values...");
    scheduler.advance(1500);
    EXPECT_FALSE(overlay->isVisible());
}

// Covers the case where only the MIDI choice changes: the inputs are opened and the dialog closes,
// while the sound is not interrupted.
TEST_F(AudioMidiSettings, TheFormatStoredAndRunningIsAppliedWithoutARestart)
{
    // Writing the file does not move the engine, so both are brought to 44100 and 1024. With only
    // one of them changed, the stored and the running format would differ and the test would no
    // longer cover its case.
    ASSERT_TRUE(engine.restart(44100, 1024, {}));
    writeSettings("<CorvantheSettings><Audio sampleRate=\"44100\" bufferSize=\"1024\"/></CorvantheSettings>");
    const auto* before = engine.getEngineHandle();
    plugThree();
    auto& content = open();
    EXPECT_EQ(content.getSampleRateChoice().getText(), "44 100 Hz");
    EXPECT_EQ(content.getBufferChoice().getText(), "1024 samples (~21 ms)");
    // Row 1 is Keys B, the 21-0 expected below. It gives Apply something to do, which shows that
    // the missing restart does not mean Apply was ignored.
    content.getMidiListModel().toggleRow(1);
    apply(content);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(engine.getEngineHandle(), before);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(devices.getOpenIdentifiers(), juce::StringArray({ "21-0" }));
    EXPECT_FALSE(launcher.getDialog()->isVisible());
}

// The refusal comes before any effect: no file is created, the engine instance and its rate stay
// as they were, and the dialog remains open for another choice.
TEST_F(AudioMidiSettings, ARateSettingsCannotHoldIsRefusedWithAMessage)
{
    const std::pair<int, const char*> rates[] = { { 3, "88 200 Hz" }, { 4, "96 000 Hz" } };
    // Opened once for both rates. A refused Apply leaves the dialog showing, so the second pass
    // works on the same content.
    auto& content = open();
    const auto* before = engine.getEngineHandle();
    for (const auto& [id, text] : rates) {
        SCOPED_TRACE(text);
        // Each pass expects exactly one box, so the box of the pass before has to be removed.
        boxes.clear();
        choose(content.getSampleRateChoice(), id);
        apply(content);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ(boxes.shown[0].box.title, "Erreur");
        EXPECT_TRUE(boxes.shown[0].box.message.startsWith("Impossible de sauvegarder les parametres.\n"));
        EXPECT_TRUE(boxes.shown[0].box.message.contains(text));
        EXPECT_FALSE(settingsFile().exists());
        EXPECT_EQ(engine.getEngineHandle(), before);
        EXPECT_EQ(engine.getSampleRate(), 48000);
        EXPECT_EQ(restarts, 0);
        EXPECT_TRUE(launcher.getDialog()->isVisible());
    }
}

// The chosen format cannot start, nor the old one: the organ is silent and
// the box says so, naming both formats, with a button that brings the
// dialog, still open, back in front. settings.xml keeps the old format, and
// a later Apply tries again.
TEST_F(AudioMidiSettings, AFailedRestartSaysSoAndKeepsThePreviousFormat)
{
    // ExpressionMin is a field this dialog does not edit. It serves as a marker: the failed Apply
    // must leave the text identical, and the later successful one must still carry the 3 over.
    const char* const stored = "<CorvantheSettings ExpressionMin=\"3\"><Audio sampleRate=\"48000\" bufferSize=\"256\"/></CorvantheSettings>";
    writeSettings(stored);
    const juce::File asoundrc(device.home().tree().file(".asoundrc"));
    // The working configuration is kept so that the second half of the test can bring the output
    // back.
    const auto workingAlsa = asoundrc.loadFileAsString();
    auto& content = open();
    choose(content.getSampleRateChoice(), 1);
    // Replaced, not rewritten in place, so ALSA sees a new file.
    ASSERT_TRUE(asoundrc.replaceWithText("pcm.!default {\n    type hw\n    card 9\n}\n", false, false, "\n"));
    apply(content);

    expectSilentOrganBox("Tried: (Defaut systeme), 44100 Hz, 256 samples.",
                         "Kept: (Defaut systeme), 48000 Hz, 256 samples, which did not start again either.");
    // Compares the raw text, not the loaded values, so even a rewrite with the same meaning would
    // fail here.
    EXPECT_EQ(readSettings(), stored);
    EXPECT_EQ(engine.getSampleRate(), 48000) << "the organ was brought back to its old format";
    EXPECT_EQ(engine.getBufferSize(), 256);
    EXPECT_FALSE(engine.isRunning()) << "no output at all here";
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(launcher.getDialog()->isVisible());
    // The button is back in its normal state after the failure, so the user can try again without
    // reopening the dialog.
    EXPECT_EQ(content.getApplyButton().getButtonText(), "Appliquer");
    EXPECT_TRUE(content.getApplyButton().isEnabled());

    // Only the ALSA file changes between the two attempts. The 44100 Hz chosen earlier is still
    // selected, so the second Apply succeeds with no new choice made.
    ASSERT_TRUE(asoundrc.replaceWithText(workingAlsa, false, false, "\n"));
    apply(content);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(streamSampleRate(), 44100);
    EXPECT_EQ(settings.loadSettings().sampleRate, 44100);
    EXPECT_EQ(settings.loadSettings().expressionMin, 3);
    EXPECT_FALSE(launcher.getDialog()->isVisible());
}

// A change of the device alone tries the format that ran: the box tells the
// two apart by their devices.
TEST_F(AudioMidiSettings, AFailedDeviceChangeNamesTheDeviceTriedAndTheOneKept)
{
    writeSettings("<CorvantheSettings><Audio sampleRate=\"48000\" bufferSize=\"256\" outputDevice=\"Gone card\"/>"
                  "</CorvantheSettings>");
    // The engine starts although no listed device has this name. This makes "Gone card" the device
    // that ran as well as the one stored, so it is the one the box must report as kept.
    ASSERT_TRUE(engine.restart(48000, 256, "Gone card"));
    const juce::File asoundrc(device.home().tree().file(".asoundrc"));
    auto& content = open();
    // The stored device is no longer listed: the system's default is chosen.
    EXPECT_EQ(content.getOutputChoice().getText(), "(Defaut systeme)");
    ASSERT_TRUE(asoundrc.replaceWithText("pcm.!default {\n    type hw\n    card 9\n}\n", false, false, "\n"));
    // Nothing was chosen by hand. The empty device name behind the default entry differs from the
    // stored "Gone card", and that alone makes Apply restart the engine at the same 48000 Hz and
    // 256 samples.
    apply(content);
    expectSilentOrganBox("Tried: (Defaut systeme), 48000 Hz, 256 samples.",
                         "Kept: Gone card, 48000 Hz, 256 samples, which did not start again either.");
    EXPECT_EQ(settings.loadSettings().outputDevice, "Gone card");
}

// An engine that did not run has no format to go back to: the box names the
// one tried alone.
TEST_F(AudioMidiSettings, AFormatThatDoesNotStartOnASilentOrganIsNamed)
{
    makeDefaultOutputUnavailable(device);
    // The failed restart is the precondition: the organ is already silent when the dialog opens.
    // That is why the second line of the box ends in "for the next start" and not in "which did
    // not start again either".
    ASSERT_FALSE(engine.restart(48000, 256, {}));
    auto& content = open();
    choose(content.getSampleRateChoice(), 1);
    choose(content.getBufferChoice(), 2);
    apply(content);
    expectSilentOrganBox("Tried: (Defaut systeme), 44100 Hz, 128 samples.",
                         "Kept: (Defaut systeme), 48000 Hz, 256 samples, for the next start.");
    EXPECT_FALSE(engine.isRunning());
    // There was no settings file before, and a format that never started must not create one.
    EXPECT_FALSE(settingsFile().exists());
}

// settings.xml cannot be written: the new format plays and the MIDI choice is
// taken all the same, and the box says which file failed, why, and that
// neither outlives this session.
TEST_F(AudioMidiSettings, AFailedSaveSaysWhatHoldsOnlyUntilTheOrganClosesAndTheInputsAreTaken)
{
    // breakWriting makes the settings unwritable and may return a guard object, or null when there
    // is nothing to hold. An empty reason accepts any wording: the prefix check then stops after
    // the line break that follows the path, and a separate check asks only that the reason line is
    // not empty.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ReadOnlyFolder>()> breakWriting;
        const char* reason;
    };
    const Case cases[] = {
        { "a read-only folder", [] {
             const auto folder = settingsFile().getParentDirectory();
             EXPECT_TRUE(folder.createDirectory().wasOk());
             return std::make_unique<ReadOnlyFolder>(folder);
         }, "" },
        { "a file where the folder should be", [] { makeSettingsUnwritable(); return nullptr; }, "its folder cannot be made" },
    };
    plugThree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        restarts = 0;
        // Held until the end of the pass, so the guard outlives Apply and the posted close.
        const auto broken = c.breakWriting();
        auto& content = open();
        // Always picks a buffer other than the one shown. The first pass starts from 256 and takes
        // id 1, and that format then keeps running; a fixed id 1 would be no change in the second
        // pass, and no restart would follow.
        choose(content.getBufferChoice(), content.getBufferChoice().getSelectedId() == 1 ? 2 : 1);
        // This toggles, so it relies on the row starting without a tick. It does in both passes,
        // because the failed save left no stored choice to restore.
        content.getMidiListModel().toggleRow(1);
        apply(content);
        EXPECT_EQ(restarts, 1) << "the engine runs the chosen format and needs the console's controls";
        EXPECT_EQ(devices.getOpenIdentifiers(), juce::StringArray({ "21-0" })) << "the MIDI choice is taken";
        EXPECT_FALSE(midiInputs.isAutoDetectEnabled());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.title, "Erreur");
        const auto& message = boxes.shown[0].box.message;
        EXPECT_TRUE(message.startsWith("Impossible de sauvegarder les parametres.\n" + settingsFile().getFullPathName()
                                       + "\n" + c.reason))
            << message;
        const auto lines = juce::StringArray::fromLines(message);
        ASSERT_EQ(lines.size(), 4) << message;
        EXPECT_TRUE(lines[2].isNotEmpty()) << "the reason";
        EXPECT_EQ(lines[3], "Le nouveau format audio et le choix MIDI ne valent que jusqu'a la fermeture de l'orgue.");
        // The dialog may be hidden and waiting for its posted close, or already deleted; both
        // count as closed.
        EXPECT_FALSE(launcher.getDialog() != nullptr && launcher.getDialog()->isVisible()) << "all of it is applied";
        // Deletes the hidden dialog before the next pass opens its own.
        pumpMessages();
    }
}

// Apply has to start from the stored settings and change only its own fields. Console logs, the
// expression range, exclusive mode and target latency survive, while the API, the device name and
// the device id are replaced by those of the output chosen.
TEST_F(AudioMidiSettings, FieldsTheDialogDoesNotEditSurviveApply)
{
    writeSettings("<CorvantheSettings EnableConsoleLogs=\"1\" ExpressionMin=\"10\" ExpressionMax=\"100\">"
                  "<Audio sampleRate=\"48000\" bufferSize=\"256\" outputDevice=\"Gone card\" deviceId=\"4\""
                  " audioAPI=\"CoreAudio\" exclusiveMode=\"1\" targetLatency=\"20\"/></CorvantheSettings>");
    auto& content = open();
    EXPECT_EQ(content.getOutputChoice().getText(), "(Defaut systeme)") << "a device no longer listed";
    EXPECT_EQ(content.getBufferChoice().getText(), "256 samples  (~5.3 ms)");
    // Rate and buffer equal the running 48000 and 256, so the restart counted below can only come
    // from the device.
    apply(content);
    EXPECT_EQ(restarts, 1) << "the device differs from the stored one";
    const auto s = settings.loadSettings();
    EXPECT_TRUE(s.enableConsoleLogs);
    EXPECT_EQ(s.expressionMin, 10);
    EXPECT_EQ(s.expressionMax, 100);
    EXPECT_TRUE(s.exclusiveMode);
    EXPECT_EQ(s.targetLatency, 20);
    EXPECT_EQ(s.audioAPI, "ALSA");
    EXPECT_EQ(s.outputDevice, "");
    EXPECT_EQ(s.deviceId, -1);
}

// Tick order, not list order, decides the order in which the inputs are opened and how their
// places and names are stored.
TEST_F(AudioMidiSettings, TickedInputsAreOpenedAndStoredInTickOrder)
{
    plugThree();
    auto& content = open();
    auto& model = content.getMidiListModel();
    EXPECT_EQ(model.getNumRows(), 3);
    // Toggled twice on purpose: the row ends without a tick and must also lose its place in the
    // order. When it is ticked again below, after row 2, it comes second.
    model.toggleRow(0);
    model.toggleRow(0);
    EXPECT_TRUE(model.getSelectedRows().isEmpty()) << "a second click removes the tick";
    for (int row : { 2, 0, 1 })
        model.toggleRow(row);
    apply(content);

    EXPECT_EQ(devices.getOpenIdentifiers(), juce::StringArray({ "22-0", "20-0", "21-0" }));
    EXPECT_FALSE(midiInputs.isAutoDetectEnabled());
    const auto s = settings.loadSettings();
    EXPECT_EQ(joined(s.midiInputIds), "2,0,1");
    EXPECT_EQ(s.midiInputNames, juce::StringArray({ "Keys C", "Keys A", "Keys B" }));
    EXPECT_FALSE(s.autoDetectMidi);
}

// Plugging a device reorders the system's list: the inputs chosen are the
// same devices, between opening and Apply and at the next opening.
TEST_F(AudioMidiSettings, InputsAreFoundAgainAfterTheListIsReordered)
{
    plugThree();
    auto& content = open();
    // Keys C first, then Keys A. After the list changes, the row numbers 2 and 0 would mean Keys A
    // and Keys B, so Apply has to follow the devices and not the rows.
    content.getMidiListModel().toggleRow(2);
    content.getMidiListModel().toggleRow(0);
    replug({ { "Keys B", "21-0" }, { "Keys C", "22-0" }, { "Keys A", "20-0" } });
    apply(content);
    EXPECT_EQ(devices.getOpenIdentifiers(), juce::StringArray({ "22-0", "20-0" }));
    auto s = settings.loadSettings();
    // The list is now Keys B, Keys C, Keys A, which puts Keys C at 1 and Keys A at 2.
    EXPECT_EQ(joined(s.midiInputIds), "1,2") << "their places in the list as it is now";
    EXPECT_EQ(s.midiInputNames, juce::StringArray({ "Keys C", "Keys A" }));
    // Deletes the first dialog, so the next open() builds a new one from the stored settings. The
    // content reference above is no longer valid from here on.
    pumpMessages();

    // Back under new identifiers (plugged into other ports): found by name.
    replug({ { "Keys A", "30-0" }, { "New keys", "31-0" }, { "Keys B", "32-0" }, { "Keys C", "33-0" } });
    auto& reopened = open();
    // None of the old identifiers exists any more. The names lead to Keys C at 33-0 and Keys A at
    // 30-0, still in tick order; their places become 3 and 0.
    EXPECT_EQ(tickedIdentifiers(reopened.getMidiListModel()), "33-0,30-0");
    apply(reopened);
    EXPECT_EQ(devices.getOpenIdentifiers(), juce::StringArray({ "33-0", "30-0" }));
    s = settings.loadSettings();
    EXPECT_EQ(joined(s.midiInputIds), "3,0");
}

// Checks the matching rules on the model alone, without a dialog. For each remembered input the
// identifier is tried first, then the name; the stored place counts only when there is no name.
TEST_F(AudioMidiSettings, RememberedInputsAreTickedByIdentifierThenNameElseByPlace)
{
    // ids are the stored places in the list, names and identifiers the entries stored alongside
    // them, and rows the result expected. Cases that leave out identifiers stand for settings
    // stored without them.
    struct Case {
        const char* name;
        juce::Array<int> ids;
        juce::StringArray names;
        juce::Array<int> rows;
        juce::StringArray identifiers = {};
    };
    // In the first case place 0 and the name both lead to row 0, yet the identifier 22-0 wins with
    // row 2. In "nameGone" place 2 exists but is not used, since a name that is not found must not
    // tick some other device. In "tickOrderKept" Keys C gives row 2 and Keys A row 0; the unnamed
    // third entry falls back to place 2, already taken, so the result is 2,0.
    const Case cases[] = {
        { "identifierBeforeName", { 0 }, { "Keys A" }, { 2 }, { "22-0" } },
        { "unknownIdentifierFallsBackToName", { 0 }, { "Keys B" }, { 1 }, { "no such device" } },
        { "nameAtItsPlace", { 1 }, { "Keys B" }, { 1 } },
        { "nameMoved", { 0 }, { "Keys C" }, { 2 } },
        { "nameGone", { 2 }, { "Gone" }, {} },
        { "noNameUsesThePlace", { 1 }, { "" }, { 1 } },
        { "noNamesStored", { 2, 0 }, {}, { 2, 0 } },
        { "placeBeyondTheList", { 5 }, {}, {} },
        { "eachRowOnce", { 0, 0 }, { "Keys A", "Keys A" }, { 0 } },
        { "tickOrderKept", { 0, 1, 2 }, { "Keys C", "Keys A", "" }, { 2, 0 } },
    };
    plugThree();
    LanguageManager& l = language;
    MidiInputListBoxModel model(l, [this] { return devices.getAvailableDevices(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joined(model.findRows(c.ids, c.names, c.identifiers)), joined(c.rows));
    }
    // With three devices the valid rows are 0 to 2, so 7 and -1 go and the order of the others
    // stays.
    model.setSelectedDevices({ 2, 7, -1, 0 });
    EXPECT_EQ(joined(model.getSelectedRows()), "2,0") << "rows outside the list are dropped";
    EXPECT_EQ(model.getSelectedDeviceNames(), juce::StringArray({ "Keys C", "Keys A" }));
}

// An empty selection is a choice of its own: Apply turns auto-detection on and clears the stored
// inputs, even though one was stored before.
TEST_F(AudioMidiSettings, NoTickReturnsToAutoDetectionAndRefreshClearsTheTicks)
{
    plugThree();
    writeSettings("<CorvantheSettings AutoDetectMidi=\"0\"><Audio sampleRate=\"48000\" bufferSize=\"256\"/>"
                  "<MIDI><Input id=\"0\" name=\"Keys A\"/></MIDI></CorvantheSettings>");
    // Brings the running manager in line with the file just written. Otherwise auto-detection
    // might already be on, and the check after Apply would prove nothing.
    midiInputs.setAutoDetectEnabled(false);
    auto& content = open();
    EXPECT_EQ(joined(content.getMidiListModel().getSelectedRows()), "0");
    // Plugged while the dialog is open. The click on refresh must both show the fourth row and
    // drop the tick restored from the file.
    devices.plug("Keys D", "23-0");
    click(content.getRefreshButton());
    EXPECT_EQ(content.getMidiListModel().getNumRows(), 4);
    EXPECT_TRUE(content.getMidiListModel().getSelectedRows().isEmpty());
    apply(content);
    scheduler.advance(5000);  // the scan opens new inputs one after another
    // The format was left alone, so a change of MIDI mode does not interrupt the sound.
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(midiInputs.isAutoDetectEnabled());
    EXPECT_EQ(devices.getOpenIdentifiers().size(), 4) << "auto-detection opens every input";
    const auto s = settings.loadSettings();
    EXPECT_TRUE(s.autoDetectMidi);
    EXPECT_TRUE(s.midiInputIds.isEmpty());
    EXPECT_TRUE(s.midiInputNames.isEmpty());
}

// Runs the same sequence for both ways of closing. The stages are: show again while visible,
// close, show again before the posted message has run, and then let that message run.
TEST_F(AudioMidiSettings, CancelAndTheCloseButtonStoreNothingAndAHiddenDialogIsReplaced)
{
    const std::function<void(AudioMidiSettingsDialog&)> closeWays[] = {
        [](AudioMidiSettingsDialog& dialog) { click(dialog.getContent().getCancelButton()); },
        [](AudioMidiSettingsDialog& dialog) { dialog.closeButtonPressed(); },
    };
    for (size_t way = 0; way < std::size(closeWays); ++way) {
        SCOPED_TRACE(way);
        auto& content = open();
        auto* first = launcher.getDialog();
        launcher.show();
        EXPECT_EQ(launcher.getDialog(), first) << "a dialog that shows is brought forward";
        // A choice that is never applied. The second dialog must show 48 000 Hz again, which
        // proves the abandoned choice was not carried over.
        choose(content.getSampleRateChoice(), 1);
        closeWays[way](*first);
        EXPECT_FALSE(first->isVisible());
        EXPECT_EQ(launcher.getDialog(), first) << "the close is posted";

        // Opened again before the posted close runs: the close deletes only
        // the dialog it was posted for.
        launcher.show();
        auto* second = launcher.getDialog();
        EXPECT_TRUE(second->isVisible());
        // Runs the close posted for the first dialog while the second is showing; the second must
        // still be the launcher's dialog afterwards.
        pumpMessages();
        EXPECT_EQ(launcher.getDialog(), second);
        EXPECT_EQ(second->getContent().getSampleRateChoice().getText(), "48 000 Hz");
        // Leaves no dialog behind, so the next pass starts from the same state as the first.
        second->closeButtonPressed();
        pumpMessages();
        EXPECT_EQ(launcher.getDialog(), nullptr);
    }
    EXPECT_FALSE(settingsFile().exists());
    EXPECT_EQ(engine.getSampleRate(), 48000);
    EXPECT_EQ(restarts, 0);
}

// The posted close can outlive its launcher. It must notice this and not touch the destroyed
// object.
TEST_F(AudioMidiSettings, AClosePostedAfterTheLauncherWentDoesNothing)
{
    // A launcher of the test's own, since the fixture's member cannot be destroyed halfway through
    // a test.
    auto owner = std::make_unique<AudioMidiSettingsLauncher>(settings, engine, midiInputs, language);
    owner->show();
    owner->getDialog()->closeButtonPressed();
    owner.reset();
    // A result above zero shows that something was still queued once the launcher was gone, so the
    // late message really was handled here.
    EXPECT_GT(pumpMessages(), 0);
}

// The windows titled in French speak French: with our French file, the
// settings and amplifier windows show no English word, and each label holds
// its whole text. (The English file keeps the dialogs' own English texts.)
TEST_F(AudioMidiSettings, WindowsTitledInFrenchShowNoEnglishWord)
{
    ShippedLanguages shipped;
    LanguageManager french(shipped.places());
    // Stops the test if another language was picked, because the checks below would then say
    // nothing about the French texts.
    ASSERT_EQ(french.getCurrentLanguage(), "fr");
    // Separate launchers are needed because the fixture's own was built with the fixture's
    // language manager.
    AudioMidiSettingsLauncher audio { settings, engine, midiInputs, french };
    audio.show();
    AmpSimLauncher amp(engine, french);
    amp.show();
    ASSERT_NE(audio.getDialog(), nullptr);
    ASSERT_NE(amp.getDialog(), nullptr);
    // Matched as whole words with their exact case, so "No" does not trip over "Non" or "Normal".
    const juce::StringArray english { "Sample", "Rate", "samples", "Guitar", "Amp", "Cabinet", "Enable", "Bass",
                                      "Mid", "Treble", "Bypass", "No", "Close" };
    // devices points to the output choice, whose entries name the system's devices and are not
    // ours to translate. The amplifier window has no such list, so it passes null.
    struct Case {
        const char* name;
        juce::Component& window;
        const juce::Component* devices;
    };
    const Case cases[] = {
        { "settings", *audio.getDialog(), &audio.getDialog()->getContent().getOutputChoice() },
        { "amplifier", *amp.getDialog(), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::StringArray texts { c.window.getName() };
        collectShownTexts(c.window, texts, c.devices);
        // Splitting at punctuation as well as spaces isolates the words: "256 echantillons  (~5.3
        // ms)" yields 256, echantillons, 5, 3 and ms. The empty pieces between neighbouring
        // separators match nothing in the list.
        for (const auto& text : texts)
            for (const auto& word : juce::StringArray::fromTokens(text, " :()~@,.'", ""))
                EXPECT_FALSE(english.contains(word)) << '"' << word << "\" in \"" << text << '"';
        // A std::function captured by reference lets the lambda call itself for each child. Hidden
        // labels are not measured, but the walk still goes on into their children.
        std::function<void(juce::Component&)> fits = [&](juce::Component& component) {
            if (auto* label = dynamic_cast<juce::Label*>(&component); label != nullptr && label->isVisible()) {
                EXPECT_TRUE(labelFits(*label));
            }
            for (auto* child : component.getChildren())
                fits(*child);
        };
        fits(c.window);
    }
    EXPECT_EQ(audio.getDialog()->getContent().getBufferChoice().getText(), "256 echantillons  (~5.3 ms)");
}

} // namespace
