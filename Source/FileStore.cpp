#include "FileStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// Skips a run of digits and says how many count (leading zeros do not).
int skipDigits(const char*& p)
{
    int significant = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (significant > 0 || *p != '0')
            ++significant;
    return significant;
}

// Whether JUCE's JSON parser can take the text without overflowing. Strings
// are skipped as that parser reads them (either quote, backslash escapes);
// every bracket counts, so the depth is never underestimated.
bool isSafeForJsonParser(const char* p)
{
    int depth = 0;
    while (*p != 0) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            for (++p; *p != 0 && *p != c; ++p)
                if (*p == '\\' && p[1] != 0)
                    ++p;
            if (*p != 0)
                ++p;
        } else if (c >= '0' && c <= '9') {
            // Its integer loop takes 18 digits; its double reader keeps an int exponent.
            if (skipDigits(p) > 18)
                return false;
            if (*p == '.') {
                ++p;
                skipDigits(p);
            }
            if (*p == 'e' || *p == 'E') {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                if (skipDigits(p) > 9)
                    return false;
            }
        } else {
            if (c == '[' || c == '{') {
                if (++depth > maxNesting)
                    return false;
            } else if (c == ']' || c == '}') {
                --depth;
            }
            ++p;
        }
    }
    return true;
}

const char* skipPast(const char* p, const char* end)
{
    const char* found = std::strstr(p, end);
    return found != nullptr ? found + std::strlen(end) : nullptr;
}

// Whether an XML text nests at most maxNesting deep, counted at least as deep
// as JUCE's parser would recurse: comments, CDATA and processing
// instructions are skipped, every other tag not closed in itself opens a level.
bool isXmlNestingWithinLimit(const char* p)
{
    int depth = 0;
    while ((p = std::strchr(p, '<')) != nullptr) {
        if (std::strncmp(p, "<!--", 4) == 0)
            p = skipPast(p + 4, "-->");
        else if (std::strncmp(p, "<![CDATA[", 9) == 0)
            p = skipPast(p + 9, "]]>");
        else if (p[1] == '?')
            p = skipPast(p + 2, "?>");
        else if (p[1] == '/') {
            --depth;
            p += 2;
        } else {
            char quote = 0;
            for (++p; *p != 0 && (quote != 0 || *p != '>'); ++p) {
                if (quote != 0 && *p == quote)
                    quote = 0;
                else if (quote == 0 && (*p == '"' || *p == '\''))
                    quote = *p;
            }
            if (*p == 0)
                break;
            if (p[-1] != '/' && ++depth > maxNesting)
                return false;
            ++p;
        }
        if (p == nullptr)
            break;
    }
    return true;
}

} // namespace

juce::var parseJsonObject(const juce::String& text)
{
    if (!isSafeForJsonParser(text.toRawUTF8()))
        return {};
    juce::var value;
    // getDynamicObject, not isObject: an array counts as an object for the latter.
    if (juce::JSON::parse(text, value).failed() || value.getDynamicObject() == nullptr)
        return {};
    return value;
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text)
{
    if (!isXmlNestingWithinLimit(text.toRawUTF8()))
        return nullptr;
    return juce::XmlDocument::parse(text);
}

ReadResult read(const juce::File& file, juce::int64 cap)
{
    const auto path = file.getFullPathName();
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
    auto value = parseJsonObject(r.text());
    if (value.isVoid())
        status = ReadStatus::malformed;
    return value;
}

juce::Result write(const juce::File& target, const void* data, size_t numBytes, Permissions permissions)
{
    const auto folder = target.getParentDirectory();
    if (!folder.isDirectory())
        return juce::Result::fail(folder.getFullPathName() + ": folder does not exist");
    if (target.isDirectory())
        return juce::Result::fail(target.getFullPathName() + ": is a folder");

    auto pattern = folder.getChildFile("." + target.getFileName() + ".XXXXXX").getFullPathName().toStdString();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return juce::Result::fail(target.getFullPathName() + ": " + systemError());
    const juce::String temporary(pattern);

    bool written = writeAll(fd, static_cast<const char*>(data), numBytes);
    struct stat info {};
    written = written && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0
              && static_cast<size_t>(info.st_size) == numBytes;
    const auto error = systemError();
    // A new file gets the usual permissions, an existing one keeps its own;
    // mkstemp made the temporary file the owner's alone.
    struct stat old {};
    const mode_t mode = permissions == Permissions::ownerOnly ? 0600
                        : ::stat(target.getFullPathName().toRawUTF8(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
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
    keptCopy = juce::File();
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory()) {
        const auto created = folder.createDirectory();
        if (created.failed())
            return created;
    }
    if (unusable && file.exists()) {
        keptCopy = FileStore::keepAsBad(file);
        if (keptCopy == juce::File())
            return juce::Result::fail(file.getFullPathName() + ": cannot keep the unreadable file aside");
    }
    unusable = false;
    return juce::Result::ok();
}

juce::Result GuardedFile::save(const juce::String& text)
{
    const auto ready = prepareForSave();
    return ready.failed() ? ready : FileStore::writeText(file, text);
}

juce::Result GuardedFile::saveXml(const juce::XmlElement& xml) { return save(xml.toString()); }

juce::Result GuardedFile::saveJson(const juce::var& value) { return save(juce::JSON::toString(value, true, 15)); }
