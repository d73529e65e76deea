// JUCE looks some window-manager atoms up without creating them and then uses
// them to set up every window; a bare X server (Xvfb without a window
// manager) has none of them, and the first window ends the process with
// BadAtom. Call before JUCE opens its first window; the connection made here
// stays open so the server keeps the atoms while the process runs.
#pragma once

void createWindowManagerAtoms();
