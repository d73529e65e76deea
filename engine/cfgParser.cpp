#include "cfgParser.h"

#include "../engine_host/midi.h"
#include "../engine_host/program.h"
#include "eqcomp.h"
#include "modules.h"
#include "overdrive.h"
#include "reverb.h"
#include "state.h"
#include "tonegen.h"
#include "whirl.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

double SampleRateD = 48000.0;

static const char* const internalFileName = "---internal config---";

/* ---- numbers in the "C" locale ------------------------------------------ */

static locale_t cNumericLocale()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool parseCDouble(const char* text, double* out)
{
    char* end = nullptr;
    const double v = strtod_l(text, &end, cNumericLocale());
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
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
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

int setConfigRangeInt(int* out, const configfile_context* cfg)
{
    if (strchr(cfg->value, '.')) {
        double d;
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
    const int rv = getRealInRange(par, cfg, &v, min, max);
    if (rv == 1)
        *out = static_cast<float>(v);
    return rv;
}

/* ---- distribution -------------------------------------------------------- */

static int mainConfig(corvanthe_modules*, const configfile_context*)
{
    return 0;
}

// Every claimer sees every key, in this order; key prefixes keep them apart.
// A module that is not in the block claims nothing.
using claimer = int (*)(corvanthe_modules*, const configfile_context*);
static const claimer claimers[] = {
    mainConfig,
    [](corvanthe_modules* m, const configfile_context* c) { return m->midicfg ? midiConfig(m->midicfg, c) : 0; },
    [](corvanthe_modules* m, const configfile_context* c) { return m->progs ? pgmConfig(m->progs, c) : 0; },
    [](corvanthe_modules* m, const configfile_context* c) { return m->tonegen ? oscConfig(m->tonegen, c) : 0; },
    [](corvanthe_modules* m, const configfile_context* c) { return m->tonegen ? scannerConfig(m->tonegen, c) : 0; },
    [](corvanthe_modules* m, const configfile_context* c) { return m->preamp ? ampConfig(m->preamp, c) : 0; },
    [](corvanthe_modules* m, const configfile_context* c) { return m->whirl ? whirlConfig(m->whirl, c) : 0; },
    [](corvanthe_modules* m, const configfile_context* c) { return m->reverb ? reverbConfig(m->reverb, c) : 0; },
};

// Keys taken with a valid value since the process started; a file reader
// compares the count before and after to learn whether any line was accepted.
static int acceptedKeys = 0;

int configKeysAccepted()
{
    return acceptedKeys;
}

int distributeParameter(corvanthe_modules* m, const configfile_context* cfg)
{
    int sum = 0;
    for (claimer claim : claimers)
        sum += claim(m, cfg);
    if (sum > 0)
        ++acceptedKeys;
    if (sum != 0)
        rc_add_cfg(m->state, cfg);
    else
        fprintf(stderr, "%s:%d:%s=%s:Not claimed by any module.\n", cfg->fname, cfg->linenumber, cfg->name,
                cfg->value);
    return sum;
}

int evaluateConfigKeyValue(corvanthe_modules* m, const char* key, const char* value)
{
    const configfile_context cfg = { internalFileName, 0, key, value ? value : "" };
    return distributeParameter(m, &cfg);
}

/* ---- files --------------------------------------------------------------- */

// Files being read, outermost first: config.read may nest, but never into a
// file already open and never deeper than maxNesting.
static constexpr int maxNesting = 16;
static constexpr int maxLineLength = 2047;

namespace {
struct IncludeStack {
    int depth = 0;
    char paths[maxNesting][PATH_MAX];
};
}
static thread_local IncludeStack includeStack;

static void canonicalPath(const char* path, char* out)
{
    if (!realpath(path, out))
        snprintf(out, PATH_MAX, "%s", path);
}

static bool isBeingRead(const char* path)
{
    char canonical[PATH_MAX];
    canonicalPath(path, canonical);
    for (int i = 0; i < includeStack.depth; ++i)
        if (strcmp(includeStack.paths[i], canonical) == 0)
            return true;
    return false;
}

int parseConfigurationFile(corvanthe_modules* m, const char* path)
{
    if (includeStack.depth >= maxNesting)
        return -1;
    FILE* f = fopen(path, "r");
    if (!f) {
        perror(path);
        return -1;
    }
    canonicalPath(path, includeStack.paths[includeStack.depth]);
    ++includeStack.depth;

    char line[maxLineLength + 1];
    int lineNumber = 0;
    while (fgets(line, sizeof line, f)) {
        ++lineNumber;
        const size_t len = strlen(line);
        if (len == maxLineLength && line[len - 1] != '\n') {
            int c = fgetc(f);
            if (c != '\n' && c != EOF) {
                fprintf(stderr, "%s:line %d: line longer than %d characters, skipped.\n", path, lineNumber,
                        maxLineLength);
                while ((c = fgetc(f)) != EOF && c != '\n') {}
                continue;
            }
        }
        parseConfigurationLine(m, path, lineNumber, line);
    }

    --includeStack.depth;
    fclose(f);
    return 0;
}

static bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

static void trimTrailingBlanks(char* begin, char* end)
{
    while (end > begin && isBlank(end[-1]))
        --end;
    *end = '\0';
}

static void readNestedFile(corvanthe_modules* m, const char* fname, int lineNumber, const char* target)
{
    if (includeStack.depth >= maxNesting) {
        fprintf(stderr, "%s:line %d: config.read %s refused: nesting deeper than %d files.\n", fname, lineNumber,
                target, maxNesting);
        return;
    }
    if (isBeingRead(target)) {
        fprintf(stderr, "%s:line %d: config.read %s refused: the file is already being read.\n", fname,
                lineNumber, target);
        return;
    }
    parseConfigurationFile(m, target);
}

static void readProgrammeFile(corvanthe_modules* m, const char* path)
{
    if (m->progs)
        loadProgrammeFile(m->progs, path);
}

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
        readProgrammeFile(m, value);
        return;
    }

    const configfile_context cfg = { fname, lineNumber, s, value };
    distributeParameter(m, &cfg);
}

/* ---- documentation ------------------------------------------------------- */

const config_doc_row* mainDoc()
{
    static const config_doc_row doc[] = { DOC_SENTINEL };
    return doc;
}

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

void dumpConfigDoc()
{
    printf("Configuration keys are written as key=value, one per line.\n"
           "The letter after each key gives the type of its value:\n"
           "  S text, D real number (also used for decibels), F real number, I integer.\n"
           "A '*' marks a key that is also a controller function, which MIDI can move.\n"
           "The default follows in parentheses; '?' when there is none.\n\n");

    static const struct {
        const char* title;
        const config_doc_row* (*doc)();
    } tables[] = {
        { "Main", mainDoc },
        { "MIDI Parser", midiDoc },
        { "MIDI Program Parser", pgmDoc },
        { "Tone Generator", oscDoc },
        { "Vibrato Effect", scannerDoc },
        { "Preamp/Overdrive Effect", ampDoc },
        { "Leslie Cabinet Effect", whirlDoc },
        { "Reverb Effect", reverbDoc },
    };
    for (const auto& t : tables)
        formatDoc(t.title, t.doc());

    printf("Filter Types (for Leslie):\n");
    for (unsigned type = 0; type < numFilterTypes; ++type)
        printf("  %d    %s\n", type, eqGetTypeString(type));
    printf("The gain parameter does not apply to low-pass filters.\n\n");

    printf("Controller functions that are not configuration keys:\n"
           "  upper.drawbar16 .. upper.drawbar1, lower.drawbar16 .. lower.drawbar1,\n"
           "  pedal.drawbar16 .. pedal.drawbar1: the drawbars, 0 pulled out (loudest) to 127 pushed in\n"
           "  rotary.speed-preset, rotary.speed-toggle, rotary.speed-select: rotary speaker speed\n"
           "  swellpedal1, swellpedal2: the expression (swell) pedals\n"
           "  vibrato.knob, vibrato.routing, vibrato.upper, vibrato.lower: vibrato and chorus\n"
           "  percussion.enable, percussion.decay, percussion.harmonic, percussion.volume: percussion\n"
           "  overdrive.enable, overdrive.character, overdrive.inputgain, overdrive.outputgain: overdrive\n\n");
}
