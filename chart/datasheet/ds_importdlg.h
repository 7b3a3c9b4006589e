// ds_importdlg.h - the import dialog of the datasheet window: the dialog
// "IMPORT_DATA" of "importdt.vr", in which the user walks the folders,
// picks a text file and imports it into the current chart's datasheet,
// and the text options dialog "TEXT_OPTIONS" of "toptions.vr".
//
// The module's state is one record per process, made by the first
// DS_FILE_IMP and freed by the shut-down list.  A failed import says why
// in the module's notice and leaves the datasheet as it was; the file's
// content never goes to any output.
#pragma once
#include "chart/datasheet/ds_import.h"
#include "kit/glx_string.h"

struct GlxConfirm;
struct GlxNotice;

// DS_FILE_IMP: makes the dialogs on first use (the current folder is then
// the document folder), refills the entry list from the current folder,
// shows the folder and opens the dialog.  0, or -1 when the dialog cannot
// be made (its resource file is missing).
int prn_ImportCommand();
// The commands of the two dialogs (IMP_UP, IMP_DOWN, IMP_HOME,
// IMP_OPTIONS, IMPORT_DATA_APPLY, IMPORT_DATA_HELP, TEXT_OPTIONS_APPLY);
// 1 when the command is one of them.
int prn_ImportDialogCommand(const char* command);

// Where the import starts: the preferences' document folder (a new kit
// string, or null).  Without it the import starts in the home folder.
void prn_SetDocumentDirHook(GlxChar* (*document_dir)());

// Reads the file name in the folder with the options of the options
// dialog into the current chart's datasheet.  0; -1 without a chart with
// a datasheet, or when the file cannot be read or imported (the notice
// then says why and the datasheet is as it was).
int prnRead(const char* file_name, const char* directory);

// The parts (tests): the dialogs (null before their first use), the
// current folder as native text ("" before the first use), the notice.
GlxConfirm* prn_ImportDialog();
GlxConfirm* prn_OptionsDialog();
const char* prn_CurrentDirectory();
GlxNotice*  prn_ImportNotice();
// The options dialog's values (the defaults before it exists) and the
// link toggle of the import dialog.
void prn_OptionsGet(PrnImportOptions* options, int* link);
// Takes the dialogs down and frees the module's state.
void prn_ImportDestroy();
