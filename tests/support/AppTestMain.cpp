// Test entry for the application's tests: JUCE's GUI side is initialised once
// for the process, and message boxes are recorded instead of shown.
#include "RecordedBoxes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace {

// A standalone application gets JUCE's X error handler, which ignores errors
// such as the missing window-manager atoms of a bare Xvfb; a test binary is
// no JUCEApplication, so Xlib's default handler would end the process on the
// first window with a title bar. The same lenient handler, from the libX11
// JUCE has loaded.
int ignoreXError(void*, void*) { return 0; }

void installLenientXErrorHandler()
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr)
        return;
    using Handler = int (*)(void*, void*);
    if (auto* setHandler = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetErrorHandler")))
        setHandler(ignoreXError);
    ::dlclose(x11);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Run as the organ runs, a stand-alone application: JUCE then handles the
    // X errors a display without a window manager raises, as it does for the app.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    // JUCE opens the display when the desktop is first used.
    juce::Desktop::getInstance();
    installLenientXErrorHandler();
    const int result = RUN_ALL_TESTS();
    MessageBoxes::setPresenter({});
    return result;
}
