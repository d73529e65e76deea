// The server over real sockets on 127.0.0.1, with its clock in the test's hands.
#include "RemoteTestClient.h"

#include "MessagePump.h"
#include "remote/TCPController.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using corvanthe::TCPController;

namespace {

const std::string secret = "AB12CD34";
const std::string invalidSecret = R"({"type": "error", "message": "Invalid secret"})";
const std::string connected = R"({"type": "connected", "version": "1.0"})";
const std::string heartbeatAck = R"({"type": "heartbeat_ack"})";
const std::string heartbeat = "{\"type\":\"heartbeat\"}\n";

std::string drawbarLine(int manual, int index, int value)
{
    return "{\"type\":\"drawbar\",\"manual\":" + std::to_string(manual) + ",\"index\":" + std::to_string(index)
        + ",\"value\":" + std::to_string(value) + "}\n";
}

// Parses the line instead of searching its text, so spacing and key order do not matter. The
// marker for bad JSON equals no expected type and shows up in the failure message.
std::string typeOf(const std::string& line)
{
    juce::var v;
    return juce::JSON::parse(juce::String(line), v).wasOk() ? v["type"].toString().toStdString() : std::string("(not JSON)");
}

struct Drawbar {
    int manual, index, value;
    bool operator==(const Drawbar&) const = default;
};

struct Change {
    bool connected;
    std::string info;
    bool operator==(const Change&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails. The
// quotes make an empty info visible.
void PrintTo(const Change& c, std::ostream* os) { *os << (c.connected ? "connected " : "disconnected ") << '"' << c.info << '"'; }

// Gives each test its own server on a port the system picks, and records what its callbacks
// deliver. The callbacks arrive as posted messages, so a test has to pump, or wait on a client
// that pumps, before it looks at the records.
class Server : public testing::Test {
protected:
    void SetUp() override
    {
        // The secret and the callbacks are in place before start, so the first connection already
        // finds them.
        server.setSecret(secret);
        server.onDrawbar = [this](int m, int i, int v) { drawbars.push_back({ m, i, v }); };
        server.onPercussion = [this](const juce::String& p, int v) { texts.push_back("percussion " + p.toStdString() + " " + std::to_string(v)); };
        // std::to_string writes a float with six decimals, so 0.5 is recorded as "volume master
        // 0.500000".
        server.onVolume = [this](const juce::String& p, float v) { texts.push_back("volume " + p.toStdString() + " " + std::to_string(v)); };
        server.onEffect = [this](const juce::String& e, const juce::String& p, float v) {
            texts.push_back("effect " + e.toStdString() + " " + p.toStdString() + " " + std::to_string(v));
        };
        server.onPreset = [this](const juce::String& a, int m, int i) {
            texts.push_back("preset " + a.toStdString() + " " + std::to_string(m) + " " + std::to_string(i));
        };
        server.onRequestState = [this] {
            ++stateRequests;
            composeState();
        };
        server.onConnectionChanged = [this](bool c, const juce::String& info) { changes.push_back({ c, info.toStdString() }); };
        ASSERT_TRUE(server.start());
        port = server.getBoundPort();
        ASSERT_GT(port, 0);
    }

    // The number and order of these sends must match the list in expectFullState: three drawbar
    // lines, then one line for each of the six other kinds.
    void composeState()
    {
        server.sendDrawbarsState(0, { 8, 7, 6, 5, 4, 3, 2, 1, 0 });
        server.sendDrawbarsState(1, { 8, 8, 8, 8, 8, 8, 8, 8, 8 });
        server.sendDrawbarsState(2, { 3, 2, 1, 0, 0, 0, 0, 0, 0 });
        server.sendPercussionState(true, 1, 1, 0);
        server.sendVibratoState(false, true, 4);
        server.sendLeslieState(true, 0, false);
        server.sendVolumesState(1.0f, 0.5f, 1.0f);
        server.sendEffectsState(true, 0.25f, false, 0.0f);
        server.sendPresetState(2, 1, 1);
    }

    // Reads the nine state lines and checks their types and order.
    void expectFullState(RemoteTestClient& client)
    {
        const char* types[] = { "state_drawbars", "state_drawbars", "state_drawbars", "state_percussion", "state_vibrato",
                                "state_leslie", "state_volumes", "state_effects", "state_preset" };
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            const auto line = client.readLine();
            // An ASSERT here leaves this helper alone; the calling test carries on with its next
            // statement.
            ASSERT_TRUE(line.has_value());
            EXPECT_EQ(typeOf(*line), types[i]);
            // The first three lines share one type, so their manual numbers, 0 to 2, are what
            // shows their order.
            if (i < 3) {
                juce::var v;
                ASSERT_TRUE(juce::JSON::parse(juce::String(*line), v).wasOk());
                EXPECT_EQ(static_cast<int>(v["manual"]), i);
            }
        }
    }

    // Pairs a phone and returns once the console has heard of it. It checks with EXPECT because
    // ASSERT cannot be used in a function that returns a value. With a receive buffer size given,
    // the state lines are left unread, so the caller starts with a phone that is already falling
    // behind.
    std::unique_ptr<RemoteTestClient> pairedClient(int receiveBuffer = 0)
    {
        auto client = std::make_unique<RemoteTestClient>(port, receiveBuffer);
        EXPECT_TRUE(client->send(connectLine(secret, 4242)));
        EXPECT_EQ(client->readLine(), connected);
        if (receiveBuffer == 0)
            expectFullState(*client);
        EXPECT_TRUE(pumpUntil([this] { return !changes.empty() && changes.back().connected; }));
        return client;
    }

    // A heartbeat's answer: everything sent before it has been handled.
    void roundTrip(RemoteTestClient& client)
    {
        ASSERT_TRUE(client.send(heartbeat));
        ASSERT_EQ(client.readLine(), heartbeatAck);
    }

    // Comes before the server, whose clock function points at it: members are built in this order
    // and destroyed in reverse.
    ManualClock clock;
    TCPController server { 0, clock.function() };
    int port = 0;
    std::vector<Drawbar> drawbars;
    std::vector<std::string> texts;
    std::vector<Change> changes;
    int stateRequests = 0;
};

TEST_F(Server, PairsWithTheRightSecretAndSendsConnectedThenTheFullState)
{
    auto client = pairedClient();
    EXPECT_TRUE(server.isAuthenticated());
    ASSERT_EQ(changes.size(), 1u);
    // The port is the clientPort from the connect line, 4242, not the one the system gave the
    // client's socket.
    EXPECT_EQ(changes[0], (Change { true, "127.0.0.1:4242" }));

    // Commands now reach the console, in order, once each.
    ASSERT_TRUE(client->send(drawbarLine(0, 1, 5) + drawbarLine(2, 2, 8)));
    // One command in three writes: its line end arrives only with the third, followed by blank
    // lines that must be passed over. The server has to join the pieces before it parses.
    ASSERT_TRUE(client->send("{\"type\":\"percussion\",\"param\":\"on\","));
    ASSERT_TRUE(client->send("\"value\":1}"));
    ASSERT_TRUE(client->send("\r\n   \n\r\n{\"type\":\"preset\",\"action\":\"bank\",\"index\":2}\n"));
    // The mix value of 7 is too large on purpose: it is expected to reach the console as 1.000000.
    ASSERT_TRUE(client->send("{\"type\":\"volume\",\"param\":\"master\",\"value\":0.5}\n{\"type\":\"effect\",\"effect\":\"reverb\",\"param\":\"mix\",\"value\":7}\n"));
    roundTrip(*client);
    ASSERT_TRUE(pumpUntil([this] { return texts.size() == 4; }));
    EXPECT_EQ(drawbars, (std::vector<Drawbar> { { 0, 1, 5 }, { 2, 2, 8 } }));
    // The preset line named no manual, and the console is given 0 for it, hence "preset bank 0 2".
    EXPECT_EQ(texts, (std::vector<std::string> { "percussion on 1", "preset bank 0 2", "volume master 0.500000",
                                                  "effect reverb mix 1.000000" }));

    // request_state with CR LF, and a second connect, each give the state again.
    ASSERT_TRUE(client->send("{\"type\":\"request_state\"}\r\n"));
    expectFullState(*client);
    ASSERT_TRUE(client->send(connectLine(secret)));
    EXPECT_EQ(client->readLine(), connected);
    expectFullState(*client);
    // One for the pairing, one for request_state and one for the second connect.
    EXPECT_EQ(stateRequests, 3);
}

TEST_F(Server, RefusesEveryWrongConnectWithTheErrorLineThenCloses)
{
    struct Case {
        const char* name;
        std::string line;
    };
    // Prefix and Longer would pass a comparison that stops at the end of the shorter text,
    // LowerCase one that ignores case. The last two have no text to compare at all.
    const std::vector<Case> cases {
        { "WrongSecret", connectLine("ZZ12CD34") },
        { "LowerCase", connectLine("ab12cd34") },
        { "Prefix", connectLine("AB12CD3") },
        { "Longer", connectLine("AB12CD345") },
        { "NoSecret", "{\"type\":\"connect\"}\n" },
        { "SecretNotText", "{\"type\":\"connect\",\"secret\":12}\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteTestClient client(port);
        // A command behind the refused connect, in the same segment, is never acted on.
        ASSERT_TRUE(client.send(c.line + drawbarLine(0, 0, 3)));
        EXPECT_EQ(client.readLine(), invalidSecret);
        EXPECT_TRUE(client.waitForClose());
        // Nothing followed the error line, so the drawbar command got no answer either.
        EXPECT_EQ(client.skippedBytes, 0u);
        clock.advance(TCPController::repeatedFailurePauseMs);  // past the pairing pause
    }
    pumpMessages();
    EXPECT_TRUE(drawbars.empty());
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(server.isAuthenticated());
}

TEST(ServerWithoutSecret, RefusesEvenAnEmptySecret)
{
    // No secret is set on this server. If an unset secret matched an empty or a missing one, any
    // phone could pair with a console that was never given one.
    ManualClock clock;
    TCPController server(0, clock.function());
    ASSERT_TRUE(server.start());
    for (const auto& line : { connectLine(""), std::string("{\"type\":\"connect\"}\n") }) {
        RemoteTestClient client(server.getBoundPort());
        ASSERT_TRUE(client.send(line));
        EXPECT_EQ(client.readLine(), invalidSecret);
        EXPECT_TRUE(client.waitForClose());
        clock.advance(TCPController::failedPairingPauseMs);
    }
}

TEST_F(Server, AnswersHeartbeatsBeforePairingAndIgnoresEverythingElse)
{
    RemoteTestClient client(port);
    // Five lines that must stay unanswered. The heartbeat sent behind them serves as a fence: when
    // its answer is the first line to come back, the five have been handled and gave none.
    ASSERT_TRUE(client.send(drawbarLine(0, 0, 1) + "{\"type\":\"request_state\"}\nnot json\n[1,2]\n{\"type\":\"nope\"}\n"));
    ASSERT_TRUE(client.send(heartbeat));
    EXPECT_EQ(client.readLine(), heartbeatAck);
    pumpMessages();
    EXPECT_TRUE(drawbars.empty());
    EXPECT_EQ(stateRequests, 0);
    EXPECT_TRUE(client.hasNothingToRead());
    // An unpaired connection has no time limit.
    clock.advance(10 * TCPController::heartbeatTimeoutMs);
    roundTrip(client);
}

TEST_F(Server, DropsAPairedPhoneSilentForMoreThanTheLimit)
{
    auto client = pairedClient();
    // Heartbeats every nine seconds keep it.
    for (int i = 0; i < 3; ++i) {
        clock.advance(9000);
        // Waiting for the answer makes sure this heartbeat was handled before the clock jumps
        // again; otherwise two steps could count as one long silence.
        roundTrip(*client);
    }
    // Counted from the last heartbeat, this is one millisecond more than the limit.
    clock.advance(TCPController::heartbeatTimeoutMs + 1);
    EXPECT_TRUE(client->waitForClose());
    EXPECT_EQ(client->skippedBytes, 0u) << "closed without a word";
    ASSERT_TRUE(pumpUntil([this] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1], (Change { false, "Heartbeat timeout" }));
    EXPECT_FALSE(server.isAuthenticated());
    // The place must be free again, and a lost phone must not count as a failed pairing that makes
    // the next one wait.
    pairedClient();
}

TEST_F(Server, StartTwiceKeepsOneListenerAndATakenPortFails)
{
    // Starting a running server reports success and keeps its port.
    EXPECT_TRUE(server.start());
    EXPECT_EQ(server.getBoundPort(), port);

    // Asks for the very port the first server holds, so it cannot start until that one stops. The
    // failed attempt must leave the object fit for a later start.
    TCPController second(port);
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(second.isRunning());
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.getBoundPort(), 0);
    EXPECT_TRUE(second.start());
    EXPECT_EQ(second.getBoundPort(), port);
    second.stop();
    // Given a port, start takes that one, here the port the second server has just let go.
    EXPECT_TRUE(server.start(port));
}

TEST_F(Server, StopEndsTheConnectionAndDropsWorkPostedBefore)
{
    auto client = pairedClient();
    // A stop is not reported as a lost connection, so this count must be the same afterwards.
    const auto before = changes.size();
    ASSERT_TRUE(client->send(drawbarLine(0, 0, 1) + "{\"type\":\"request_state\"}\n"));
    // The answer shows both lines were handled (and posted) before stop.
    client->deliversMessages = false;
    roundTrip(*client);
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(server.isAuthenticated());
    EXPECT_TRUE(client->waitForClose());
    // Runs whatever is still queued. Had stop left the posted move or state request alive, it
    // would show up in drawbars or raise stateRequests above the pairing's 1.
    pumpMessages();
    EXPECT_TRUE(drawbars.empty());
    EXPECT_EQ(changes.size(), before);
    EXPECT_EQ(stateRequests, 1);

    // It starts again on the same port.
    ASSERT_TRUE(server.start(port));
    pairedClient();
}

} // namespace

namespace {

TEST_F(Server, ASecondPhoneWaitsWhileOneIsPairedAndTheNewestUnpairedWins)
{
    auto first = pairedClient();
    RemoteTestClient second(port);
    // Connecting and sending work even though the server has not accepted this phone: the system
    // completes the handshake and holds the bytes until it does.
    ASSERT_TRUE(second.send(heartbeat));
    // Gives the server a full turn in which it would have answered the second phone, had it
    // accepted it.
    roundTrip(*first);
    EXPECT_TRUE(second.hasNothingToRead()) << "not accepted while the first is paired";

    first->close();
    // The heartbeat sent earlier is answered now, without being sent again.
    EXPECT_EQ(second.readLine(), heartbeatAck);
    ASSERT_TRUE(pumpUntil([this] { return changes.size() == 2; }));
    // An ending by the phone carries an empty info, unlike the "Heartbeat timeout" of a silent
    // one.
    EXPECT_EQ(changes[1], (Change { false, "" }));

    // An unpaired connection gives way to the next one without a word.
    RemoteTestClient third(port);
    EXPECT_TRUE(second.waitForClose());
    EXPECT_EQ(second.skippedBytes, 0u);
    ASSERT_TRUE(third.send(connectLine(secret)));
    EXPECT_EQ(third.readLine(), connected);
}

// A phone that asked for the state again and again, then left, leaves no
// request behind that the next phone's pairing would wait on.
TEST_F(Server, EveryPairingGetsConnectedThenItsOwnFullState)
{
    std::string flood;
    for (int i = 0; i < 50; ++i)
        flood += "{\"type\":\"request_state\"}\n";
    for (const bool orderly : { false, true }) {
        for (int attempt = 0; attempt < 20 && !HasFailure(); ++attempt) {
            SCOPED_TRACE(testing::Message() << (orderly ? "close, attempt " : "reset, attempt ") << attempt);
            clock.advance(1000);
            auto asking = pairedClient();
            ASSERT_TRUE(asking->send(flood));
            // An orderly close can still deliver the whole flood, while a reset may throw away
            // what the server has not read yet. The two leave different amounts of unfinished work
            // behind.
            orderly ? asking->close() : asking->reset();
            // Pairs with the clock unmoved since the flood. A state left over from the phone
            // before would come ahead of "connected", upset the order of the nine lines, or take
            // the place of the heartbeat's answer below.
            auto next = pairedClient();
            roundTrip(*next);  // nothing else came
        }
    }
}

// The console takes the moves of one control at a bounded rate, each time the
// latest: with its clock standing still only a burst's worth arrive, yet the
// heartbeats sent among them are answered at once and the last value follows.
TEST_F(Server, ASweepAtFullSpeedEndsOnItsLastValueAndItsHeartbeatsAreAnswered)
{
    auto client = pairedClient();
    std::string sweep;
    // Values run from 0 to 1999, so each move can be told from the others and its place in the
    // sweep is known. One heartbeat sits behind move 999, the other behind the last move.
    for (int i = 0; i < 2000; ++i)
        sweep += drawbarLine(0, 4, i) + (i == 999 ? heartbeat : std::string());
    ASSERT_TRUE(client->send(sweep + heartbeat));
    EXPECT_EQ(client->readLine(), heartbeatAck);
    EXPECT_EQ(client->readLine(), heartbeatAck);
    pumpMessages();
    // An upper bound and not an exact count: how many moves replace one another depends on how the
    // threads happen to run.
    EXPECT_LE(drawbars.size(), static_cast<size_t>(TCPController::commandBurst));

    clock.advance(1000);
    // The clock's step lets the waiting move through. The value 1999 must arrive without another
    // line from the phone.
    ASSERT_TRUE(pumpUntil([this] { return !drawbars.empty() && drawbars.back().value == 1999; }));
    pumpMessages();
    for (size_t i = 0; i < drawbars.size(); ++i) {
        ASSERT_EQ(drawbars[i].manual, 0);
        ASSERT_EQ(drawbars[i].index, 4);
        if (i > 0) {
            // Gaps are allowed, repeats and steps back are not: 0, 1, 2, 1999 passes, 0, 2, 1
            // fails.
            ASSERT_LT(drawbars[i - 1].value, drawbars[i].value) << "in order, never an earlier value again";
        }
    }
    EXPECT_EQ(drawbars.back().value, 1999);
    EXPECT_TRUE(client->hasNothingToRead());
}

// A phone that asks for the state after every move: its moves still replace
// one another while they wait, so with the console's clock standing still
// its heartbeats are answered at once, and every state it is sent is at least
// as new as the request it answers.
TEST_F(Server, AStateRequestAfterEveryMoveHoldsUpNeitherHeartbeatsNorTheLastValue)
{
    auto client = pairedClient();
    // The state shows where the swept drawbar is on the console now.
    server.onRequestState = [this] {
        ++stateRequests;
        std::array<int, 9> upper {};
        // Before the first move -1 is shown, which is below every swept value, so the check for
        // rising states still holds.
        upper[4] = drawbars.empty() ? -1 : drawbars.back().value;
        server.sendDrawbarsState(0, upper);
    };
    // The pairing already called the old callback once; later counts take this off.
    const int answeredAtPairing = stateRequests;
    // Ten seconds of a phone at 250 moves a second, a heartbeat each second.
    constexpr int moves = 2500, movesPerHeartbeat = 250;
    std::string sweep;
    // A heartbeat follows moves 249, 499 and so on up to 2499, ten in all.
    for (int i = 0; i < moves; ++i)
        sweep += drawbarLine(0, 4, i) + "{\"type\":\"request_state\"}\n" + (i % movesPerHeartbeat == movesPerHeartbeat - 1 ? heartbeat : "");
    ASSERT_TRUE(client->send(sweep));

    std::vector<int> shown;
    // Reads lines until done accepts one, keeping the drawbar value of each state line in shown.
    // The value is stored before done is called, so done may look at the newest one. A line of any
    // other type than state or heartbeat answer is a failure, and a missing line ends the loop
    // with false.
    const auto readUntil = [&](const std::function<bool(const std::string&)>& done) {
        for (;;) {
            const auto line = client->readLine();
            if (!line)
                return false;
            if (typeOf(*line) == "state_drawbars") {
                juce::var v;
                if (!juce::JSON::parse(juce::String(*line), v).wasOk())
                    return false;
                shown.push_back(static_cast<int>(v["values"][4]));
            } else if (typeOf(*line) != "heartbeat_ack") {
                ADD_FAILURE() << *line;
                return false;
            }
            if (done(*line))
                return true;
        }
    };
    int acks = 0;
    // The count goes up only on heartbeat answers, as && skips it for state lines; the tenth ends
    // the reading.
    ASSERT_TRUE(readUntil([&](const std::string& line) { return line == heartbeatAck && ++acks == moves / movesPerHeartbeat; }))
        << acks << " heartbeats answered";
    pumpMessages();
    // Moves and state requests draw on the same allowance, so it is their sum that is bounded.
    EXPECT_LE(drawbars.size() + static_cast<size_t>(stateRequests - answeredAtPairing),
              static_cast<size_t>(TCPController::commandBurst))
        << "the console took no more than the rate allows";

    clock.advance(1000);
    // The last request was sent behind the last move, so its answer has to show 2499.
    ASSERT_TRUE(readUntil([&](const std::string&) { return !shown.empty() && shown.back() == moves - 1; }))
        << "the last request is answered with the last move";
    pumpMessages();
    EXPECT_EQ(drawbars.back(), (Drawbar { 0, 4, moves - 1 }));
    for (size_t i = 1; i < drawbars.size(); ++i)
        ASSERT_LT(drawbars[i - 1].value, drawbars[i].value) << "in order, never an earlier value again";
    // Equal neighbours are fine here: two requests may be answered with no move taken between
    // them.
    for (size_t i = 1; i < shown.size(); ++i)
        ASSERT_LE(shown[i - 1], shown[i]) << "no state older than one sent before it";
    // Requests may be merged before they reach the console, so this compares with the calls made
    // and not with the 2500 requests sent.
    EXPECT_EQ(shown.size(), static_cast<size_t>(stateRequests - answeredAtPairing)) << "every state composed was sent";
    EXPECT_TRUE(client->hasNothingToRead());
    roundTrip(*client);
}

TEST_F(Server, ANewSecretKeepsThePairedPhoneAndPairsOnlyTheNextWithIt)
{
    auto client = pairedClient();
    // Changed while a phone is paired: the new secret is for later connects and must not end this
    // connection.
    server.setSecret("NEW00000");
    ASSERT_TRUE(client->send(drawbarLine(0, 1, 5)));
    roundTrip(*client);
    ASSERT_TRUE(pumpUntil([this] { return drawbars.size() == 1; }));
    EXPECT_EQ(drawbars[0], (Drawbar { 0, 1, 5 })) << "still paired, its commands still act";
    EXPECT_EQ(changes.size(), 1u) << "no loss reported";

    client->close();
    // Once the loss is reported the place is free, and the phones below can be accepted.
    ASSERT_TRUE(pumpUntil([this] { return changes.size() == 2; }));
    RemoteTestClient old(port);
    ASSERT_TRUE(old.send(connectLine(secret)));
    EXPECT_EQ(old.readLine(), invalidSecret);
    EXPECT_TRUE(old.waitForClose());
    // The old secret counted as a failed pairing, so the right one would otherwise be kept
    // waiting.
    clock.advance(TCPController::failedPairingPauseMs);
    RemoteTestClient renewed(port);
    ASSERT_TRUE(renewed.send(connectLine("NEW00000")));
    EXPECT_EQ(renewed.readLine(), connected);
}

TEST_F(Server, AfterAFailedPairingTheNextConnectWaitsOutThePause)
{
    RemoteTestClient wrong(port);
    ASSERT_TRUE(wrong.send(connectLine("WRONG000")));
    EXPECT_EQ(wrong.readLine(), invalidSecret);

    // The heartbeat behind the connect is answered first: the connect waits.
    RemoteTestClient right(port);
    ASSERT_TRUE(right.send(connectLine(secret) + heartbeat));
    EXPECT_EQ(right.readLine(), heartbeatAck);
    clock.advance(TCPController::failedPairingPauseMs - 1);
    // One millisecond before the end of the pause. If the connect had been let through too early,
    // "connected" would be read here in place of the heartbeat's answer.
    roundTrip(right);
    // Completes the pause to the millisecond. The connect sent earlier is then taken up, with
    // nothing more from the phone.
    clock.advance(1);
    EXPECT_EQ(right.readLine(), connected);
}

TEST_F(Server, AThousandWrongSecretsInARowCostOneComparisonWhileThePauseLasts)
{
    {
        // A real failure to start the pause. The clock then stands still, so the pause lasts
        // through the whole loop.
        RemoteTestClient first(port);
        ASSERT_TRUE(first.send(connectLine("WRONG000")));
        ASSERT_EQ(first.readLine(), invalidSecret);
    }
    auto previous = std::make_unique<RemoteTestClient>(port);
    ASSERT_TRUE(previous->send(connectLine("WRONG001") + heartbeat));
    ASSERT_EQ(previous->readLine(), heartbeatAck);
    // With WRONG000 and WRONG001 before it, the loop brings the wrong secrets to a thousand. Each
    // new phone pushes out the one before, whose connect is still waiting.
    for (int i = 2; i < 1000; ++i) {
        auto next = std::make_unique<RemoteTestClient>(port);
        ASSERT_TRUE(next->send(connectLine("WRONG" + std::to_string(i)) + heartbeat));
        // The waiting connect of the one before was dropped, never answered.
        ASSERT_TRUE(previous->waitForClose()) << i;
        ASSERT_EQ(previous->skippedBytes, 0u) << i;
        ASSERT_EQ(next->readLine(), heartbeatAck) << i;
        previous = std::move(next);
    }
    RemoteTestClient right(port);
    ASSERT_TRUE(right.send(connectLine(secret) + heartbeat));
    ASSERT_TRUE(previous->waitForClose());
    EXPECT_EQ(right.readLine(), heartbeatAck);
    // A single short pause is enough, which shows that the connects dropped while waiting were not
    // counted as failures.
    clock.advance(TCPController::failedPairingPauseMs);
    EXPECT_EQ(right.readLine(), connected);
}

TEST_F(Server, RepeatedFailuresLengthenThePause)
{
    for (int i = 0; i < TCPController::failuresBeforeLongPause; ++i) {
        RemoteTestClient wrong(port);
        ASSERT_TRUE(wrong.send(connectLine("WRONG000")));
        ASSERT_EQ(wrong.readLine(), invalidSecret) << i;
        ASSERT_TRUE(wrong.waitForClose());
        // Steps past the short pause so that the next wrong secret is compared and counted instead
        // of being left waiting.
        clock.advance(TCPController::failedPairingPauseMs);
    }
    RemoteTestClient right(port);
    ASSERT_TRUE(right.send(connectLine(secret) + heartbeat));
    EXPECT_EQ(right.readLine(), heartbeatAck) << "still waiting after the short pause";
    // The loop's last step has already used up failedPairingPauseMs of the long pause, so just the
    // difference is left.
    clock.advance(TCPController::repeatedFailurePauseMs - TCPController::failedPairingPauseMs);
    EXPECT_EQ(right.readLine(), connected);
}

// Hostile peers: each leaves the server running and the next phone able to pair.
class HostileClient : public Server {
protected:
    void expectHonestPhonePairs()
    {
        // Moves past the longer of the pauses, so the check does not depend on how many failed
        // pairings came before.
        clock.advance(TCPController::repeatedFailurePauseMs);
        auto phone = pairedClient();
        roundTrip(*phone);
    }
};

TEST_F(HostileClient, TenMegabytesWithoutALineFeedAreCutOff)
{
    RemoteTestClient client(port);
    const std::string junk(10 << 20, 'x');
    // Ten megabytes are far more than the socket buffers are expected to hold, so the hang-up is
    // noticed while sending.
    EXPECT_FALSE(client.send(junk)) << "the server hangs up long before the end";
    EXPECT_TRUE(client.waitForClose());
    expectHonestPhonePairs();
}

TEST_F(HostileClient, DeepNestingIsRefusedBeforeParsing)
{
    RemoteTestClient client(port);
    // Within the line cap and past the nesting limit: ignored, connection kept.
    ASSERT_TRUE(client.send("{\"type\":\"heartbeat\",\"a\":" + std::string(3000, '[') + "}\n"));
    roundTrip(client);
    // A hundred thousand brackets pass the line cap: the connection ends.
    EXPECT_FALSE(client.send(std::string(100000, '[')) && client.readLine().has_value());
    EXPECT_TRUE(client.waitForClose());
    expectHonestPhonePairs();
}

TEST_F(HostileClient, TenThousandCommandsInOneWriteCostBoundedWorkAndEndOnTheirLastValues)
{
    auto client = pairedClient();
    std::string flood;
    std::array<int, 9> last {};
    for (int i = 0; i < 10000; ++i) {
        // Value i goes to drawbar i % 9, so a value tells which drawbar it belongs to: 20 goes to
        // drawbar 2. The final values are 9999 on drawbar 0 and 9991 to 9998 on drawbars 1 to 8.
        flood += drawbarLine(0, i % 9, i);
        last[static_cast<size_t>(i % 9)] = i;
    }
    ASSERT_TRUE(client->send(flood + heartbeat));
    // Answered at once, while the console, its clock still, took at most a
    // burst's worth.
    EXPECT_EQ(client->readLine(), heartbeatAck);
    pumpMessages();
    EXPECT_LE(drawbars.size(), static_cast<size_t>(TCPController::commandBurst));

    // A second later each drawbar is at its last value, reached in order and
    // within the rate.
    clock.advance(1000);
    // Replays the recorded moves to find where each drawbar stands. A drawbar that has not moved
    // stays at -1 and so cannot match.
    const auto atLastValues = [&] {
        std::array<int, 9> latest {};
        latest.fill(-1);
        for (const auto& d : drawbars)
            latest[static_cast<size_t>(d.index)] = d.value;
        return latest == last;
    };
    ASSERT_TRUE(pumpUntil(atLastValues));
    pumpMessages();
    // The clock has moved one second in all, which adds one second's worth of commands to the
    // burst.
    EXPECT_LE(drawbars.size(), static_cast<size_t>(TCPController::commandBurst + TCPController::commandsPerSecond));
    std::array<int, 9> previous {};
    previous.fill(-1);
    for (const auto& d : drawbars) {
        ASSERT_EQ(d.manual, 0);
        ASSERT_EQ(d.value % 9, d.index);
        // Order is checked for each drawbar by itself; moves of different drawbars may overtake
        // one another when waiting ones are replaced.
        ASSERT_LT(previous[static_cast<size_t>(d.index)], d.value);
        previous[static_cast<size_t>(d.index)] = d.value;
    }
    EXPECT_EQ(changes.size(), 1u);
    roundTrip(*client);
}

// Preset keys act on what the console holds, so none is merged with another:
// a flood of them waits in a bounded queue and the console takes them once
// each, in order, at the bounded rate.
TEST_F(HostileClient, AFloodOfPresetKeysIsTakenWholeAtTheBoundedRate)
{
    auto client = pairedClient();
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "{\"type\":\"preset\",\"action\":\"load\",\"index\":" + std::to_string(i) + "}\n";
    ASSERT_TRUE(client->send(flood + heartbeat));
    // The burst, less the pairing's state request; then a burst's worth for
    // every half second.
    size_t allowed = static_cast<size_t>(TCPController::commandBurst) - 1;
    for (;;) {
        // An exact count, unlike in the sweeps, because no preset key may replace another. The
        // last step is capped at the 1000 keys sent.
        ASSERT_TRUE(pumpUntil([&] { return texts.size() == std::min<size_t>(allowed, 1000); })) << texts.size();
        if (texts.size() == 1000)
            break;
        // Pumps once more after the count is reached, so a key let through beyond the allowance
        // would be caught by the next line.
        pumpMessages();
        ASSERT_EQ(texts.size(), allowed);
        clock.advance(500);
        allowed += static_cast<size_t>(TCPController::commandBurst);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], "preset load 0 " + std::to_string(i));
    EXPECT_EQ(client->readLine(), heartbeatAck);
}

TEST_F(HostileClient, APhoneThatNeverReadsIsDroppedNotWaitedFor)
{
    // The small receive buffer also keeps the pairing's state lines unread, so the server's writes
    // start to back up early.
    auto client = pairedClient(2048);
    const std::string ask = "{\"type\":\"request_state\"}\n";
    // One request at a time, each answered by the console with the full state
    // that the phone never takes.
    for (int i = 0; i < 5000 && server.isAuthenticated(); ++i) {
        // Taken before the request goes out, so the wait below sees this request's own answer.
        const int answered = stateRequests;
        if (!client->send(ask))
            break;
        // Lets the rate allowance refill; with the clock still, the requests would soon stop
        // reaching the console.
        clock.advance(10);
        pumpUntil([&] { return stateRequests > answered || !server.isAuthenticated(); });
    }
    ASSERT_TRUE(pumpUntil([this] { return !server.isAuthenticated(); }, 2 * waitLimitMs));
    ASSERT_TRUE(pumpUntil([this] { return changes.size() == 2; }));
    // The empty info tells this ending from a heartbeat timeout: the phone kept asking, and is
    // dropped because it does not read.
    EXPECT_EQ(changes[1], (Change { false, "" }));
    client->reset();
    expectHonestPhonePairs();
}

TEST_F(HostileClient, AResetInTheMiddleOfTheStateWrites)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto client = pairedClient();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(client->send("{\"type\":\"request_state\"}\n"));
        // Keeps the five requests posted while the heartbeat's answer proves they were handled. No
        // state line can then come ahead of that answer, and the console composes its state after
        // the reset.
        client->deliversMessages = false;
        roundTrip(*client);
        client->reset();
        pumpMessages();  // the console writes its state to a gone phone
        ASSERT_TRUE(pumpUntil([this] { return !server.isAuthenticated(); }));
        clock.advance(1);
    }
    expectHonestPhonePairs();
}

TEST_F(HostileClient, HalfClosedSocketsAreAnsweredThenClosed)
{
    RemoteTestClient unpaired(port);
    ASSERT_TRUE(unpaired.send(heartbeat));
    // The server now sees the end of input right behind the heartbeat, and must still answer
    // before it closes.
    unpaired.shutdownWrite();
    EXPECT_EQ(unpaired.readLine(), heartbeatAck);
    EXPECT_TRUE(unpaired.waitForClose());

    auto paired = pairedClient();
    // For a paired phone the end of its input ends the pairing, though it could still read.
    paired->shutdownWrite();
    EXPECT_TRUE(paired->waitForClose());
    ASSERT_TRUE(pumpUntil([this] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1], (Change { false, "" }));
    expectHonestPhonePairs();
}

TEST_F(HostileClient, ZeroBytesAndBadTextInLinesAreIgnored)
{
    auto client = pairedClient();
    // The text before the zero byte is a complete drawbar command, so a server that cut the line
    // there could act on it.
    const char withZero[] = "{\"type\":\"drawbar\",\"value\":1}\0garbage\n";
    // The explicit length keeps the inner zero byte, where a plain C string would end; the 1 taken
    // off is the array's own terminator. The bytes FF FE, which UTF-8 does not allow, form the
    // second bad line.
    ASSERT_TRUE(client->send(std::string(withZero, sizeof withZero - 1) + "\xFF\xFE\n" + drawbarLine(1, 2, 3)));
    roundTrip(*client);
    ASSERT_TRUE(pumpUntil([this] { return drawbars.size() == 1; }));
    EXPECT_EQ(drawbars[0], (Drawbar { 1, 2, 3 }));
}

} // namespace
