// JUCE 7.0.5 looks the window-manager atoms up without creating them and then
// uses WM_STATE and WM_PROTOCOLS unchecked, so on a bare X server (Xvfb with
// no window manager) its first window dies of BadAtom. Call this before JUCE
// opens the display: a connection of our own makes them and stays open, so
// the server keeps them.
#pragma once

void createWindowManagerAtoms();
