// The engine's log lines on standard output and standard error, written so
// that the audio thread never waits on them:
// - on the audio thread (inside an AudioThreadScope) a line is formatted
//   into a small lock-free queue, and written later by another thread;
// - while a thread holds a lock that the audio thread also takes (inside a
//   LogHold) its lines are formatted at once and written when the hold ends;
// - any other line is written at once, after the queued ones, so the lines
//   keep the order in which they arose.
// Texts are written exactly as given; a line needs its own "\n".
#pragma once

#include <cstdio>

void engineLog(const char* format, ...) __attribute__((format(printf, 1, 2)));       // standard output
void engineLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));  // standard error

// Writes out what the audio thread queued. Any thread but the audio thread.
void engineLogFlush();

// A thread that writes the queue out soon after the audio thread queues a
// line, for as long as an audio stream runs; it sleeps in between. Both calls
// come from the thread that starts and stops the stream; starting twice
// starts one writer.
void engineLogStartWriter();
void engineLogStopWriter();  // joins the writer, then writes out the rest

// Lines the queue had no room for since the process started.
unsigned engineLogDropped();

// Marks the calling thread as the audio thread for its lifetime.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;

private:
    bool outer;
};

// Keeps the calling thread's lines until the outermost hold ends. Declare it
// before the lock guard, so the lock is released first.
class LogHold {
public:
    LogHold();
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;
};
