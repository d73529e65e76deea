/*
 * Tests the queue that carries MIDI events from the engine's C functions to their consumer. Each
 * event is packed into one 32-bit word, put into the ring held by the instance, and taken out
 * again in the order sent. The ring holds 2047 words; an event that finds it full is dropped and
 * reported on standard error and, where one is set, to the error callback. The last test runs two
 * producers against one consumer to check that no word is lost, doubled or moved.
 */
#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "RingWords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The ring works on the instance's own fields only, so a bare instance is
// enough here: no stream and no modules.
std::unique_ptr<corvanthe_engine> bareInstance()
{
    return std::make_unique<corvanthe_engine>();
}

// One event: the call that sends it, the word expected in the ring, and the three MIDI bytes that
// word unpacks to.
struct WordCase {
    const char* name;
    void (*send)(corvanthe_engine*);
    uint32_t word;
    unsigned char bytes[3];
};

// From the lowest byte up, a word holds the event type, the channel and the two data bytes:
// 0x3F4901B0 is type B0, channel 1, controller 73, value 63. Arguments out of range are masked,
// not refused: channel 17 keeps its low 4 bits and becomes 1, velocity 200 keeps 7 bits and
// becomes 72. A program change has one data byte and leaves the top byte 0.
const WordCase wordCases[] = {
    { "lowerDrawbar3Half", [](corvanthe_engine* e) { corvanthe_engine_control_change(e, 1, 73, 63); }, 0x3F4901B0,
      { 0xB1, 73, 63 } },
    { "noteOn", [](corvanthe_engine* e) { corvanthe_engine_note_on(e, 0, 60, 100); }, 0x643C0090, { 0x90, 60, 100 } },
    { "noteOffKeepsNoVelocity", [](corvanthe_engine* e) { corvanthe_engine_note_off(e, 2, 36); }, 0x00240280,
      { 0x82, 36, 0 } },
    { "programChange", [](corvanthe_engine* e) { corvanthe_engine_program_change(e, 15, 5); }, 0x00050FC0,
      { 0xCF, 5, 0 } },
    { "channel17IsChannel1", [](corvanthe_engine* e) { corvanthe_engine_note_on(e, 17, 64, 1); }, 0x01400190,
      { 0x91, 64, 1 } },
    { "velocity200Is72", [](corvanthe_engine* e) { corvanthe_engine_note_on(e, 0, 60, 200); }, 0x483C0090,
      { 0x90, 60, 72 } },
    { "controller128IsController0", [](corvanthe_engine* e) { corvanthe_engine_control_change(e, 0, 128, 127); },
      0x7F0000B0, { 0xB0, 0, 127 } },
};

TEST(EventRing, packsEachEventIntoOneWord)
{
    for (const WordCase& c : wordCases) {
        SCOPED_TRACE(c.name);
        auto e = bareInstance();
        c.send(e.get());
        const std::vector<uint32_t> words = drainRing(e.get());
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0], c.word);
        unsigned char bytes[3];
        // Unpacking joins type and channel into one status byte, so B0 on channel 1 comes out as
        // B1.
        unpackEvent(words[0], bytes);
        EXPECT_EQ(bytes[0], c.bytes[0]);
        EXPECT_EQ(bytes[1], c.bytes[1]);
        EXPECT_EQ(bytes[2], c.bytes[2]);
    }
}

// With no instance there is no ring to fill, and the calls must not report a drop either.
TEST(EventRing, nullHandleQueuesNothing)
{
    OutputCapture cap;
    corvanthe_engine_note_on(nullptr, 0, 60, 100);
    corvanthe_engine_note_off(nullptr, 0, 60);
    corvanthe_engine_control_change(nullptr, 0, 1, 2);
    corvanthe_engine_program_change(nullptr, 0, 1);
    corvanthe_engine_all_notes_off(nullptr);
    EXPECT_EQ(cap.err.take(), "");
}

// An event to send into a full ring, and the line its drop prints; the text names the kind of
// event lost.
struct OverflowCase {
    const char* name;
    void (*send)(corvanthe_engine*);
    const char* message;
};

TEST(EventRing, holds2047EventsAndReportsEachDrop)
{
    const OverflowCase cases[] = {
        { "noteOn", [](corvanthe_engine* e) { corvanthe_engine_note_on(e, 0, 1, 1); },
          "[Corvanthe Audio Engine] ERROR: MIDI queue full - Note On dropped\n" },
        { "noteOff", [](corvanthe_engine* e) { corvanthe_engine_note_off(e, 0, 1); },
          "[Corvanthe Audio Engine] ERROR: MIDI queue full - Note Off dropped\n" },
        { "controlChange", [](corvanthe_engine* e) { corvanthe_engine_control_change(e, 0, 1, 1); },
          "[Corvanthe Audio Engine] ERROR: MIDI queue full - CC dropped\n" },
        { "programChange", [](corvanthe_engine* e) { corvanthe_engine_program_change(e, 0, 1); },
          "[Corvanthe Audio Engine] ERROR: MIDI queue full - PC dropped\n" },
    };
    // Each kind gets a fresh instance, so each drop meets a ring filled in the same way.
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = bareInstance();
        // Start away from slot 0 so the full ring wraps around its end.
        e->ring_write.store(1500);
        e->ring_read.store(1500);
        OutputCapture cap;
        // Note and velocity carry the counter as two 7-bit halves, which makes every word
        // different: 2046 becomes note 126, velocity 15. A word lost or overwritten by the dropped
        // event would therefore show at its index.
        for (int i = 0; i < 2047; ++i)
            corvanthe_engine_note_on(e.get(), 0, i & 0x7F, (i >> 7) & 0x7F);
        EXPECT_EQ(cap.err.take(), "");
        EXPECT_EQ(ringFill(e.get()), 2047u);
        c.send(e.get());
        EXPECT_EQ(cap.err.take(), c.message);
        const std::vector<uint32_t> words = drainRing(e.get());
        ASSERT_EQ(words.size(), 2047u);
        for (int i = 0; i < 2047; ++i)
            ASSERT_EQ(words[static_cast<size_t>(i)], packEvent(eventNoteOn, 0, i & 0x7F, (i >> 7) & 0x7F)) << i;
    }
}

TEST(EventRing, dropsAreReportedToTheErrorCallbackToo)
{
    auto e = bareInstance();
    std::vector<std::string> seen;
    e->error_callback = [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); };
    e->error_user = &seen;
    OutputCapture cap;
    // Of 2049 sends the ring takes 2047, which leaves two drops, each reported on its own.
    for (int i = 0; i < 2049; ++i)
        corvanthe_engine_note_off(e.get(), 0, 1);
    EXPECT_EQ(seen, (std::vector<std::string> { "MIDI queue full - Note Off dropped", "MIDI queue full - Note Off dropped" }));
}

// All notes off sends controller 123 on each of the 16 channels, from 0 up. With 10 places left,
// channels 0 to 9 get in and the other six are each reported as a dropped control change.
TEST(EventRing, allNotesOffQueuesWhatFitsInChannelOrder)
{
    auto e = bareInstance();
    OutputCapture cap;
    for (int i = 0; i < 2037; ++i)
        corvanthe_engine_note_on(e.get(), 0, 1, 1);
    ASSERT_EQ(ringFill(e.get()), 2037u);  // 10 free slots
    corvanthe_engine_all_notes_off(e.get());
    std::string sixDrops;
    for (int i = 0; i < 6; ++i)
        sixDrops += "[Corvanthe Audio Engine] ERROR: MIDI queue full - CC dropped\n";
    EXPECT_EQ(cap.err.take(), sixDrops);
    // The 2037 notes come out first, so the word for a channel sits at 2037 plus its number.
    const std::vector<uint32_t> words = drainRing(e.get());
    ASSERT_EQ(words.size(), 2047u);
    for (int channel = 0; channel < 10; ++channel)
        EXPECT_EQ(words[2037 + static_cast<size_t>(channel)], packEvent(eventControlChange, channel, 123, 0));
}

TEST(EventRing, allNotesOffIntoAnEmptyRingSendsSixteenChannels)
{
    auto e = bareInstance();
    corvanthe_engine_all_notes_off(e.get());
    const std::vector<uint32_t> words = drainRing(e.get());
    ASSERT_EQ(words.size(), 16u);
    // 0x7B is controller 123, and the shift puts the channel into the second byte: channel 15
    // gives 0x007B0FB0.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(words[static_cast<size_t>(channel)], 0x007B00B0u | (static_cast<uint32_t>(channel) << 8));
}

// Two producers and the consumer on their own threads (the ThreadSanitizer
// pass runs this too): every word arrives exactly once, each producer's words
// in the order sent. Producers wait while the ring is nearly full, so nothing
// is dropped; only the consumer lowers the fill, so the check cannot overshoot.
TEST(EventRing, twoProducersAndTheConsumerDeliverEveryWordInOrder)
{
    auto e = bareInstance();
    constexpr int perProducer = 16000;  // fits the two 7-bit data bytes
    auto produce = [&](int channel) {
        for (int i = 0; i < perProducer; ++i) {
            // Both producers may pass this check at a fill of 1999, which makes 2001 at most,
            // still below the 2047 the ring holds.
            while (ringFill(e.get()) >= 2000)
                std::this_thread::yield();
            corvanthe_engine_note_on(e.get(), channel, i & 0x7F, (i >> 7) & 0x7F);
        }
    };
    // The sequence number due next from each channel. These plain variables are touched only by
    // the consumer thread until it is joined, so they need no lock.
    std::vector<int> next(2, 0);
    int received = 0;
    bool inOrder = true;
    std::thread consumer([&] {
        uint32_t w;
        while (received < 2 * perProducer) {
            // An empty ring is normal here, as the consumer starts before the producers; it yields
            // and looks again.
            if (!ringTake(e.get(), &w)) {
                std::this_thread::yield();
                continue;
            }
            unsigned char b[3];
            unpackEvent(w, b);
            const int channel = b[0] & 0x0F;
            // Rebuilds the counter the producer split: note 126 and velocity 15 give 126 + 15 *
            // 128 = 2046.
            const int sequence = b[1] | (b[2] << 7);
            if (channel > 1 || sequence != next[static_cast<size_t>(channel)])
                inOrder = false;
            else
                ++next[static_cast<size_t>(channel)];
            // A word out of order counts too, so the loop still ends after 32000 words and the
            // failure shows in the checks below.
            ++received;
        }
    });
    OutputCapture cap;
    std::thread a(produce, 0);
    std::thread b(produce, 1);
    a.join();
    b.join();
    consumer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next[0], perProducer);
    EXPECT_EQ(next[1], perProducer);
    EXPECT_EQ(ringFill(e.get()), 0u);
    EXPECT_EQ(cap.err.take(), "");
}

}
