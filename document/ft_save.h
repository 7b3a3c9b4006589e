// ft_save.h - saving presentations to their own files, backups and the
// autosave file.
//
// Every save writes a new file beside the document (".kvsave-<pid>-XXXXXX"
// in the same directory), syncs it and renames it over the document only
// when the whole write succeeded, then syncs the directory; so a failed or
// killed save (a full disk, a size limit, Stop, an input/output error, a
// scene that cannot be written) never destroys the previous document, and
// the document's name always holds either the old or the new file.  With
// the "backup" preference the previous document is hard-linked to its
// backup name just before the rename.  A document reached through a
// symbolic link of the user's own is saved in the link's target; the link
// stays.  Another user's link (in a shared folder) is never followed, and
// the autosave file is never written through a link or into a file that
// is not the user's own.  Temporary
// files of processes that died while saving are removed by the next save
// in that folder.  Every failed save posts a notice that says why.
#pragma once
#include <cstdio>
#include "kit/glx_string.h"

struct Presentation;

int   ft_SavePresentation(Presentation* p);
int   ft_SaveToPath(Presentation* p, const GlxChar* path);
int   ft_SaveWithBackup(Presentation* p, const GlxChar* path);
int   ft_Autosave(Presentation* p);
void  ft_RemoveAutosave(const GlxChar* path);
// A document's autosave file ("<name>.sav") is written beside it, unless
// the hook names another folder for the document's path (an untitled
// presentation, which has no folder of its own): a new string, empty when
// the document is not to be autosaved at all; null keeps it beside.
void  ft_SetAutosaveFolder(GlxChar* (*folder)(const GlxChar* path));
int   ft_SaveBadSceneAsk();
// A new or emptied file to write: a link of the user's own leads to its
// file, another user's link or file in a shared folder is refused with a
// notice; the mode is set on the open file.  Null after a notice.
FILE* ft_CreateFile(const GlxChar* path, unsigned mode);
// Writes a whole new file at `path` as a presentation is saved: into a
// private file beside it, put in place of the old one by a rename once it
// is complete, so that the old file stays whole for whoever still reads it
// (a presentation keeps its pictures in a mapping of its own file) and on
// any failure.  `write` answers 1 when it wrote everything.  Names are
// checked as ft_CreateFile checks them; the new file has `mode`.  1 on
// success; 0 after a notice (or none when `write` failed: its own).
int   ft_WriteReplacing(const GlxChar* path, unsigned mode, int (*write)(FILE* file, void* data), void* data);
// Whether anything is at the name, a dangling link included.
int   ft_NameTaken(const GlxChar* path);
// 1 when writing to `path` may go ahead: nothing is there, or the user
// agreed to replace it (asked with FT1000, or FT1015 naming the file a
// link leads to); 0 when the user declined or the name was refused
// (FT1016: another user's link).
int   ft_ConfirmOverwrite(const GlxChar* path);
// The same question, telling the two refusals apart: 1 go ahead, 0 the
// user declined, -1 the name was refused (FT1016).
int   ft_OverwriteAnswer(const GlxChar* path);
void  ft_SaveProgressBegin(const GlxChar* path);
int   ft_SaveProgress(FILE* file);
int   ft_SaveProgressEnd();
// Process-wide switches of the save road.
void  ft_SetConfirmOverwrite(int on);
void  ft_SetSaveDialogMode(int mode);
// The backup extension (the text of SAVE_AS_BACKUP; ".bak" by default);
// 0, or QXDR_ERR_NOMEM with the extension as it was.
int   ft_SetBackupExtension(const GlxChar* ext);

// Steps of a save at which a test can make the system fail.
enum FtSaveStep {
    FT_STEP_CREATE, FT_STEP_WRITE, FT_STEP_FLUSH, FT_STEP_FSYNC, FT_STEP_CLOSE,
    FT_STEP_LINK, FT_STEP_RENAME, FT_STEP_DIRSYNC,
};
// Test seam: the hook is asked before each step (before every write call
// for FT_STEP_WRITE); a non-zero answer is the errno the step fails with.
// Null (the default): no failures are made up.
void  ft_SetSaveFaultHook(int (*hook)(int step));
