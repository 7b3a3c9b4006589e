// app_docviews.cpp - the outliner's and the sorter's windows: their
// drawing areas take the views' methods; the scroll bars, the outline
// commands (expand, collapse, promote, demote, move, show subtitles) and
// the edit commands of those views reach the views.
#include "shell/app_docviews.h"

#include <cstring>

#include "document/clip.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_image.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"
#include "shell/app_mainwin.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_viewbars.h"
#include "views/outline.h"
#include "views/sorter.h"

namespace {

// The handlers bound before ours, for the other views.
struct Chained {
    const char* tag;
    CommandHandler before;
};
Chained g_edit[] = {{"CUT", nullptr}, {"COPY", nullptr}, {"PASTE", nullptr}, {"C_MB_EDT_CLER", nullptr},
                    {"C_MB_EDT_SALL", nullptr}};

Presentation* pres_of(CommandContext* c) { return c->window ? app_WindowPresentation(c->window) : pres_Current(); }

int kind_of(CommandContext* c) { return app_ViewKindOf(pres_of(c), c->window); }

GlxDialogItem* item_of(CommandContext* c, const char* tag) {
    return c->window ? glx_DialogFindItemNamed(c->window, tag) : nullptr;
}

// After a paste that pasted nothing: when the clipboard names a transfer
// file of ours that does not read, the user is told; an empty clipboard,
// or one holding what another program put there, pastes nothing quietly.
void paste_outcome(int status) {
    if (status < 0 && clip_ClipboardOffer() == CLIP_OFFER_DAMAGED) app_ShellNotice("CLIP1000", nullptr, 0);
}

void edit_command(CommandContext* c) {
    const char* name = glx_TagName(c->command);
    Presentation* p = pres_of(c);
    int kind = kind_of(c);
    auto is = [&](const char* t) { return std::strcmp(name, t) == 0; };
    if (kind == VIEW_KIND_OUTLINER && p) {
        if (is("CUT")) ol_DeleteSelection(p, 1);
        else if (is("C_MB_EDT_CLER")) ol_DeleteSelection(p, 0);
        else if (is("COPY")) ol_CopySelection(p);
        else if (is("PASTE")) paste_outcome(ol_Paste(p));
        else if (GlxDialogItem* a = item_of(c, "O_DR")) ol_SelectAll(a);
        return;
    }
    if (kind == VIEW_KIND_SORTER && p) {
        if (is("CUT")) srt_DeleteSelection(p, 1);
        else if (is("C_MB_EDT_CLER")) srt_DeleteSelection(p, 0);
        else if (is("COPY")) srt_CopySelection(p);
        else if (is("PASTE")) paste_outcome(srt_Paste(p));
        else srt_SelectAll(p);
        return;
    }
    for (Chained& e : g_edit)
        if (is(e.tag) && e.before) e.before(c);
}

void outline_command(CommandContext* c) {
    Presentation* p = pres_of(c);
    if (!p) return;
    struct Controls {
        Presentation* p;
        GlxDialog* w;
        ~Controls() { app_OutlineFoldControls(p, w); }
    } controls{p, c->window};   // after the command, whatever it changed
    const char* name = glx_TagName(c->command);
    auto is = [&](const char* t) { return std::strcmp(name, t) == 0; };
    if (is("EXPAND")) ol_CmdExpandAll(p);
    else if (is("COLLAPSE")) ol_CmdCollapseAll(p);
    else if (is("EXPAND_SLIDE")) ol_CmdExpandScene(p, 1);
    else if (is("COLLAPSE_SLIDE")) ol_CmdExpandScene(p, 0);
    else if (is("SHOW_S_AND_F")) ol_SetShowSAndF(p, !ol_ShowSAndF(p));
    else {
        int d = is("MOVE_UP") ? OL_MOVE_UP : is("MOVE_DOWN") ? OL_MOVE_DOWN : is("PROMOTE") ? OL_PROMOTE : OL_DEMOTE;
        ol_Batch(p, 1);
        ol_ShiftSelection(p, d);
        ol_Batch(p, 0);
    }
}

void scroll_command(CommandContext* c) {
    Presentation* p = pres_of(c);
    if (!p || !c->item) return;
    long v = glx_ItemGetValue(c->item);
    if (std::strcmp(glx_TagName(c->command), "O_VS") == 0) ol_ScrollBarTo(p, v);
    else srt_ScrollBarTo(p, v);
}

// The views' operations for the shell's edit, outline and scroll-bar
// commands (app_CmdEdit, app_CmdOutline), which the view modules bind
// after this: without them those commands would do nothing in these views.
Presentation* area_pres(GlxDialogItem* area) { return area ? ol_AreaPresentation(area) : nullptr; }

AppViewEditOps view_ops() {
    AppViewEditOps ops{};
    ops.outline_delete = [](GlxDialogItem* a, int copy) { ol_DeleteSelection(area_pres(a), copy); };
    ops.outline_copy = [](GlxDialogItem* a) { ol_CopySelection(area_pres(a)); };
    ops.outline_paste = [](GlxDialogItem* a) { paste_outcome(ol_Paste(area_pres(a))); };
    ops.outline_select_all = [](GlxDialogItem* a) { ol_SelectAll(a); };
    ops.outline_shift = [](Presentation* p, int direction) { ol_ShiftSelection(p, direction); };
    ops.outline_scroll = ol_ScrollBarTo;
    ops.outline_show_s_and_f = ol_ShowSAndF;
    ops.outline_set_show_s_and_f = ol_SetShowSAndF;
    ops.sorter_delete = [](GlxDialogItem* a, int copy) { srt_DeleteSelection(area_pres(a), copy); };
    ops.sorter_copy = [](GlxDialogItem* a) { srt_CopySelection(area_pres(a)); };
    ops.sorter_paste = [](GlxDialogItem* a) { paste_outcome(srt_Paste(area_pres(a))); };
    ops.sorter_select_all = srt_SelectAll;
    ops.sorter_scroll = srt_ScrollBarTo;
    ops.sorter_selected_scene = srt_SelectedScene;
    return ops;
}

}  // namespace

void app_OutlineFoldControls(Presentation* p, GlxDialog* w) {
    if (!p || !w) return;
    const bool folded = ol_ShowSAndF(p) != 0;
    if (GlxMenu* bar = glx_DialogGetMenuBar(w))
        if (const GlxChar* t = app_StringRef(folded ? "C_SHOW_S_F" : "C_HIDE_S_F"))
            glx_MenuSetEntryTitle(bar, glx_InternTag("SHOW_S_AND_F"), t);
    if (GlxDialogItem* cell = glx_DialogFindItemNamed(w, "P_SHOW_S_AND_F"))
        if (GlxImage* img = app_NamedImage(folded ? "SHOW_S_AND_F_OFF_IMAGE" : "SHOW_S_AND_F_ON_IMAGE"))
            if (GlxImage* copy = glx_ImageCopy(img)) glx_PaletteItemSetImage(cell, 0, 0, copy);
}

void app_DocViewsInit(GlxClass* outline_class, GlxClass* sorter_class) {
    ol_ClassInit(outline_class);
    srt_ClassInit(sorter_class);
    AppViewEditOps ops = view_ops();
    app_SetViewEditOps(&ops);
    static bool bound = false;
    if (bound) return;
    bound = true;
    for (Chained& e : g_edit) {
        CommandHandler before = cmd_SetHandler(e.tag, edit_command);
        if (before != edit_command) e.before = before;
    }
    for (const char* t : {"EXPAND", "COLLAPSE", "EXPAND_SLIDE", "COLLAPSE_SLIDE", "SHOW_S_AND_F", "MOVE_UP",
                          "MOVE_DOWN", "PROMOTE", "DEMOTE"})
        cmd_SetHandler(t, outline_command);
    cmd_SetHandler("O_VS", scroll_command);
    cmd_SetHandler("S_VS", scroll_command);
}
