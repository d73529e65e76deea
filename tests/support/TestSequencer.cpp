// A stand-in for the ALSA sequencer, for tests of the real binary on a
// machine without one: loaded with LD_PRELOAD, it answers the snd_seq_* and
// snd_midi_event_* calls of JUCE's Linux MIDI code. It lists one client
// with an input port per named pipe in CORVANTHE_TEST_MIDI_PIPES (separated
// by ':'), named "Corvanthe Test Keyboard", then "... 2" and so on. Raw MIDI
// bytes written to a pipe are parsed as a port of a MIDI interface would
// (running status included) into sequencer events for whoever connected
// from that port; the pipe itself is the poll descriptor. Lines written to
// CORVANTHE_TEST_MIDI_LOG say when a port is connected and when the input
// thread listens, so a test can wait for that before it plays.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ownClient = 128;   // the client the application gets
constexpr int keyboardClient = 24;
constexpr unsigned int keyboardCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

struct Source {
    std::string name;
    int fd = -1;
    int destPort = -1;  // the application's port connected from this one, or -1
    unsigned char status = 0;
    unsigned char data[2] {};
    int numData = 0;
    bool inSysex = false;
};

void writeLog(const std::string& line)
{
    if (const char* path = std::getenv("CORVANTHE_TEST_MIDI_LOG")) {
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

int dataBytesOf(unsigned char status)
{
    const int kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

} // namespace

struct _snd_seq {
    std::mutex lock;
    std::vector<Source> sources;
    std::deque<snd_seq_event_t> pending;
    snd_seq_event_t current {};
    int nextPort = 0;

    void emit(int index, Source& s)
    {
        if (s.destPort < 0)
            return;  // nobody listens: a real port drops it too
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        ev.source.client = keyboardClient;
        ev.source.port = static_cast<unsigned char>(index);
        ev.dest.client = ownClient;
        ev.dest.port = static_cast<unsigned char>(s.destPort);
        const unsigned char channel = s.status & 0x0f;
        switch (s.status & 0xf0) {
        case 0x80:
        case 0x90:
        case 0xa0:
            ev.type = (s.status & 0xf0) == 0x80 ? SND_SEQ_EVENT_NOTEOFF
                    : (s.status & 0xf0) == 0x90 ? SND_SEQ_EVENT_NOTEON : SND_SEQ_EVENT_KEYPRESS;
            ev.data.note.channel = channel;
            ev.data.note.note = s.data[0];
            ev.data.note.velocity = s.data[1];
            break;
        case 0xb0:
            ev.type = SND_SEQ_EVENT_CONTROLLER;
            ev.data.control.channel = channel;
            ev.data.control.param = s.data[0];
            ev.data.control.value = s.data[1];
            break;
        case 0xc0:
        case 0xd0:
            ev.type = (s.status & 0xf0) == 0xc0 ? SND_SEQ_EVENT_PGMCHANGE : SND_SEQ_EVENT_CHANPRESS;
            ev.data.control.channel = channel;
            ev.data.control.value = s.data[0];
            break;
        default:
            ev.type = SND_SEQ_EVENT_PITCHBEND;
            ev.data.control.channel = channel;
            ev.data.control.value = (s.data[0] | (s.data[1] << 7)) - 8192;
            break;
        }
        pending.push_back(ev);
    }

    void parse(int index, unsigned char byte)
    {
        auto& s = sources[static_cast<size_t>(index)];
        if (byte >= 0xf8)
            return;  // clock and the like: nothing here plays them
        if (byte >= 0xf0) {
            s.inSysex = byte == 0xf0;
            s.status = 0;  // system messages end running status
            return;
        }
        if (byte & 0x80) {
            s.inSysex = false;
            s.status = byte;
            s.numData = 0;
            return;
        }
        if (s.inSysex || s.status == 0)
            return;
        s.data[s.numData++] = byte;
        if (s.numData == dataBytesOf(s.status)) {
            emit(index, s);
            s.numData = 0;  // the status stays for running status
        }
    }

    void fetch()
    {
        unsigned char bytes[4096];
        for (size_t i = 0; i < sources.size(); ++i) {
            ssize_t n;
            while ((n = read(sources[i].fd, bytes, sizeof bytes)) > 0)
                for (ssize_t b = 0; b < n; ++b)
                    parse(static_cast<int>(i), bytes[b]);
        }
    }
};

struct _snd_seq_system_info { int numClients; };
struct _snd_seq_client_info { int client; int numPorts; };
struct _snd_seq_port_info { int client; int port; unsigned int caps; char name[64]; };
struct snd_midi_event { int unused; };

extern "C" {

int snd_seq_open(snd_seq_t** handle, const char*, int, int)
{
    *handle = nullptr;
    const char* list = std::getenv("CORVANTHE_TEST_MIDI_PIPES");
    if (list == nullptr || *list == '\0')
        return -ENOENT;
    auto* seq = new _snd_seq;
    std::string rest = list;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string path = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        Source s;
        // Opened for writing too, so the pipe never reads as hung up (which
        // would wake the input thread's poll for ever) between writers.
        s.fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (s.fd < 0)
            continue;
        s.name = "Corvanthe Test Keyboard";
        if (!seq->sources.empty()) {
            // Appended apart, not " " + number: GCC 12 warns of an overlap that cannot be.
            s.name += ' ';
            s.name += std::to_string(seq->sources.size() + 1);
        }
        seq->sources.push_back(s);
    }
    *handle = seq;
    return 0;
}

int snd_seq_close(snd_seq_t* seq)
{
    for (auto& s : seq->sources)
        close(s.fd);
    delete seq;
    return 0;
}

int snd_seq_nonblock(snd_seq_t*, int) { return 0; }
int snd_seq_set_client_name(snd_seq_t*, const char*) { return 0; }
int snd_seq_client_id(snd_seq_t*) { return ownClient; }

int snd_seq_create_simple_port(snd_seq_t* seq, const char*, unsigned int, unsigned int)
{
    const std::lock_guard<std::mutex> guard(seq->lock);
    return seq->nextPort++;
}

int snd_seq_delete_simple_port(snd_seq_t* seq, int port)
{
    const std::lock_guard<std::mutex> guard(seq->lock);
    for (auto& s : seq->sources)
        if (s.destPort == port)
            s.destPort = -1;
    return 0;
}

int snd_seq_connect_from(snd_seq_t* seq, int myPort, int sourceClient, int sourcePort)
{
    const std::lock_guard<std::mutex> guard(seq->lock);
    if (sourceClient != keyboardClient || sourcePort < 0 || sourcePort >= static_cast<int>(seq->sources.size()))
        return -EINVAL;
    auto& s = seq->sources[static_cast<size_t>(sourcePort)];
    s.destPort = myPort;
    writeLog("connected " + s.name);
    return 0;
}

int snd_seq_connect_to(snd_seq_t*, int, int, int) { return -EINVAL; }

int snd_seq_poll_descriptors_count(snd_seq_t* seq, short) { return static_cast<int>(seq->sources.size()); }

int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    unsigned int n = 0;
    for (; n < space && n < seq->sources.size(); ++n)
        pfds[n] = { seq->sources[n].fd, events, 0 };
    writeLog("listening");
    return static_cast<int>(n);
}

int snd_seq_event_input(snd_seq_t* seq, snd_seq_event_t** ev)
{
    const std::lock_guard<std::mutex> guard(seq->lock);
    if (seq->pending.empty())
        seq->fetch();
    if (seq->pending.empty())
        return -EAGAIN;
    seq->current = seq->pending.front();
    seq->pending.pop_front();
    *ev = &seq->current;
    return 1;
}

int snd_seq_event_input_pending(snd_seq_t* seq, int fetchSequencer)
{
    const std::lock_guard<std::mutex> guard(seq->lock);
    if (fetchSequencer)
        seq->fetch();
    return static_cast<int>(seq->pending.size());
}

int snd_seq_free_event(snd_seq_event_t*) { return 0; }
int snd_seq_event_output_direct(snd_seq_t*, snd_seq_event_t*) { return -EINVAL; }

size_t snd_seq_system_info_sizeof() { return sizeof(_snd_seq_system_info); }
int snd_seq_system_info(snd_seq_t*, snd_seq_system_info_t* info)
{
    info->numClients = 1;
    return 0;
}
int snd_seq_system_info_get_cur_clients(const snd_seq_system_info_t* info) { return info->numClients; }

size_t snd_seq_client_info_sizeof() { return sizeof(_snd_seq_client_info); }
int snd_seq_query_next_client(snd_seq_t* seq, snd_seq_client_info_t* info)
{
    if (info->client >= keyboardClient)
        return -ENOENT;
    info->client = keyboardClient;
    info->numPorts = static_cast<int>(seq->sources.size());
    return 0;
}
int snd_seq_client_info_get_client(const snd_seq_client_info_t* info) { return info->client; }
int snd_seq_client_info_get_num_ports(const snd_seq_client_info_t* info) { return info->numPorts; }

size_t snd_seq_port_info_sizeof() { return sizeof(_snd_seq_port_info); }
void snd_seq_port_info_set_client(snd_seq_port_info_t* info, int client) { info->client = client; }
void snd_seq_port_info_set_port(snd_seq_port_info_t* info, int port) { info->port = port; }
int snd_seq_query_next_port(snd_seq_t* seq, snd_seq_port_info_t* info)
{
    const int next = info->port + 1;
    if (info->client != keyboardClient || next >= static_cast<int>(seq->sources.size()))
        return -ENOENT;
    info->port = next;
    info->caps = keyboardCaps;
    std::snprintf(info->name, sizeof info->name, "%s", seq->sources[static_cast<size_t>(next)].name.c_str());
    return 0;
}
unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t* info) { return info->caps; }
const char* snd_seq_port_info_get_name(const snd_seq_port_info_t* info) { return info->name; }
int snd_seq_port_info_get_port(const snd_seq_port_info_t* info) { return info->port; }

int snd_midi_event_new(size_t, snd_midi_event_t** dev)
{
    *dev = new snd_midi_event {};
    return 0;
}
void snd_midi_event_free(snd_midi_event_t* dev) { delete dev; }
void snd_midi_event_reset_decode(snd_midi_event_t*) {}
void snd_midi_event_reset_encode(snd_midi_event_t*) {}
long snd_midi_event_encode(snd_midi_event_t*, const unsigned char*, long, snd_seq_event_t*) { return -EINVAL; }

// Every message whole, with its status byte: the application's side resets
// the decoder after each event, so running status never reaches it.
long snd_midi_event_decode(snd_midi_event_t*, unsigned char* buf, long count, const snd_seq_event_t* ev)
{
    unsigned char bytes[3];
    long n = 0;
    switch (ev->type) {
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_KEYPRESS: {
        const int kind = ev->type == SND_SEQ_EVENT_NOTEON ? 0x90 : ev->type == SND_SEQ_EVENT_NOTEOFF ? 0x80 : 0xa0;
        bytes[0] = static_cast<unsigned char>(kind | ev->data.note.channel);
        bytes[1] = ev->data.note.note;
        bytes[2] = ev->data.note.velocity;
        n = 3;
        break;
    }
    case SND_SEQ_EVENT_CONTROLLER:
        bytes[0] = static_cast<unsigned char>(0xb0 | ev->data.control.channel);
        bytes[1] = static_cast<unsigned char>(ev->data.control.param);
        bytes[2] = static_cast<unsigned char>(ev->data.control.value);
        n = 3;
        break;
    case SND_SEQ_EVENT_PGMCHANGE:
    case SND_SEQ_EVENT_CHANPRESS:
        bytes[0] = static_cast<unsigned char>((ev->type == SND_SEQ_EVENT_PGMCHANGE ? 0xc0 : 0xd0) | ev->data.control.channel);
        bytes[1] = static_cast<unsigned char>(ev->data.control.value);
        n = 2;
        break;
    case SND_SEQ_EVENT_PITCHBEND: {
        const int value = ev->data.control.value + 8192;
        bytes[0] = static_cast<unsigned char>(0xe0 | ev->data.control.channel);
        bytes[1] = static_cast<unsigned char>(value & 0x7f);
        bytes[2] = static_cast<unsigned char>((value >> 7) & 0x7f);
        n = 3;
        break;
    }
    default:
        return -ENOENT;
    }
    if (n > count)
        return -ENOMEM;
    std::memcpy(buf, bytes, static_cast<size_t>(n));
    return n;
}

} // extern "C"
