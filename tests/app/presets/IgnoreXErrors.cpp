/*
 * Replaces Xlib's error handler with one that drops the error.
 */
#include "IgnoreXErrors.h"

#include <X11/Xlib.h>

void ignoreXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}
