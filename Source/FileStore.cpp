/*
 * Reads whole files up to a size cap, and replaces files by writing a temporary one beside the
 * target and renaming it into place. The XML and JSON functions are thin layers over read() and
 * writeText(). GuardedFile adds a memory between the two directions: a load records whether the
 * file on disk was unusable, and the next save then moves that file aside before writing. A load
 * therefore has to come before the save it is meant to guard.
 */
#include "FileStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileStore {

namespace {

// Reads errno, which a later system call may overwrite; that is why callers fetch this text before
// they close a descriptor.
juce::String systemError() { return juce::String(std::strerror(errno)); }

ReadResult failure(ReadStatus status, juce::String error)
{
    ReadResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

// The system may accept only part of the data, so this goes on from where it stopped and retries
// after an interrupting signal. A result of 0 counts as failure, as the loop might otherwise never
// end. With size 0 it succeeds without writing.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ReadResult read(const juce::File& file, juce::int64 cap)
{
    const auto path = file.getFullPathName();
    // Non-blocking open so a FIFO cannot hold us before the type check.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A path that runs through something other than a folder counts as missing too. Other
        // errors, such as a refused permission, are unreadable, which makes GuardedFile keep the
        // file aside before a save.
        if (errno == ENOENT || errno == ENOTDIR)
            return failure(ReadStatus::missing, path + ": no such file");
        return failure(ReadStatus::unreadable, path + ": " + systemError());
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one read. A folder
    // can be opened for reading and is turned away here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(ReadStatus::unreadable, path + ": not a regular file");
    }
    // A file of exactly cap bytes is accepted.
    if (info.st_size > cap) {
        ::close(fd);
        return failure(ReadStatus::tooLarge, path + ": larger than " + juce::String(cap) + " bytes");
    }
    ReadResult result;
    // One byte past the cap shows a file that grew while being read.
    result.data.setSize(static_cast<size_t>(info.st_size) + 1);
    size_t used = 0;
    for (;;) {
        // A full buffer means the file grew after fstat(): 10 bytes get a buffer of 11. With a cap
        // of 10 that is already too large; with a cap of 100 the buffer grows to 4107 and reading
        // goes on.
        if (used == result.data.getSize()) {
            if (static_cast<juce::int64>(used) > cap) {
                ::close(fd);
                return failure(ReadStatus::tooLarge, path + ": larger than " + juce::String(cap) + " bytes");
            }
            result.data.setSize(used + 4096);
        }
        const ssize_t n = ::read(fd, static_cast<char*>(result.data.getData()) + used, result.data.getSize() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const auto error = systemError();
            ::close(fd);
            return failure(ReadStatus::unreadable, path + ": " + error);
        }
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    // Growth can pass the cap without filling the enlarged buffer: with a cap of 100, 500 bytes in
    // a buffer of 4107 are caught only here.
    if (static_cast<juce::int64>(used) > cap)
        return failure(ReadStatus::tooLarge, path + ": larger than " + juce::String(cap) + " bytes");
    // Cuts off the part of the buffer that was never filled.
    result.data.setSize(used);
    result.status = ReadStatus::ok;
    return result;
}

// Returns null on every failure, with the reason in status; malformed means that the file was read
// but its text did not parse.
std::unique_ptr<juce::XmlElement> readXml(const juce::File& file, juce::int64 cap, ReadStatus& status)
{
    const auto r = read(file, cap);
    status = r.status;
    if (!r.ok())
        return nullptr;
    auto xml = parseXml(r.text());
    if (xml == nullptr)
        status = ReadStatus::malformed;
    return xml;
}

juce::var readJsonObject(const juce::File& file, juce::int64 cap, ReadStatus& status)
{
    const auto r = read(file, cap);
    status = r.status;
    if (!r.ok())
        return {};
    auto value = parseJsonObject(r.text());
    if (value.isVoid())
        status = ReadStatus::malformed;
    return value;
}

// The target changes only at the rename, so a failure before it leaves the old contents in place.
// The temporary file lies in the same folder because a rename cannot cross file systems. The
// folder must exist already; GuardedFile::prepareForSave() creates it for its own saves.
juce::Result write(const juce::File& target, const void* data, size_t numBytes, Permissions permissions)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail(folder.getFullPathName() + ": folder does not exist");
    if (target.isDirectory())
        return juce::Result::fail(target.getFullPathName() + ": is a folder");

    auto pattern = folder.getChildFile("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    // mkstemp() replaces the X's inside pattern itself, so the real name can be copied only after
    // this call.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return juce::Result::fail(target.getFullPathName() + ": " + systemError());
    const juce::String temporary(pattern);

    bool written = writeAll(fd, static_cast<const char*>(data), numBytes);
    struct stat info {};
    // Flushed to disk before the rename, so that the target's name is not given to data still
    // waiting to be written.
    written = written && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0
              && static_cast<size_t>(info.st_size) == numBytes;
    const auto error = systemError();
    // A new file gets the usual permissions, an existing one keeps its own;
    // mkstemp made the temporary file the owner's alone.
    struct stat old {};
    // The mask drops the file type and keeps the permission bits. With ownerOnly even an existing,
    // more open file ends up as 0600.
    const mode_t mode = permissions == Permissions::ownerOnly ? 0600
                        : ::stat(target.getFullPathName().toRawUTF8(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    // close() stands first so that it runs even when writing has failed.
    written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporary.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0) {
        const auto reason = written ? systemError() : error;
        ::unlink(temporary.toRawUTF8());
        return juce::Result::fail(target.getFullPathName() + ": " + reason);
    }
    return juce::Result::ok();
}

juce::Result writeText(const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes() counts the closing zero byte, which must not reach the file: "é" reports 3 and
    // 2 are written.
    return write(target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

juce::Result writeXml(const juce::File& target, const juce::XmlElement& xml)
{
    return writeText(target, xml.toString());
}

juce::Result writeJson(const juce::File& target, const juce::var& value)
{
    return writeText(target, juce::JSON::toString(value, true, 15));
}

// Adds to the file in place, without a temporary file, so a failure midway can leave part of the
// text behind. The file is created when missing, but its folder is not.
juce::Result appendText(const juce::File& file, const juce::String& text)
{
    const auto path = file.getFullPathName();
    const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return juce::Result::fail(path + ": " + systemError());
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return juce::Result::fail(path + ": not a regular file");
    }
    const auto utf8 = text.toUTF8();
    const bool written = writeAll(fd, utf8.getAddress(), utf8.sizeInBytes() - 1);
    const auto error = systemError();
    if (::close(fd) != 0 || !written)
        return juce::Result::fail(path + ": " + (written ? systemError() : error));
    return juce::Result::ok();
}

juce::File keepAsBad(const juce::File& file)
{
    auto candidate = file.getSiblingFile(file.getFileName() + ".bad");
    for (int n = 1; candidate.exists(); ++n)
        candidate = file.getSiblingFile(file.getFileName() + ".bad." + juce::String(n));
    return file.moveFileTo(candidate) ? candidate : juce::File();
}

juce::String describe(ReadStatus status)
{
    switch (status) {
    case ReadStatus::ok: return "ok";
    case ReadStatus::missing: return "missing";
    case ReadStatus::tooLarge: return "too large";
    case ReadStatus::unreadable: return "unreadable";
    case ReadStatus::malformed: return "malformed";
    }
    return {};
}

} // namespace FileStore

FileStore::ReadResult GuardedFile::load()
{
    auto result = FileStore::read(file, cap);
    // A missing file leaves nothing to keep. Malformed cannot occur here, since read() does not
    // parse; the two loaders below count it as unusable.
    unusable = result.status == FileStore::ReadStatus::tooLarge || result.status == FileStore::ReadStatus::unreadable;
    return result;
}

std::unique_ptr<juce::XmlElement> GuardedFile::loadXml()
{
    FileStore::ReadStatus status;
    auto xml = FileStore::readXml(file, cap, status);
    unusable = status != FileStore::ReadStatus::ok && status != FileStore::ReadStatus::missing;
    return xml;
}

juce::var GuardedFile::loadJsonObject()
{
    FileStore::ReadStatus status;
    auto value = FileStore::readJsonObject(file, cap, status);
    unusable = status != FileStore::ReadStatus::ok && status != FileStore::ReadStatus::missing;
    return value;
}

juce::Result GuardedFile::prepareForSave()
{
    // Cleared first, so that it names a copy made by this save and not by an earlier one.
    keptCopy = juce::File();
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory()) {
        const auto created = folder.createDirectory();
        if (created.failed())
            return created;
    }
    // The file may have gone since it was loaded, and then there is nothing to move. If the move
    // fails, unusable stays set and the next save tries again.
    if (unusable && file.exists()) {
        keptCopy = FileStore::keepAsBad(file);
        if (keptCopy == juce::File())
            return juce::Result::fail(file.getFullPathName() + ": cannot keep the unreadable file aside");
    }
    // From here on the file is this program's own, and later saves replace it without making
    // another copy.
    unusable = false;
    return juce::Result::ok();
}

juce::Result GuardedFile::save(const juce::String& text)
{
    const auto ready = prepareForSave();
    // A failed preparation ends the save, so a file that could not be moved aside is not
    // overwritten.
    return ready.failed() ? ready : FileStore::writeText(file, text);
}

juce::Result GuardedFile::saveXml(const juce::XmlElement& xml) { return save(xml.toString()); }

juce::Result GuardedFile::saveJson(const juce::var& value) { return save(juce::JSON::toString(value, true, 15)); }
