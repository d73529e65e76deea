// Reader of .pgm programme files: blocks of a slot number and braces holding
// key = value pairs. A block is built in a scratch record and stored only when
// its closing brace is reached, so a malformed block never damages its slot.
#include "program.h"

#include "../engine/cfgParser.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr int maxTokenLength = 280;   // longer words and strings are cut
// Shorter than a token: a string of 270 characters is held whole in Token and cut to 255 by
// copyBounded.
constexpr int maxPairTextLength = 255;  // keys and values handed to the binder
constexpr int maxMessageLength = 255;

// The error type comes from a string that the end of the file cuts off; no step of the grammar
// accepts it, so reading ends there.
enum class TokenType { endOfFile, error, word, string, equals, openBrace, closeBrace, comma };

// One token is reused for the whole file, so its text lasts until the next getNextToken call.
struct Token {
    TokenType type = TokenType::endOfFile;
    char text[maxTokenLength + 1] = {};
    int length = 0;

    // Words and quoted strings are interchangeable as block numbers, keys and values; quotes are
    // needed for texts with spaces or other non-word characters.
    bool isText() const { return type == TokenType::word || type == TokenType::string; }
    void append(int c)
    {
        // Characters beyond the limit are dropped but still consumed, so the token ends where it
        // does in the file. The array has one extra byte for the terminator.
        if (length < maxTokenLength)
            text[length++] = static_cast<char>(c);
        text[length] = '\0';
    }
};

struct Reader {
    // Not closed by the reader; loadProgrammeFile opens and closes it.
    FILE* file;
    const char* name;
    int line;  // line ends read so far, outside strings
};

bool isWordChar(int c)
{
    // Signs and the dot count as word characters, so "-12" and "0.5" are single words. EOF is
    // negative and matches none of the ranges, which ends the word loop at the end of the file.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
        || c == '.' || c == '_';
}

// Skips blanks, line ends and comments, then fills t with the next token. Inside the switch,
// "continue" goes round the outer loop for another character, while "return" delivers a token.
void getNextToken(Reader& r, Token& t)
{
    t.length = 0;
    t.text[0] = '\0';
    for (;;) {
        int c = getc(r.file);
        switch (c) {
        case EOF:
            t.type = TokenType::endOfFile;
            return;
        case '\n':
            ++r.line;
            continue;
        case ' ':
        case '\t':
        case '\r':
        case '\v':
        case '\f':
            continue;
        case '#':
            // The comment swallows its own line end, so that has to be counted here and not in the
            // '\n' case.
            while ((c = getc(r.file)) != EOF && c != '\n') {}
            if (c == '\n')
                ++r.line;
            continue;
        case '=':
            t.type = TokenType::equals;
            return;
        case '{':
            t.type = TokenType::openBrace;
            return;
        case '}':
            t.type = TokenType::closeBrace;
            return;
        case ',':
            t.type = TokenType::comma;
            return;
        case '"':
            // Line ends inside a string belong to it and are not counted.
            for (;;) {
                c = getc(r.file);
                // A backslash takes the next character as it is: \" gives a quote and \n gives the
                // letter n. If the file ends right after the backslash, the EOF test below catches
                // it.
                if (c == '\\')
                    c = getc(r.file);
                else if (c == '"')
                    break;
                if (c == EOF) {
                    t.type = TokenType::error;
                    return;
                }
                t.append(c);
            }
            t.type = TokenType::string;
            return;
        default:
            // A character that starts nothing gives an empty word and stays
            // unread; the next step of the grammar then refuses it.
            t.type = TokenType::word;
            while (isWordChar(c)) {
                t.append(c);
                c = getc(r.file);
            }
            // The character that ended the word may be a token of its own, such as the "=" in
            // "name=x", so it goes back to the stream.
            if (c != EOF)
                ungetc(c, r.file);
            return;
        }
    }
}

void copyBounded(char* out, const char* text, int limit)
{
    // The output needs limit + 1 bytes. The loop stops at the terminator, so a short text is not
    // read past its end.
    int n = 0;
    while (n < limit && text[n])
        ++n;
    memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
}

// Keeps at most programmeNameLength bytes without splitting a UTF-8 sequence.
void copyName(char* name, const char* text)
{
    // Looking one byte past the limit tells a name that just fits from one that has to be cut.
    size_t n = strnlen(text, programmeNameLength + 1);
    if (n > static_cast<size_t>(programmeNameLength)) {
        n = programmeNameLength;
        // text[n] is the first byte to be dropped. If it is a UTF-8 continuation byte (binary
        // 10xxxxxx), the cut lies inside a character, so n moves back to that character's lead
        // byte, which is dropped as well.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    // The scratch record may hold a longer earlier name, whose tail would otherwise show behind
    // the new one; the memcpy writes no terminator itself.
    memset(name, 0, programmeNameBytes);
    memcpy(name, text, n);
}

struct Word {
    const char* text;
    // Must not be negative, since callers take a negative result as "not found".
    int value;
};

// -1 when the value is none of the words (compared without regard to case).
int lookUpWord(const Word* words, int count, const char* value)
{
    for (int i = 0; i < count; ++i)
        if (strcasecmp(words[i].text, value) == 0)
            return words[i].value;
    return -1;
}

// The numbers serve just this parser. They start at 0, which leaves -1 free for an unknown
// keyword.
enum Property {
    pName = 0, pDrawbarsUpper = 1, pDrawbarsLower = 2, pDrawbarsPedals = 3,
    pAttackEnv = 4, pAttackLevel = 5, pAttackDuration = 6,
    pVibrato = 10, pVibratoUpper = 11, pVibratoLower = 12,
    pPercussion = 13, pPercussionVolume = 14, pPercussionSpeed = 15, pPercussionHarmonic = 16,
    pOverdrive = 17, pRotary = 18, pRotarySpeed = 19, pReverbMix = 20,
    pSplitLower = 21, pSplitPedals = 22,
    pTransposeSplitPedals = 23, pTransposeSplitLower = 24, pTransposeSplitUpper = 25,
    pTranspose = 26, pTransposeUpper = 27, pTransposeLower = 28, pTransposePedals = 29,
};

// Several spellings may lead to one property: "drawbars" means the upper manual and "vibratoknob"
// is the same as "vibrato".
const struct {
    const char* keyword;
    Property property;
} propertySymbols[] = {
    { "name", pName },
    { "drawbars", pDrawbarsUpper }, { "drawbarsupper", pDrawbarsUpper },
    { "drawbarslower", pDrawbarsLower }, { "drawbarspedals", pDrawbarsPedals },
    { "attackenv", pAttackEnv }, { "attacklvl", pAttackLevel }, { "attackdur", pAttackDuration },
    { "vibrato", pVibrato }, { "vibratoknob", pVibrato },
    { "vibratoupper", pVibratoUpper }, { "vibratolower", pVibratoLower },
    { "perc", pPercussion }, { "percvol", pPercussionVolume }, { "percspeed", pPercussionSpeed },
    { "percharm", pPercussionHarmonic },
    { "overdrive", pOverdrive },
    { "rotary", pRotary }, { "rotaryspeed", pRotarySpeed },
    { "reverbmix", pReverbMix },
    { "keysplitlower", pSplitLower }, { "keysplitpedals", pSplitPedals },
    { "trssplitpedals", pTransposeSplitPedals }, { "trssplitlower", pTransposeSplitLower },
    { "trssplitupper", pTransposeSplitUpper },
    { "transpose", pTranspose }, { "transposeupper", pTransposeUpper },
    { "transposelower", pTransposeLower }, { "transposepedals", pTransposePedals },
};

// A chorus setting is its number 1..3 combined with vibratoChorusBit, so "c2" is stored as that
// bit plus 2.
const Word vibratoWords[] = { { "v1", 1 }, { "v2", 2 }, { "v3", 3 },
                              { "c1", vibratoChorusBit | 1 }, { "c2", vibratoChorusBit | 2 },
                              { "c3", vibratoChorusBit | 3 } };
const Word volumeWords[] = { { "normal", 0 }, { "high", 0 }, { "hi", 0 }, { "soft", 1 }, { "low", 1 }, { "lo", 1 } };
const Word speedWords[] = { { "fast", 1 }, { "high", 1 }, { "hi", 1 }, { "slow", 0 }, { "low", 0 }, { "lo", 0 } };
// "low" is 1 here and in volumeWords but 0 in speedWords, so the word tables cannot be merged.
const Word harmonicWords[] = { { "second", 1 }, { "2nd", 1 }, { "low", 1 }, { "lo", 1 },
                               { "third", 0 }, { "3rd", 0 }, { "high", 0 }, { "hi", 0 } };
const Word rotaryWords[] = { { "tremolo", rotaryFast }, { "fast", rotaryFast }, { "high", rotaryFast },
                             { "hi", rotaryFast }, { "chorale", rotarySlow }, { "slow", rotarySlow },
                             { "low", rotarySlow }, { "lo", rotarySlow }, { "stop", rotaryStop },
                             { "zero", rotaryStop }, { "break", rotaryStop }, { "stopped", rotaryStop } };

template <int N>
int lookUp(const Word (&words)[N], const char* value)
{
    // N is deduced from the array, so a table can grow without a count to keep in step.
    return lookUpWord(words, N, value);
}

// The block being read: a copy of its slot, stored back at the closing brace.
struct Block {
    // Any int the file gives; bindToProgram checks the range when the first pair arrives.
    int number;
    // Starts out false for each block, as readProgrammeStream creates a new zeroed Block every
    // time.
    bool started;  // a pair was bound, so the copy was taken
    programme scratch;
};

struct Message {
    char text[maxMessageLength + 1];
};

// Messages are cut to maxMessageLength on purpose.
__attribute__((format(printf, 2, 3))) int refuse(Message& m, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(m.text, sizeof m.text, format, args);
    va_end(args);
    // The constant result lets a caller write the message and fail in a single return statement.
    return -1;
}

// The two messages are formats taking the value text.
int bindInteger(Message& m, const char* value, long min, long max, int16_t* field, const char* unparsable,
                const char* outOfRange)
{
    long v = 0;
    if (!readLeadingInt(value, &v))
        return refuse(m, unparsable, value);
    // Tested while the value is still a long; narrowed first, 65536 would become 0 and pass. The
    // field is written only after both tests succeed.
    if (v < min || v > max)
        return refuse(m, outOfRange, value);
    *field = static_cast<int16_t>(v);
    return 0;
}

// The bit names the drawbar set being given, so that a programme can define one manual's drawbars
// and leave the others undefined.
int bindDrawbars(Message& m, programme& p, const char* value, int* settings, uint32_t bit)
{
    // No settings are stored for "random"; the flags alone carry the request, and the array keeps
    // its earlier contents.
    if (strcasecmp(value, "random") == 0) {
        p.flags |= FL_INUSE | bit | FL_DRWRND;
        return 0;
    }
    // Parsed into a local array because parseDrawbarRegistration writes digits as it goes and may
    // fail halfway.
    int parsed[9];
    if (parseDrawbarRegistration(value, parsed, m.text, sizeof m.text) < 0)
        return -1;
    memcpy(settings, parsed, sizeof parsed);
    p.flags |= FL_INUSE | bit;
    return 0;
}

// Applies one key and value to the block; 0, or -1 with the message filled in.
int bindToProgram(const progs_module* progs, Block& b, const char* key, const char* value, Message& m)
{
    // Has to come before the slot is copied, as the number is the array index.
    if (b.number < 0 || b.number >= numProgrammes)
        return refuse(m, "Program number %d out of range", b.number);
    if (!b.started) {
        b.started = true;
        // The whole slot is copied and the flags decide which fields count. In the sequence 5, 5
        // the second block adds to the first; in 5, 6, 5 the last one starts with no flags.
        // last_programme lives in progs, so the first block of another file can continue a slot
        // too.
        b.scratch = progs->programmes[b.number];
        // A block replaces its slot, unless it continues the one written last.
        if (b.number != progs->last_programme)
            b.scratch.flags = 0;
    }
    programme& p = b.scratch;

    int property = -1;
    for (const auto& s : propertySymbols)
        if (strcasecmp(s.keyword, key) == 0) {
            property = s.property;
            break;
        }
    // A misspelt key is an error and ends the reading of the file, not just of this pair.
    if (property < 0)
        return refuse(m, "Unrecognized property '%s'", key);

    int v;
    switch (property) {
    case pName:
        copyName(p.name, value);
        p.flags |= FL_INUSE;
        return 0;
    case pDrawbarsUpper:
        return bindDrawbars(m, p, value, p.upper_drawbars, FL_DRAWBR);
    case pDrawbarsLower:
        return bindDrawbars(m, p, value, p.lower_drawbars, FL_LOWDRW);
    case pDrawbarsPedals:
        return bindDrawbars(m, p, value, p.pedal_drawbars, FL_PDLDRW);
    // These keys are accepted whatever their value, and neither a field nor a flag is set.
    case pAttackEnv:
    case pAttackLevel:
    case pAttackDuration:
        return 0;
    case pVibrato:
        if ((v = lookUp(vibratoWords, value)) < 0)
            return refuse(m, "Unrecognized vibrato value '%s'", value);
        p.vibrato = static_cast<uint8_t>(v);
        p.flags |= FL_INUSE | FL_VIBRATO;
        return 0;
    case pVibratoUpper:
    case pVibratoLower: {
        // The result is 1 for "off", 0 for "on" and -1 for anything unreadable, so a non-zero v
        // clears the route's bit below.
        if ((v = isNegatory(value)) < 0)
            return refuse(m, "Unrecognized keyword '%s'", value);
        const uint8_t bit = property == pVibratoUpper ? routeUpper : routeLower;
        if (v)
            p.vibrato_routing &= static_cast<uint8_t>(~bit);
        else
            p.vibrato_routing |= bit;
        // Each route has a flag of its own, so a programme may set one and leave the other as it
        // is.
        p.flags |= FL_INUSE | (property == pVibratoUpper ? FL_VCRUPR : FL_VCRLWR);
        return 0;
    }
    case pPercussion:
        if ((v = isNegatory(value)) < 0)
            return refuse(m, "Unrecognized percussion enabled value '%s'", value);
        // isNegatory answers the opposite question, hence the reversal: "off" gives 1 and stores
        // 0.
        p.percussion = v ? 0 : 1;
        p.flags |= FL_INUSE | FL_PRCENA;
        return 0;
    case pPercussionVolume:
        if ((v = lookUp(volumeWords, value)) < 0)
            return refuse(m, "Unrecognized percussion volume argument '%s'", value);
        p.percussion_volume = static_cast<int16_t>(v);
        p.flags |= FL_INUSE | FL_PRCVOL;
        return 0;
    case pPercussionSpeed:
        if ((v = lookUp(speedWords, value)) < 0)
            return refuse(m, "Unrecognized percussion speed argument '%s'", value);
        p.percussion_speed = static_cast<int16_t>(v);
        p.flags |= FL_INUSE | FL_PRCSPD;
        return 0;
    case pPercussionHarmonic:
        if ((v = lookUp(harmonicWords, value)) < 0)
            return refuse(m, "Unrecognized percussion harmonic option '%s'", value);
        p.percussion_harmonic = static_cast<int16_t>(v);
        p.flags |= FL_INUSE | FL_PRCHRM;
        return 0;
    case pOverdrive:
        if ((v = isNegatory(value)) < 0)
            return refuse(m, "Unrecognized overdrive select argument '%s'", value);
        p.overdrive = v ? 0 : 1;
        p.flags |= FL_INUSE | FL_OVRSEL;
        return 0;
    case pRotary:
        // The value is not examined; the key merely marks the programme as in use.
        p.flags |= FL_INUSE;
        return 0;
    case pRotarySpeed:
        if ((v = lookUp(rotaryWords, value)) < 0)
            return refuse(m, "Unrecognized rotary speed argument '%s'", value);
        p.rotary_speed = static_cast<int16_t>(v);
        p.flags |= FL_INUSE | FL_ROTSPD;
        return 0;
    case pReverbMix: {
        // Setting flags ahead of the checks does no harm: after a refusal the caller returns
        // without storing the scratch record. The split and transpose keys rely on this too.
        p.flags |= FL_INUSE | FL_RVBMIX;
        // Non-finite texts ("nan", "inf") are no mix value.
        float mix = 0.0f;
        if (!parseCFloat(value, &mix))
            return refuse(m, "Unrecognized reverb mix value : '%s'", value);
        // Both ends are allowed, so 0 and 1 are valid mixes.
        if (mix < 0.0f || mix > 1.0f)
            return refuse(m, "Reverb mix value out of range : %f", static_cast<double>(mix));
        p.reverb_mix = mix;
        return 0;
    }
    case pSplitLower:
        // The messages quote the text from the file and not the number, since the same format
        // arguments serve a value that could not be read.
        p.flags |= FL_INUSE | FL_KSPLTL;
        return bindInteger(m, value, 0, 127, &p.lower_split, "Lower split: unparsable MIDI note number : '%s'",
                           "Lower split: MIDI note number out of range: '%s'");
    case pSplitPedals:
        p.flags |= FL_INUSE | FL_KSPLTP;
        return bindInteger(m, value, 0, 127, &p.pedal_split, "Pedal split: unparsable MIDI note number : '%s'",
                           "Pedal split: MIDI note number out of range: '%s'");
    // The seven transpose properties are the ones that get past the switch; a new property without
    // a case here or a row below would be accepted and ignored.
    default:
        break;
    }

    // The transpose keywords share their range and messages.
    const struct {
        int property;
        uint32_t flag;
        // A pointer to member names the field without an object; p.*s.field below picks it out of
        // the scratch record.
        int16_t programme::*field;
    } shifts[] = {
        { pTransposeSplitPedals, FL_TRA_PD, &programme::pedal_split_transpose },
        { pTransposeSplitLower, FL_TRA_LM, &programme::lower_split_transpose },
        { pTransposeSplitUpper, FL_TRA_UM, &programme::upper_split_transpose },
        { pTranspose, FL_TRANSP, &programme::transpose },
        { pTransposeUpper, FL_TRCH_A, &programme::upper_transpose },
        { pTransposeLower, FL_TRCH_B, &programme::lower_transpose },
        { pTransposePedals, FL_TRCH_C, &programme::pedal_transpose },
    };
    for (const auto& s : shifts) {
        if (s.property != property)
            continue;
        // The flag differs per row because each shift can be given on its own; 0 is a valid shift
        // and could not stand for "not given".
        p.flags |= FL_INUSE | s.flag;
        return bindInteger(m, value, -127, 127, &(p.*s.field), "Transpose: integer expected : '%s'",
                           "Transpose: argument out of range : '%s'");
    }
    return 0;
}

// Prints two lines, the particular cause and then a general one, both with the file name and line
// count.
void reportSyntaxError(const Reader& r, const char* message)
{
    fprintf(stderr, "ERROR : %s : in file %s on line %d\n", message, r.name, r.line);
    fprintf(stderr, "ERROR : %s : in file %s on line %d\n", "bad program definition", r.name, r.line);
}

// A number is a word or string whose leading part reads as a decimal integer.
bool readBlockNumber(const Token& t, int* number)
{
    long v = 0;
    // Where long is wider than int, a larger number would be changed by the cast, possibly into a
    // valid slot, so it is refused here.
    if (!t.isText() || !readLeadingInt(t.text, &v) || v < INT_MIN || v > INT_MAX)
        return false;
    *number = static_cast<int>(v);
    return true;
}

} // namespace

// Reads nine digits 0..8 with optional separators: "88-8000 000" gives 8, 8, 8 and six zeros. Text
// after the ninth digit is not looked at. On failure, settings may already hold the digits read so
// far, and the message is cut to messageBytes.
int parseDrawbarRegistration(const char* text, int settings[9], char* message, int messageBytes)
{
    const char* s = text;
    for (int d = 0; d < 9; ++d) {
        while (*s == ' ' || *s == '\t' || *s == '-' || *s == '_')
            ++s;
        // Tested before the digit, so that a registration that is too short is reported as
        // incomplete and not as an illegal character.
        if (*s == '\0') {
            snprintf(message, static_cast<size_t>(messageBytes), "Drawbar registration incomplete '%s'", text);
            return -1;
        }
        if (*s < '0' || *s > '8') {
            snprintf(message, static_cast<size_t>(messageBytes), "Illegal char in drawbar registration '%c'", *s);
            return -1;
        }
        settings[d] = *s++ - '0';
    }
    return 0;
}

// Returns 1 for a "no", 0 for a "yes" and -1 for neither, so callers must test for a negative
// result before using it as a truth value.
int isNegatory(const char* value)
{
    static const char* const negatory[] = { "off", "no", "none", "false", "disabled" };
    static const char* const affirmative[] = { "on", "yes", "true", "enabled" };
    for (const char* w : negatory)
        if (strcasecmp(w, value) == 0)
            return 1;
    for (const char* w : affirmative)
        if (strcasecmp(w, value) == 0)
            return 0;
    long v = 0;
    // Numbers are tried after the words: "0" means no, while "1" or any other non-zero number
    // means yes.
    if (readLeadingInt(value, &v))
        return v == 0 ? 1 : 0;
    return -1;
}

// Works with one token of lookahead: t holds the next unread token whenever a step begins. Returns
// 0 at the end of the file and 2 at the first error; blocks completed before that error remain
// stored.
int readProgrammeStream(progs_module* progs, FILE* file, const char* name)
{
    Reader r { file, name, 0 };
    Token t;
    char key[maxPairTextLength + 1];
    char value[maxPairTextLength + 1];
    // Holds the longest key of 255 characters together with the fixed words around it.
    char message[maxTokenLength + 64];

    getNextToken(r, t);
    while (t.type != TokenType::endOfFile) {
        Block b {};
        if (!readBlockNumber(t, &b.number)) {
            reportSyntaxError(r, "program number expected");
            return 2;
        }
        getNextToken(r, t);
        if (t.type != TokenType::openBrace) {
            reportSyntaxError(r, "assignment list expected");
            return 2;
        }
        getNextToken(r, t);
        // Runs until something that cannot be a key appears; whether that was the closing brace is
        // decided after the loop.
        while (t.isText()) {
            // The key is copied because the next token overwrites t.text.
            copyBounded(key, t.text, maxPairTextLength);
            getNextToken(r, t);
            if (t.type != TokenType::equals) {
                snprintf(message, sizeof message, "'=' expected after '%s'", key);
                reportSyntaxError(r, message);
                return 2;
            }
            getNextToken(r, t);
            if (!t.isText()) {
                snprintf(message, sizeof message, "bad expression after '%s='", key);
                reportSyntaxError(r, message);
                return 2;
            }
            copyBounded(value, t.text, maxPairTextLength);
            // The token after the value is fetched before binding, so the line count in a binding
            // message includes the line ends crossed on the way to it.
            getNextToken(r, t);

            Message m {};
            if (bindToProgram(progs, b, key, value, m) < 0) {
                fprintf(stderr, "%s in file %s on line %d\n", m.text, r.name, r.line);
                fprintf(stderr, "ERROR : %s : in file %s on line %d\n", "bad program definition", r.name, r.line);
                return 2;
            }
            // Commas are optional: pairs may follow one another with just blanks between, and one
            // comma may precede the closing brace. A second comma in a row is not text and ends
            // the loop in an error.
            if (t.type == TokenType::comma)
                getNextToken(r, t);
        }
        // A file that ends inside a block, or inside a string standing where a key should, arrives
        // here as well.
        if (t.type != TokenType::closeBrace) {
            reportSyntaxError(r, "identifier expected.");
            return 2;
        }
        // An empty block such as "5 { }" leaves its slot and last_programme untouched, and its
        // number is not checked against the range.
        if (b.started) {
            // Apart from the line below, this is the one place where the programme table changes;
            // the whole record goes over at once.
            progs->programmes[b.number] = b.scratch;
            progs->last_programme = b.number;
        }
        getNextToken(r, t);
    }
    return 0;
}

int loadProgrammeFile(progs_module* progs, const char* path)
{
    // A file that cannot be opened gives the same 2 as a malformed one, so the caller cannot tell
    // them apart by the result.
    FILE* file = openRegularFile(path, nullptr);
    if (!file)
        return 2;
    const int rv = readProgrammeStream(progs, file, path);
    fclose(file);
    return rv;
}
