// How far the console trails a fast phone: a phone on 127.0.0.1 sweeps one
// drawbar through the real server and the console's remote side, sending
// heartbeats among its moves, and the times are taken on one monotonic clock.
//
//   remote_lag    (under xvfb-run: the connection dot is a component)
//
// Prints, for a sweep at full speed, for a hand's sweep (400 moves a second
// for 5 s) and for phones that ask for the state after every move (250 moves
// a second for 10 s, 400 for 5 s, and ten controls at 250 moves a second for
// 10 s), how long after the last command the console showed the last values,
// how long the heartbeats took to be answered and the longest wait for a
// state. Goals: the last values within 200 ms, every heartbeat within 100 ms,
// a state at least every 200 ms while a phone asks. Exits 1 when a goal is
// missed or the console ends on other values.
#include "controls/ControlBoard.h"
#include "engine_host/CorvantheAudioEngine.h"
#include "remote/ConnectionIndicator.h"
#include "remote/RemoteConsole.h"
#include "remote/TCPController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace juce {
// JUCE's own dispatch step on Linux; the build has no modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace {

const char* const secret = "BENCH001";
constexpr double lastValueGoalMs = 200.0;
constexpr double heartbeatGoalMs = 100.0;
constexpr double stateGapGoalMs = 200.0;

// Control k of a sweep: the upper manual's nine drawbars, then the lower's.
int manualOf(int control) { return control / 9; }
int indexOf(int control) { return control % 9; }
juce::String idOf(int control) { return (manualOf(control) == 0 ? "upperDrawbar" : "lowerDrawbar") + juce::String(indexOf(control)); }

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The console's controls as positions; notes when a drawbar moves.
class Board : public ControlBoard {
public:
    void moveControl(const juce::String& id, double position, Reaction) override
    {
        positions[id] = position;
        if (id.contains("Drawbar")) {
            const std::lock_guard<std::mutex> guard(lock);
            lastMoveMs = nowMs();
            shown[id] = static_cast<int>(position);
            ++moves;
        }
    }

    double controlPosition(const juce::String& id) const override
    {
        const auto it = positions.find(id);
        return it != positions.end() ? it->second : 0.0;
    }

    std::mutex lock;
    double lastMoveMs = 0.0;
    std::map<juce::String, int> shown;  // the drawbars' positions
    int moves = 0;

private:
    std::map<juce::String, double> positions;
};

class Phone {
public:
    explicit Phone(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Phone()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool send(const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Blocks; empty when the connection ended.
    std::string readLine()
    {
        for (;;) {
            const auto lf = pending.find('\n');
            if (lf != std::string::npos) {
                auto line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                return line;
            }
            char buffer[4096];
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    int fd = -1;

private:
    std::string pending;
};

struct Sweep {
    const char* name;
    int moves;
    double movesPerSecond;  // 0: as fast as the socket takes them
    int movesPerHeartbeat;
    bool asksForState;  // a state request after every move
    int controls;       // moved in turn
};

struct Result {
    bool ok = false;
    double sendMs = 0.0, lastValueMs = 0.0, worstHeartbeatMs = 0.0, medianHeartbeatMs = 0.0, worstStateGapMs = 0.0;
    int heartbeats = 0, consoleMoves = 0, states = 0;
    bool atLastValues = false;
};

std::string drawbarLine(int control, int value)
{
    return "{\"type\":\"drawbar\",\"manual\":" + std::to_string(manualOf(control))
        + ",\"index\":" + std::to_string(indexOf(control)) + ",\"value\":" + std::to_string(value) + "}\n";
}

// A hand's sweep: 0 up to 8 and back, over and over.
int sweepValue(int i) { return 8 - std::abs(i % 16 - 8); }

// The phone's side, on a thread of its own while the message thread runs.
Result runPhone(int port, const Sweep& sweep, Board& board)
{
    Result result;
    Phone phone(port);
    if (phone.fd < 0 || !phone.send(std::string("{\"type\":\"connect\",\"secret\":\"") + secret + "\"}\n"))
        return result;
    for (int i = 0; i < 10; ++i)  // "connected" and the full state
        if (phone.readLine().empty())
            return result;

    std::vector<double> sentAt, answeredAfter, statesAt;
    std::mutex heartbeatLock;
    std::thread reader([&] {
        for (size_t answered = 0;;) {
            const auto line = phone.readLine();
            if (line.empty())
                return;
            const double at = nowMs();
            if (line.find("\"state_preset\"") != std::string::npos) {
                const std::lock_guard<std::mutex> guard(heartbeatLock);
                statesAt.push_back(at);  // the last line of a full state
            }
            if (line.find("heartbeat_ack") == std::string::npos)
                continue;
            const std::lock_guard<std::mutex> guard(heartbeatLock);
            if (answered < sentAt.size())
                answeredAfter.push_back(at - sentAt[answered]);
            ++answered;
        }
    });

    const double start = nowMs();
    double lastSent = start;
    std::string batch;
    std::map<juce::String, int> last;
    for (int i = 0; i < sweep.moves; ++i) {
        const int control = i % sweep.controls;
        batch += drawbarLine(control, sweepValue(i / sweep.controls));
        last[idOf(control)] = sweepValue(i / sweep.controls);
        if (sweep.asksForState)
            batch += "{\"type\":\"request_state\"}\n";
        const bool heartbeatNow = (i + 1) % sweep.movesPerHeartbeat == 0;
        if (sweep.movesPerSecond > 0.0 || heartbeatNow || i + 1 == sweep.moves || batch.size() > 4000) {
            if (sweep.movesPerSecond > 0.0)
                while (nowMs() < start + i * 1000.0 / sweep.movesPerSecond)
                    std::this_thread::yield();
            lastSent = nowMs();
            phone.send(batch);
            batch.clear();
        }
        if (heartbeatNow) {
            {
                const std::lock_guard<std::mutex> guard(heartbeatLock);
                sentAt.push_back(nowMs());
            }
            phone.send("{\"type\":\"heartbeat\"}\n");
        }
    }
    result.sendMs = lastSent - start;

    // The console is given a second to settle, far past the goal.
    while (nowMs() < lastSent + 1000.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::shutdown(phone.fd, SHUT_RDWR);
    reader.join();

    {
        const std::lock_guard<std::mutex> guard(board.lock);
        result.lastValueMs = board.lastMoveMs - lastSent;
        result.atLastValues = true;
        for (const auto& [id, value] : last)
            result.atLastValues = result.atLastValues && board.shown[id] == value;
        result.consoleMoves = board.moves;
        board.moves = 0;
    }
    result.heartbeats = static_cast<int>(answeredAfter.size());
    result.states = static_cast<int>(statesAt.size());
    // From the first request on, while the phone sends; the pairing's own state came before it.
    double previous = start;
    for (const double at : statesAt)
        if (at > start && at <= lastSent) {
            result.worstStateGapMs = std::max(result.worstStateGapMs, at - previous);
            previous = at;
        }
    if (sweep.asksForState)
        result.worstStateGapMs = std::max(result.worstStateGapMs, lastSent - previous);
    if (!answeredAfter.empty()) {
        std::sort(answeredAfter.begin(), answeredAfter.end());
        result.worstHeartbeatMs = answeredAfter.back();
        result.medianHeartbeatMs = answeredAfter[answeredAfter.size() / 2];
    }
    result.ok = result.heartbeats == static_cast<int>(sentAt.size());
    return result;
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    CorvantheAudioEngine engine;  // not running: the console's controls move alone
    corvanthe::TCPController server(0);
    corvanthe::ConnectionIndicator indicator;
    Board board;
    corvanthe::RemoteControls controls;
    controls.board = &board;
    corvanthe::RemoteConsole console(engine, server, indicator, controls);
    console.setupCallbacks();
    server.setSecret(secret);
    if (!server.start()) {
        std::printf("remote_lag: the server did not start\n");
        return 1;
    }

    const Sweep sweeps[] = {
        { "full speed", 2000, 0.0, 100, false, 1 },
        { "400 moves a second for 5 s", 2000, 400.0, 40, false, 1 },
        { "250 moves a second for 10 s, a state request after each", 2500, 250.0, 25, true, 1 },
        { "400 moves a second for 5 s, a state request after each", 2000, 400.0, 40, true, 1 },
        { "10 controls at 250 moves a second for 10 s, a state request after each", 2500, 250.0, 25, true, 10 },
    };
    bool allMet = true;
    for (const auto& sweep : sweeps) {
        std::atomic<bool> done { false };
        Result result;
        std::thread phone([&] {
            result = runPhone(server.getBoundPort(), sweep, board);
            done = true;
            juce::MessageManager::callAsync([] {});  // wakes the loop below
        });
        while (!done)
            juce::dispatchNextMessageOnSystemQueue(false);
        phone.join();

        const bool met = result.ok && result.atLastValues && result.lastValueMs <= lastValueGoalMs
            && result.worstHeartbeatMs <= heartbeatGoalMs && result.worstStateGapMs <= stateGapGoalMs;
        allMet = allMet && met;
        std::printf("%s: %d moves sent in %.1f ms, %d taken by the console; last values shown %.1f ms after the last "
                    "command (%s); %d heartbeats answered in %.2f ms at worst, %.2f ms median; %d states sent",
                    sweep.name, sweep.moves, result.sendMs, result.consoleMoves, result.lastValueMs,
                    result.atLastValues ? "all at their last value" : "NOT at the last values", result.heartbeats,
                    result.worstHeartbeatMs, result.medianHeartbeatMs, result.states);
        if (sweep.asksForState)
            std::printf(", %.1f ms at most without one", result.worstStateGapMs);
        std::printf("%s\n", met ? "" : "  <- goal missed");
        // The server drops the phone and waits for the next.
        while (server.isAuthenticated())
            juce::dispatchNextMessageOnSystemQueue(true);
    }
    server.stop();
    return allMet ? 0 : 1;
}
