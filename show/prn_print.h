// prn_print.h - printing a presentation: the print and export commands,
// the print settings record's copy, the printers of this host (CUPS
// through `lpstat` and "/etc/printcap"), the print options dialog and its
// checks, and the hand-over of a finished job to `lp`.
//
// A print command opens the print options dialog ("PRT_CONFIRM" of
// "print.vr"); its apply writes the PostScript job (prn_job.h) to a file,
// or to a private temporary file that `lp` is given as an argument list
// (never through a shell) and that is removed afterwards.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "kit/glx_string.h"

struct PrintSettings;
struct Presentation;
struct GlxConfirm;

// ---- the settings record --------------------------------------------------------
// Copies every field; the destination gets its own copies of the two
// names (null stays null).  Returns the destination (null when memory ran
// out: the destination keeps its old names).
PrintSettings* prn_SettingsCopy(const PrintSettings* src, PrintSettings* dst);

// ---- printers ----------------------------------------------------------------------
enum { PRN_NAME_MAX = 100 };
// The reader of printcap entries: the character last read is held here.
struct PrintcapReader {
    FILE* file;
    int last;          // last character read, EOF once the end was seen
    int at_end;
};
// The names of the next entry, in order (empty at the end of the file).
// A name longer than PRN_NAME_MAX characters is dropped.
std::vector<std::string> prn_ReadPrintcapEntry(PrintcapReader* r);
// Every name of a printcap file, in file order.
std::vector<std::string> prn_ReadPrintcapFile(const char* path);
// The printers of this host: the default printer first, then the CUPS
// queues `lpstat` lists, then the names of "/etc/printcap"; no repeats.
// The default's name comes from `lpstat -d`, else `default_name`.
std::vector<std::string> prn_ReadPrinters(const char* default_name);
// Where the printer list looks (tests): the printcap file and the lpstat
// program (null: the standard ones).
void prn_SetPrinterSources(const char* printcap_path, const char* lpstat_program);
// Runs a program with an argument list (no shell), its standard output
// into *out when given; the exit status, or -1 when it could not run.
int prn_RunProgram(const std::vector<std::string>& args, std::string* out);
// Hands a PostScript file to the printer: `lp` [-d printer] -- file.  The
// program is `lp` unless set (tests).  0, or -1 with "PRINT1001" shown.
int prn_SubmitFile(const char* printer, const char* path);
void prn_SetLpProgram(const char* program);

// ---- the print options dialog, as values ----------------------------------------
// What the options dialog's fields hold.
struct PrnOptionsForm {
    int32_t range;            // 0 all, 1 current, 2 from-to
    std::string from, to;     // range fields
    int32_t to_file;          // destination: 1 file, 0 printer
    std::string printer;      // printer field
    std::string file;         // file field
    int32_t quality;          // 0 draft, 1 final, 2 custom
    std::string scale, copies;
};
// Fills the form from the settings of a presentation (the dialog's fill).
void prn_FormFill(Presentation* p, int export_mode, const char* default_printer, const char* default_file,
                  PrnOptionsForm* f);
// The range buttons: "PRT_R_ALL", "PRT_R_CURRENT", "PRT_R_RANGE".
void prn_FormRange(Presentation* p, const char* command, PrnOptionsForm* f);
// Reads scale, copies and quality into the settings: 0, or the notice tag
// of the first bad field ("PRINT1004" .. "PRINT1007") with nothing changed.
const char* prn_OptionsRead(const PrnOptionsForm* f, PrintSettings* s);
// The apply: range, destination and options into the presentation's
// settings, the corrected range back into the form.  0 accepted, or the
// tag of the notice that refused it ("PRINT1000" empty file name,
// "FT1002" directory not writable, "FT1000" overwrite refused,
// "PRINT1004" .. "PRINT1007").
const char* prn_OptionsApply(Presentation* p, int export_mode, const char* default_printer, PrnOptionsForm* f);
// Whether an output file may be written: null when it may, else the tag.
// An existing file asks "FT1000" (through the presentation's notice hook).
const char* prn_CheckOutputFile(Presentation* p, const char* name);

// The print after an accepted apply: to the file, or through `lp`.
// 0, -2 the job failed, -3 the file could not be made, -1 lp refused.
int prn_RunPrint(Presentation* p, int export_mode);

// ---- commands -------------------------------------------------------------------------
// The commands of the print dialog and the print commands ("C_SC_PRINT",
// "C_MB_FIL_PRNT", "VIEWER_FIL_PRNT", "C_MB_FIL_EXPT_PS", "C_MB_FIL_PRST",
// "PRT_CONFIRM_*", "PRT_R_*", "PRT_TOPRINTER", "PRT_TOFILE", "PRT_OPT_*",
// "PRT_FILESELECT", "PRT_PRTRSELECT"); 1 when the command is one of them.
int prn_DialogCommand(const char* command);
// The options dialog of a mode (null before its first use).
GlxConfirm* prn_OptionsDialog(int export_mode);
// The dialog's fields as a form and back (tests drive the dialog so).
void prn_DialogToForm(int export_mode, PrnOptionsForm* f);
void prn_FormToDialog(int export_mode, const PrnOptionsForm* f);
// Takes the dialogs down (shut-down).
void prn_DialogsDestroy();
// A presentation going away: no dialog works on it any more.
void prn_DialogsForget(Presentation* p);
