// A click the X server sent while the organ waited for the reply to a
// request of its own: it reaches the window at once, not with the next event
// (its own release, when the musician lets go).
#include "MessagePump.h"
#include "ScreenStack.h"
#include "common/Windows.h"

#include <gtest/gtest.h>

namespace {

struct PressCounter : juce::Component {
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The look at the pointer that JUCE's timer takes for global mouse
// listeners: a request that reads every event sent ahead of its reply.
void askTheServer() { juce::Desktop::getMousePosition(); }

} // namespace

TEST(XEventWake, APressReadWhileARequestWaitedForItsReplyReachesTheWindow)
{
    PressCounter window;
    window.setBounds(100, 100, 300, 200);
    window.addToDesktop(0);
    window.setVisible(true);
    // The window model watches JUCE's connection from its start.
    Windows::setMainWindow(&window);
    askTheServer();
    pumpMessages();

    // More than once: each wake is posted once, until it has looked.
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        sendButton(window, { 40, 40 }, true);
        askTheServer();
        pumpMessages();
        ASSERT_EQ(window.presses, press);
        sendButton(window, { 40, 40 }, false);
        pumpMessages();
    }
    Windows::setMainWindow(nullptr);
}
