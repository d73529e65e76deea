#include "TCPController.h"

#include "PairingSecret.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanthe {
namespace {

constexpr int passWaitMs = 50;       // longest a pass waits while a phone is connected
constexpr int maxAcceptsPerPass = 64;
constexpr double acceptPauseMs = 100.0;
constexpr size_t readChunk = 4096;

bool makeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

juce::String peerAddress(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr)
        return "Unknown";
    return text;
}

juce::String toJuce(const std::string& s) { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); }

} // namespace

TCPController::TCPController(int port, Clock clockToUse)
    : juce::Thread("TCPController"), port(port), clock(std::move(clockToUse))
{
    if (!clock)
        clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    int fds[2];
    if (::pipe(fds) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
        makeNonBlocking(wakeRead);
        makeNonBlocking(wakeWrite);
    }
    self = this;
}

TCPController::~TCPController()
{
    stop();
    if (wakeRead >= 0)
        ::close(wakeRead);
    if (wakeWrite >= 0)
        ::close(wakeWrite);
}

bool TCPController::start() { return start(port); }

bool TCPController::start(int newPort)
{
    if (running)
        return true;
    // A peer that resets mid-write must not end the organ; every send also
    // says MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);

    port = newPort;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // restart over a port in TIME_WAIT
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (port < 0 || port > 65535 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, SOMAXCONN) != 0 || !makeNonBlocking(fd)
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    listenerSocket = fd;
    boundPort = ntohs(address.sin_port);

    received.clear();
    heldConnect.reset();
    consecutiveFailures = 0;
    pairingBlockedUntil = 0.0;
    commands.reset(clock());
    commandsPosted = false;
    running = true;
    startThread();
    return true;
}

void TCPController::stop()
{
    running = false;
    signalThreadShouldExit();
    wake();
    // The wake-up ends any wait of a pass and no call blocks, so the thread
    // ends within one pass; it is never killed.
    waitForThreadToExit(-1);

    ++sessionId;
    commands.reset(clock());
    commandsPosted = false;
    unpair();
    if (clientSocket >= 0)
        ::close(clientSocket);
    clientSocket = -1;
    isClosing = false;
    if (listenerSocket >= 0)
        ::close(listenerSocket);
    listenerSocket = -1;
    boundPort = 0;
}

void TCPController::setSecret(const juce::String& newSecret)
{
    const juce::ScopedLock lock(sendLock);
    const auto text = newSecret.toStdString();
    if (text == secret)
        return;
    // The old secret pairs no one from now on; a phone it already paired stays.
    secret = text;
}

void TCPController::wake()
{
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto ignored = ::write(wakeWrite, &byte, 1);  // a full pipe already wakes
    }
}

void TCPController::run()
{
    while (!threadShouldExit() && running) {
        flushOutput();
        if (clientSocket >= 0 && !isClosing)
            processLines();
        if (authenticated && clock() - lastReceiveTime > heartbeatTimeoutMs)
            closeClient("Heartbeat timeout");
        if (isClosing && ((isWriteShut && isPeerClosed) || clock() >= closeDeadline))
            closeClient({});
        const double commandsDueMs = postCommandsIfDue();

        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = { wakeRead, POLLIN, 0 };
        const bool mayAccept = !authenticated && juce::Time::getMillisecondCounterHiRes() >= acceptPausedUntil;
        const int listenerSlot = mayAccept ? static_cast<int>(count) : -1;
        if (listenerSlot >= 0)
            fds[count++] = { listenerSocket, POLLIN, 0 };
        int clientSlot = -1;
        if (clientSocket >= 0) {
            // Reading stops while lines wait for the console to catch up: the
            // phone's own sends then stall, not the organ.
            const bool wantsRead = isClosing || !received.hasLine();
            bool wantsWrite;
            {
                const juce::ScopedLock lock(sendLock);
                wantsWrite = !outgoing.empty();
            }
            const short events = static_cast<short>((wantsRead ? POLLIN : 0) | (wantsWrite ? POLLOUT : 0));
            if (events != 0) {
                clientSlot = static_cast<int>(count);
                fds[count++] = { clientSocket, events, 0 };
            }
        }
        // With no phone connected only a new phone or the wake-up pipe brings
        // work: the pass waits for them alone (or for the end of a pause in
        // accepting), so an idle server never wakes on its own.
        int waitMs = passWaitMs;
        if (clientSocket < 0 && !isClosing && wakeRead >= 0) {
            const auto pausedMs = acceptPausedUntil - juce::Time::getMillisecondCounterHiRes();
            waitMs = pausedMs > 0.0 ? static_cast<int>(pausedMs) + 1 : -1;
        }
        if (commandsDueMs >= 0.0 && (waitMs < 0 || commandsDueMs < waitMs))
            waitMs = static_cast<int>(commandsDueMs) + 1;
        if (::poll(fds, count, waitMs) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead, drain, sizeof drain) > 0) {}
        }
        if (clientSlot >= 0 && (fds[clientSlot].revents & (POLLIN | POLLHUP | POLLERR)) && (fds[clientSlot].events & POLLIN))
            readClient();
        if (listenerSlot >= 0 && (fds[listenerSlot].revents & POLLIN))
            acceptPending();
    }
}

void TCPController::acceptPending()
{
    // Takes the whole backlog at once and keeps the newest: an unpaired
    // connection gives way to the next one.
    for (int i = 0; i < maxAcceptsPerPass; ++i) {
        const int fd = ::accept(listenerSocket, nullptr, nullptr);
        if (fd < 0) {
            // Out of descriptors or memory: the listener stays readable, so
            // it rests a moment instead of spinning.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                acceptPausedUntil = juce::Time::getMillisecondCounterHiRes() + acceptPauseMs;
            return;
        }
        if (!makeNonBlocking(fd)) {
            ::close(fd);
            continue;
        }
        // The kernel's share of a slow phone's backlog stays small too.
        const int sendBuffer = 64 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // What is queued goes out in one write as soon as it can: a heartbeat's
        // answer must not wait for the phone to acknowledge the line before.
        const int noDelay = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        closeClient({});
        clientSocket = fd;
        clientAddress = peerAddress(fd);
        lastReceiveTime = clock();
    }
}

void TCPController::readClient()
{
    char buffer[readChunk];
    const auto n = ::recv(clientSocket, buffer, sizeof buffer, 0);
    if (n > 0) {
        lastReceiveTime = clock();
        if (isClosing)
            return;  // what a refused or departing peer still sends is dropped
        if (!received.append(buffer, static_cast<size_t>(n)))
            closeClient({});  // a line past the cap
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // End of stream or an error (a reset): every line before it has been
    // handled; what is queued still goes out if the peer takes it.
    if (n < 0 || isClosing) {
        closeClient({});
    } else {
        closeAfterFlush();
        isPeerClosed = true;
    }
}

void TCPController::processLines()
{
    if (heldConnect && !isThrottled()) {
        const auto connect = *heldConnect;
        heldConnect.reset();
        handleConnect(connect);
    }
    while (clientSocket >= 0 && !isClosing && !commands.isFull()) {
        const auto line = received.next();
        if (!line)
            break;
        // A phone whose lines wait their turn is not silent.
        lastReceiveTime = clock();
        if (const auto command = RemoteCodec::parse(*line))
            handle(*command);
    }
}

bool TCPController::isThrottled() const { return clock() < pairingBlockedUntil; }

void TCPController::handle(const RemoteCommand& c)
{
    using T = RemoteCommand::Type;
    if (c.type == T::connect) {
        // During the pause after a failed pairing the request waits; a newer
        // one replaces it. Nothing is compared until the pause is over.
        if (isThrottled())
            heldConnect = c;
        else
            handleConnect(c);
        return;
    }
    if (c.type == T::heartbeat) {
        lastReceiveTime = clock();
        queueLine(RemoteCodec::heartbeatAck(), false);
        return;
    }
    // Checked as the line arrives: what a paired phone sent is applied, also
    // once it has left.
    if (!authenticated)
        return;

    // A move's key names its control: a later move of it replaces this one.
    constexpr auto move = CommandQueue::Kind::move;
    const auto param = toJuce(c.param);
    const auto key = [&c](const char* kind, const std::string& detail) { return std::string(kind) + '\n' + detail; };
    switch (c.type) {
    case T::requestState:
        queueStateRequest("request");
        break;
    case T::drawbar:
        commands.push(key("drawbar", std::to_string(c.manual) + ' ' + std::to_string(c.index)), move,
                      [this, m = c.manual, i = c.index, v = c.value] { if (onDrawbar) onDrawbar(m, i, v); }, clock());
        break;
    case T::percussion:
        commands.push(key("percussion", c.param), move, [this, param, v = c.value] { if (onPercussion) onPercussion(param, v); }, clock());
        break;
    case T::vibrato:
        commands.push(key("vibrato", c.param), move, [this, param, v = c.value] { if (onVibrato) onVibrato(param, v); }, clock());
        break;
    case T::leslie:
        commands.push(key("leslie", c.param), move, [this, param, v = c.value] { if (onLeslie) onLeslie(param, v); }, clock());
        break;
    case T::volume:
        commands.push(key("volume", c.param), move, [this, param, v = c.realValue] { if (onVolume) onVolume(param, v); }, clock());
        break;
    case T::effect:
        commands.push(key("effect", c.effect + '\n' + c.param), move, [this, effect = toJuce(c.effect), param, v = c.realValue] {
            if (onEffect) onEffect(effect, param, v);
        }, clock());
        break;
    case T::preset:
        // A preset key acts on what the console holds (SET mode stores it): a
        // barrier, never merged with another.
        commands.push({}, CommandQueue::Kind::barrier, [this, action = toJuce(c.action), m = c.manual, i = c.index] {
            if (onPreset) onPreset(action, m, i);
        }, clock());
        break;
    case T::connect:
    case T::heartbeat:
        break;
    }
}

void TCPController::handleConnect(const RemoteCommand& c)
{
    bool ok;
    {
        const juce::ScopedLock lock(sendLock);
        ok = PairingSecret::matches(secret, c.secret);
        if (ok && !authenticated) {
            pairingId = ++lastPairingId;
            authenticated = true;
        }
    }
    if (!ok) {
        ++consecutiveFailures;
        pairingBlockedUntil = clock() + (consecutiveFailures >= failuresBeforeLongPause ? repeatedFailurePauseMs : failedPairingPauseMs);
        closeAfterFlush();
        queueLine(RemoteCodec::invalidSecret(), false);
        return;
    }
    consecutiveFailures = 0;
    pairingBlockedUntil = 0.0;
    auto info = clientAddress;
    if (c.clientPort > 0)
        info << ":" << c.clientPort;
    queueLine(RemoteCodec::connected(), false);
    postConnectionChanged(true, info);
    queueStateRequest("pairing");
}

void TCPController::queueStateRequest(const char* asker)
{
    // Each pairing's own: the phone gets the state as it is when the console
    // composes it, however often it asked meanwhile, and a request left by a
    // phone gone holds up no one.
    const auto pairing = pairingId.load();
    commands.push("state\n" + std::to_string(pairing) + ' ' + asker, CommandQueue::Kind::reading, [this, pairing] {
        if (!onRequestState || !authenticated || pairingId != pairing)
            return;
        answeringPairing = pairing;
        onRequestState();
        answeringPairing = 0;
    }, clock());
}

double TCPController::postCommandsIfDue()
{
    if (commandsPosted)
        return -1.0;
    const double dueMs = commands.msUntilReady(clock());
    if (dueMs != 0.0)
        return dueMs;
    commandsPosted = true;
    if (!juce::MessageManager::callAsync([weak = self, session = sessionId.load()] {
            if (auto* s = weak.get())
                s->runCommands(session);
        }))
        commandsPosted = false;
    return -1.0;
}

void TCPController::runCommands(juce::uint64 session)
{
    if (sessionId != session)
        return;  // stopped since; the queue went with it
    const juce::WeakReference<TCPController> alive(this);
    for (auto& work : commands.take(clock())) {
        work();
        if (alive.get() == nullptr || sessionId != session)
            return;  // a command stopped or ended the server
    }
    commandsPosted = false;
    wake();  // lines held back may go on, and what is left be posted
}

void TCPController::postConnectionChanged(bool isConnected, const juce::String& info)
{
    juce::MessageManager::callAsync([weak = self, session = sessionId.load(), isConnected, info] {
        auto* s = weak.get();
        if (s != nullptr && s->sessionId == session && s->onConnectionChanged)
            s->onConnectionChanged(isConnected, info);
    });
}

void TCPController::queueLine(const std::string& line, bool onlyWhenPaired)
{
    {
        const juce::ScopedLock lock(sendLock);
        // Checked under the lock that pairing and unpairing take, so state
        // meant for one phone never reaches another.
        if (onlyWhenPaired) {
            const auto answering = answeringPairing.load();
            if (!authenticated || (answering != 0 && answering != pairingId))
                return;
        }
        if (outgoing.size() + line.size() > maxQueuedBytes) {
            outgoingOverflowed = true;
            return;
        }
        outgoing += line;
    }
    wake();
}

void TCPController::flushOutput()
{
    if (clientSocket < 0)
        return;
    bool failed = false, overflowed;
    bool drained;
    {
        const juce::ScopedLock lock(sendLock);
        size_t sent = 0;
        while (sent < outgoing.size()) {
            const auto n = ::send(clientSocket, outgoing.data() + sent, outgoing.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            break;
        }
        outgoing.erase(0, sent);
        overflowed = outgoingOverflowed;
        drained = outgoing.empty();
    }
    // A phone that stopped reading is dropped rather than waited for.
    if (failed || overflowed) {
        closeClient({});
        return;
    }
    if (isClosing && drained && !isWriteShut) {
        ::shutdown(clientSocket, SHUT_WR);  // the peer reads what was sent, then the end
        isWriteShut = true;
    }
}

bool TCPController::unpair()
{
    bool wasPaired;
    {
        // Under the lock the state writers check, so no state line for this
        // pairing is queued after it ended.
        const juce::ScopedLock lock(sendLock);
        wasPaired = authenticated.exchange(false);
        pairingId = 0;
    }
    return wasPaired;
}

void TCPController::closeAfterFlush()
{
    if (unpair())
        postConnectionChanged(false, {});
    isClosing = true;
    isWriteShut = false;
    isPeerClosed = false;
    closeDeadline = clock() + closeFlushMs;
    received.clear();
    heldConnect.reset();
}

void TCPController::closeClient(const juce::String& reason)
{
    if (clientSocket < 0)
        return;
    const bool wasPaired = unpair();
    {
        const juce::ScopedLock lock(sendLock);
        outgoing.clear();
        outgoingOverflowed = false;
    }
    ::close(clientSocket);
    clientSocket = -1;
    isClosing = false;
    received.clear();
    heldConnect.reset();
    if (wasPaired)
        postConnectionChanged(false, reason);
}

void TCPController::sendDrawbarsState(int manual, const std::array<int, manualDrawbars>& values)
{
    queueLine(RemoteCodec::drawbarsState(manual, values), true);
}

void TCPController::sendPercussionState(bool on, int volume, int decay, int harmonic)
{
    queueLine(RemoteCodec::percussionState(on, volume, decay, harmonic), true);
}

void TCPController::sendVibratoState(bool upper, bool lower, int vibratoType)
{
    queueLine(RemoteCodec::vibratoState(upper, lower, vibratoType), true);
}

void TCPController::sendLeslieState(bool enable, int speed, bool brake)
{
    queueLine(RemoteCodec::leslieState(enable, speed, brake), true);
}

void TCPController::sendVolumesState(float master, float expression, float swell)
{
    queueLine(RemoteCodec::volumesState(master, expression, swell), true);
}

void TCPController::sendEffectsState(bool reverbEnable, float reverbMix, bool odEnable, float odAmount)
{
    queueLine(RemoteCodec::effectsState(reverbEnable, reverbMix, odEnable, odAmount), true);
}

void TCPController::sendPresetState(int bank, int upper, int lower)
{
    queueLine(RemoteCodec::presetState(bank, upper, lower), true);
}

} // namespace corvanthe
