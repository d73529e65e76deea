#include "FileStore.h"
#include "FileStorePrivate.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileStore {

namespace {

juce::String systemError() { return juce::String(std::strerror(errno)); }

ReadResult failure(ReadStatus status, juce::String error)
{
    ReadResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

// Where a file really is: the file a symbolic link, or a chain of them,
// leads to (which need not exist yet). Renaming over the link itself would
// turn it into a plain file and leave the linked one behind.
std::optional<std::string> followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof(link));
        if (n <= 0 || static_cast<size_t>(n) == sizeof(link)) {
            if (n > 0)
                errno = ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string_view destination(link, static_cast<size_t>(n));
        path = destination.front() == '/' ? std::string(destination)
                                          : path.substr(0, path.rfind('/') + 1) + std::string(destination);
    }
    errno = ELOOP;
    return std::nullopt;
}

std::string temporaryPattern(const std::string& path)
{
    return detail::folderOf(path) + "/." + detail::nameOf(path) + "." + std::string(detail::randomPartLength, 'X');
}

// A write cut short (a crash, a kill) leaves its temporary file behind.
template <typename IsLeftover>
void removeLeftoversIn(const std::string& folderPath, IsLeftover isLeftover)
{
    DIR* folder = ::opendir(folderPath.c_str());
    if (folder == nullptr)
        return;
    const int folderFd = ::dirfd(folder);
    while (const auto* entry = ::readdir(folder))
        if (isLeftover(std::string_view(entry->d_name)))
            detail::removeUnheld(folderFd, entry->d_name);
    ::closedir(folder);
}

// A temporary file beside path, open, locked against removeLeftovers; -1
// with errno set when none could be made.
int makeTemporary(const std::string& path, std::string& name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = temporaryPattern(path);
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return -1;
        // A cleaner may have taken it for a leftover before the lock: then it
        // is gone from the folder, and another one is made.
        struct stat info {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

namespace detail {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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

bool isTemporaryOf(std::string_view entry, std::string_view prefix)
{
    if (entry.size() != prefix.size() + randomPartLength || entry.substr(0, prefix.size()) != prefix)
        return false;
    for (const char c : entry.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

bool hasTemporaryShape(std::string_view entry)
{
    // "." + a name of at least one character + "." + the random part.
    if (entry.size() < 3 + randomPartLength || entry.front() != '.')
        return false;
    const auto prefix = entry.substr(0, entry.size() - randomPartLength);
    return prefix.back() == '.' && isTemporaryOf(entry, prefix);
}

bool removeUnheld(int folderFd, const char* entry)
{
    const int fd = ::openat(folderFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool held = false;
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()) {
        held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!held && ::fstatat(folderFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            ::unlinkat(folderFd, entry, 0);
    }
    ::close(fd);
    return !held;
}

void removeLeftovers(const std::string& path)
{
    // Appended, not "." + name: GCC 12 warns of an overlap that cannot be.
    std::string prefix = ".";
    prefix += nameOf(path);
    prefix += '.';
    removeLeftoversIn(folderOf(path), [&](std::string_view entry) { return isTemporaryOf(entry, prefix); });
}

bool isPerUserFile(const std::string& path)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName()
                            .toStdString() + "/";
    return folder.size() > 1 && path.compare(0, folder.size(), folder) == 0;
}

} // namespace detail

ReadResult read(const juce::File& file, juce::int64 cap)
{
    const auto path = file.getFullPathName();
    // Beside a file the user named, a name of that shape may be the user's own.
    if (const auto real = followLinks(path.toStdString()); real && detail::isPerUserFile(*real))
        detail::removeLeftovers(*real);
    // Non-blocking open so a FIFO cannot hold us before the type check.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return failure(ReadStatus::missing, path + ": no such file");
        return failure(ReadStatus::unreadable, path + ": " + systemError());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(ReadStatus::unreadable, path + ": not a regular file");
    }
    if (info.st_size > cap) {
        ::close(fd);
        return failure(ReadStatus::tooLarge, path + ": larger than " + juce::String(cap) + " bytes");
    }
    ReadResult result;
    // One byte past the cap shows a file that grew while being read.
    result.data.setSize(static_cast<size_t>(info.st_size) + 1);
    size_t used = 0;
    for (;;) {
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
    if (static_cast<juce::int64>(used) > cap)
        return failure(ReadStatus::tooLarge, path + ": larger than " + juce::String(cap) + " bytes");
    result.data.setSize(used);
    result.status = ReadStatus::ok;
    return result;
}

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
    juce::String whyNot;
    auto value = parseJsonObject(r, whyNot);
    if (value.isVoid())
        status = ReadStatus::malformed;
    return value;
}

StagedWrite::StagedWrite(const juce::File& target, const void* data, size_t numBytes, Permissions permissions,
                         Links links)
    : shownPath(target.getFullPathName())
{
    const auto real = links == Links::follow ? followLinks(shownPath.toStdString())
                                             : std::optional<std::string>(shownPath.toStdString());
    if (!real) {
        result = juce::Result::fail(shownPath + ": " + systemError());
        return;
    }
    realPath = *real;
    struct stat info {};
    if (::stat(detail::folderOf(realPath).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        result = juce::Result::fail(juce::String(detail::folderOf(realPath)) + ": folder does not exist");
        return;
    }
    // What is to be replaced whole is moved aside before the rename, a folder too.
    if (links == Links::follow && ::stat(realPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        result = juce::Result::fail(shownPath + ": is a folder");
        return;
    }
    // Only in the per-user folder is every name of that shape ours; elsewhere
    // the journal says which files were ours.
    journalled = !detail::isPerUserFile(realPath);
    if (!journalled)
        detail::removeLeftovers(realPath);

    fd = journalled ? detail::makeRecordedTemporary(realPath, temporary) : makeTemporary(realPath, temporary);
    if (fd < 0) {
        result = juce::Result::fail(shownPath + ": " + systemError());
        return;
    }
    const bool written = detail::writeAll(fd, static_cast<const char*>(data), numBytes) && ::fsync(fd) == 0
                         && ::fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) == numBytes;
    if (!written) {
        result = juce::Result::fail(shownPath + ": " + systemError());
        discard();
        return;
    }
    // A new file is readable by all and written by its owner; a regular file
    // it replaces keeps its read and write bits, nothing more: never the
    // mode of a folder, nor an execute or set-id bit. mkstemp made the
    // temporary file the owner's alone.
    struct stat old {};
    const bool replacesFile = links == Links::follow && ::lstat(realPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = permissions == Permissions::ownerOnly ? 0600 : replacesFile ? (old.st_mode & 0666) : 0644;
    ::fchmod(fd, mode);
}

StagedWrite::~StagedWrite() { discard(); }

juce::Result StagedWrite::commit()
{
    if (fd < 0)
        return result;
    // Renamed while still open and locked, so no cleaner takes it for a
    // leftover; the data is on disk already, so closing cannot lose it.
    if (::rename(temporary.c_str(), realPath.c_str()) != 0) {
        result = juce::Result::fail(shownPath + ": " + systemError());
        discard();
        return result;
    }
    ::close(fd);
    fd = -1;
    if (journalled)
        detail::forgetTemporary(temporary);
    return result;
}

void StagedWrite::discard()
{
    if (fd < 0)
        return;
    ::unlink(temporary.c_str());
    ::close(fd);
    fd = -1;
    if (journalled)
        detail::forgetTemporary(temporary);
}

juce::Result write(const juce::File& target, const void* data, size_t numBytes, Permissions permissions)
{
    StagedWrite staged(target, data, numBytes, permissions);
    return staged.getResult().failed() ? staged.getResult() : staged.commit();
}

juce::Result writeText(const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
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
    const bool written = detail::writeAll(fd, utf8.getAddress(), utf8.sizeInBytes() - 1);
    const auto error = systemError();
    if (::close(fd) != 0 || !written)
        return juce::Result::fail(path + ": " + (written ? systemError() : error));
    return juce::Result::ok();
}

bool isPresent(const juce::File& file)
{
    struct stat info {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0;
}

juce::File keepAsBad(const juce::File& file)
{
    // The entry itself is moved, never what it links to: a link that loops
    // or leads nowhere is put aside like any file that did not read.
    auto candidate = file.getSiblingFile(file.getFileName() + ".bad");
    for (int n = 1; isPresent(candidate); ++n)
        candidate = file.getSiblingFile(file.getFileName() + ".bad." + juce::String(n));
    return ::rename(file.getFullPathName().toRawUTF8(), candidate.getFullPathName().toRawUTF8()) == 0 ? candidate
                                                                                                       : juce::File();
}

juce::String describeFailure(const juce::Result& result)
{
    juce::StringArray lines;
    // One failure a line, "path: reason"; the reasons we give hold no ": ",
    // the path may.
    for (const auto& line : juce::StringArray::fromLines(result.getErrorMessage())) {
        const int split = line.lastIndexOf(": ");
        lines.add(split < 0 ? line : line.substring(0, split) + "\n" + line.substring(split + 2));
    }
    return lines.joinIntoString("\n");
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

juce::Result GuardedFile::createFolder() const
{
    const auto folder = file.getParentDirectory();
    if (folder.isDirectory())
        return juce::Result::ok();
    const auto created = folder.createDirectory();
    return created.wasOk() ? created
                           : juce::Result::fail(file.getFullPathName() + ": its folder cannot be made ("
                                                + created.getErrorMessage() + ")");
}

std::unique_ptr<FileStore::StagedWrite> GuardedFile::stage(const juce::String& text) const
{
    const auto utf8 = text.toUTF8();
    // A file that did not load is moved aside, not followed: a link that
    // loops could never be written through.
    return std::make_unique<FileStore::StagedWrite>(file, utf8.getAddress(), utf8.sizeInBytes() - 1,
                                                    FileStore::Permissions::usual,
                                                    unusable ? FileStore::Links::replace : FileStore::Links::follow);
}

juce::Result GuardedFile::keepUnusableAside()
{
    if (unusable && FileStore::isPresent(file)) {
        keptCopy = FileStore::keepAsBad(file);
        if (keptCopy == juce::File())
            return juce::Result::fail(file.getFullPathName() + ": cannot keep the unreadable file aside");
    }
    unusable = false;
    return juce::Result::ok();
}

void GuardedFile::recordOutcome(const juce::Result& result)
{
    failing = result.failed();
    if (!failing)
        failureTold = false;
}

bool GuardedFile::takeFailureToTell()
{
    const bool tell = failing && !failureTold;
    failureTold = failureTold || failing;
    return tell;
}

juce::Result GuardedFile::save(const juce::String& text)
{
    return saveAll({ { *this, text } });
}

juce::Result GuardedFile::saveAll(const std::vector<Save>& saves)
{
    // Every file is tried, so a failure names all that cannot be written.
    std::vector<std::unique_ptr<FileStore::StagedWrite>> staged;
    juce::StringArray failures;
    for (const auto& save : saves) {
        save.file.keptCopy = juce::File();
        const auto folder = save.file.createFolder();
        if (folder.failed()) {
            failures.add(folder.getErrorMessage());
            continue;
        }
        staged.push_back(save.file.stage(save.text));
        if (staged.back()->getResult().failed())
            failures.add(staged.back()->getResult().getErrorMessage());
    }
    for (size_t i = 0; i < saves.size() && failures.isEmpty(); ++i)
        if (const auto kept = saves[i].file.keepUnusableAside(); kept.failed())
            failures.add(kept.getErrorMessage());
    for (size_t i = 0; i < staged.size() && failures.isEmpty(); ++i)
        if (const auto committed = staged[i]->commit(); committed.failed())
            failures.add(committed.getErrorMessage());
    const auto result = failures.isEmpty() ? juce::Result::ok() : juce::Result::fail(failures.joinIntoString("\n"));
    for (const auto& save : saves)
        save.file.recordOutcome(result);
    return result;
}

juce::Result GuardedFile::saveXml(const juce::XmlElement& xml) { return save(xml.toString()); }

juce::Result GuardedFile::saveJson(const juce::var& value) { return save(juce::JSON::toString(value, true, 15)); }
