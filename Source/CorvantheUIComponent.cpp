/*
 * Assembles the console from its keyboards, drawbars, switches, knobs and helpers, lays them out
 * and runs the timed start-up. The constructor calls the build steps in a fixed order, which also
 * sets the stacking, since a child added later is drawn over an earlier one. Delayed work goes
 * through afterDelay, which drops a step when the console is gone. The knob table drives building,
 * placing and naming alike, and a sequence number keeps outdated timers from touching the loading
 * overlay.
 */
#include "CorvantheUIComponent.h"

#include "ConsoleLog.h"
#include "ConsoleImageComponent.h"
#include "ControlRoad.h"
#include "CustomMidiKeyboard.h"
#include "DrawbarComponent.h"
#include "HelpWindow.h"
#include "LeslieSwitch3Way.h"
#include "LoadingOverlay.h"
#include "ManualConfigRouting.h"
#include "PedalBarKeyboard.h"
#include "PercussionButtonComponent.h"
#include "RotaryKnobComponent.h"
#include "SoundStatus.h"
#include "StreamWatch.h"
#include "VibButtonComponent.h"
#include "VibratoTypeKnob.h"
#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "controls/ControlIds.h"
#include "dialogs/AmpSimLauncher.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "dialogs/ConfigFileDialog.h"
#include "dialogs/ExpressionRangeLauncher.h"
#include "dialogs/ExpressionToEQLauncher.h"
#include "dialogs/LanguageManager.h"
#include "dialogs/LastPresetTimer.h"
#include "dialogs/LeslieController.h"
#include "dialogs/LeslieSettingsLauncher.h"
#include "midi/ConsoleMidiHandlers.h"
#include "midi/ManualConfigManager.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnComponent.h"
#include "midi/MidiLearnController.h"
#include "midi/MidiLearnManager.h"
#include "midi/MidiRecorder.h"
#include "midi/RecordWindow.h"
#include "midi/UIKeyboardNoteHandler.h"
#include "presets/BankSelector.h"
#include "presets/ConsolePresetBridge.h"
#include "presets/PresetKeyboard.h"
#include "presets/PresetManager.h"
#include "presets/PresetOptionsButton.h"
#include "remote/ConnectionIndicator.h"
#include "remote/QRCodeDialog.h"
#include "remote/RemoteConsole.h"
#include "remote/TCPController.h"
#include "startup/ScopedCoutFilter.h"

#include "engine_host/CorvantheAudioEngine.h"

namespace {

constexpr int consoleWidth = 1200;
// The bands cut in resized add up to this height: 25 + 75 + 220 + 10 + 120 + 5 + 120 + 10 + 20 + 5
// + 80 = 690. A change to one band needs the same change here, or the pedal row at the bottom is
// cut short or leaves a gap.
constexpr int consoleHeight = 690;

struct OverlayStep {
    int delayMs;
    const char* status;
    float progress;
};
// Each delay counts from the start of the sequence, not from the step before. The texts follow the
// clock alone: these steps carry no work and wait for none.
const OverlayStep startupSteps[] = {
    { 500, "Warming up DSP...", 0.1f },          { 1000, "Stabilizing oscillators...", 0.2f },
    { 1500, "Initializing reverb...", 0.3f },    { 2000, "Starting Leslie rotor...", 0.4f },
    { 2500, "Loading MIDI configuration...", 0.5f }, { 3000, "Audio warm-up complete...", 0.6f },
    { 3500, "Fading in audio...", 0.7f },        { 4000, "Almost ready...", 0.8f },
    { 4500, "Finalizing...", 0.9f },             { 5000, "Ready!", 1.0f },
};
// Leaves "Ready!" on screen for 300 ms after the last step at 5000.
constexpr int startupOverlayEndMs = 5300;

} // namespace

CorvantheUIComponent::CorvantheUIComponent(CorvantheAudioEngine* engine, Scheduler& s)
    : scheduler(s),
      saveJournal(std::make_unique<FileStore::SaveJournal>(FileStore::SaveJournal::defaultFile())),
      settingsManager(std::make_unique<SettingsManager>()), audioEngine(engine), noteHolders(engine)
{
    // Beneath every other child.
    menuBar.setModel(this);
    addAndMakeVisible(menuBar);

    buildKeyboards();
    buildDrawbars();
    buildPresets();
    buildSwitchesAndKnobs();
    buildNoteHandlers();
    buildControlTable();
    buildMidi();
    buildWindows();
    initializeOSCController();
    buildSoundStatus();
    beginStartUp();
}

void CorvantheUIComponent::buildKeyboards()
{
    upperKeyboard = std::make_unique<CustomMidiKeyboard>(upperKeyboardState, juce::MidiKeyboardComponent::horizontalKeyboard,
                                                         scheduler);
    lowerKeyboard = std::make_unique<CustomMidiKeyboard>(lowerKeyboardState, juce::MidiKeyboardComponent::horizontalKeyboard,
                                                         scheduler);
    upperKeyboard->setName("Upper Manual");
    lowerKeyboard->setName("Lower Manual");
    for (auto* keyboard : { upperKeyboard.get(), lowerKeyboard.get() }) {
        keyboard->setLowestVisibleKey(36);
        keyboard->setAvailableRange(36, 96);
        // Notes 36 to 96 hold 36 white keys, and 36 x 22.22 = 799.92, which fills the 800 pixels
        // resized gives each manual. Changing the range or the width alone breaks that fit.
        keyboard->setKeyWidth(22.22f);
        addAndMakeVisible(*keyboard);
    }
    pedalKeyboard = std::make_unique<PedalBarKeyboard>(pedalKeyboardState, 24, 48);
    addAndMakeVisible(*pedalKeyboard);
}

void CorvantheUIComponent::buildDrawbars()
{
    // The array owns each drawbar, and add returns the plain pointer used to show it. A drawbar's
    // footage comes from its place in the row, so the order of creation is also the order
    // getDrawbar indexes.
    const auto addDrawbars = [this](juce::OwnedArray<DrawbarComponent>& row, int count, bool isPedal) {
        for (int i = 0; i < count; ++i) {
            auto* drawbar = row.add(std::make_unique<DrawbarComponent>(ControlIds::drawbarFootage(i), isPedal));
            addAndMakeVisible(*drawbar);
        }
    };
    addDrawbars(upperDrawbars, getNumDrawbars(ManualType::Upper), false);
    addDrawbars(pedalDrawbars, getNumDrawbars(ManualType::Pedal), true);
    addDrawbars(lowerDrawbars, getNumDrawbars(ManualType::Lower), false);
}

void CorvantheUIComponent::buildPresets()
{
    presetManager = std::make_unique<PresetManager>();
    presetManager->loadDefaultProgramFile();

    setButton = std::make_unique<juce::TextButton>("SET");
    setButton->setClickingTogglesState(true);
    setButton->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff404040));
    setButton->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff8000));
    setButton->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    setButton->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible(*setButton);

    upperPresetKeyboard = std::make_unique<PresetKeyboard>(ManualType::Upper);
    lowerPresetKeyboard = std::make_unique<PresetKeyboard>(ManualType::Lower);
    addAndMakeVisible(*upperPresetKeyboard);
    addAndMakeVisible(*lowerPresetKeyboard);
    // The bank selector and the options button are handed plain pointers to both preset keyboards,
    // so those must be built first.
    bankSelector = std::make_unique<BankSelector>(upperPresetKeyboard.get(), lowerPresetKeyboard.get());
    addAndMakeVisible(*bankSelector);
    presetOptionsButton = std::make_unique<PresetOptionsButton>(upperPresetKeyboard.get(), lowerPresetKeyboard.get());
    addAndMakeVisible(*presetOptionsButton);
}

namespace {

// Gives both knob classes a creation function of one type, so that a single table can hold them.
template <class Knob>
std::unique_ptr<PictureKnob> makeKnob(const juce::String& label)
{
    return std::make_unique<Knob>(label);
}

} // namespace

// The table is built on the first call and shared from then on. Here x is the offset from the left
// edge of the knob row worked out in resized, and a fill of 0 leaves the knob's own colour. A knob
// is created with label and takes shownName in updateUITexts: "High" turns into "Treble".
const std::vector<CorvantheUIComponent::ConsoleKnob>& CorvantheUIComponent::knobs()
{
    using C = CorvantheUIComponent;
    using Selector = VibratoTypeKnob;
    using Rotary = RotaryKnobComponent;
    static const std::vector<ConsoleKnob> table {
        { .id = "vibratoType", .member = &C::vibratoTypeKnob, .make = makeKnob<Selector>,
          .label = "Vib Type", .shownName = "Vib Type", .x = 105 },
        { .id = "keyclick", .member = &C::keyclickKnob, .make = makeKnob<Rotary>,
          .label = "Keyclick", .shownName = "Keyclick", .x = 175 },
        { .id = "reverb", .member = &C::reverbKnob, .make = makeKnob<Rotary>,
          .label = "Reverb", .shownName = "Reverb", .x = 245 },
        { .id = "expression", .member = &C::expressionKnob, .make = makeKnob<Rotary>,
          .label = "Expression", .shownName = "Expression", .x = 315 },
        { .id = "expressionCurve", .member = &C::expressionCurveKnob, .make = makeKnob<Rotary>,
          .label = "Exp Curve", .shownName = "Exp Curve", .x = 385 },
        { .id = "eqHigh", .member = &C::eqHighKnob, .make = makeKnob<Rotary>,
          .label = "High", .shownName = "Treble", .x = 530, .fill = 0xffffa500 },
        { .id = "eqMid", .member = &C::eqMidKnob, .make = makeKnob<Rotary>,
          .label = "Mid", .shownName = "Middle", .x = 600, .fill = 0xff00ff00 },
        { .id = "eqLow", .member = &C::eqLowKnob, .make = makeKnob<Rotary>,
          .label = "Low", .shownName = "Bass", .x = 670, .fill = 0xff0000ff },
    };
    return table;
}

void CorvantheUIComponent::buildSwitchesAndKnobs()
{
    upperVibButton = std::make_unique<VibButtonComponent>("Vib", "Upper");
    lowerVibButton = std::make_unique<VibButtonComponent>("Vib", "Lower");
    addAndMakeVisible(*upperVibButton);
    addAndMakeVisible(*lowerVibButton);

    percOnButton = std::make_unique<PercussionButtonComponent>("Perc", "On/Off");
    percVolButton = std::make_unique<PercussionButtonComponent>("Vol", "N/S");
    percDecayButton = std::make_unique<PercussionButtonComponent>("Decay", "F/S");
    percHarmButton = std::make_unique<PercussionButtonComponent>("Harm", "2/3");
    for (auto* b : { percOnButton.get(), percVolButton.get(), percDecayButton.get(), percHarmButton.get() })
        addAndMakeVisible(*b);

    leslieSwitch = std::make_unique<LeslieSwitch3Way>();
    leslieSwitch->setSize(120, 15);
    addAndMakeVisible(*leslieSwitch);

    // The console's picture: over every child added before it, under the
    // knobs and the panic button.
    consoleImage = std::make_unique<ConsoleImageComponent>();
    addAndMakeVisible(*consoleImage);

    for (const auto& k : knobs()) {
        // The table stores pointers to members, so this reaches the console's own knob; the
        // reference lets the new knob be stored straight into it.
        auto& knob = this->*k.member;
        knob = k.make(k.label);
        if (k.fill != 0)
            knob->setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(k.fill));
        addAndMakeVisible(*knob);
    }

    panicButton = std::make_unique<juce::TextButton>("Panic!");
    panicButton->setColour(juce::TextButton::buttonColourId, juce::Colours::darkred);
    panicButton->onClick = [this] { handlePanic(); };
    addAndMakeVisible(*panicButton);
}

// Walks the whole tree of children so that a click on a control does not take keyboard focus. The
// two manuals and text editors are passed over together with everything inside them. Only
// components present at the time of the call are reached, which is why beginStartUp calls it after
// the build steps; a child added later keeps its own setting.
void CorvantheUIComponent::leaveTheKeysOnControlClicks()
{
    std::function<void(juce::Component&)> leave = [&](juce::Component& parent) {
        for (auto* child : parent.getChildren()) {
            if (child == upperKeyboard.get() || child == lowerKeyboard.get()
                || dynamic_cast<juce::TextEditor*>(child) != nullptr)
                continue;
            child->setMouseClickGrabsKeyboardFocus(false);
            leave(*child);
        }
    };
    leave(*this);
    // The console's own wood: the lid, the cheeks, the name plate, the gap
    // between the manuals.
    setMouseClickGrabsKeyboardFocus(false);
}

// The order matters throughout: whatever can still call in is stopped or closed before the objects
// it calls are freed. The engine is stopped but not deleted, as it was passed in and belongs to
// the application, which destroys the window before it.
CorvantheUIComponent::~CorvantheUIComponent()
{
    consoleLog("=== CorvantheUI Destruction ===");
    if (isEngineRunning()) {
        consoleLog("Stopping audio engine...");
        audioEngine->stop();
        consoleLog("Audio engine stopped successfully");
    }
    // No thread may post to what is destroyed below: the MIDI inputs close
    // first, and the windows and handlers that use the managers go before them.
    audioMidiSettings.reset();
    midiInputManager.reset();
    midiRecorder->stopPlayback();
    recordWindow.reset();
    // The server stops before the remote console that was built on it goes. That console is null
    // when there was no engine, and reset accepts this.
    tcpController->stop();
    corvanthe::closeQRCodeDialog();
    remoteConsole.reset();
    midiLearnController.reset();
    midiHandlers.reset();
    // The recorder goes before the note holders.
    noteHolders.onPlayed = nullptr;
    leslieSettings.reset();
    ampSim.reset();
    configFileDialog.reset();
    expressionRange.reset();
    expressionToEQ.reset();
    helpWindow.reset();
    // The keyboards outlive the routing they point at.
    upperKeyboard->configManager = lowerKeyboard->configManager = pedalKeyboard->configManager = nullptr;
    // The keyboard states hold plain pointers to their listeners, so each handler is taken off
    // before it is destroyed with the other members.
    upperKeyboardState.removeListener(upperNoteHandler.get());
    lowerKeyboardState.removeListener(lowerNoteHandler.get());
    pedalKeyboardState.removeListener(pedalNoteHandler.get());
    consoleLog("Listeners claviers UI detaches");
    menuBar.setModel(nullptr);
    consoleLog("=== CorvantheUI Destruction COMPLETE ===");
    coutFilter.reset();
}

// The step receives the console as an argument instead of capturing this, because the console may
// be destroyed before the delay ends; safeThis is then null and the step is dropped.
void CorvantheUIComponent::afterDelay(int milliseconds, std::function<void(CorvantheUIComponent&)> step)
{
    scheduler.callAfterDelay(milliseconds, [safe = safeThis, step = std::move(step)] {
        if (safe != nullptr)
            step(*safe);
    });
}

// Manual 0 is the upper row, 1 the lower, and any other number the pedals. The index is not
// checked here, so the caller must keep it within the row: 0 to 8 on a manual, 0 to 2 on the
// pedals.
DrawbarComponent& CorvantheUIComponent::getDrawbar(int manual, int index) const
{
    const auto& row = manual == 0 ? upperDrawbars : manual == 1 ? lowerDrawbars : pedalDrawbars;
    return *row[index];
}

// Only the two manuals have a vibrato switch; any manual other than 0 yields the lower one.
juce::Button& CorvantheUIComponent::getVibratoButton(int manual) const
{
    return manual == 0 ? *upperVibButton : *lowerVibButton;
}

bool CorvantheUIComponent::isEngineRunning() const { return audioEngine != nullptr && audioEngine->isRunning(); }

//==============================================================================
// Start-up

void CorvantheUIComponent::beginStartUp()
{
    // Start-up is spread over timers: initializeCorvanthe is due at 500 ms, this step at 1000, and
    // the release of the note started there about 1500 ms after construction.
    afterDelay(1000, [](CorvantheUIComponent& console) {
        console.sendInitialDrawbarValues();
        if (console.isEngineRunning()) {
            const auto& reverb = *ConsoleControls::find("reverb");
            ConsoleControls::sendToEngine(*console.audioEngine, reverb, reverb.startPosition, *console.widgets);
            consoleLog("Initial Reverb set to 10%");
            console.audioEngine->setPercussion(false);
            consoleLog("Initial Percussion set to OFF");
        }
    });
    lastPreset = std::make_unique<LastPresetTimer>(*leslieController, scheduler);

    loadingOverlay = std::make_unique<LoadingOverlay>();
    addChildComponent(*loadingOverlay);
    // The overlay is added hidden and shown from the message loop, so its sequence begins only
    // after the constructor has returned.
    juce::MessageManager::callAsync([safe = safeThis] {
        if (safe != nullptr)
            safe->showStartupLoadingOverlay();
    });

    // Going from no size to 1200 x 690 calls resized at once. That method uses the keyboards,
    // drawbars, buttons and knobs without null checks, so this call has to stay behind all the
    // build steps.
    setSize(consoleWidth, consoleHeight);
    setWantsKeyboardFocus(true);
    leaveTheKeysOnControlClicks();
    consoleLog("\n=== TAILLE FENETRE ===");
    consoleLog("Largeur : ", consoleWidth, " px");
    consoleLog("Hauteur : ", consoleHeight, " px");
    consoleLog("======================\n");
    centreWithSize(consoleWidth, consoleHeight);

    // The engine plays its own defaults (rotor turning, third harmonic, normal
    // volume) until told otherwise: from here on it plays what the console shows.
    sendEveryControlToEngine();

    afterDelay(500, [](CorvantheUIComponent& console) { console.initializeCorvanthe(); });
}

// Starts note 60 directly on the engine, past the note holders, loads the MIDI mappings and
// releases the note a second later. With a stopped engine neither happens here. The release asks
// only that an engine exists, so it is sent even if the engine stopped in between.
void CorvantheUIComponent::initializeCorvanthe()
{
    if (!isEngineRunning())
        return;
    audioEngine->handleNoteOn(0, 60, 100);
    loadMidiMappings();

    afterDelay(1000, [](CorvantheUIComponent& console) {
        if (console.audioEngine != nullptr)
            console.audioEngine->handleNoteOff(0, 60);
    });
}

void CorvantheUIComponent::setOverlayStep(const juce::String& status, float progress)
{
    loadingOverlay->status = status;
    loadingOverlay->progress = progress;
    loadingOverlay->showProgress = true;
    loadingOverlay->repaint();
}

// Resets and shows the overlay, then returns a new sequence number, which makes every earlier one
// outdated. If start-up ran as 1 and another sequence begins as 2, the remaining steps of 1 no
// longer match: they change no text, and the hide timer of 1 cannot close the overlay of 2.
int CorvantheUIComponent::beginOverlaySequence(const juce::String& title, const juce::String& status, float progress)
{
    loadingOverlay->setBounds(getLocalBounds());
    loadingOverlay->title = title;
    loadingOverlay->status = {};
    loadingOverlay->progress = 0.0f;
    loadingOverlay->showProgress = false;
    loadingOverlay->setVisible(true);
    loadingOverlay->toFront(false);
    loadingOverlay->startTimerHz(30);
    setOverlayStep(status, progress);
    loadingOverlay->toFront(false);
    return ++overlaySequence;
}

// The sequence number guards only the display. The work runs even when a newer sequence has taken
// over the overlay, so a caller can rely on it as long as the console exists. An empty work
// function is skipped.
void CorvantheUIComponent::overlayStepAfter(int milliseconds, int sequence, const juce::String& status, float progress,
                                            std::function<void(CorvantheUIComponent&)> work)
{
    // Posted once more when the delay ends, and checked again then.
    afterDelay(milliseconds, [sequence, status, progress, work](CorvantheUIComponent& console) {
        juce::MessageManager::callAsync([safe = console.safeThis, sequence, status, progress, work] {
            if (safe == nullptr)
                return;
            if (safe->loadingOverlay != nullptr && safe->overlaySequence == sequence)
                safe->setOverlayStep(status, progress);
            if (work)
                work(*safe);
        });
    });
}

void CorvantheUIComponent::hideOverlayAfter(int milliseconds, int sequence)
{
    // An outdated sequence leaves the overlay alone. The current one also stops the timer that
    // beginOverlaySequence started at 30 Hz, which would otherwise go on ticking behind a hidden
    // overlay.
    afterDelay(milliseconds, [sequence](CorvantheUIComponent& console) {
        juce::MessageManager::callAsync([safe = console.safeThis, sequence] {
            if (safe != nullptr && safe->loadingOverlay != nullptr && safe->overlaySequence == sequence) {
                safe->loadingOverlay->stopTimer();
                safe->loadingOverlay->setVisible(false);
            }
        });
    });
}

void CorvantheUIComponent::showStartupLoadingOverlay()
{
    if (loadingOverlay == nullptr)
        return;
    const int sequence = beginOverlaySequence("Starting Corvanthe...", "Initializing audio engine...", 0.05f);
    for (const auto& step : startupSteps)
        overlayStepAfter(step.delayMs, sequence, step.status, step.progress);
    hideOverlayAfter(startupOverlayEndMs, sequence);
}

//==============================================================================
// Layout and painting

void CorvantheUIComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff2a2a2a)); }

// Cuts the window from top to bottom into bands, each taken off what is left, so the order of the
// removeFromTop calls is the layout itself.
void CorvantheUIComponent::resized()
{
    consoleLog("Taille fenetre: ", getWidth(), " x ", getHeight(), " px");
    const int width = getWidth();
    auto area = getLocalBounds();
    menuBar.setBounds(area.removeFromTop(25));
    area.removeFromTop(75);

    // The drawbar band: vibrato switches, 9 upper, 3 pedal and 9 lower drawbars, percussion.
    const auto band = area.removeFromTop(220);
    // Widths are cut to whole pixels here just as in placeRow, so the sum used for centring equals
    // the space the drawbars really take.
    const auto widthOf = [](const juce::OwnedArray<DrawbarComponent>& row) {
        int sum = 0;
        for (auto* d : row)
            sum += static_cast<int>(d->displayWidth);
        return sum;
    };
    const int total = 69 + widthOf(upperDrawbars) + 20 + widthOf(pedalDrawbars) + 20 + widthOf(lowerDrawbars) + 138;
    const int x0 = band.getX() + (band.getWidth() - total) / 2;
    const int rowY = band.getY() + (band.getHeight() - 220) / 2;
    const int rowHeight = band.getHeight();
    upperVibButton->setBounds(x0 - 34, rowY + 115, 30, 60);
    lowerVibButton->setBounds(x0 - 1, rowY + 115, 30, 60);
    int x = x0 + 92;
    const auto placeRow = [&](juce::OwnedArray<DrawbarComponent>& row) {
        for (auto* d : row) {
            const int w = static_cast<int>(d->displayWidth);
            d->setBounds(x, rowY, w, rowHeight);
            x += w;
        }
    };
    placeRow(upperDrawbars);
    x += 20;
    placeRow(pedalDrawbars);
    x += 20;
    placeRow(lowerDrawbars);
    // Equals rowY + 115, the height of the vibrato switches, so both groups line up. The buttons
    // are 30 wide and 33 apart, which leaves gaps of 3.
    const int percY = rowY + 80 + 35;
    int percX = x + 66;
    for (auto* b : { percOnButton.get(), percVolButton.get(), percDecayButton.get(), percHarmButton.get() }) {
        b->setBounds(percX, percY, 30, 60);
        percX += 33;
    }

    // The keyboard band.
    area.removeFromTop(10);
    const auto upperRow = area.removeFromTop(120);
    area.removeFromTop(5);
    const auto lowerRow = area.removeFromTop(120);
    area.removeFromTop(10);
    const auto switchRow = area.removeFromTop(20);
    area.removeFromTop(5);
    const auto pedalRow = area.removeFromTop(80);
    // At a width of 1200, k is 200: the manuals span 284 to 1084 and the preset keys 118 to 279,
    // with 5 pixels between. The pedals start at 354 + 84 = 438 and end at 930, so they share the
    // manuals' centre at 684.
    const int k = (width - 800) / 2;
    upperKeyboard->setBounds(k + 84, upperRow.getY(), 800, upperRow.getHeight());
    upperPresetKeyboard->setBounds(k - 82, upperRow.getY(), 161, upperRow.getHeight());
    lowerPresetKeyboard->setBounds(k - 82, lowerRow.getY(), 161, lowerRow.getHeight());
    setButton->setBounds(k - 82, upperRow.getY() - 25, 35, 20);
    bankSelector->setBounds(k - 42, upperRow.getY() - 25, 80, 20);
    presetOptionsButton->setBounds(k + 43, upperRow.getY() - 25, 25, 20);
    lowerKeyboard->setBounds(k + 84, lowerRow.getY(), 800, lowerRow.getHeight());
    leslieSwitch->setBounds(k + 94, switchRow.getY(), 120, switchRow.getHeight());
    pedalKeyboard->setBounds((width - 492) / 2 + 84, pedalRow.getY(), 492, pedalRow.getHeight());

    consoleImage->setBounds(getLocalBounds());

    // The knob row on the lid.
    const int knobY = 25 + 45;
    // At a width of 1200, q is 290. The panic button then spans 745 to 805, in the gap between the
    // curve knob ending at 730 and the treble knob starting at 820, with 15 pixels free on either
    // side.
    const int q = (width - 620) / 2;
    for (const auto& k : knobs())
        (this->*k.member)->setBounds(q + k.x, knobY, 55, 55);
    panicButton->setBounds(q + 455, 82, 60, 30);

    // From here on the parts are checked for null, because a layout can run while they do not
    // exist.
    if (midiLearnComponent != nullptr)
        midiLearnComponent->setBounds(getLocalBounds());
    if (loadingOverlay != nullptr) {
        loadingOverlay->setBounds(getLocalBounds());
        loadingOverlay->toFront(false);
    }
    if (connectionIndicator != nullptr) {
        connectionIndicator->setBounds(width - 25, 5, 20, 20);
        // Comes after the overlay's own toFront, so a layout pass leaves the dot above the
        // overlay; the status line follows for the same reason.
        connectionIndicator->toFront(false);
    }
    // In the menu bar's row, right of its menus and left of the connection dot.
    if (soundStatus != nullptr) {
        // At a width of 1200 the line is 827 wide and ends at 1167, 8 pixels short of the dot at
        // 1175.
        soundStatus->setBounds(340, 3, width - 25 - 8 - 340, 19);
        soundStatus->toFront(false);
    }
}

void CorvantheUIComponent::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    // The event names the component that was clicked, which the board maps to its control. Where
    // there is none the result is null and no menu opens.
    if (const auto* control = widgets->controlOf(e.eventComponent))
        showMidiLearnContextMenu(*control);
}

void CorvantheUIComponent::updateUITexts()
{
    // This check also covers showSoundState below, which reads its text from the language manager
    // when the organ is silent.
    if (languageManager == nullptr)
        return;
    // The console's own names in every language; each knob draws its name.
    for (const auto& k : knobs())
        (this->*k.member)->setName(k.shownName);
    panicButton->setButtonText("Panic!");
    if (soundStatus != nullptr)
        showSoundState();  // its line in the language now loaded
    repaint();
}
