/*
 * Plays the phone's side of a TCP connection on the loopback address, from the same thread that
 * runs the console's messages. Received bytes gather in one buffer and lines are cut from its
 * front, so a single recv can serve several reads. While it waits for input it also delivers
 * posted messages, unless told not to. A descriptor of -1 marks a client that is closed or failed
 * to connect; sending and line reading then give up at once.
 */
#include "RemoteTestClient.h"

#include "MessagePump.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

bool pumpUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    for (;;) {
        pumpMessages();
        // Tested after pumping and before the deadline, so even a limit of 0 gives the condition
        // one chance.
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        std::this_thread::yield();
    }
}

// The organ's answers may need the console's posted work: messages are
// delivered while the client waits.
bool RemoteTestClient::waitReadable(double deadline)
{
    for (;;) {
        if (deliversMessages)
            pumpMessages();
        pollfd p { fd, POLLIN, 0 };
        // Waits a millisecond at most, so that messages posted meanwhile are soon delivered.
        if (::poll(&p, 1, 1) > 0)
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
    }
}

RemoteTestClient::RemoteTestClient(int port, int receiveBufferBytes)
{
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Must come before connect, as the TCP window scale is settled in the handshake.
    if (receiveBufferBytes > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        close();
}

RemoteTestClient::~RemoteTestClient() { close(); }

bool RemoteTestClient::send(const std::string& bytes)
{
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        pollfd p { fd, POLLOUT, 0 };
        if (::poll(&p, 1, waitLimitMs) <= 0)
            return false;
        // May take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
        // connection into an error instead of a SIGPIPE.
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return fd >= 0;
}

std::optional<std::string> RemoteTestClient::readLine(int limitMs)
{
    timedOut = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (fd >= 0) {
        const auto lf = pending.find('\n');
        if (lf != std::string::npos) {
            auto line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            return line;
        }
        if (!waitReadable(deadline)) {
            timedOut = true;
            return std::nullopt;
        }
        char buffer[65536];
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly end, negative an error; timedOut stays false for both.
        if (n <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<size_t>(n));
    }
    return std::nullopt;
}

bool RemoteTestClient::waitForClose(int limitMs)
{
    skippedBytes = pending.size();
    pending.clear();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (fd >= 0) {
        if (!waitReadable(deadline))
            return false;
        char buffer[65536];
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        // A peer that closes with input still unread may send a reset, so that counts as closed
        // too.
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n > 0)
            skippedBytes += static_cast<size_t>(n);
    }
    return false;
}

bool RemoteTestClient::hasNothingToRead()
{
    if (!pending.empty())
        return false;
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, 0) == 0;
}

void RemoteTestClient::shutdownWrite() { ::shutdown(fd, SHUT_WR); }

void RemoteTestClient::reset()
{
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    const linger hard { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
}

void RemoteTestClient::close()
{
    if (fd >= 0)
        ::close(fd);
    // Lets the destructor run after an earlier close without closing a reused descriptor.
    fd = -1;
}

std::string connectLine(const std::string& secret, int clientPort)
{
    return "{\"type\":\"connect\",\"secret\":\"" + secret + "\",\"clientPort\":" + std::to_string(clientPort) + "}\n";
}
