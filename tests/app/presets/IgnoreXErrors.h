// JUCE sets an X error handler only inside a standalone application; in a
// test process Xlib's default one ends the process at the first harmless
// error, such as a window property naming an atom that only a window manager
// would have made. Call before the first window opens.
#pragma once

void ignoreXErrors();
