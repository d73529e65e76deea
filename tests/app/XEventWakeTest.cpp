// A click the X server sent while the organ waited for the reply to a
// request of its own: it reaches the window at once, not with the next event
// (its own release, when the musician lets go).
#include "MessagePump.h"
#include "ScreenStack.h"
#include "common/XEventWake.h"

#include <gtest/gtest.h>

namespace {

struct PressCounter : juce::Component {
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The look at the pointer that JUCE's timer takes for global mouse
// listeners: a request that reads every event sent before its reply.
void askTheServer() { juce::Desktop::getMousePosition(); }

} // namespace

TEST(XEventWake, APressReadWhileARequestWaitedForItsReplyReachesTheWindow)
{
    XEventWake::install();
    PressCounter window;
    window.setBounds(100, 100, 300, 200);
    window.addToDesktop(0);
    window.setVisible(true);
    askTheServer();
    pumpMessages();

    for (int press = 1; press <= 3; ++press) {
        sendButton(window, { 40, 40 }, true);
        askTheServer();
        pumpMessages();
        EXPECT_EQ(window.presses, press);
        sendButton(window, { 40, 40 }, false);
        pumpMessages();
    }
}
