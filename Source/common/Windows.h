// Every window of the organ (boxes, choosers, dialogs and the other windows)
// goes through here once it exists. While it shows it is kept above the window
// that opened it, modal ones above the rest, with or without a window manager;
// it has the keyboard focus (its first text field, else itself) as it opens;
// and when it hides or goes, the focus goes back to where it was in the window
// that opened it, and what it covered is drawn again. Without that, the
// window system gives the focus to none of our windows when one closes, and
// the keys typed next play nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Scheduler;

namespace Windows {

// The window the others are kept above when nothing else opened them, and
// the one that gets the keys when nothing else of ours can have them.
void setMainWindow(juce::Component* window);
juce::Component* getMainWindow();

// Takes a top-level window into the model for as long as it lives, whether it
// shows yet or not. owner: the window it was opened from; when null, the front
// window of ours at the moment it shows: the top modal one, else the one with
// the keyboard focus, else the main window.
void manage(juce::Component& window, juce::Component* owner = nullptr);

// The scheduler of the model's later tries; the system's when null. Tests
// drive their own.
void useScheduler(Scheduler* scheduler);

// A window of ours in front again, with the keyboard focus, and its own
// windows above it.
void bringToFront(juce::Component& window);

// The keyboard focus to this component, now and once the system has given its
// window the focus (a manager may focus a window only after it mapped it).
// The latest request ends the one before, so two never pull it back and forth.
void giveFocus(juce::Component& target);

// A file chooser launched as a window of the model: its dialog is kept above
// owner (the front window when null) and gives the focus back when it closes.
void launch(juce::FileChooser& chooser, int flags, std::function<void(const juce::FileChooser&)> onChosen,
            juce::Component* owner = nullptr);

} // namespace Windows
