// The save journal: one line per write in progress into a folder the user
// chose, the temporary file's path in hexadecimal and a check sum of it, so
// a line cut short or changed is never read as another path.
#include "FileStore.h"
#include "FileStorePrivate.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileStore {

namespace {

// Guards the journal's path and every read-change-write of its file.
std::mutex journalLock;
std::string openJournal;  // empty: none

// Processes may share a journal (one organ per user is the application's
// rule, not this layer's), so each holds its folder locked while it reads,
// changes and writes it whole, and while a save makes and locks its
// temporary file: no record is written over by another's, and no sweep
// finds a save's file before it is held.
class JournalFolderLock {
public:
    explicit JournalFolderLock(const std::string& journal)
    {
        if (journal.empty())
            return;
        const auto folder = detail::folderOf(journal);
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && juce::File(juce::String::fromUTF8(folder.c_str())).createDirectory().wasOk())
            fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~JournalFolderLock()
    {
        if (fd >= 0)
            ::close(fd);
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE(JournalFolderLock)
};

// A journal far past a few lines is not ours.
constexpr size_t journalCap = 1 << 20;

std::uint32_t checkSum(const std::string& text)
{
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

const char* const hexDigits = "0123456789abcdef";

std::string toHex(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        out += hexDigits[c >> 4];
        out += hexDigits[c & 15];
    }
    return out;
}

int hexDigitOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool fromHex(std::string_view hex, std::string& bytes)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigitOf(hex[i]), low = hexDigitOf(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string entryLine(const std::string& path)
{
    char sum[9];
    std::snprintf(sum, sizeof(sum), "%08x", checkSum(path));
    return toHex(path) + " " + sum + "\n";
}

// A line is taken only whole and when its sum matches; and only a path of
// a temporary file's shape, in a folder named from the root.
bool parseLine(std::string_view line, std::string& path)
{
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() != space + 9 || !fromHex(line.substr(0, space), path))
        return false;
    char sum[9];
    std::snprintf(sum, sizeof(sum), "%08x", checkSum(path));
    return line.substr(space + 1) == sum && path.front() == '/' && path.find('\0') == std::string::npos
           && detail::hasTemporaryShape(detail::nameOf(path));
}

std::vector<std::string> readJournalEntries(const std::string& journal)
{
    std::vector<std::string> entries;
    const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return entries;
    struct stat info {};
    std::string text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= journalCap) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || text.size() + static_cast<size_t>(n) > journalCap)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    size_t start = 0;
    // A last line without its line end was cut short: it is not read.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        std::string path;
        if (parseLine(std::string_view(text).substr(start, end - start), path))
            entries.push_back(path);
    }
    return entries;
}

// Replaced whole, as every file of ours; gone when it records nothing.
bool writeJournalEntries(const std::string& journal, const std::vector<std::string>& entries)
{
    detail::removeLeftovers(journal);
    if (entries.empty())
        return ::unlink(journal.c_str()) == 0 || errno == ENOENT;
    const auto folder = juce::File(juce::String::fromUTF8(detail::folderOf(journal).c_str()));
    if (!folder.isDirectory() && folder.createDirectory().failed())
        return false;
    std::string text;
    for (const auto& entry : entries)
        text += entryLine(entry);
    std::string temporary = detail::folderOf(journal) + "/." + detail::nameOf(journal) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    ::flock(fd, LOCK_EX);
    const bool written = detail::writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0
                         && ::rename(temporary.c_str(), journal.c_str()) == 0;
    if (!written)
        ::unlink(temporary.c_str());
    ::close(fd);
    return written;
}

std::string randomPart()
{
    static std::mt19937 generator { std::random_device {}() };
    static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<int> pick(0, 61);
    std::string part;
    for (size_t i = 0; i < detail::randomPartLength; ++i)
        part += letters[pick(generator)];
    return part;
}

} // namespace

namespace detail {

int makeRecordedTemporary(const std::string& path, std::string& name)
{
    const std::lock_guard<std::mutex> locked(journalLock);
    const JournalFolderLock shared(openJournal);
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = folderOf(path) + "/." + nameOf(path) + "." + randomPart();
        struct stat info {};
        // A name that is taken is never recorded, so the journal never names a file not ours.
        if (::lstat(name.c_str(), &info) == 0)
            continue;
        auto entries = openJournal.empty() ? std::vector<std::string>() : readJournalEntries(openJournal);
        entries.push_back(name);
        // A journal that cannot be written does not stop the save: it only
        // leaves what a kill now would leave unrecorded.
        if (!openJournal.empty())
            writeJournalEntries(openJournal, entries);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
            return fd;
        const int error = errno;
        // Made but not held (a file system that cannot lock): it is ours and
        // goes with its record, or it would stay for good, unrecorded.
        if (fd >= 0) {
            ::unlink(name.c_str());
            ::close(fd);
        }
        if (!openJournal.empty()) {
            entries.pop_back();
            writeJournalEntries(openJournal, entries);
        }
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

void forgetTemporary(const std::string& name)
{
    const std::lock_guard<std::mutex> locked(journalLock);
    if (openJournal.empty())
        return;
    const JournalFolderLock shared(openJournal);
    auto entries = readJournalEntries(openJournal);
    const auto before = entries.size();
    std::erase(entries, name);
    if (entries.size() != before)
        writeJournalEntries(openJournal, entries);
}

} // namespace detail

SaveJournal::SaveJournal(juce::File journalFile) : file(std::move(journalFile))
{
    const std::lock_guard<std::mutex> locked(journalLock);
    const auto journal = file.getFullPathName().toStdString();
    const JournalFolderLock shared(journal);
    std::vector<std::string> held;
    for (const auto& entry : readJournalEntries(journal)) {
        const int folder = ::open(detail::folderOf(entry).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A writer still at work keeps its record, and so does a folder out
        // of reach for now (a drive not mounted).
        if (folder >= 0 ? !detail::removeUnheld(folder, detail::nameOf(entry).c_str())
                        : errno != ENOENT && errno != ENOTDIR)
            held.push_back(entry);
        if (folder >= 0)
            ::close(folder);
    }
    writeJournalEntries(journal, held);
    previous = openJournal;
    openJournal = journal;
}

SaveJournal::~SaveJournal()
{
    const std::lock_guard<std::mutex> locked(journalLock);
    openJournal = previous;
}

juce::File SaveJournal::defaultFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("CorvantheDirty")
        .getChildFile("save-journal");
}

} // namespace FileStore
