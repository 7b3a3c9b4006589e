// prn_job.h - the PostScript print job: one file with DSC comments, the
// fixed prolog of abbreviations and the ISO Latin-1 encoding vector, one
// page per scene and a trailer that lists the fonts the job used; the
// progress of a running job on the status lines, with Stop.
//
// The job context is the presentation's PrintSettings record
// (document/pres_model.h).  Its run-time fields hold, while a job runs:
// `stream` the open FILE*, `current_attrs` a RenderAttrs, `font_list` an
// Ll2List of the FontDesc the job met (pointers into the texts, cleared at
// the job's end) and `download_mark` the last node already re-encoded.
// One job runs at a time; its state is process-wide.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kit/glx_string.h"

struct PrintSettings;
struct Presentation;
struct Scene;
struct Vrect;
struct FontDesc;

// ---- process-wide state ---------------------------------------------------------
// 0 print, 1 export: chooses the "PRINT_" or "PUBLISH_" progress texts.
extern int prn_OutputMode;
// The presentation the last print command or dialog worked for.
extern Presentation* prn_PrintTarget;
// Set while a job runs: every write passes its byte count; 0 refuses it.
typedef int (*PrnWriteHook)(long count);
extern PrnWriteHook prn_WriteHook;

// What the job needs of the shell beyond the presentation's shell hooks
// (status text, strings, Stop): the progress bar, the Stop button and the
// delayed revert of the status lines.  Any slot may be empty.
struct PrnStatusHooks {
    void (*progress)(Presentation* pres, int percent);
    void (*transfer)(Presentation* pres, int on);        // Stop button shown or hidden
    void (*revert)(Presentation* pres, int delay_seconds);
};
void prn_SetStatusHooks(const PrnStatusHooks* hooks);   // null: all empty

// The progress counters (tests and the status line read them).
struct PrnProgress {
    int32_t current_page;
    int32_t pages_done;
    int32_t pages;           // pages in the job, at least 1
    long    bytes;           // bytes written
    long    mark_time;       // whole seconds at the last status update
    long    mark_bytes;      // byte total at the last status update
    int32_t percent;         // last percentage shown, 0..100
    char    last_tag[40];    // tag of the last status text shown
};
const PrnProgress* prn_Progress();
// A status text by tag with numbers for its placeholders, on the status
// lines; the progress bar, the Stop button and the revert (publishing
// drives them too).
void prn_StatusNumbers(const char* tag, const long* values, int count);
void prn_StatusProgress(int percent);
void prn_StatusTransfer(int on);
void prn_StatusRevert(int delay_seconds);

// ---- the job ---------------------------------------------------------------------
// Writes the job of prn_PrintTarget into the settings' fileName (resolved
// against the document, created owner-only).  0; -3 when the file cannot
// be created; -2 when the job fails or is stopped (the file stays).
int prn_PrintToFile();
// Writes the job into an open file (private temporary files of a printer
// job, tests).  0, or -2 as above.
int prn_PrintToStream(Presentation* pres, FILE* out);
// Header, pages and trailer of prn_PrintTarget into its settings' stream.
int prn_WriteJob();
int postscript_prolog(PrintSettings* s);
int postscript_page(PrintSettings* s, Scene* scene, int32_t page, int landscape);
int postscript_trailer(PrintSettings* s, int32_t pages);

// The prolog lines (abbreviations, vertical and kerned text procedures,
// the ISO Latin-1 vector), as written.
const char* prn_PrologText();

// The paper of a job: the page's own size (Letter, A4, ...) turned
// portrait; landscape scenes are turned onto it.
void prn_PaperSize(const Presentation* pres, float* width, float* height, int* landscape);

// A string literal of the first count characters: Latin-1 (characters
// above 255 as 0xA0), or Shift-JIS bytes when the encoding name is "sjis";
// "(", ")" and "\" escaped, other bytes outside 0x20..0x7E in octal.
int prn_PsWriteText(PrintSettings* s, const GlxChar* chars, int32_t count, const GlxChar* encoding);
int prn_PsWriteBytes(PrintSettings* s, const unsigned char* bytes, size_t length);
// The literal as a string (tests): what prn_PsWriteText writes.
size_t prn_PsLiteral(const GlxChar* chars, int32_t count, const GlxChar* encoding, char* out, size_t size);

// ---- progress ----------------------------------------------------------------------
void prn_ProgressBegin(int32_t first, int32_t last);
void prn_ProgressPage(int32_t page, int32_t done);
int  prn_ProgressWrite(long count);
void prn_ProgressUpdate();
void prn_ProgressEnd(int failed);

// ---- fonts -----------------------------------------------------------------------
void prn_FontListReset(PrintSettings* s);
int  prn_CollectDrawingFonts(PrintSettings* s, Vrect* drawing);
// The job's fonts met since the download mark: each new one re-encoded
// for Latin-1 under its own name; the mark moves to the last.  0, or -1
// when a write failed.
int  kvp_DownloadFonts(PrintSettings* s);
int  prn_FontSame(const FontDesc* a, const FontDesc* b);   // 0 when the same
// The PostScript name the text output asks for (empty when none).
size_t prn_FontPsName(FontDesc* d, char* out, size_t size);
// The names of the fonts the last job used, blank-separated (tests).
const char* prn_JobFonts();
