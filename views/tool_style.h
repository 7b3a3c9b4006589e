// tool_style.h - the style apply and save dialogs of "style_ui.vr", and the
// commands on a presentation's style: re-apply it, make the current scene
// the title master, apply a style file by path.
//
// Both dialogs browse the style directory ("KV_STYLE_DIR", else the
// preferences' document folder).  The apply dialog previews a style file
// (its name and the thumbnails of its scene master and title master) and
// gives it to the current presentation; the save dialog writes the current
// presentation's style to a file, named by the description typed.
#pragma once
#include "kit/glx_string.h"

struct GlxConfirm;
struct GlxImage;
struct Presentation;

enum ToolStyleDialogKind { STYLE_DIALOG_APPLY = 0, STYLE_DIALOG_SAVE = 1 };

// Applies the style file dir/name to the current presentation (a relative
// path is taken from the presentation's document folder): 1 applied, 0 not
// (no presentation; notice "AF1008" naming a file that cannot be read).
int tool_StyleApplyFile(const GlxChar* dir, const GlxChar* name);
// "C_MB_PRE_STYL", "C_MB_PRE_SAVSTY": the two dialogs.
void tool_CmdStyleApplyDialog();
void tool_CmdStyleSaveDialog();
// "C_MB_REAPPLY": the current presentation's own style again (only with a
// style and a current scene); 1 when applied.
int tool_CmdStyleReapply();
// "C_MB_SET_TEMPLATE": the scene being edited (the scene master in master
// mode) copied into the title master, as one undo step that marks the
// presentation modified and tells the style changed; 1 when done.
int tool_CmdSetTemplate();

// The dialogs' actions as the directory list raises them (tests drive
// them): preview a path (1 when it is a style file), confirm a path
// (apply: 1 applied; save: 1 written).
int tool_StylePreview(int kind, const GlxChar* path);
int tool_StyleConfirm(int kind, const GlxChar* path);
// A dialog and its preview (null before the dialog is built); tests.
GlxConfirm* tool_StyleDialog(int kind);
const GlxChar* tool_StylePreviewName(int kind);
const GlxChar* tool_StylePreviewDescription(int kind);
GlxImage* tool_StylePreviewImage(int kind, int title);
const GlxChar* tool_StyleDirectory();

// Where a preview image goes in its item (kit coordinates, y up): centred
// across when narrower than the item, else at its left; centred up and
// down when lower than the item, else at its top.
void tool_ThumbnailPlace(int item_x, int item_y, int item_w, int item_h, int image_w, int image_h, int* x,
                         int* y);
