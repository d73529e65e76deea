// Every window of the organ (boxes, choosers, dialogs, the other windows) and
// every popup menu opens here. While it shows a window is kept above the
// window that opened it, modal ones above the rest, with or without a window
// manager; it has the keyboard focus (its first text field, else itself) as
// it opens; and when it hides or goes, or a menu ends, the focus goes back to
// where it was in the window that opened it, and what it covered is drawn
// again. Without that, the window system gives the focus to none of our
// windows when one closes, and the keys typed next play nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class Scheduler;

namespace Windows {

struct Options {
    // Blocks the organ's other windows until it hides; onEnd gets its result
    // however it ended.
    Options modal(std::function<void(int)> onEnd = {}) const
    {
        auto o = with(&Options::isModal, true);
        o.onModalEnd = std::move(onEnd);
        return o;
    }
    // A modal window deleted by JUCE's modal manager once its end ran.
    Options deletedAtItsEnd() const { return with(&Options::deleteWhenModalEnds, true); }
    // Escape hides it: a document window as its close button does.
    Options closedByEscape() const { return with(&Options::escapeCloses, true); }

    bool isModal = false;
    std::function<void(int)> onModalEnd;
    bool deleteWhenModalEnds = false;
    bool escapeCloses = false;

private:
    template <class Member, class Value>
    Options with(Member member, Value value) const
    {
        auto o = *this;
        o.*member = value;
        return o;
    }
};

// The one way a top-level window of the organ appears: it is taken into the
// model for as long as it lives, shown, and made modal when asked. It is kept
// above the front window of ours as it shows: the top modal one, else the one
// with the keys, else the main one. Opened again while it shows, it comes to
// the front.
void open(juce::Component& window, Options options = {});

// Hides a window of the model, ending its modal state first.
void close(juce::Component& window);

// A window of ours in front again, with the keyboard focus, and its own
// windows above it.
void bringToFront(juce::Component& window);

// A popup menu: when it ends, by a choice or dismissed, the keys go back to
// what had them as it opened, unless the choice opened a window, which then
// has them. onResult gets JUCE's result (0 when dismissed).
void showMenu(juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void(int)> onResult);

// A popup JUCE opens itself (a combo box's list, a menu bar's menu, and
// their submenus), told as its window is made: the look every popup is drawn
// with calls it. When the last of them goes, by a choice, a click elsewhere
// or Escape, the keys go back as after showMenu.
void popupOpening(juce::Component& popupWindow);

// A file chooser launched as a window of the model: its dialog is kept above
// owner (the front window when null) and gives the focus back when it closes.
void launch(juce::FileChooser& chooser, int flags, std::function<void(const juce::FileChooser&)> onChosen,
            juce::Component* owner = nullptr);

// The keyboard focus to this component, now and once the system has given its
// window the focus (a manager may focus a window only after it mapped it).
// The latest request ends the one before, so two never pull it back and forth.
void giveFocus(juce::Component& target);

// What had the keys last in a window of ours, while it shows: where they go
// back to when the window system took them away meanwhile (to a menu, say).
juce::Component* lastFocusIn(juce::Component& window);

// Where the keys are inside a window of ours, told at once: the desktop's
// listeners hear of it a message later, and the system may give the window
// the focus again before that.
void keysMovedInside(juce::Component& window);

// The keys, given to a window of ours itself, go on to the control a request
// asks them for there, else what had them last in it, else its content. True
// when they moved.
bool passKeysOnInside(juce::Component& window);

// The windows of ours that show step aside while the console learns: every
// one but the main window, the one given and the modal ones is hidden, and
// those hidden are returned. stepBack shows them again, each above the
// window it was opened from.
std::vector<juce::Component*> stepAside(juce::Component& staying);
void stepBack();

// The window the others are kept above when nothing else opened them, and
// the one that gets the keys when nothing else of ours can have them.
void setMainWindow(juce::Component* window);
juce::Component* getMainWindow();

// The model itself. The application holds one for its life and each test of
// windows builds its own, on its own scheduler, so nothing one leaves behind
// reaches the next. The calls above go to the latest one still alive; with
// none, one on the system's scheduler is made at first use and kept until
// JUCE shuts down. Message thread only.
class Model {
public:
    explicit Model(Scheduler& scheduler);
    ~Model();

    class State;

private:
    friend State* latestState();

    std::unique_ptr<State> state;
    Model* previous;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Model)
};

} // namespace Windows
