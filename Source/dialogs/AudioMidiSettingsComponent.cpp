/*
 * Fills the panel's choices from what the system offers and what the engine runs, then turns the
 * user's picks back into a settings record. Construction lists the output devices first and then
 * selects the current values, since the selection searches that list. Apply builds a record,
 * checks it, restarts the engine if the format needs it, stores the record and hands the MIDI
 * choice to the input manager, in that order. currentSettings holds the format shown at opening
 * and decides whether a restart is due. A failed restart ends Apply early, with nothing stored and
 * the panel still open.
 */
#include "AudioMidiSettingsComponent.h"

#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"

namespace {

// Paired by position with sampleRates: text i names value i, and its item id is i + 1. A rate
// added to one array needs its text at the same place in the other. The assertion below guards the
// buffer texts in the same way.
const char* const sampleRateTexts[] = { "44 100 Hz", "48 000 Hz", "88 200 Hz", "96 000 Hz" };
static_assert(std::size(LanguageKeys::audioMidiBuffers) == std::size(AudioMidiSettingsComponent::bufferSizes));
// These are item ids, not values: id 2 is 48000 Hz and, below, id 4 is a buffer of 512.
constexpr int defaultSampleRateId = 2;
constexpr int defaultBufferId = 4;

// Ids count from 1, so id 3 in bufferSizes gives values[2], 256. A combo box with nothing selected
// reports id 0, which falls outside the range and gives the fallback's value; fallbackId itself
// must be a valid id, as it is not checked.
template <size_t n>
int valueOfId(const int (&values)[n], int id, int fallbackId)
{
    return id >= 1 && id <= static_cast<int>(n) ? values[id - 1] : values[fallbackId - 1];
}

// The reverse of valueOfId: 1024 in bufferSizes is found at index 4 and gives id 5. A value that
// is not in the list gives fallbackId, so the choice shows an item rather than a blank.
template <size_t n>
int idOfValue(const int (&values)[n], int value, int fallbackId)
{
    for (size_t i = 0; i < n; ++i)
        if (values[i] == value)
            return static_cast<int>(i) + 1;
    return fallbackId;
}

// Ids start at 1 because a combo box keeps 0 for "nothing selected". The order of the texts
// therefore fixes the ids that valueOfId and idOfValue work with.
void fillChoice(juce::ComboBox& choice, const juce::StringArray& texts, int selectedId)
{
    for (int i = 0; i < texts.size(); ++i)
        choice.addItem(texts[i], i + 1);
    choice.setSelectedId(selectedId, juce::dontSendNotification);
}

// Where a ticked device is in the list the system gives now: by identifier,
// else by name; -1 when it is gone.
int positionNow(const juce::Array<juce::MidiDeviceInfo>& now, const juce::MidiDeviceInfo& device,
                const juce::Array<int>& taken)
{
    // The whole list is searched by identifier before a name counts, so an exact match further
    // down wins over a namesake higher up. Places in taken are skipped: of two ticked devices with
    // the same name and changed identifiers, the first gets the first namesake's place and the
    // second gets the next one.
    for (int k = 0; k < now.size(); ++k)
        if (now[k].identifier == device.identifier && !taken.contains(k))
            return k;
    for (int k = 0; k < now.size(); ++k)
        if (now[k].name == device.name && !taken.contains(k))
            return k;
    return -1;
}

// Compares just the three values that engine.restart() takes. A change of MIDI inputs alone must
// not show up here, or it would interrupt the sound.
bool sameFormat(const SettingsStore::Settings& a, const SettingsStore::Settings& b)
{
    return a.sampleRate == b.sampleRate && a.bufferSize == b.bufferSize && a.outputDevice == b.outputDevice;
}

// The device as the output choice names it, then the format.
juce::String describeChoice(const juce::String& device, int sampleRate, int bufferSize, const juce::String& samples)
{
    // An empty device name stands for the system's default output and reads as that item does in
    // the choice. With no device, 48000 and 512, the text is "(Defaut systeme), 48000 Hz, 512 "
    // followed by the word in samples.
    return (device.isEmpty() ? juce::String("(Defaut systeme)") : device) + ", " + juce::String(sampleRate) + " Hz, "
           + juce::String(bufferSize) + " " + samples;
}

void showError(const juce::String& title, const juce::String& message)
{
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, title, message);
}

} // namespace

// The model's callback reads midiInputManager, which is declared before midiListModel and so is
// already bound if the model calls it while being built. Keep that order in the class.
AudioMidiSettingsComponent::AudioMidiSettingsComponent(SettingsStore& settings, CorvantheAudioEngine& e,
                                                       MidiInputManager& midi, LanguageManager& languageManager)
    : settingsManager(settings), engine(e), language(languageManager), midiInputManager(midi),
      midiListModel(languageManager, [this] { return midiInputManager.getAvailableDevices(); }),
      samplesText(languageManager.getText(LanguageKeys::audioMidiSamples)),
      systemReasonText(languageManager.getText(LanguageKeys::audioMidiSystemReason))
{
    titleLabel.setFont(juce::Font(18.0f, juce::Font::bold));
    titleLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType(juce::Justification::centred);
    for (auto* section : { &audioSectionLabel, &midiSectionLabel }) {
        section->setFont(juce::Font(14.0f, juce::Font::bold));
        section->setColour(juce::Label::textColourId, juce::Colour(0xff88aaff));
    }
    for (auto* label : { &outputLabel, &sampleRateLabel, &bufferLabel })
        label->setColour(juce::Label::textColourId, juce::Colours::white);
    hintLabel.setFont(juce::Font(11.0f));
    hintLabel.setColour(juce::Label::textColourId, juce::Colour(0xffaaaaaa));

    sampleRateLabel.setText(languageManager.getText(LanguageKeys::audioMidiSampleRate), juce::dontSendNotification);
    fillChoice(sampleRateChoice, juce::StringArray(sampleRateTexts, static_cast<int>(std::size(sampleRateTexts))),
               defaultSampleRateId);
    juce::StringArray bufferTexts;
    for (const auto& key : LanguageKeys::audioMidiBuffers)
        bufferTexts.add(languageManager.getText(key));
    fillChoice(bufferChoice, bufferTexts, defaultBufferId);

    midiList.setModel(&midiListModel);
    midiList.setMultipleSelectionEnabled(false);
    midiList.setRowHeight(24);
    // A tick changes the model and not the list box, which has to be told to draw again.
    midiListModel.onTicksChanged = [this] { midiList.repaint(); };

    refreshButton.onClick = [this] { onRefreshClicked(); };
    applyButton.onClick = [this] { onApplyClicked(); };
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &titleLabel, &audioSectionLabel, &outputLabel, &outputChoice, &sampleRateLabel, &sampleRateChoice,
             &bufferLabel, &bufferChoice, &midiSectionLabel, &hintLabel, &refreshButton, &midiList, &applyButton,
             &cancelButton })
        addAndMakeVisible(child);

    // The devices must be listed before the settings are loaded: loadCurrentSettings() looks for
    // the stored device among the items. The size comes last, so the resized() it triggers lays
    // out children that are already added.
    populateAudioDevices();
    loadCurrentSettings();
    setSize(500, 500);
}

// The list box lets go of the model here, before either member is destroyed.
AudioMidiSettingsComponent::~AudioMidiSettingsComponent() { midiList.setModel(nullptr); }

void AudioMidiSettingsComponent::populateAudioDevices()
{
    // Clearing first lets the method run again without doubling the items. If the system offers no
    // device type, the choice stays empty with id 0, which makeChosenSettings() reads as the
    // default output.
    outputChoice.clear(juce::dontSendNotification);
    juce::AudioDeviceManager deviceManager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    deviceManager.createAudioDeviceTypes(types);
    if (types.isEmpty())
        return;
    // The first type serves when no type has ALSA in its name.
    auto* type = types.getFirst();
    for (auto* candidate : types)
        if (candidate->getTypeName().containsIgnoreCase("ALSA")) {
            type = candidate;
            break;
        }
    // A device type has no names to give until it has scanned, so the scan comes first. The false
    // below asks for outputs rather than inputs.
    type->scanForDevices();
    const auto names = type->getDeviceNames(false);
    outputChoice.addItem("(Defaut systeme)", defaultOutputId);
    // Id 1 is the system default, so devices start at 2: the third device, k = 2, gets id 4, and
    // makeChosenSettings() takes the 2 off again.
    for (int k = 0; k < names.size(); ++k)
        outputChoice.addItem(names[k], k + 2);
    outputChoice.setSelectedId(defaultOutputId, juce::dontSendNotification);
}

void AudioMidiSettingsComponent::loadCurrentSettings()
{
    const bool stored = settingsManager.settingsFile().existsAsFile();
    // Read even when the engine runs, because the device and the MIDI inputs shown come from the
    // record; the rate and buffer size may be replaced just below.
    if (stored)
        currentSettings = settingsManager.loadSettings();
    // The format shown is the one that plays, whatever the file says, so an
    // untouched Apply stores it and restarts nothing; with no engine running,
    // the one a start would try.
    if (engine.isRunning()) {
        currentSettings.sampleRate = engine.getSampleRate();
        currentSettings.bufferSize = engine.getBufferSize();
        if (!stored)
            currentSettings.outputDevice = engine.getDeviceName();
    } else if (!settingsManager.storesAudioFormat()) {
        // The file can exist without holding an audio format, so this case is tested apart from
        // stored.
        currentSettings.sampleRate = SettingsStore::startSampleRate;
        currentSettings.bufferSize = SettingsStore::startBufferSize;
    }
    sampleRateChoice.setSelectedId(idOfValue(sampleRates, currentSettings.sampleRate, defaultSampleRateId),
                                   juce::dontSendNotification);
    bufferChoice.setSelectedId(idOfValue(bufferSizes, currentSettings.bufferSize, defaultBufferId),
                               juce::dontSendNotification);
    // Without a file there are no ticks or device to restore: the output stays on the default item
    // chosen by populateAudioDevices().
    if (!stored)
        return;
    // Devices are matched by name, as their place in the list can change between runs. A stored
    // device that is unplugged, or an empty name, matches no device and leaves the default
    // selected.
    int outputId = defaultOutputId;
    for (int i = 0; i < outputChoice.getNumItems(); ++i)
        if (outputChoice.getItemText(i) == currentSettings.outputDevice) {
            outputId = outputChoice.getItemId(i);
            break;
        }
    outputChoice.setSelectedId(outputId, juce::dontSendNotification);
    // Rows are looked up from the places, names and identifiers together, the three lists that
    // makeChosenSettings() writes side by side.
    midiListModel.setSelectedDevices(midiListModel.findRows(currentSettings.midiInputIds, currentSettings.midiInputNames,
                                                            currentSettings.midiInputIdentifiers));
    midiList.updateContent();
    midiList.repaint();
}

SettingsStore::Settings AudioMidiSettingsComponent::makeChosenSettings() const
{
    // Starting from the stored record keeps the fields this panel does not show; a fresh record
    // would reset them on save.
    auto s = settingsManager.loadSettings();
    s.sampleRate = valueOfId(sampleRates, sampleRateChoice.getSelectedId(), defaultSampleRateId);
    s.bufferSize = valueOfId(bufferSizes, bufferChoice.getSelectedId(), defaultBufferId);
    s.audioAPI = "ALSA";
    // Both id 0, nothing selected, and id 1, the default item, count as no listed device and store
    // an empty name with -1. Id 4 stores its text and place 2.
    const int outputId = outputChoice.getSelectedId();
    const bool isListedDevice = outputId > defaultOutputId;
    s.outputDevice = isListedDevice ? outputChoice.getText() : juce::String();
    s.deviceId = isListedDevice ? outputId - 2 : -1;

    // Stored by name beside the device's place in the list as it is now, so
    // a list reordered since the dialog opened stores the right places.
    const auto ticked = midiListModel.getSelectedDevices();
    // Read afresh rather than taken from the model, whose list may be older. If a device ticked in
    // row 0 has since moved behind a new one, place 1 is stored.
    const auto now = midiInputManager.getAvailableDevices();
    s.midiInputIds.clear();
    s.midiInputNames.clear();
    s.midiInputIdentifiers.clear();
    for (int i = 0; i < ticked.size(); ++i) {
        // midiInputIds serves as the list of places already taken, so it must grow within this
        // loop. A device that is gone gets -1 and keeps its row from the panel instead. The three
        // lists gain one entry each per pass, so index i means the same device in all of them.
        const int position = positionNow(now, ticked[i], s.midiInputIds);
        s.midiInputIds.add(position >= 0 ? position : midiListModel.getSelectedRows()[i]);
        s.midiInputNames.add(ticked[i].name);
        s.midiInputIdentifiers.add(ticked[i].identifier);
    }
    // No tick means automatic detection, as the hint in the panel says; applyMidiInputs() acts on
    // this flag.
    s.autoDetectMidi = ticked.isEmpty();
    return s;
}

void AudioMidiSettingsComponent::onApplyClicked()
{
    const auto chosen = makeChosenSettings();
    // Checked before anything is changed, so a refused rate such as 96 000 Hz leaves the engine,
    // the file and the MIDI inputs as they were.
    if (!chosen.isValid()) {
        // settings.xml holds only the rates the engine runs at.
        showError("Erreur", "Impossible de sauvegarder les parametres.\n" + sampleRateChoice.getText()
                                + " n'est pas pris en charge : choisissez 44 100 Hz ou 48 000 Hz.");
        return;
    }
    // A restart breaks the sound: only for a format the user changed, or to
    // bring back an engine that is not running or a stream that stopped
    // delivering, whatever the format.
    const bool needsRestart = !sameFormat(chosen, currentSettings) || !engine.isRunning() || engine.isStreamLost();
    if (needsRestart) {
        // restartEngine() has already told the user why it failed. Returning here skips the store
        // and onApplied, so the panel stays open for another choice.
        if (!restartEngine(chosen))
            return;
        if (onAudioRestarted)
            onAudioRestarted();
    }
    // Stored only once the engine runs it, so a format that failed is never
    // the one the next start tries. A store that fails loses only the next
    // start's memory of it: the new format plays and the MIDI choice is taken.
    const auto saved = settingsManager.saveSettings(chosen);
    applyMidiInputs(chosen);
    if (saved.failed())
        showError("Erreur", "Impossible de sauvegarder les parametres.\n" + FileStore::describeFailure(saved)
                                + "\nLe nouveau format audio et le choix MIDI ne valent que jusqu'a la fermeture"
                                  " de l'orgue.");
    // Reached after a failed store too, since the new format plays by then. It comes last because
    // the dialog closes its window in this callback.
    if (onApplied)
        onApplied();
}

bool AudioMidiSettingsComponent::restartEngine(const SettingsStore::Settings& chosen)
{
    // Read before the restart, which replaces the engine instance; these four values are what the
    // way back needs.
    const bool wasRunning = engine.isRunning();
    const int previousRate = engine.getSampleRate();
    const int previousBuffer = engine.getBufferSize();
    const auto previousDevice = engine.getDeviceName();

    applyButton.setEnabled(false);
    applyButton.setButtonText("Redemarrage...");
    const bool restarted = engine.restart(chosen.sampleRate, chosen.bufferSize, chosen.outputDevice);
    // The organ plays on at the format it had rather than fall silent.
    const bool restored = !restarted && wasRunning && engine.restart(previousRate, previousBuffer, previousDevice);
    // Reached whatever the outcome, so a failed attempt leaves the button ready for the next one.
    applyButton.setEnabled(true);
    applyButton.setButtonText("Appliquer");
    if (restarted)
        return true;

    // A change of device alone tries the same format: the devices tell the two apart.
    const auto tried = describeChoice(chosen.outputDevice, chosen.sampleRate, chosen.bufferSize, samplesText);
    // The old format sounds again, yet the result is false: the chosen format did not start and
    // must not be stored. The callback still runs, because the instance that plays is new and has
    // its default controls.
    if (restored) {
        if (onAudioRestarted)
            onAudioRestarted();  // a new instance all the same
        showError("Erreur audio", "Impossible d'appliquer les parametres audio.\nEssaye : " + tried + ".\nGarde : "
                                      + describeChoice(previousDevice, previousRate, previousBuffer, samplesText)
                                      + ", qui joue a nouveau.\nEssayez un autre peripherique.");
        return false;
    }
    // An engine that ran is described by the format it had. One that did not run has no such
    // format, so the one shown at opening is named, with the words for the next start.
    const auto kept = wasRunning ? describeChoice(previousDevice, previousRate, previousBuffer, samplesText)
                                       + language.getText(LanguageKeys::audioMidiKeptNotRestarted)
                                 : describeChoice(currentSettings.outputDevice, currentSettings.sampleRate,
                                                  currentSettings.bufferSize, samplesText)
                                       + language.getText(LanguageKeys::audioMidiKeptNextStart);
    sayOrganSilent(tried, kept);
    if (onAudioFailed)
        onAudioFailed();
    return false;
}

// The parts are joined in a fixed order: the silence, what was tried, what is kept, the engine's
// reason if it gave one, and the advice. Full stops are trimmed from the reason so that it ends
// with one.
void AudioMidiSettingsComponent::sayOrganSilent(const juce::String& tried, const juce::String& kept)
{
    auto message = language.getText(LanguageKeys::audioMidiSilentBox) + "\n"
        + language.getText(LanguageKeys::audioMidiTried) + " " + tried + ".\n"
        + language.getText(LanguageKeys::audioMidiKept) + " " + kept + ".";
    // The engine's reason is the system's, in its own words.
    if (const auto reason = engine.getLastError(); reason.isNotEmpty())
        message << "\n" << systemReasonText << " " << reason.trimCharactersAtEnd(".") << ".";
    message << "\n" << language.getText(LanguageKeys::audioMidiChooseOther);
    // The dialog stays open under the box; its button brings it back in front.
    MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon, language.getText(LanguageKeys::audioMidiSilentTitle),
                         message, { "Audio/MIDI...", "OK" } },
                       [safe = juce::Component::SafePointer<AudioMidiSettingsComponent>(this)](int result) {
                           // Result 1 is the first button, "Audio/MIDI...". The box may outlast
                           // the panel, so the safe pointer is tested first, and a window that was
                           // closed but not yet deleted is not brought back.
                           if (result != 1 || safe == nullptr)
                               return;
                           if (auto* window = safe->getTopLevelComponent(); window->isVisible())
                               Windows::bringToFront(*window);
                       });
}

// With automatic detection the ticked list is empty and is not passed on; otherwise detection is
// switched off before the ticked devices are handed over.
void AudioMidiSettingsComponent::applyMidiInputs(const SettingsStore::Settings& chosen)
{
    if (chosen.autoDetectMidi) {
        midiInputManager.setAutoDetectEnabled(true);
        return;
    }
    midiInputManager.setAutoDetectEnabled(false);
    // Found again by identifier, then name: the list may have changed since it was shown.
    midiInputManager.setMidiInputDevices(midiListModel.getSelectedDevices());
}

void AudioMidiSettingsComponent::onRefreshClicked()
{
    // The model reads the devices again before the list box asks it for its rows. The last call
    // acts on the input manager at once, without waiting for Apply, and Cancel does not undo it.
    midiListModel.refreshMidiDevices();
    midiList.updateContent();
    midiList.repaint();
    midiInputManager.detectAndOpenAllMidiDevices();
}

void AudioMidiSettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2a2a2a));
    g.setColour(juce::Colour(0xff404040));
    g.drawLine(10.0f, 110.0f, static_cast<float>(getWidth() - 10), 110.0f, 1.0f);
}

void AudioMidiSettingsComponent::resized()
{
    // Rows are cut from the top of one shrinking rectangle, so the order of these lines is the
    // order on screen. At 500 by 500 the margins leave 460 in height, of which the rows and gaps
    // use 432; a new row of more than 28 needs a larger setSize().
    auto area = getLocalBounds().reduced(20);
    const auto labelledRow = [&area](juce::Label& label, juce::Component& choice) {
        auto row = area.removeFromTop(25);
        label.setBounds(row.removeFromLeft(110));
        choice.setBounds(row);
    };
    titleLabel.setBounds(area.removeFromTop(30));
    area.removeFromTop(12);
    audioSectionLabel.setBounds(area.removeFromTop(20));
    area.removeFromTop(6);
    labelledRow(outputLabel, outputChoice);
    area.removeFromTop(5);
    labelledRow(sampleRateLabel, sampleRateChoice);
    area.removeFromTop(5);
    labelledRow(bufferLabel, bufferChoice);
    area.removeFromTop(14);
    midiSectionLabel.setBounds(area.removeFromTop(20));
    area.removeFromTop(4);
    hintLabel.setBounds(area.removeFromTop(15));
    area.removeFromTop(4);
    refreshButton.setBounds(area.removeFromTop(25));
    area.removeFromTop(5);
    midiList.setBounds(area.removeFromTop(150));
    area.removeFromTop(12);
    // Cut from the right: Cancel takes x 370 to 480 and, after a gap of 10, Apply takes 250 to
    // 360.
    auto buttons = area.removeFromTop(30);
    cancelButton.setBounds(buttons.removeFromRight(110));
    buttons.removeFromRight(10);
    applyButton.setBounds(buttons.removeFromRight(110));
}
