#include "CustomMidiKeyboard.h"

#include "common/ServerKeymap.h"
#include "midi/UIKeyboardNoteHandler.h"

namespace {
// The key view's own layout of the computer keys, from C5 up.
constexpr char typedKeys[] = "awsedftgyhujkolp;";
constexpr int firstTypedNote = 72;
constexpr float typedVelocity = 1.0f;  // the key view's own

// As JUCE's windows last saw the key: up or down with the event being handled.
bool isDownAsSeen(int key) { return juce::KeyPress(typedKeys[key], 0, 0).isCurrentlyDown(); }
// As the server holds it, or as JUCE saw it where there is no server to ask.
bool isDownNow(const std::optional<ServerKeymap>& server, int key)
{
    return server ? server->isDown(typedKeys[key]) : isDownAsSeen(key);
}
} // namespace

CustomMidiKeyboard::CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation, Scheduler& s)
    : PopupClicksIgnored(state, orientation), KeyboardRoutingMenu(*this, RoutingMenu::forManual()),
      keyboardState(state), scheduler(s), relight(*this, state)
{
    static_assert(sizeof(typedKeys) - 1 == numTypedKeys);
    // Middle C is C4, as the routing menu and every other note name of the organ say.
    setOctaveForMiddleC(4);
    // The key view would play the keys on the mouse's channel.
    clearKeyMappings();
    // Only a left click moves the keys here (see mouseDown).
    setMouseClickGrabsKeyboardFocus(false);
    ServerKeymap::watchKeyEvents();
}

CustomMidiKeyboard::~CustomMidiKeyboard() = default;

void CustomMidiKeyboard::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        grabKeyboardFocus();
    PopupClicksIgnored::mouseDown(e);
    if (!e.mods.isPopupMenu())
        return;
    // The menu comes over the keys; a key stays drawn hovered until JUCE
    // sees the pointer on the keys again.
    mouseExit(e);
    showContextMenu();
}

void CustomMidiKeyboard::mouseExit(const juce::MouseEvent& e)
{
    PopupClicksIgnored::mouseExit(e.withNewPosition(juce::Point<float>(-1.0f, -1.0f)));
}

bool CustomMidiKeyboard::keyPressed(const juce::KeyPress& key)
{
    for (const char* c = typedKeys; *c != 0; ++c)
        if (key == juce::KeyPress(*c, 0, 0))
            return true;
    return PopupClicksIgnored::keyPressed(key);
}

bool CustomMidiKeyboard::keyStateChanged(bool isKeyDown)
{
    // JUCE's map is as the server's here: a window of ours given the keys has
    // it made anew from the server's before any key reaches it.
    bool used = false;
    for (int key = 0; key < numTypedKeys; ++key) {
        auto& k = typed[static_cast<size_t>(key)];
        const bool down = isDownAsSeen(key);
        if (!down) {
            if (k == Typed::up)
                continue;
            if (k == Typed::sounding)
                letGo(key);
            k = Typed::up;
            used = true;
            continue;
        }
        if (k != Typed::up)
            continue;
        press(key);
        used = true;
    }
    return PopupClicksIgnored::keyStateChanged(isKeyDown) || used;
}

void CustomMidiKeyboard::focusGained(FocusChangeType cause)
{
    PopupClicksIgnored::focusGained(cause);
    // Asked of the server: JUCE's map is made anew only once the focus
    // change that brought the keys here has been handled. A key whose press
    // is still on its way to the organ went down after the keys came.
    const auto server = ServerKeymap::readWithoutPressesOnTheirWay();
    bool anyWaiting = false;
    for (int key = 0; key < numTypedKeys; ++key) {
        auto& k = typed[static_cast<size_t>(key)];
        const bool down = isDownNow(server, key);
        if (k == Typed::up && down) {
            k = Typed::waiting;
            anyWaiting = true;
        }
    }
    if (anyWaiting)
        checkKeysSoon();
}

void CustomMidiKeyboard::focusLost(FocusChangeType) {}

void CustomMidiKeyboard::press(int key)
{
    auto& k = typed[static_cast<size_t>(key)];
    if (!mayPress()) {
        k = Typed::waiting;
    } else {
        if (presses[static_cast<size_t>(key)].ending != 0)
            endNote(key);
        k = Typed::sounding;
        keyboardState.noteOn(UIKeyboardNoteHandler::computerKeyChannel, firstTypedNote + key, typedVelocity);
        const auto server = ServerKeymap::read();
        presses[static_cast<size_t>(key)] = { ServerKeymap::timeOfKeyEventHandled(typedKeys[key], true),
                                              server && !server->isDown(typedKeys[key]) };
    }
    checkKeysSoon();
}

void CustomMidiKeyboard::release(int key)
{
    typed[static_cast<size_t>(key)] = Typed::up;
    endNote(key);
}

void CustomMidiKeyboard::letGo(int key)
{
    const auto& press = presses[static_cast<size_t>(key)];
    const auto releasedAt = ServerKeymap::timeOfKeyEventHandled(typedKeys[key], false);
    // The message thread held up (a save on a slow disk, say) handles the
    // press and the release at once: the note sounds from now for as long
    // as the key was down.
    constexpr std::uint32_t longestHeld = 10000;
    const auto held = press.upWhenHandled && press.serverTime && releasedAt ? *releasedAt - *press.serverTime : 0;
    if (held == 0 || held > longestHeld) {
        release(key);
        return;
    }
    typed[static_cast<size_t>(key)] = Typed::up;
    const int ending = ++nextEnding;
    presses[static_cast<size_t>(key)].ending = ending;
    scheduler.callAfterDelay(static_cast<int>(held),
                             [safe = juce::Component::SafePointer<CustomMidiKeyboard>(this), key, ending] {
                                 if (safe != nullptr && safe->presses[static_cast<size_t>(key)].ending == ending)
                                     safe->endNote(key);
                             });
}

void CustomMidiKeyboard::endNote(int key)
{
    presses[static_cast<size_t>(key)].ending = 0;
    keyboardState.noteOff(UIKeyboardNoteHandler::computerKeyChannel, firstTypedNote + key, 0.0f);
}

void CustomMidiKeyboard::checkKeysSoon()
{
    if (isCheckDue)
        return;
    isCheckDue = true;
    scheduler.callAfterDelay(checkMs, [safe = juce::Component::SafePointer<CustomMidiKeyboard>(this)] {
        if (safe != nullptr)
            safe->checkKeys();
    });
}

void CustomMidiKeyboard::checkKeys()
{
    isCheckDue = false;
    const auto server = ServerKeymap::read();
    bool anyDown = false;
    for (int key = 0; key < numTypedKeys; ++key) {
        auto& k = typed[static_cast<size_t>(key)];
        if (k == Typed::up)
            continue;
        if (isDownNow(server, key)) {
            anyDown = true;
            continue;
        }
        if (k == Typed::sounding)
            release(key);
        k = Typed::up;
    }
    if (anyDown)
        checkKeysSoon();
}

bool CustomMidiKeyboard::mayPress()
{
    if (!isSilent || !isSilent())
        return true;
    if (onSilentPress)
        onSilentPress();
    return false;
}

bool CustomMidiKeyboard::mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e)
{
    return mayPress() && PopupClicksIgnored::mouseDownOnKey(midiNoteNumber, e);
}

bool CustomMidiKeyboard::mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e)
{
    return mayPress() && PopupClicksIgnored::mouseDraggedToKey(midiNoteNumber, e);
}
