// JUCE reads the X connection only when its socket has data. Any request
// that waits for a reply (a look at the pointer or the focus, a sync) reads
// the events sent ahead of the reply into Xlib's queue, and there they wait,
// with the socket empty, until the next event arrives: a click made during
// one waits for its own release, and its note sounds only between the two.
// Once installed, every event Xlib queues has JUCE's reading of the
// connection run soon after, from the message loop. Without a display this
// does nothing. An extension that starts on the connection later is not
// watched.
// It leans on what neither library promises: JUCE's internal event loop
// (juce_linux_EventLoopInternal.h, which runs its reading of the connection)
// and Xlib's private queue (Xlibint.h: the per-event conversions that fill
// it are replaced, and their table is read directly). A new JUCE or Xlib may
// break it here first.
#pragma once

namespace XEventWake {

// On the message thread; once is enough, a second call changes nothing.
void install();

} // namespace XEventWake
