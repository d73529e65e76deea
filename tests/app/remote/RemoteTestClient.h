// A phone for tests: a plain TCP client on 127.0.0.1, and waits that end on
// a condition or a deadline, never on a sleep.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

// Milliseconds the waits allow before giving up; generous, as a failing wait
// is a failing test, never a slow passing one.
constexpr int waitLimitMs = 5000;

// Delivers posted messages until the condition holds or the limit passes.
bool pumpUntil(const std::function<bool()>& condition, int limitMs = waitLimitMs);

// The server's clock in tests: moves only when the test says.
struct ManualClock {
    std::atomic<double> now { 1000.0 };
    void advance(double ms) { now = now + ms; }
    std::function<double()> function() { return [this] { return now.load(); }; }
};

class RemoteTestClient {
public:
    explicit RemoteTestClient(int port, int receiveBufferBytes = 0);
    ~RemoteTestClient();
    RemoteTestClient(const RemoteTestClient&) = delete;
    RemoteTestClient& operator=(const RemoteTestClient&) = delete;

    bool isConnected() const { return fd >= 0; }
    // Writes all of it; false when the server has gone.
    bool send(const std::string& bytes);
    // The next line without its line feed, or nothing when the connection
    // ended or the limit passed (timedOut tells which). Posted messages are
    // delivered meanwhile.
    std::optional<std::string> readLine(int limitMs = waitLimitMs);
    // True when the server closed the connection with nothing more to read
    // (lines still unread are skipped and counted in skippedBytes).
    bool waitForClose(int limitMs = waitLimitMs);
    // True when nothing is readable right now (no wait).
    bool hasNothingToRead();
    void shutdownWrite();
    // Closes with a reset instead of an orderly end.
    void reset();
    void close();

    bool timedOut = false;
    bool deliversMessages = true;  // false: waits leave posted work undelivered
    size_t skippedBytes = 0;

private:
    bool waitReadable(double deadline);

    int fd = -1;
    std::string pending;
};

// The connect line the phone sends.
std::string connectLine(const std::string& secret, int clientPort = 0);
