// app_pref.h - the user preferences and the preference file "kavaleer.ini".
//
// Three copies of `Preferences` live for the whole run: the defaults (from
// "pref.vr", dictionary P_DEFAULTS), the dialog's working copy and the
// values in force.  The file holds only values that differ from the
// defaults, one "key   value" line each after a comment line.
//
// Where the file lives: it is read from the folder the program started
// in, and where that folder has none from the user's home folder
// ($HOME/kavaleer.ini); the dialog writes it to the home folder.  A damaged file (not text, or a line longer
// than 256 characters) leaves the defaults in force and shows PREF1003; a
// failed write shows PREF1004 and returns a negative status.
#pragma once
#include <cstdint>
#include <string>
#include "kit/glx_string.h"

// The default font of new texts: a family name and a point size.  Held by
// name until the text engine's face list is available to resolve it.
struct PrefFont {
    GlxChar* family;     // owned, null for none
    int32_t size;
};

struct Preferences {
    int32_t morph;
    int32_t backup;
    int32_t lock;
    int32_t autosave;
    int32_t autosave_period;   // seconds
    int32_t show;
    int32_t compress;
    int32_t thumbnails;
    int32_t units;             // 0 inches, 1 centimetres, 2 points
    GlxChar* path;             // owned, null for none
    PrefFont font;
};

enum { PREF_LINE_MAX = 256, PREF_ROW_COUNT = 13, PREF_FONT_SIZE_MAX = 9999 };
extern const char* const pref_FileName;          // "kavaleer.ini"
extern const char* const pref_FileFirstLine;     // "# Quorin personal preference save file\n"

// Copies: 0 defaults, 1 working copy, 2 values in force.
Preferences* pref_Defaults();
Preferences* pref_Working();
Preferences* pref_InForce();
// Passes the settings in force on to the layers below that keep their own
// copy (the raster type of image paints); after every change of them.
void pref_InForceChanged();
void pref_Copy(Preferences* to, const Preferences* from);   // deep
void pref_Free(Preferences* p);                             // owned texts
int  pref_Equal(const Preferences* a, const Preferences* b);

// Loads the defaults from "pref.vr" (built-in values when the file or a
// value is missing).
void pref_LoadDefaults();
// Defaults, then the file; returns 0, or -1 when the file was damaged
// (PREF1003 shown; the lines before the damage are in force).
int  preferences_read();
// Writes the working copy; 0 on success, negative when it failed (PREF1004
// has then been shown).
int  preferences_write();

// Parsing and writing one file text (used by read and write; tests).
// Returns 0, or -1 at the first damaged line (the lines before it applied).
int  pref_ParseText(const char* text, size_t length, Preferences* into);
std::string pref_FormatText(const Preferences* values, const Preferences* defaults);

// The home folder's file (written, and read where the start-up folder
// has none) and the start-up folder's file: paths as native text.
std::string pref_UserFilePath();
std::string pref_StartupFilePath();

// Getters of the values in force.
int pref_Morph();
int pref_Backup();
int pref_Lock();
int pref_Autosave();
int pref_AutosavePeriod();
int pref_Show();
int pref_Compress();
int pref_Thumbnails();
int pref_Units();
const PrefFont* pref_Font();
// The default font as the text engine's font description (face by name,
// the default face when the family is not installed; the typed family is
// kept so it is written back).  Valid until the next call.
struct FontDesc;
const FontDesc* pref_FontDesc();
// Unit name by number (0..2): full name with the flag, else the
// abbreviation; from P_UNIT_NAMES of "pref.vr" (owned by the module).
const GlxChar* pref_UnitName(int unit, int full);
// The document directory: the start-up directory joined with the path
// preference; PREF1002 and the start-up directory when that names no
// accessible directory.  New kit string.
GlxChar* pref_DocumentDir();
// The same with another path in place of the one in force (the dialog's
// Apply); null path: the start-up directory.
GlxChar* pref_DocumentDirFor(const GlxChar* path);
struct GlxPath;
GlxPath* pref_DocumentDirPath();
// Where the autosave file of an untitled presentation goes: the document
// folder of the preferences when one is set and exists, else the user's
// data folder ($XDG_DATA_HOME/kavalerion, or ~/.local/share/kavalerion),
// made (mode 0700) when missing.  New string; null when there is none.
GlxChar* pref_AutosaveFolder();
// Makes the missing folders of a path, each for the user alone; false
// when one cannot be made or a part is not a folder.
bool pref_MakeFolders(const std::string& dir);
