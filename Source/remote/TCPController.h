// The organ's remote-control server: listens on a TCP port for one phone at a
// time, pairs it by the secret, cuts its bytes into lines, answers pairing and
// heartbeats itself and hands every command to the message thread. The local
// network is hostile ground: no peer can make it block, grow without bound,
// raise a signal or learn the secret faster than the pairing throttle allows.
#pragma once

#include "CommandQueue.h"
#include "LineSplitter.h"
#include "RemoteCodec.h"
#include "controls/ManualDrawbars.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace corvanthe {

class TCPController : public juce::Thread {
public:
    // Monotonic milliseconds, read on the server thread; the system's by default.
    using Clock = std::function<double()>;

    explicit TCPController(int port = 9000, Clock clock = {});
    ~TCPController() override;

    // Message thread. Listens on every IPv4 interface and starts the thread;
    // true also when already running. False when the port cannot be listened
    // on; a later start tries again. Port 0 takes a free port (getBoundPort).
    bool start();
    bool start(int newPort);
    // Closes both sockets and joins the thread (never kills it); posts nothing,
    // and nothing posted before runs afterwards. Harmless when not running.
    void stop();

    bool isRunning() const { return running; }
    bool isAuthenticated() const { return authenticated; }
    int getBoundPort() const { return boundPort; }

    // A new secret replaces the old one for every later pairing; a phone
    // already paired stays paired.
    void setSecret(const juce::String& newSecret);

    // State writers, any thread: queued only while a phone is paired, sent whole
    // and in order by the server thread; a phone that stops reading is dropped.
    void sendDrawbarsState(int manual, const std::array<int, manualDrawbars>& values);
    void sendPercussionState(bool on, int volume, int decay, int harmonic);
    void sendVibratoState(bool upper, bool lower, int vibratoType);
    void sendLeslieState(bool enable, int speed, bool brake);
    void sendVolumesState(float master, float expression, float swell);
    void sendEffectsState(bool reverbEnable, float reverbMix, bool odEnable, float odAmount);
    void sendPresetState(int bank, int upper, int lower);

    // Called on the message thread; assigned once before start. A command a
    // paired phone sent runs also when the phone has left since; a state
    // request runs only while the pairing that asked holds, and what it writes
    // reaches that phone alone.
    std::function<void()> onRequestState;
    std::function<void(int manual, int index, int value)> onDrawbar;
    std::function<void(const juce::String& param, int value)> onPercussion;
    std::function<void(const juce::String& param, int value)> onVibrato;
    std::function<void(const juce::String& param, int value)> onLeslie;
    std::function<void(const juce::String& param, float value)> onVolume;
    std::function<void(const juce::String& effect, const juce::String& param, float value)> onEffect;
    std::function<void(const juce::String& action, int manual, int index)> onPreset;
    std::function<void(bool connected, const juce::String& clientInfo)> onConnectionChanged;

    // Limits; public so tests state them rather than repeat them.
    static constexpr double heartbeatTimeoutMs = 10000.0;
    static constexpr double failedPairingPauseMs = 1000.0;
    static constexpr double repeatedFailurePauseMs = 5000.0;
    static constexpr int failuresBeforeLongPause = 10;
    static constexpr size_t maxQueuedBytes = 256 * 1024;
    // Commands waiting for the console (moves of one control count once), and
    // the rate at which it takes them.
    static constexpr size_t maxPendingCommands = 64;
    static constexpr double commandsPerSecond = 200.0;
    static constexpr double commandBurst = 100.0;
    // A state request waits no longer than this for the console, whatever
    // moves come behind it; the rest of its answer is the console's own time.
    static constexpr double stateRequestDueMs = 100.0;
    static constexpr double closeFlushMs = 200.0;

private:
    void run() override;

    // Server thread.
    void acceptPending();
    void readClient();
    void processLines();
    void handle(const RemoteCommand& command);
    void handleConnect(const RemoteCommand& command);
    void flushOutput();
    void closeAfterFlush();
    void closeClient(const juce::String& reason);
    bool unpair();
    bool isThrottled() const;
    void queueStateRequest(const char* asker);
    // Milliseconds until the console may take more commands; negative when
    // none wait or the console already has them in hand.
    double postCommandsIfDue();
    void runCommands(juce::uint64 session);
    void postConnectionChanged(bool connected, const juce::String& info);

    // Any thread.
    void queueLine(const std::string& line, bool onlyWhenPaired);
    void wake();

    int port;
    Clock clock;
    std::atomic<bool> running { false };
    std::atomic<bool> authenticated { false };
    std::atomic<int> boundPort { 0 };

    // The sockets belong to the server thread while it runs; start and stop
    // touch them only while it does not.
    int listenerSocket = -1;
    int clientSocket = -1;
    int wakeRead = -1, wakeWrite = -1;
    juce::String clientAddress;  // the peer's IPv4 address, or "Unknown"

    // sendLock guards the pairing secret, the outgoing queue and the change of
    // pairing.
    juce::CriticalSection sendLock;
    std::string secret;
    std::string outgoing;
    bool outgoingOverflowed = false;

    // Server thread only.
    LineSplitter received { RemoteCodec::maxLineBytes };
    std::optional<RemoteCommand> heldConnect;  // waits out the pairing throttle
    // After a refusal or the peer's end: what is queued goes out, then our
    // end; the socket closes when the peer's end arrives or the flush time is up.
    bool isClosing = false;
    bool isWriteShut = false;
    bool isPeerClosed = false;
    double closeDeadline = 0.0;
    double lastReceiveTime = 0.0;
    double pairingBlockedUntil = 0.0;
    int consecutiveFailures = 0;
    double acceptPausedUntil = 0.0;  // real time: only a starved process pauses

    // Commands wait here for the console: when full, a flooding phone stalls
    // its own connection. Work of a stopped server never runs.
    CommandQueue commands { maxPendingCommands, commandsPerSecond, commandBurst, stateRequestDueMs };
    std::atomic<bool> commandsPosted { false };
    std::atomic<juce::uint64> pairingId { 0 };  // 0 while unpaired; written under sendLock
    juce::uint64 lastPairingId = 0;
    std::atomic<juce::uint64> answeringPairing { 0 };  // the pairing whose state the console writes
    std::atomic<juce::uint64> sessionId { 0 };
    juce::WeakReference<TCPController> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TCPController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TCPController)
};

} // namespace corvanthe
