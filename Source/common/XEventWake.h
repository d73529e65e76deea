// JUCE reads the X connection only when its socket has data. Any request
// that waits for a reply (a look at the pointer or the focus, a sync) reads
// the events sent ahead of the reply into Xlib's queue, and there they wait,
// with the socket empty, until the next event arrives: a click made during
// one waits for its own release, and its note sounds only between the two.
// Once installed, every event Xlib queues has JUCE's reading of the
// connection run soon after, from the message loop. Without a display this
// does nothing. An extension that starts on the connection later is not
// watched.
#pragma once

namespace XEventWake {

// On the message thread; once is enough, a second call changes nothing.
void install();

} // namespace XEventWake
