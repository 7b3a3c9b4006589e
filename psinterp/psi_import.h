// psi_import.h - the interpreter as the EPS importer: start-up with the
// "EPS_SHAPES" prologue, one sandboxed run per file, and the registration
// with the import road of the presentation files.
//
// Each file runs in its own copy of the system dictionary (with a fresh
// user dictionary above it), so nothing a file defines outlives its run;
// only the file itself may be opened, read-only; the run's limits
// (operations, time, memory, stack depths) end a runaway program.
#pragma once
#include <cstddef>
#include <cstdio>

struct Ll2List;
struct Vrect;
struct PsObject;

// Registers the EPS importer with the import road; on the first import the
// prologue is read from "dorozede.vr" in the directory that `resource_dir`
// names then.  The shell calls it once at start-up.
void psi_Init(const char* (*resource_dir)());
// Starts the interpreter with this prologue text (null: the resource's).
// 0, or -1 when the prologue cannot be had or fails.
int psi_Start(const char* prologue);
// Drops the interpreter's state (the shut-down list calls it).
void psi_Shutdown();
// Runs the file with shape capture under the base transform; the captured
// objects (the caller owns the list and its objects), or null when the
// interpreter cannot start.  *error: 0, or the error that ended the run.
Ll2List* psi_ImportFile(const char* path, const float base[6], int* error);
// Runs a program text in a sandboxed copy of the system dictionary (tests,
// tools); 0, or the error that ended the run.
int psi_RunText(const char* text);
// The %%BoundingBox of the file's header comments (llx, lly, urx, ury in
// the file's points); 0, or -1 when it has none with an area.
int psi_BoundingBox(const char* path, double box[4]);
// The PostScript name of an error code ("undefined", "typecheck").
const char* psi_ErrorName(int error);
// After psi_ImportFile: the tag of the notice that says what ended the run
// before the file's end, with its detail in `detail` ("undefined: foo",
// or the name of a refused operator the file needs); IMPORT1010 when
// text in an encrypted font was left out (the detail names the font);
// IMPORT1009 when only the first page was taken; null when the run went
// to its end (or a limit ended it, which refuses the file).
const char* psi_RunNotice(char* detail, size_t size);
// 1 when the error is one of the run limits (a refused file).
int psi_ErrorIsLimit(int error);
// Adds captured objects to a drawing as one group; takes the list over.
int psi_PlaceObjects(Vrect* drawing, Ll2List* objects);
// Destroys captured objects and their list.
void psi_DiscardObjects(Ll2List* objects);
