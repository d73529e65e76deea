// Engine configuration: "key = value" files, the typed getters every
// module's claimer parses with, and the documentation tables.
#pragma once

#include <cstdio>

struct corvanthe_modules;

// One key offered to the claimers. Texts belong to the caller and live only
// for the call; a claimer that keeps one copies it.
struct configfile_context {
    const char* fname;  // "---internal config---" for evaluateConfigKeyValue
    int linenumber;     // from 1; 0 for generated keys
    const char* name;
    const char* value;  // never null
};

enum conftype { CFG_TEXT = 0, CFG_DOUBLE = 1, CFG_DECIBEL = 2, CFG_FLOAT = 3, CFG_INT = 4 };

// One row of a module's documentation table; a table ends with a null name.
struct config_doc_row {
    const char* name;
    int type;  // conftype
    const char* dflt;
    const char* desc;
    const char* unit;
    float min, max, step;
};

#define DOC_SENTINEL { nullptr, CFG_TEXT, "", "", "", 0, 0, 0 }

// Claimer: 1 taken, -1 taken with a bad value (already reported), 0 not ours.
using config_claimer = int (*)(void* module, const configfile_context* cfg);
// Reads an open programme file for a "program.read" line; 0 read, -1 refused.
using programme_reader = int (*)(void* user, FILE* file, const char* path);

constexpr int maxConfigClaimers = 12;

// Who hears the keys of a configuration: every claimer is offered every key,
// in the order of registration; key prefixes keep them apart.
struct config_claimers {
    struct {
        config_claimer claim;
        void* module;
    } list[maxConfigClaimers];
    int count;
    programme_reader readProgrammes;  // null: "program.read" lines read nothing
    void* programmeUser;
};

void addConfigClaimer(config_claimers* c, config_claimer claim, void* module);
void setProgrammeReader(config_claimers* c, programme_reader reader, void* user);

// One top-level read opens at most this many files (nested config.read and
// program.read lines included) and reads at most this many bytes in all;
// past either, the read stops with a message.
constexpr int maxFilesPerLoad = 256;
constexpr long long maxBytesPerLoad = 64LL * 1024 * 1024;

// 0 after the file was read; -1 when it cannot be opened, is not a regular
// file, or the read was stopped at a bound (all reported on standard error).
int parseConfigurationFile(corvanthe_modules* m, const char* path);
void parseConfigurationLine(corvanthe_modules* m, const char* fname, int lineNumber, char* text);
int distributeParameter(corvanthe_modules* m, const configfile_context* cfg);
int evaluateConfigKeyValue(corvanthe_modules* m, const char* key, const char* value);
// Keys accepted (claimed with a valid value) so far, counted over the process.
int configKeysAccepted();

// Opens a file for reading only when it is a regular file: a FIFO, a device
// or a directory would block, never end or read as empty. Null when refused,
// after "<path>: <reason>" or "<path>: not a regular file" on standard error.
// *size gets the file's size when asked.
FILE* openRegularFile(const char* path, long long* size);

const char* getConfigValue(const configfile_context* cfg);
void showConfigfileContext(const configfile_context* cfg, const char* message);

int getConfigParameter_i(const char* par, const configfile_context* cfg, int* out);
int getConfigParameter_ir(const char* par, const configfile_context* cfg, int* out, int min, int max);
int getConfigParameter_d(const char* par, const configfile_context* cfg, double* out);
int getConfigParameter_dr(const char* par, const configfile_context* cfg, double* out, double min, double max);
int getConfigParameter_f(const char* par, const configfile_context* cfg, float* out);
int getConfigParameter_fr(const char* par, const configfile_context* cfg, float* out, float min, float max);

void configIntUnparsable(const configfile_context* cfg);
void configDoubleUnparsable(const configfile_context* cfg);
void configIntOutOfRange(const configfile_context* cfg, int min, int max);
void configDoubleOutOfRange(const configfile_context* cfg, double min, double max);
int setConfigInt(int* out, const configfile_context* cfg);
int setConfigDouble(double* out, const configfile_context* cfg);
int setConfigRangeInt(int* out, const configfile_context* cfg);

// Numbers as the "C" locale reads them, whatever the process locale is and
// without touching it (other threads read it). Same prefix rules as scanf:
// leading blanks skipped, the longest number taken, the rest ignored.
// Non-finite results ("nan", "inf", overflow) are refused. True when a
// number was read.
bool parseCDouble(const char* text, double* out);
bool parseCFloat(const char* text, float* out);
bool parseCInt(const char* text, int* out);
// A leading decimal integer as strtol reads it (blanks, a sign, digits);
// false when there is none. Values beyond long come back as LONG_MIN or
// LONG_MAX, which every range test refuses.
bool readLeadingInt(const char* text, long* out);

// Levels and gains that a key stores in single precision are limited to this
// magnitude (+60 dB): far beyond any useful setting, and small enough that
// the sums of every key's contributions stay finite in a float.
constexpr double maxConfigLevel = 1000.0;
// A real for a float field, within the level limit: 1 and stored; -1 with
// the unparsable or the range message.
int setConfigLevel(float* out, const configfile_context* cfg);

const config_doc_row* mainDoc();
void formatDoc(const char* title, const config_doc_row* table);
