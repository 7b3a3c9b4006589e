// ft_save.h - saving presentations to their own files, backups and the
// autosave file.
//
// Every save writes a new file beside the document (a private temporary
// name in the same directory) and renames it over the document only when
// the whole write succeeded, so a failed save (a full disk, Stop, a scene
// that cannot be written) never destroys the previous document.  With the
// "backup" preference the previous document is moved to its backup name
// at that moment too.
#pragma once
#include <cstdio>
#include "kit/glx_string.h"

struct Presentation;

int   ft_SavePresentation(Presentation* p);
int   ft_SaveToPath(Presentation* p, const GlxChar* path);
int   ft_SaveWithBackup(Presentation* p, const GlxChar* path);
int   ft_Autosave(Presentation* p);
void  ft_RemoveAutosave(const GlxChar* path);
int   ft_SaveBadSceneAsk();
FILE* ft_CreateFile(const GlxChar* path, unsigned mode);
int   ft_ConfirmOverwrite(const GlxChar* path);
void  ft_SaveProgressBegin(const GlxChar* path);
int   ft_SaveProgress(FILE* file);
int   ft_SaveProgressEnd();
// Process-wide switches of the save road.
void  ft_SetConfirmOverwrite(int on);
void  ft_SetSaveDialogMode(int mode);
// The backup extension (the text of SAVE_AS_BACKUP; ".bak" by default).
void  ft_SetBackupExtension(const GlxChar* ext);
