// The programme table: 129 partial registrations that a MIDI programme change
// installs, filled from the built-in table and extended by .pgm files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

struct configfile_context;
struct config_doc_row;
struct midi_targets;

constexpr int numProgrammes = 129;
constexpr int programmeNameBytes = 24;
constexpr int programmeNameLength = 21;  // bytes kept of a name

// Bits of programme::flags: which fields the programme sets.
enum : uint32_t {
    FL_INUSE = 0x1,
    FL_DRAWBR = 0x2,
    FL_VIBRATO = 0x100,
    FL_PRCENA = 0x200,
    FL_PRCVOL = 0x400,
    FL_PRCSPD = 0x800,
    FL_PRCHRM = 0x1000,
    FL_OVRSEL = 0x2000,
    FL_ROTSPD = 0x8000,
    FL_RVBMIX = 0x10000,
    FL_DRWRND = 0x20000,
    FL_KSPLTL = 0x40000,
    FL_LOWDRW = 0x80000,
    FL_PDLDRW = 0x100000,
    FL_KSPLTP = 0x200000,
    FL_TRA_PD = 0x400000,
    FL_TRA_LM = 0x800000,
    FL_TRA_UM = 0x1000000,
    FL_TRANSP = 0x2000000,
    FL_TRCH_A = 0x4000000,
    FL_TRCH_B = 0x8000000,
    FL_TRCH_C = 0x10000000,
    FL_VCRUPR = 0x20000000,
    FL_VCRLWR = 0x40000000,
};

// Values of programme::vibrato.
constexpr uint8_t vibratoChorusBit = 0x80;  // set for C1..C3, clear for V1..V3

// Bits of programme::vibrato_routing.
constexpr uint8_t routeLower = 1, routeUpper = 2;

// Values of programme::rotary_speed.
constexpr int16_t rotarySlow = 0, rotaryStop = 1, rotaryFast = 2;

struct programme {
    char name[programmeNameBytes];  // zero-terminated
    uint32_t flags;
    int upper_drawbars[9];  // 0..8, 16' first, 8 = fully out
    int lower_drawbars[9];
    int pedal_drawbars[9];
    uint8_t vibrato;
    uint8_t vibrato_routing;
    int16_t percussion;           // 1 on
    int16_t percussion_volume;    // 1 soft
    int16_t percussion_speed;     // 1 fast decay
    int16_t percussion_harmonic;  // 1 second harmonic
    int16_t overdrive;            // 1 on
    int16_t rotary_speed;
    float reverb_mix;  // 0..1
    int16_t lower_split, pedal_split;  // notes 0..127
    int16_t transpose, upper_transpose, lower_transpose, pedal_transpose;
    int16_t upper_split_transpose, lower_split_transpose, pedal_split_transpose;
};

struct progs_module {
    int controller_offset;  // 0 or 1, added to the MIDI program number
    int last_programme;     // slot the file reader last wrote; -1 before any
    programme programmes[numProgrammes];
};

// Slot 0 and slots 111..128 are empty.
extern const std::array<programme, numProgrammes> defaultprogrammes;

progs_module* allocProgs();  // null when out of memory
void freeProgs(progs_module* p);

// Audio thread: installs the programme of a MIDI program number.
void installProgram(const midi_targets* targets, unsigned program);

// 0 after reading to the end; 2 when the file cannot be opened, is not a
// regular file, or an error stops the reading (messages on standard error).
int loadProgrammeFile(progs_module* p, const char* path);
// The same for an open stream; name is used in the messages.
int readProgrammeStream(progs_module* p, FILE* file, const char* name);

// The drawbar text: nine digits 0..8, each optionally preceded by blanks, "-"
// or "_". 0, or -1 with the refusal message written into message.
int parseDrawbarRegistration(const char* text, int settings[9], char* message, int messageBytes);
// 1 negatory, 0 affirmative, -1 neither.
int isNegatory(const char* value);

int pgmConfig(progs_module* p, const configfile_context* cfg);
const config_doc_row* pgmDoc();
