// The organ console: owns every control, keyboard, manager and secondary
// window the console uses, builds and wires them in a fixed order, runs the
// timed start-up steps and tears down so that no callback outlives what it
// touches. Message thread only; other threads reach it through posts holding
// `safeThis`.
#pragma once

#include "SettingsManager.h"
#include "TooltipWake.h"
#include "WidgetBoard.h"
#include "common/Scheduler.h"
#include "common/WindowSlot.h"
#include "controls/ExpressionEqLink.h"
#include "midi/NoteHolders.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

class AmpSimLauncher;
class AudioMidiSettingsLauncher;
class BankSelector;
class ConfigFileDialog;
class ConsoleImageComponent;
class ConsoleMidiHandlers;
class ConsolePresetBridge;
class ControlRoad;
class CorvantheAudioEngine;
class CustomMidiKeyboard;
class DrawbarComponent;
class ExpressionRangeLauncher;
class ExpressionToEQLauncher;
class HelpWindow;
class LanguageManager;
class LastPresetTimer;
class LeslieController;
class LeslieSettingsLauncher;
class LeslieSwitch3Way;
class LoadingOverlay;
class ManualConfigManager;
class ManualConfigRouting;
class MidiInputManager;
class MidiLearnComponent;
class MidiLearnController;
class MidiLearnManager;
class MidiRecorder;
class PedalBarKeyboard;
class PercussionButtonComponent;
class PictureKnob;
class PresetKeyboard;
class PresetManager;
class PresetOptionsButton;
class RecordWindow;
class ScopedCoutFilter;
class SoundStatus;
class StreamWatch;
class UIKeyboardNoteHandler;
class VibButtonComponent;
namespace FileStore {
class SaveJournal;
} // namespace FileStore
namespace corvanthe {
class ConnectionIndicator;
class RemoteConsole;
struct RemoteControls;
class TCPController;
} // namespace corvanthe

class CorvantheUIComponent : public juce::Component, public juce::MenuBarModel {
public:
    // A null engine is allowed: every engine call is then skipped.
    explicit CorvantheUIComponent(CorvantheAudioEngine* engine, Scheduler& scheduler = Scheduler::system());
    ~CorvantheUIComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;

    // The knobs' names, which they draw as their labels ("High", "Mid" and
    // "Low" become "Treble", "Middle" and "Bass"), and the panic button's text.
    void updateUITexts();
    // The start-up overlay's eleven timed steps.
    void showStartupLoadingOverlay();
    // The sound check: middle C on the upper manual for one second.
    void initializeCorvanthe();
    // Sends every drawbar's position to the engine while it runs.
    void sendInitialDrawbarValues();

    // Menu commands. A window that is showing is brought to the front; a
    // hidden one is replaced by a new one.
    void showAudioMidiSettings();
    void showControlsPage();
    void showRecordPage();
    void showLeslieSettings();
    void showAmpSimDialog();
    void showHelpWindow();
    void showHelpManual();
    void showAboutDialog();
    void showQRCodeDialog();
    void showExpressionRangeDialog();
    void showExpressionToEQDialog();
    // The engine's own configuration file (no menu offers it).
    void showEngineConfigDialog();
    void showLoadConfigDialog();
    void showSaveConfigDialog();
    // The help page beside the program: resources/help.html.
    static juce::File getHelpPage();
    // Opens the page, or says where it was looked for; an opener that is
    // missing or fails is said too.
    static void openHelpPage(const juce::File& page, Scheduler& scheduler = Scheduler::system());
    HelpWindow* getHelpWindow() const { return helpWindow.get(); }
    LeslieController& getLeslieController() const { return *leslieController; }
    LeslieSettingsLauncher& getLeslieSettings() const { return *leslieSettings; }
    LanguageManager& getLanguageManager() const { return *languageManager; }
    AudioMidiSettingsLauncher* getAudioMidiSettings() const { return audioMidiSettings.get(); }
    AmpSimLauncher* getAmpSim() const { return ampSim.get(); }
    ExpressionRangeLauncher& getExpressionRange() const { return *expressionRange; }
    ExpressionToEQLauncher& getExpressionToEQ() const { return *expressionToEQ; }
    RecordWindow* getRecordWindow() const { return recordWindow.get(); }
    MidiLearnManager& getMidiLearnManager() const { return *midiLearnManager; }
    MidiInputManager* getMidiInputManager() const { return midiInputManager.get(); }
    MidiLearnController& getMidiLearnController() const { return *midiLearnController; }
    MidiLearnComponent& getMidiLearnComponent() const { return *midiLearnComponent; }
    ManualConfigManager& getManualConfigManager() const { return *manualConfigManager; }
    corvanthe::TCPController& getRemoteServer() const { return *tcpController; }
    corvanthe::ConnectionIndicator& getConnectionIndicator() const { return *connectionIndicator; }

    // After the audio engine restarted: every control sent again, under the overlay.
    void onAudioRestarted();
    void resyncDrawbarsToEngine();
    void resyncButtonsToEngine();  // switches, then the rotary switch
    void resyncKnobsToEngine();
    // All three, while the engine runs: what the console shows is what sounds.
    void sendEveryControlToEngine();

    // What the .cvn snapshot's choosers do with the chosen file, message
    // boxes included: a save whose extension had to change asks before
    // replacing another file.
    void saveConfigurationChosen(const juce::File& chosen);
    void loadConfigurationChosen(const juce::File& chosen);

    // Learned values and recorder playback: a control moved to value 0..1,
    // and a note played through its on-screen keyboard.
    void updateUIFromMidi(const juce::String& elementId, float value);
    void updateKeyboardFromMidi(int channel0, int note, int velocity);
    void showMidiLearnContextMenu(const ConsoleControl& control);
    void loadMidiMappings();
    bool saveMidiMappings();

    // The board every client moves and reads the controls on.
    WidgetBoard& getWidgets() const { return *widgets; }

    // Children, for the console's owners and its tests.
    LoadingOverlay* getLoadingOverlay() const { return loadingOverlay.get(); }
    SoundStatus& getSoundStatus() const { return *soundStatus; }
    // How long a key pressed while nothing can sound has the line stand out.
    static constexpr int silentKeyStandOutMs = 3000;
    juce::MenuBarComponent& getMenuBar() { return menuBar; }
    MidiRecorder& getRecorder() { return *midiRecorder; }
    DrawbarComponent& getDrawbar(int manual, int index) const;
    juce::Button& getVibratoButton(int manual) const;
    juce::TextButton& getPanicButton() const { return *panicButton; }
    LeslieSwitch3Way& getLeslieSwitch() const { return *leslieSwitch; }
    CustomMidiKeyboard& getManualKeyboard(int manual) const { return manual == 0 ? *upperKeyboard : *lowerKeyboard; }
    PedalBarKeyboard& getPedalKeyboard() const { return *pedalKeyboard; }
    PresetKeyboard& getPresetKeyboard(int manual) const { return manual == 0 ? *upperPresetKeyboard : *lowerPresetKeyboard; }
    BankSelector& getBankSelector() const { return *bankSelector; }
    juce::TextButton& getSetButton() const { return *setButton; }
    ConsolePresetBridge& getPresetBridge() const { return *presetBridge; }
    juce::MidiKeyboardState& getKeyboardState(int manual)
    {
        return manual == 0 ? upperKeyboardState : manual == 1 ? lowerKeyboardState : pedalKeyboardState;
    }

private:
    // The constructor's steps, in the order it takes them: each uses what the
    // steps before it made.
    void buildKeyboards();
    void buildDrawbars();
    void buildPresets();
    void buildSwitchesAndKnobs();
    // The on-screen keyboards' notes to the engine and the recorder.
    void buildNoteHandlers();
    // The table's rows on their widgets, whose changes take the control road,
    // and the preset keys' bridge to them.
    void buildControlTable();
    // The routing, the learn and input managers, settings.xml's MIDI inputs
    // and the learned mappings.
    void buildMidi();
    // The rotary speaker, the language and the windows the menus open.
    void buildWindows();
    // The remote: its server, the connection dot and what the phone reaches.
    void initializeOSCController();
    // The power lamp and the line that show when nothing can sound, and the
    // keys that then stay up.
    void buildSoundStatus();
    // After every start of the sound, whether it worked or not.
    void showSoundState();
    void saySilentKey();
    // The delayed initial values, the overlay, the size and the sound check.
    void beginStartUp();

    // A knob on the lid: its row's identifier, its member, the kind and label
    // it is made with, the name it shows once the texts are set, its place
    // right of the knob row's start and its fill colour (0 keeps the look's).
    struct ConsoleKnob {
        const char* id;
        std::unique_ptr<PictureKnob> CorvantheUIComponent::*member;
        std::unique_ptr<PictureKnob> (*make)(const juce::String& label);
        const char* label;
        const char* shownName;
        int x;
        juce::uint32 fill = 0;
    };
    // In the order they are added, left to right.
    static const std::vector<ConsoleKnob>& knobs();

    bool isEngineRunning() const;
    // A click on a drawbar, a knob, a switch, the bank list or the console's
    // wood leaves the keys where they are, so the computer-key notes go on
    // playing on the manual that has them; a click on a manual gives it the
    // keys.
    void leaveTheKeysOnControlClicks();
    // Runs on the message thread after the delay, only while the console exists.
    void afterDelay(int milliseconds, std::function<void(CorvantheUIComponent&)> step);
    void setOverlayStep(const juce::String& status, float progress);
    // Shows the overlay for a new timed sequence and returns its number; a
    // step of an older sequence leaves the overlay to the newer one.
    int beginOverlaySequence(const juce::String& title, const juce::String& status, float progress);
    void overlayStepAfter(int milliseconds, int sequence, const juce::String& status, float progress,
                          std::function<void(CorvantheUIComponent&)> work = {});
    void hideOverlayAfter(int milliseconds, int sequence);
    void showSnapshotResult(bool ok, bool saving, const juce::File& file);
    // The chooser in the user's documents; the chosen file goes to `chosen`.
    void chooseSnapshotFile(const juce::String& title, int mode, void (CorvantheUIComponent::*chosen)(const juce::File&));
    void initializeMidi(const SettingsManager::Settings& settings);
    void wireMidiHandlers();
    corvanthe::RemoteControls makeRemoteControls();

    void handlePanic();
    // Ends every note, whoever holds it, and lets go of every key of the
    // on-screen keyboards.
    void releaseDrawnKeys();
    void toggleRotarySpeed();
    // The "Audio engine not available." box; true when there is no engine.
    bool warnWithoutEngine() const;

    Scheduler& scheduler;
    // First made, last gone: every save into a folder the user chose is
    // recorded while it runs, and what a kill left is removed at the start.
    std::unique_ptr<FileStore::SaveJournal> saveJournal;
    // Made here, on the message thread, and copied by every posted call.
    juce::Component::SafePointer<CorvantheUIComponent> safeThis { this };

    std::unique_ptr<SettingsManager> settingsManager;
    CorvantheAudioEngine* audioEngine;
    // Every note the keyboards and MIDI inputs play reaches the engine through
    // these; they outlive everything that plays them.
    NoteHolders noteHolders;
    std::unique_ptr<LeslieController> leslieController;
    std::unique_ptr<LanguageManager> languageManager;
    std::unique_ptr<PresetManager> presetManager;
    // Outlives the preset keyboards, whose callbacks point at it.
    std::unique_ptr<ConsolePresetBridge> presetBridge;
    std::unique_ptr<PresetKeyboard> upperPresetKeyboard, lowerPresetKeyboard;
    juce::MenuBarComponent menuBar;

    ExpressionEqLink expressionEqLink;

    juce::MidiKeyboardState upperKeyboardState, lowerKeyboardState, pedalKeyboardState;
    std::unique_ptr<CustomMidiKeyboard> upperKeyboard, lowerKeyboard;
    std::unique_ptr<PedalBarKeyboard> pedalKeyboard;
    std::unique_ptr<VibButtonComponent> upperVibButton, lowerVibButton;
    std::unique_ptr<juce::TextButton> setButton;
    std::unique_ptr<BankSelector> bankSelector;  // holds the one selected bank id
    bool leslieProgramChangeMode = false;
    std::unique_ptr<PresetOptionsButton> presetOptionsButton;
    juce::OwnedArray<DrawbarComponent> upperDrawbars, pedalDrawbars, lowerDrawbars;
    std::unique_ptr<PercussionButtonComponent> percOnButton, percVolButton, percDecayButton, percHarmButton;
    std::unique_ptr<LeslieSwitch3Way> leslieSwitch;
    // The knobs on the lid, each made, placed and named by its entry in knobs().
    std::unique_ptr<PictureKnob> vibratoTypeKnob, keyclickKnob, reverbKnob, expressionKnob, expressionCurveKnob;
    std::unique_ptr<PictureKnob> eqHighKnob, eqMidKnob, eqLowKnob;
    int expressionMin = 0, expressionMax = 127;
    std::unique_ptr<juce::TextButton> panicButton;
    std::unique_ptr<ConsoleImageComponent> consoleImage;
    std::unique_ptr<UIKeyboardNoteHandler> upperNoteHandler, lowerNoteHandler, pedalNoteHandler;
    std::unique_ptr<MidiLearnManager> midiLearnManager;
    std::unique_ptr<MidiInputManager> midiInputManager;
    std::unique_ptr<ConsoleMidiHandlers> midiHandlers;
    std::unique_ptr<MidiLearnComponent> midiLearnComponent;
    std::unique_ptr<MidiLearnController> midiLearnController;
    std::unique_ptr<MidiRecorder> midiRecorder;
    WindowSlot<RecordWindow> recordWindow;
    std::unique_ptr<ManualConfigManager> manualConfigManager;
    std::unique_ptr<ManualConfigRouting> keyboardRouting;
    std::unique_ptr<LoadingOverlay> loadingOverlay;
    WindowSlot<HelpWindow> helpWindow;
    // The settings windows, before the managers and the engine they edit.
    std::unique_ptr<AudioMidiSettingsLauncher> audioMidiSettings;
    std::unique_ptr<AmpSimLauncher> ampSim;
    std::unique_ptr<ConfigFileDialog> configFileDialog;
    std::unique_ptr<ExpressionRangeLauncher> expressionRange;
    std::unique_ptr<ExpressionToEQLauncher> expressionToEQ;
    // Before the controller it edits, which its dialog still writes to when it goes.
    std::unique_ptr<LeslieSettingsLauncher> leslieSettings;
    // The last rotary-speaker preset, two seconds after start.
    std::unique_ptr<LastPresetTimer> lastPreset;
    // From here on the console's output passes only while the log switch is on.
    std::unique_ptr<ScopedCoutFilter> coutFilter;
    std::unique_ptr<corvanthe::TCPController> tcpController;
    std::unique_ptr<corvanthe::ConnectionIndicator> connectionIndicator;
    std::unique_ptr<SoundStatus> soundStatus;
    // Whether the stream still delivers; after the keyboard states it watches.
    std::unique_ptr<StreamWatch> streamWatch;
    int silentKeysSaid = 0;
    std::unique_ptr<corvanthe::RemoteConsole> remoteConsole;
    juce::String pairingSecret;
    juce::TooltipWindow tooltips { this };
    TooltipWake tooltipWake { tooltips, *this, scheduler };
    std::unique_ptr<juce::FileChooser> snapshotChooser;
    int overlaySequence = 0;

    // Where a widget's own change goes; after the recorder it records into.
    std::unique_ptr<ControlRoad> road;
    // The table's rows on their widgets; last, so that it goes before them
    // and before the road their changes take.
    std::unique_ptr<WidgetBoard> widgets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvantheUIComponent)
};
