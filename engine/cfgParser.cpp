/*
 * Turns "key = value" text into module settings. A file is read line by line, a line is cut into
 * key and value in place, and the pair is offered to every registered claimer, whose results are
 * summed. The typed getters serve those claimers: 0 for a foreign key, 1 after storing a value, -1
 * after reporting a bad one. Lines that name config.read or program.read are handled here as
 * requests to read another file. A per-thread record carries nesting depth, open paths and budgets
 * through these recursive reads, and a top-level parseConfigurationFile starts the budgets afresh.
 */
#include "cfgParser.h"

#include "controlFunctions.h"
#include "modules.h"
#include "state.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* const internalFileName = "---internal config---";

/* ---- numbers in the "C" locale ------------------------------------------ */

static locale_t cNumericLocale()
{
    // Built on first use and kept for the life of the process. LC_NUMERIC decides the decimal
    // point: under a locale with a decimal comma, plain strtod would stop at the dot and read
    // "3.5" as 3.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool parseCDouble(const char* text, double* out)
{
    char* end = nullptr;
    const double v = strtod_l(text, &end, cNumericLocale());
    // end stays at text when no number was found, so empty text fails here. Overflow comes back as
    // infinity and fails the finite test, so errno is not needed. "0.5x" gives 0.5.
    if (end == text || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool parseCFloat(const char* text, float* out)
{
    char* end = nullptr;
    const float v = strtof_l(text, &end, cNumericLocale());
    if (end == text || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool parseCInt(const char* text, int* out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a stale ERANGE would refuse a good
    // number. Where long has 64 bits, 3000000000 parses without ERANGE and only the INT_MAX test
    // stops it.
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Unlike parseCInt, this counts overflow as success, so the caller must check the range before
// narrowing the result.
bool readLeadingInt(const char* text, long* out)
{
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (end == text)
        return false;
    *out = v;
    return true;
}

/* ---- messages ------------------------------------------------------------ */

const char* getConfigValue(const configfile_context* cfg)
{
    return cfg->value;
}

void showConfigfileContext(const configfile_context* cfg, const char* message)
{
    fprintf(stderr, "%s:line %d:name %s:value %s:%s\n", cfg->fname, cfg->linenumber, cfg->name, cfg->value,
            message);
}

void configIntUnparsable(const configfile_context* cfg)
{
    showConfigfileContext(cfg, "value is not an integer");
}

void configDoubleUnparsable(const configfile_context* cfg)
{
    showConfigfileContext(cfg, "value is not a real");
}

void configIntOutOfRange(const configfile_context* cfg, int min, int max)
{
    char buf[128];
    snprintf(buf, sizeof buf, "integer value out of range (%d -- %d)", min, max);
    showConfigfileContext(cfg, buf);
}

void configDoubleOutOfRange(const configfile_context* cfg, double min, double max)
{
    char buf[256];
    snprintf(buf, sizeof buf, "real value out of range (%lf -- %lf)", min, max);
    showConfigfileContext(cfg, buf);
}

// Does not look at the key, so the caller matches the name first; the result is 1 or -1, never 0.
// On -1 the target keeps its former value.
int setConfigInt(int* out, const configfile_context* cfg)
{
    if (!parseCInt(cfg->value, out)) {
        configIntUnparsable(cfg);
        return -1;
    }
    return 1;
}

int setConfigDouble(double* out, const configfile_context* cfg)
{
    if (!parseCDouble(cfg->value, out)) {
        configDoubleUnparsable(cfg);
        return -1;
    }
    return 1;
}

int setConfigLevel(float* out, const configfile_context* cfg)
{
    double v;
    if (setConfigDouble(&v, cfg) < 0)
        return -1;
    // The limit itself passes: 1000 and -1000 are stored, 1000.5 is refused before anything
    // reaches *out.
    if (std::fabs(v) > maxConfigLevel) {
        configDoubleOutOfRange(cfg, -maxConfigLevel, maxConfigLevel);
        return -1;
    }
    *out = static_cast<float>(v);
    return 1;
}

// A dot in the text selects the reading: with one, the value is a fraction of 32767; without one,
// it is the integer itself. "0.5" gives 16383.5, cut to 16383; "1.0" gives 32767, but "1" gives 1.
int setConfigRangeInt(int* out, const configfile_context* cfg)
{
    if (strchr(cfg->value, '.')) {
        double d;
        // Checked before the cast, because converting a double outside the int range is undefined.
        // "65538.0" still fits, as 2147483646; "65539.0" is refused.
        if (!parseCDouble(cfg->value, &d) || std::fabs(d * 32767.0) > INT_MAX) {
            configDoubleUnparsable(cfg);
            return -1;
        }
        *out = static_cast<int>(d * 32767.0);
        return 1;
    }
    return setConfigInt(out, cfg);
}

/* ---- typed getters ------------------------------------------------------- */

static bool isKey(const char* par, const configfile_context* cfg)
{
    return strcasecmp(par, cfg->name) == 0;
}

// The 0 for a foreign key lets a claimer try one getter after another on the same context until a
// result is nonzero.
int getConfigParameter_i(const char* par, const configfile_context* cfg, int* out)
{
    if (!isKey(par, cfg))
        return 0;
    return setConfigInt(out, cfg);
}

int getConfigParameter_ir(const char* par, const configfile_context* cfg, int* out, int min, int max)
{
    if (!isKey(par, cfg))
        return 0;
    int v;
    if (!parseCInt(cfg->value, &v)) {
        configIntUnparsable(cfg);
        return -1;
    }
    if (v < min || v > max) {
        fprintf(stderr, "Value for config parameter %s is out range (%d--%d).", cfg->name, min, max);
        return -1;
    }
    *out = v;
    return 1;
}

int getConfigParameter_d(const char* par, const configfile_context* cfg, double* out)
{
    if (!isKey(par, cfg))
        return 0;
    return setConfigDouble(out, cfg);
}

static int getRealInRange(const char* par, const configfile_context* cfg, double* out, double min, double max)
{
    if (!isKey(par, cfg))
        return 0;
    double v;
    if (!parseCDouble(cfg->value, &v)) {
        configDoubleUnparsable(cfg);
        return -1;
    }
    if (v < min || v > max) {
        configDoubleOutOfRange(cfg, min, max);
        return -1;
    }
    *out = v;
    return 1;
}

int getConfigParameter_dr(const char* par, const configfile_context* cfg, double* out, double min, double max)
{
    return getRealInRange(par, cfg, out, min, max);
}

int getConfigParameter_f(const char* par, const configfile_context* cfg, float* out)
{
    if (!isKey(par, cfg))
        return 0;
    if (!parseCFloat(cfg->value, out)) {
        configDoubleUnparsable(cfg);
        return -1;
    }
    return 1;
}

int getConfigParameter_fr(const char* par, const configfile_context* cfg, float* out, float min, float max)
{
    double v;
    // v is set only when the result is 1. The range is tested in double precision, before the
    // value is narrowed to float.
    const int rv = getRealInRange(par, cfg, &v, min, max);
    if (rv == 1)
        *out = static_cast<float>(v);
    return rv;
}

/* ---- distribution -------------------------------------------------------- */

void addConfigClaimer(config_claimers* c, config_claimer claim, void* module)
{
    if (c->count >= maxConfigClaimers)
        return;
    c->list[c->count].claim = claim;
    c->list[c->count].module = module;
    ++c->count;
}

void setProgrammeReader(config_claimers* c, programme_reader reader, void* user)
{
    c->readProgrammes = reader;
    c->programmeUser = reader ? user : nullptr;
}

// Keys taken with a valid value since the process started; a file reader
// compares the count before and after to learn whether any line was accepted.
static int acceptedKeys = 0;

int configKeysAccepted()
{
    return acceptedKeys;
}

int distributeParameter(corvanthe_modules* m, const configfile_context* cfg)
{
    // A claimer is called even when an earlier one took the key. With a single taker the sum is 1
    // for a good value, which is counted and recorded, or -1 for a bad one, which is recorded but
    // not counted; 0 means that nobody knew the key.
    int sum = 0;
    for (int i = 0; i < m->claimers.count; ++i)
        sum += m->claimers.list[i].claim(m->claimers.list[i].module, cfg);
    if (sum > 0)
        ++acceptedKeys;
    if (sum != 0)
        rc_add_cfg(m->state, cfg);
    else
        fprintf(stderr, "%s:%d:%s=%s:Not claimed by any module.\n", cfg->fname, cfg->linenumber, cfg->name,
                cfg->value);
    return sum;
}

// Bypasses parseConfigurationLine: nothing is trimmed or cut at '#', and config.read is offered to
// the claimers like any other key. A null value becomes empty text, because claimers rely on a
// non-null one.
int evaluateConfigKeyValue(corvanthe_modules* m, const char* key, const char* value)
{
    const configfile_context cfg = { internalFileName, 0, key, value ? value : "" };
    return distributeParameter(m, &cfg);
}

/* ---- files --------------------------------------------------------------- */

FILE* openRegularFile(const char* path, long long* size)
{
    // Not blocking, so that opening a FIFO returns at once instead of
    // waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        return nullptr;
    }
    // Tests the open descriptor, not the path, so the answer holds for the very file that will be
    // read, even if the path is replaced meanwhile.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fprintf(stderr, "%s: not a regular file\n", path);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "r");
    if (!f) {
        // perror comes before close, which may change errno. Until fdopen succeeds the descriptor
        // has to be closed here; afterwards fclose on the stream closes it.
        perror(path);
        close(fd);
        return nullptr;
    }
    if (size)
        *size = static_cast<long long>(st.st_size);
    return f;
}

// Files being read, outermost first: config.read may nest, but never into a
// file already open and never deeper than maxNesting. One top-level read
// also counts its file openings and bytes, since nested reads can multiply
// without ever nesting deep.
static constexpr int maxNesting = 16;
static constexpr int maxLineLength = 2047;

namespace {
// Only the first depth entries of paths are valid; readFile pushes and pops them. The other fields
// belong to the whole load, and stopped stays set until the next top-level read clears it.
struct LoadState {
    int depth = 0;
    char paths[maxNesting][PATH_MAX];
    int filesOpened = 0;
    long long bytesRead = 0;
    bool stopped = false;
};
}
static thread_local LoadState load;

static void canonicalPath(const char* path, char* out)
{
    if (!realpath(path, out))
        snprintf(out, PATH_MAX, "%s", path);
}

// Compares canonical paths, so "a.cfg" and "./a.cfg" count as one file. Only files still open are
// listed: one that was read to its end may be read again by a later line.
static bool isBeingRead(const char* path)
{
    char canonical[PATH_MAX];
    canonicalPath(path, canonical);
    for (int i = 0; i < load.depth; ++i)
        if (strcmp(load.paths[i], canonical) == 0)
            return true;
    return false;
}

// Only raises a flag. Each open level of readFile sees it at its loop test, closes its own file
// and returns -1.
static void stopLoad(const char* fname, int lineNumber, const char* why)
{
    fprintf(stderr, "%s:line %d: configuration read stopped: %s.\n", fname, lineNumber, why);
    load.stopped = true;
}

// Counts one more file opening of the load; false (and the load stops) past the bound.
static bool mayOpenAnother(const char* fname, int lineNumber)
{
    // Counted before the open is tried, so a file that fails to open uses up budget too. With 256
    // counted, the next request is refused.
    if (load.filesOpened >= maxFilesPerLoad) {
        char why[96];
        snprintf(why, sizeof why, "more than %d files opened", maxFilesPerLoad);
        stopLoad(fname, lineNumber, why);
        return false;
    }
    ++load.filesOpened;
    return true;
}

static bool mayRead(long long bytes, const char* fname, int lineNumber)
{
    // Added first and compared after: exactly 64 MiB passes, one byte more stops the load.
    load.bytesRead += bytes;
    if (load.bytesRead <= maxBytesPerLoad)
        return true;
    char why[96];
    snprintf(why, sizeof why, "more than %lld MiB read", maxBytesPerLoad / (1024 * 1024));
    stopLoad(fname, lineNumber, why);
    return false;
}

static int readFile(corvanthe_modules* m, const char* path)
{
    if (load.depth >= maxNesting)
        return -1;
    FILE* f = openRegularFile(path, nullptr);
    if (!f)
        return -1;
    // Pushed after the open succeeded, so the early returns leave depth alone, and before the
    // first line is parsed, so a line that names this same file finds it in the list.
    canonicalPath(path, load.paths[load.depth]);
    ++load.depth;

    char line[maxLineLength + 1];
    int lineNumber = 0;
    while (!load.stopped && fgets(line, sizeof line, f)) {
        ++lineNumber;
        const size_t len = strlen(line);
        if (!mayRead(static_cast<long long>(len), path, lineNumber))
            break;
        // A full buffer without a newline is either a line of exactly 2047 characters or the head
        // of a longer one, and the next character tells which. A longer line is dropped whole;
        // otherwise its head would be parsed with a cut value and its rest taken for a new line.
        if (len == maxLineLength && line[len - 1] != '\n') {
            int c = fgetc(f);
            if (c != '\n' && c != EOF) {
                fprintf(stderr, "%s:line %d: line longer than %d characters, skipped.\n", path, lineNumber,
                        maxLineLength);
                // Starts at 1 for the character already held in c.
                long long skipped = 1;
                while ((c = fgetc(f)) != EOF && c != '\n')
                    ++skipped;
                if (!mayRead(skipped, path, lineNumber))
                    break;
                continue;
            }
        }
        parseConfigurationLine(m, path, lineNumber, line);
    }

    --load.depth;
    fclose(f);
    return load.stopped ? -1 : 0;
}

int parseConfigurationFile(corvanthe_modules* m, const char* path)
{
    // A read from inside a load counts towards that load.
    if (load.depth > 0)
        return load.stopped || !mayOpenAnother(path, 0) ? -1 : readFile(m, path);
    // The top-level file is the first opening, which leaves 255 for nested ones.
    load.filesOpened = 1;
    load.bytesRead = 0;
    load.stopped = false;
    return readFile(m, path);
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Writes the terminator at end or further left, so end must point to a writable character. An
// all-blank range becomes empty text.
static void trimTrailingBlanks(char* begin, char* end)
{
    while (end > begin && isBlank(end[-1]))
        --end;
    *end = '\0';
}

static void readNestedFile(corvanthe_modules* m, const char* fname, int lineNumber, const char* target)
{
    // Both refusals come before the opening is counted, so they cost no budget, and the outer file
    // goes on with its next line.
    if (load.depth >= maxNesting) {
        fprintf(stderr, "%s:line %d: config.read %s refused: nesting deeper than %d files.\n", fname, lineNumber,
                target, maxNesting);
        return;
    }
    if (isBeingRead(target)) {
        fprintf(stderr, "%s:line %d: config.read %s refused: the file is already being read.\n", fname,
                lineNumber, target);
        return;
    }
    if (mayOpenAnother(fname, lineNumber))
        readFile(m, target);
}

static void readProgrammeFile(corvanthe_modules* m, const char* fname, int lineNumber, const char* path)
{
    const config_claimers& c = m->claimers;
    if (!c.readProgrammes || !mayOpenAnother(fname, lineNumber))
        return;
    long long size = 0;
    FILE* f = openRegularFile(path, &size);
    if (!f)
        return;
    // What the reader takes from the stream cannot be counted here, so the whole file size is
    // charged up front. The stream is closed below once the reader returns, so the reader must
    // neither close nor keep it.
    if (mayRead(size, fname, lineNumber))
        c.readProgrammes(c.programmeUser, f, path);
    fclose(f);
}

// Edits text in place, so it must be writable; key and value point into it. "  Gain = 0.5 # loud"
// gives "Gain" and "0.5". "a=b=c" gives the value "b", since a second '=' ends it.
void parseConfigurationLine(corvanthe_modules* m, const char* fname, int lineNumber, char* text)
{
    char* s = text;
    while (isBlank(*s))
        ++s;
    if (*s == '\0' || *s == '#')
        return;
    if (*s == '=') {
        fprintf(stderr, "%s:line %d: empty parameter name.\n", fname, lineNumber);
        return;
    }

    char* keyEnd = s;
    while (*keyEnd && *keyEnd != '=')
        ++keyEnd;
    // Noted before the key is trimmed, because the terminator may overwrite the '='. A '#' inside
    // the key is kept: it starts a comment only at the head of the line or in the value.
    const bool hasValue = *keyEnd == '=';
    char* value = keyEnd + (hasValue ? 1 : 0);
    trimTrailingBlanks(s, keyEnd);

    if (hasValue) {
        while (isBlank(*value))
            ++value;
        char* valueEnd = value;
        while (*valueEnd && *valueEnd != '=' && *valueEnd != '#')
            ++valueEnd;
        trimTrailingBlanks(value, valueEnd);
    } else {
        value = keyEnd;  // empty text
    }

    const bool isConfigRead = strcasecmp(s, "config.read") == 0;
    const bool isProgramRead = strcasecmp(s, "program.read") == 0;
    if ((isConfigRead || isProgramRead) && *value == '\0') {
        fprintf(stderr, "%s:line %d: %s needs a file name.\n", fname, lineNumber, s);
        return;
    }
    if (isConfigRead) {
        readNestedFile(m, fname, lineNumber, value);
        return;
    }
    if (isProgramRead) {
        readProgrammeFile(m, fname, lineNumber, value);
        return;
    }

    const configfile_context cfg = { fname, lineNumber, s, value };
    distributeParameter(m, &cfg);
}

/* ---- documentation ------------------------------------------------------- */

const config_doc_row* mainDoc()
{
    // Holds just the closing row, so formatDoc prints the title and no parameters.
    static const config_doc_row doc[] = { DOC_SENTINEL };
    return doc;
}

// The id lookup matches by prefix, so the name found is compared again in full:
// "reverb.mix-preset" finds "reverb.mix" and is turned down. An unknown key yields a null name.
static bool isControlFunctionName(const char* key)
{
    const char* name = getCCFunctionName(getCCFunctionId(key));
    return name && strcmp(name, key) == 0;
}

static const char* typeLetter(int type)
{
    switch (type) {
    case CFG_TEXT: return "S";
    case CFG_DOUBLE:
    case CFG_DECIBEL: return "D";
    case CFG_FLOAT: return "F";
    case CFG_INT: return "I";
    default: return "?";
    }
}

void formatDoc(const char* title, const config_doc_row* table)
{
    printf("Parameters for '%s':\n", title);
    // A null table prints the title alone. The "*" marks a key that is also the full name of a
    // controller function, and a missing or empty default shows as "?".
    for (const config_doc_row* row = table; row && row->name; ++row) {
        if (strlen(row->name) >= 40)
            fprintf(stderr, "PROPERTY NAME IS TOO LONG -- PLEASE REPORT THIS BUG\n");
        printf("  %-40s   %s%s (%s)\n", row->name, typeLetter(row->type),
               isControlFunctionName(row->name) ? "*" : " ", row->dflt && *row->dflt ? row->dflt : "?");
        if (row->desc && *row->desc)
            printf("    %s\n", row->desc);
    }
    printf("\n");
}
