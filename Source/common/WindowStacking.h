// The window system's stacking, which JUCE leaves to a window manager: with
// none, nothing raises a window, and JUCE's own restacking of modal windows
// puts each one behind the next instead of in front of it. Handles are the
// native ones JUCE's peers give. Without a display this does nothing.
#pragma once

#include <vector>

namespace WindowStacking {

// Each window above the one before it, the last on top. A window a manager
// has framed is raised through the manager, which may choose otherwise.
void raiseInOrder(const std::vector<void*>& bottomToTop);
// Marks a window as belonging to its owner, so a manager keeps it above that
// one and off the task bar.
void setOwner(void* window, void* owner);
// The keys to a mapped window, at the server's time. JUCE asks with the time
// of the window's last click or key, and the server ignores a request older
// than the latest move of the keys: after another window of ours took them
// since, a window focused again that way never gets them.
void giveTheKeys(void* window);
// True while the keys are in a window of another program: not in one of the
// given windows or a manager's frame around one, and not with nobody (the
// root), where they fall back while a manager frames a window.
bool anotherProgramHasTheKeys(const std::vector<void*>& ours);

} // namespace WindowStacking

namespace WindowStacking {

// The smallest and largest size of a window, told to a manager in the
// window's size hints, now and in every later write of them by JUCE; what
// else the hints hold stays. Until forgotten (before the window goes).
void setSizeLimits(void* window, int minWidth, int minHeight, int maxWidth, int maxHeight);
void forgetSizeLimits(void* window);

// What a manager's frame adds on each side of a window (title bar, border),
// and where the frame stands on the screen, border included, in the
// server's pixels; all zero while none frames it.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
Frame frameAround(void* window);

// A new size for a window, its place left to its manager: JUCE asks for a
// place too, and takes a framed window's place inside its frame for its
// place on the screen.
void resize(void* window, int width, int height);

} // namespace WindowStacking
