#include "FileStore.h"

#include <cerrno>
#include <cstring>
#include <string>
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

// Nesting depth of JSON text, strings skipped, stopping once past the limit.
bool isJsonNestedTooDeeply(const juce::String& text)
{
    int depth = 0;
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
        const auto c = *p;
        if (inString) {
            if (c == '\\' && !(p + 1).isEmpty())
                ++p;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Element depth of XML text; comments, CDATA, declarations and quoted
// attribute values are skipped.
bool isXmlNestedTooDeeply(const juce::String& text)
{
    const auto skipPast = [](juce::String::CharPointerType p, const char* end) {
        const auto at = p.indexOf(juce::CharPointer_UTF8(end));
        if (at < 0)
            return p.findTerminatingNull();
        return p + (at + static_cast<int>(std::strlen(end)));
    };
    int depth = 0;
    auto p = text.getCharPointer();
    while (!p.isEmpty()) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (p.compareUpTo(juce::CharPointer_UTF8("<!--"), 4) == 0)
            p = skipPast(p, "-->");
        else if (p.compareUpTo(juce::CharPointer_UTF8("<![CDATA["), 9) == 0)
            p = skipPast(p, "]]>");
        else if (p.compareUpTo(juce::CharPointer_UTF8("<?"), 2) == 0)
            p = skipPast(p, "?>");
        else if (p.compareUpTo(juce::CharPointer_UTF8("<!"), 2) == 0 || p.compareUpTo(juce::CharPointer_UTF8("</"), 2) == 0) {
            if (p[1] == '/')
                --depth;
            p = skipPast(p, ">");
        } else {
            // A start tag: it opens a level unless it closes itself.
            juce::juce_wchar quote = 0, previous = 0;
            for (++p; !p.isEmpty() && (quote != 0 || *p != '>'); ++p) {
                if (quote != 0 && *p == quote)
                    quote = 0;
                else if (quote == 0 && (*p == '"' || *p == '\''))
                    quote = *p;
                previous = *p;
            }
            if (previous != '/' && ++depth > maxNesting)
                return true;
        }
    }
    return false;
}

// JUCE's JSON writer gives a character beyond U+FFFF as a \u surrogate pair,
// and its reader takes the pair back as two characters: join them again.
juce::String joinSurrogatePairsInText(const juce::String& text)
{
    const auto isHigh = [](juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
    const auto isLow = [](juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };
    std::u32string joined;
    bool changed = false;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        auto c = p.getAndAdvance();
        if (isHigh(c) && isLow(*p)) {
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
            changed = true;
        }
        joined += static_cast<char32_t>(c);
    }
    return changed ? juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(joined.c_str())))
                   : text;
}

void joinSurrogatePairs(juce::var& value)
{
    if (value.isString()) {
        value = joinSurrogatePairsInText(value.toString());
    } else if (auto* array = value.getArray()) {
        for (auto& element : *array)
            joinSurrogatePairs(element);
    } else if (auto* object = value.getDynamicObject()) {
        auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
            joinSurrogatePairs(*properties.getVarPointerAt(i));
    }
}

} // namespace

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
    const auto text = r.text();
    auto xml = isXmlNestedTooDeeply(text) ? nullptr : juce::XmlDocument::parse(text);
    if (xml == nullptr)
        status = ReadStatus::malformed;
    return xml;
}

juce::var readJsonObject(const juce::File& file, juce::int64 cap, ReadStatus& status)
{
    const auto r = read(file, cap);
    status = r.status;
    return r.ok() ? parseJsonObject(r.text(), status) : juce::var();
}

juce::var parseJsonObject(const juce::String& text, ReadStatus& status)
{
    juce::var value;
    // getDynamicObject, not isObject: an array counts as an object for the latter.
    if (isJsonNestedTooDeeply(text) || juce::JSON::parse(text, value).failed() || value.getDynamicObject() == nullptr) {
        status = ReadStatus::malformed;
        return {};
    }
    joinSurrogatePairs(value);
    status = ReadStatus::ok;
    return value;
}

juce::Result write(const juce::File& target, const void* data, size_t numBytes)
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
    // A new file gets the usual permissions, an existing one keeps its own.
    struct stat old {};
    const mode_t mode = ::stat(target.getFullPathName().toRawUTF8(), &old) == 0 ? (old.st_mode & 07777) : 0644;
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
