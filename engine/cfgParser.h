// Engine configuration: "key = value" files, the typed getters every
// module's claimer parses with, and the documentation tables.
#pragma once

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
int parseConfigurationFile(corvanthe_modules* m, const char* path);
void parseConfigurationLine(corvanthe_modules* m, const char* fname, int lineNumber, char* text);
int distributeParameter(corvanthe_modules* m, const configfile_context* cfg);
int evaluateConfigKeyValue(corvanthe_modules* m, const char* key, const char* value);
// Keys accepted (claimed with a valid value) so far, counted over the process.
int configKeysAccepted();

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

const config_doc_row* mainDoc();
void formatDoc(const char* title, const config_doc_row* table);
void dumpConfigDoc();
