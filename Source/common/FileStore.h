// The one way to read and write a file the user owns or chose. Writes never
// leave a half-written file behind; reads never hang on a FIFO or a device and
// never swallow a huge file.
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace FileStore {

// Size caps per kind of file.
constexpr juce::int64 settingsCap = 1 << 20;   // settings, mappings, routing, properties
constexpr juce::int64 documentCap = 4 << 20;   // banks, imports, language files, rotary presets
constexpr juce::int64 midiFileCap = 16 << 20;  // recorded performances

enum class ReadStatus { ok, missing, tooLarge, unreadable, malformed };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    juce::MemoryBlock data;
    juce::String error;  // empty when ok

    bool ok() const { return status == ReadStatus::ok; }
    // UTF-8 without its byte-order mark; bytes that are not UTF-8 are taken as
    // Windows-1252, so no string of ours holds a broken sequence (JUCE's
    // string functions read past the end of one).
    juce::String text() const { return juce::String::createStringFromData(data.getData(), (int) data.getSize()); }
    // A text of ours ends at a zero byte: whatever follows one would go unread.
    bool holdsZeroByte() const { return data.getSize() > 0 && std::memchr(data.getData(), 0, data.getSize()) != nullptr; }
};

// Reads a regular file of at most cap bytes; anything else (a directory, a
// FIFO, a device) is unreadable. In the per-user folder, reads and writes
// both remove the temporary files that an earlier write of the same file,
// cut short, left beside it; elsewhere the save journal does.
ReadResult read(const juce::File& file, juce::int64 cap);

// Reads and parses; malformed when the text does not parse (or, for JSON,
// when the file is anything but one object, as parseJsonObject reads it).
std::unique_ptr<juce::XmlElement> readXml(const juce::File& file, juce::int64 cap, ReadStatus& status);
juce::var readJsonObject(const juce::File& file, juce::int64 cap, ReadStatus& status);

// Who may read a written file: the usual permissions (an existing file keeps
// its own), or the owner alone from the first byte on, for a file that holds
// a secret.
enum class Permissions { usual, ownerOnly };
// Parsers for untrusted text. JUCE's JSON and XML parsers recurse once per
// level of nesting, so a deep enough text overflows the stack; its JSON
// parser overflows on integers of 19 digits or more and on exponents of ten
// digits or more; its XML parser can read past the end of a text that is not
// valid UTF-8 and never returns from some broken markup. So JSON deeper than
// maxNesting, and XML that is not well-formed, nests deeper or has a document
// type, are refused before JUCE sees them; such long JSON numbers are given
// to it in a form it reads as (nearly) the same value, for the reader to clamp.
constexpr int maxNesting = 64;
// Void when the text does not parse, is refused, its top level is not an
// object or anything but white space follows that object (a second object,
// a broken line). Escaped characters beyond U+FFFF (as JUCE writes them)
// read back whole. whyNot: empty when an object was read, else why not.
juce::var parseJsonObject(const juce::String& text);
juce::var parseJsonObject(const juce::String& text, juce::String& whyNot);
// The same for the bytes of a whole file; one holding a zero byte is refused,
// as a string of ours would end there and drop the rest unread.
juce::var parseJsonObject(const ReadResult& read, juce::String& whyNot);
std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text);

// Writes to a temporary file in the target's folder, checks its size, flushes
// it to disk and renames it over the target. The folder must exist. A target
// that is a symbolic link stays one: the file it leads to is replaced, the
// same way, in that file's folder.
juce::Result write(const juce::File& target, const void* data, size_t numBytes,
                   Permissions permissions = Permissions::usual);

// The same write in two steps, for files that must change together: the
// constructor puts the data on disk beside the target, commit() renames it
// into place. Dropped before commit(), it leaves the target as it was. Once
// every file of a group is staged, the renames are all that can still fail,
// and they fail only where the folder itself went wrong meanwhile.
// replace: whatever is at the target (a link, a folder) is not followed; the
// caller moves it aside before commit().
enum class Links { follow, replace };
class StagedWrite {
public:
    StagedWrite(const juce::File& target, const void* data, size_t numBytes,
                Permissions permissions = Permissions::usual, Links links = Links::follow);
    ~StagedWrite();
    // Failed when the data could not be put on disk.
    const juce::Result& getResult() const { return result; }
    juce::Result commit();

private:
    void discard();

    juce::String shownPath;
    std::string realPath, temporary;
    int fd = -1;
    bool journalled = false;
    juce::Result result = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE(StagedWrite)
};

juce::Result writeText(const juce::File& target, const juce::String& text);
juce::Result writeXml(const juce::File& target, const juce::XmlElement& xml);
// One line, no line end, no byte-order mark.
juce::Result writeJson(const juce::File& target, const juce::var& value);

// Appends to a regular file, creating it when missing; never waits on a FIFO
// or a device (it refuses them).
juce::Result appendText(const juce::File& file, const juce::String& text);

// Writes into folders the user chose (any folder but the per-user one) are
// recorded, while they run, in a journal: the temporary file's exact path
// goes in before the file exists and comes out once it is renamed or
// removed, so what a kill left is known by name, never by its shape. One
// journal is open at a time, the last one made; without one, such writes
// are not recorded. Message thread; writes on other threads record too.
class SaveJournal {
public:
    // Removes the leftovers the journal records (regular files of ours that
    // no writer holds, nothing else), then records every such write until
    // destroyed. A damaged entry is dropped, never followed.
    explicit SaveJournal(juce::File journalFile);
    ~SaveJournal();

    // The organ's own, in the per-user folder.
    static juce::File defaultFile();

private:
    juce::File file;
    std::string previous;

    JUCE_DECLARE_NON_COPYABLE(SaveJournal)
};

// Whether anything is there under that name, a link that loops or leads
// nowhere included (juce::File::exists follows links).
bool isPresent(const juce::File& file);
// Renames a file that failed to load to <name>.bad (then .bad.1, .bad.2, ...)
// and returns where it went; a null File when it could not be moved.
juce::File keepAsBad(const juce::File& file);

// A failed write's message for a box: each file's path, then on the next line why.
juce::String describeFailure(const juce::Result& result);

juce::String describe(ReadStatus status);

} // namespace FileStore

// One per-user file whose owner loads it once and saves it often: when the
// load found the file present but unusable, the first save moves it aside as
// a .bad copy instead of overwriting what the user made.
class GuardedFile {
public:
    GuardedFile(juce::File file, juce::int64 cap) : file(std::move(file)), cap(cap) {}

    const juce::File& getFile() const { return file; }

    FileStore::ReadResult load();
    std::unique_ptr<juce::XmlElement> loadXml();
    juce::var loadJsonObject();
    // For a file that read fine but whose content the owner rejects.
    void markUnusable() { unusable = FileStore::isPresent(file); }
    bool hasUnusableFile() const { return unusable; }

    // Creates the folder when missing. When a bad copy was kept during this
    // save, getKeptCopy() says where (and the caller tells the user once).
    juce::Result save(const juce::String& text);
    juce::Result saveXml(const juce::XmlElement& xml);
    juce::Result saveJson(const juce::var& value);
    juce::File getKeptCopy() const { return keptCopy; }

    // Files that belong together, saved as one: none of them changes (none
    // is moved aside either) unless every one could be written. A failure
    // gives a line for each file that could not be, "path: reason".
    struct Save {
        GuardedFile& file;
        juce::String text;
    };
    static juce::Result saveAll(const std::vector<Save>& saves);

    // After a failed save, true the first time it is asked: a failure is
    // said once per file, and again only after a save of it has worked.
    bool takeFailureToTell();

private:
    juce::Result createFolder() const;
    std::unique_ptr<FileStore::StagedWrite> stage(const juce::String& text) const;
    // Moves the unusable file aside, just before the staged one takes its place.
    juce::Result keepUnusableAside();
    void recordOutcome(const juce::Result& result);

    juce::File file;
    juce::int64 cap;
    bool unusable = false;
    juce::File keptCopy;
    bool failing = false;
    bool failureTold = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GuardedFile)
};
