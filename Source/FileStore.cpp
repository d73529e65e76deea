#include "FileStore.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>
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

// Strict UTF-8: no stray or missing continuation bytes, no overlong forms,
// no surrogates, nothing above U+10FFFF. JUCE decodes broken sequences its
// own way (a stray 0xB7 reads as '7', 0xC1 0x9B as '['), and its XML parser
// can step past the end of such a text.
bool isValidUtf8(const char* text)
{
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int extra;
        juce::uint32 code;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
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
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // After a minus it takes whatever comes next as the first digit.
            if (c == '-') {
                for (++p; *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'; ++p) {}
                if (*p < '0' || *p > '9')
                    return false;
            }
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

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters JUCE's parser takes in a name (any non-ASCII byte of valid UTF-8 among them).
bool isXmlNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) != 0 || c == '_' || c == '-' || c == ':' || c == '.';
}

// Whether the text is well-formed XML that JUCE's parser can take: elements
// nest at most maxNesting deep (the parser recurses once per level), and there
// is no document type (its entities expand) and no processing instruction
// inside the root (the parser loops for ever on one followed by text). Only
// well-formed text reaches the parser, so its handling of broken markup never
// matters. What follows the root is ignored, as the parser ignores it.
bool isSafeForXmlParser(const char* p)
{
    const auto skipSpace = [&p] {
        while (isXmlSpace(*p))
            ++p;
    };
    // Past the end of a construct whose opening is `opening` characters long
    // ("<!-->" does not close itself).
    const auto skipPast = [&p](int opening, const char* end) {
        const char* found = std::strstr(p + opening, end);
        p = found != nullptr ? found + std::strlen(end) : nullptr;
        return p != nullptr;
    };
    const auto readName = [&p] {
        const char* start = p;
        while (isXmlNameChar(*p))
            ++p;
        return std::string_view(start, static_cast<size_t>(p - start));
    };
    // &name; &#123; &#x1F;
    const auto skipReference = [&] {
        ++p;
        if (*p == '#') {
            ++p;
            const bool hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;
            const char* digits = p;
            while (hex ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : (*p >= '0' && *p <= '9'))
                ++p;
            if (p == digits)
                return false;
        } else if (readName().empty()) {
            return false;
        }
        return *p++ == ';';
    };

    for (;;) {
        skipSpace();
        if (std::strncmp(p, "<?", 2) == 0) {
            if (!skipPast(2, "?>"))
                return false;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            if (!skipPast(4, "-->"))
                return false;
        } else {
            break;
        }
    }
    if (*p != '<')
        return false;

    std::vector<std::string_view> open;  // the names of the elements open here
    do {
        if (*p == 0) {
            return false;
        } else if (*p == '&') {
            if (!skipReference())
                return false;
        } else if (*p != '<') {
            ++p;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            if (!skipPast(4, "-->"))
                return false;
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            if (!skipPast(9, "]]>"))
                return false;
        } else if (p[1] == '!' || p[1] == '?') {
            return false;
        } else if (p[1] == '/') {
            p += 2;
            const auto name = readName();
            skipSpace();
            if (open.empty() || name != open.back() || *p++ != '>')
                return false;
            open.pop_back();
        } else {
            ++p;
            const auto name = readName();
            if (name.empty())
                return false;
            for (;;) {
                const bool spaced = isXmlSpace(*p);
                skipSpace();
                if (p[0] == '/' && p[1] == '>') {
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    ++p;
                    if (static_cast<int>(open.size()) >= maxNesting)
                        return false;
                    open.push_back(name);
                    break;
                }
                if (!spaced || readName().empty())
                    return false;
                skipSpace();
                if (*p++ != '=')
                    return false;
                skipSpace();
                const char quote = *p++;
                if (quote != '"' && quote != '\'')
                    return false;
                while (*p != quote) {
                    if (*p == 0 || *p == '<')
                        return false;
                    if (*p == '&') {
                        if (!skipReference())
                            return false;
                    } else {
                        ++p;
                    }
                }
                ++p;
            }
        }
    } while (!open.empty());
    return true;
}

} // namespace

juce::var parseJsonObject(const juce::String& text)
{
    if (!isValidUtf8(text.toRawUTF8()) || !isSafeForJsonParser(text.toRawUTF8()))
        return {};
    juce::var value;
    // getDynamicObject, not isObject: an array counts as an object for the latter.
    if (juce::JSON::parse(text, value).failed() || value.getDynamicObject() == nullptr)
        return {};
    return value;
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text)
{
    if (!isValidUtf8(text.toRawUTF8()) || !isSafeForXmlParser(text.toRawUTF8()))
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
