// app_tooldlgs.cpp - the commands of the views' tool dialogs in the
// command table, and the shell's services handed down to them.
#include "shell/app_tooldlgs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chart/datasheet/ds_dialog.h"
#include "chart/datasheet/ds_find.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/graph/cg_graph.h"
#include "chart/table/tbl_table.h"
#include "core/undo.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "editor/ve_notebook.h"
#include "kit/glx_dialog.h"
#include "kit/glx_mem.h"
#include "kit/glx_path.h"
#include "shell/app_busy.h"
#include "shell/app_config.h"
#include "shell/app_help.h"
#include "shell/app_cmd.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "shell/app_strings.h"
#include "shell/app_toolrail.h"
#include "show/show_state.h"
#include "views/sorter.h"
#include "views/tool_background.h"
#include "views/tool_find.h"
#include "views/tool_goto.h"
#include "views/tool_hyperlink.h"
#include "views/tool_info.h"
#include "views/tool_stamp.h"
#include "views/tool_style.h"
#include "views/tool_shell.h"
#include "views/tool_speller.h"

namespace {
void notice(const char* tag, const GlxChar* arg, ToolNoticeAnswer answered) {
    msg_NoticePost(app_ShellNoticeObject(), tag, arg, answered);
}
int notice_wait(const char* tag, const GlxChar* arg) {
    return msg_NoticePostWait(app_ShellNoticeObject(), tag, arg);
}
void busy(int on) {
    if (on) app_BusyBegin();
    else app_BusyEnd();
}
const GlxChar* unit_name(int unit) { return pref_UnitName(unit, 0); }

// The drawing areas of the outliner, editor and master windows that exist,
// and the sorter's pictures (a scene's picture marked stale is drawn anew
// when the sorter paints).
void redraw_views(Presentation* p) {
    if (!p) return;
    srt_Redraw(p, 0);
    for (const ViewPair& v : p->views) {
        // The master view draws in the editor's area ("E_DR").
        const char* area = v.kind == VIEW_KIND_OUTLINER ? "O_DR"
                           : v.kind == VIEW_KIND_EDITOR || v.kind == VIEW_KIND_MASTER ? "E_DR"
                                                                                       : nullptr;
        GlxDialog* d = area && v.window ? app_DocDialog(v.window) : nullptr;
        if (GlxDialogItem* item = d ? glx_DialogFindItemNamed(d, area) : nullptr) glx_ItemInvalidate(item);
    }
}

// The presentation of the window a command came from (the current one
// when it came from no presentation window).
Presentation* window_pres(CommandContext* c) {
    Presentation* p = c && c->window ? app_WindowPresentation(c->window) : nullptr;
    return p ? p : pres_Current();
}

void cmd_first(CommandContext* c) { tool_GotoFirst(window_pres(c)); }
void cmd_prev(CommandContext* c) { tool_GotoPrev(window_pres(c)); }
void cmd_next(CommandContext* c) { tool_GotoNext(window_pres(c)); }
void cmd_last(CommandContext* c) { tool_GotoLast(window_pres(c)); }
void cmd_goto_dialog(CommandContext*) { tool_CmdGotoDialog(); }
void cmd_goto_slider(CommandContext*) { tool_GotoSliderMoved(); }
void cmd_goto_apply(CommandContext*) { tool_GotoApply(); }
void cmd_goto_help(CommandContext*) { tool_GotoHelp(); }

void cmd_find(CommandContext*) { tool_CmdFind(); }
void cmd_spellcheck(CommandContext*) { tool_CmdSpellCheck(); }
void cmd_spell_start(CommandContext*) { tool_SpellStart(); }
void cmd_spell_ignore(CommandContext*) { tool_SpellIgnore(); }
void cmd_spell_ignore_all(CommandContext*) { tool_SpellIgnoreAll(); }
void cmd_spell_change(CommandContext*) { tool_SpellChange(); }
void cmd_spell_change_all(CommandContext*) { tool_SpellChangeAll(); }
void cmd_spell_add(CommandContext*) { tool_SpellAdd(); }
void cmd_spell_remove(CommandContext*) { tool_SpellRemove(); }
void cmd_spell_goto(CommandContext*) { tool_SpellGoto(); }
void cmd_spell_scope(CommandContext*) { tool_SpellScope(); }
void cmd_spell_pick(CommandContext*) { tool_SpellSuggestionPicked(); }
void cmd_spell_close(CommandContext*) { tool_SpellClose(); }
void cmd_spell_help(CommandContext*) { tool_SpellHelp(); }
void cmd_find_next(CommandContext*) { tool_FindNext(); }
void cmd_replace(CommandContext*) { tool_FindReplace(); }
void cmd_replace_find(CommandContext*) { tool_FindReplaceAndFind(); }
void cmd_replace_all(CommandContext*) { tool_FindReplaceAll(); }
void cmd_find_scope(CommandContext*) { tool_FindScope(); }
void cmd_find_word(CommandContext*) { tool_FindMatchWord(); }
void cmd_find_case(CommandContext*) { tool_FindMatchCase(); }
void cmd_find_goto(CommandContext*) { tool_FindGoto(); }
void cmd_find_close(CommandContext*) { tool_FindClose(); }
void cmd_find_help(CommandContext*) { tool_FindHelp(); }
void cmd_find_text(CommandContext*) { tool_FindTextCommand(); }
void cmd_replace_text(CommandContext*) { tool_FindReplaceTextCommand(); }

// The datasheet step of the text walk: the chart's datasheet searched with
// the datasheet's own find (its text cells, in UTF-8).
Datasheet* sheet_of(SceneChart* c) {
    return c && c->kind > CHART_BULLETS && c->kind <= CHART_TABLE ? static_cast<Datasheet*>(c->content) : nullptr;
}

int datasheet_find(SceneChart* chart, const GlxChar* pattern, int fold, int whole, int restart, ToolFound* f) {
    Datasheet* sheet = sheet_of(chart);
    if (!sheet) return 0;
    std::string find = pattern ? glx_StringToStd(pattern) : std::string();
    DsFindMatch m{};
    if (!ds_FindText(sheet, chart, pattern ? find.c_str() : nullptr, fold, whole, restart, &m)) return 0;
    f->word.clear();
    if (m.word) {   // words mode (the speller)
        f->word = glx_StringFromStd(m.word);
        glx_MemFree(m.word);
    }
    f->chart = chart;
    f->row = m.row;
    f->column = m.column;
    f->cell_start = m.start;
    f->position = m.match;
    const char* cell = ds_CellText(sheet, m.row, m.column);
    std::u16string text = cell ? glx_StringFromStd(cell) : std::u16string();
    f->chars = text;
    // The match is a character position in the cell's value; the text
    // shown stands for a value too long to show ("<TOOLONG>") and is
    // shorter then.
    if (m.match >= 0) f->position = int32_t(std::min(text.size(), size_t(m.match)));
    return 1;
}

// A replacement in a data chart's datasheet changes what the chart shows:
// the chart is drawn again from its sheet, as the datasheet's Apply does,
// and the change is an undo entry of the presentation's journal that gives
// back the cells and the chart together.  The entry is left open, so the
// find dialog's closing of its group makes one step of a Replace All.
int datasheet_replace(ToolFound* f, const GlxChar* old_text, const GlxChar* new_text) {
    SceneChart* chart = f ? f->chart : nullptr;
    Datasheet* sheet = sheet_of(chart);
    if (!sheet) return -1;
    Presentation* p = pres_Current();
    Scene* scene = p ? pres_SceneOfChart(p, chart) : nullptr;
    void (*rebuild)(Scene*) = pres_ChartHooks()->charts_rebuild;
    const bool drawn = scene && rebuild && ds_IsDataChart(chart->kind) && chart->body;
    ChartState* before = nullptr;
    if (drawn) {
        // The cells as the chart shows them: as last applied when the
        // datasheet's window holds typing not yet applied.
        CellStore* cells = ds_DialogAppliedCells(sheet);
        if (!cells && sheet->store) cells = ds_SheetCopy(sheet->store);
        before = zchChartStateSave(chart, cells);
    }
    DsFindMatch m{};
    m.owner = chart;
    m.row = f->row;
    m.column = f->column;
    m.start = f->cell_start;
    m.match = f->position;
    int r = ds_ReplaceText(sheet, &m, glx_StringToStd(old_text).c_str(), glx_StringToStd(new_text).c_str());
    if (r != 0 || !drawn) {
        zchChartStateFree(before);
        ds_DialogRefresh(sheet);
        return r;
    }
    rebuild(scene);
    ds_DialogSheetApplied(sheet);
    ds_DialogRefresh(sheet);
    if (before && zchChartStateRecord(p, scene, before) == 0) undo_reopen_group(p->journal, nullptr);
    return 0;
}

int table_cell(SceneChart* chart, int32_t index, TextRecord** text) {
    TableChart* t = tbl_Of(chart);
    if (!t || !t->cellTexts || index < 0 || index >= int32_t(t->rows) * int32_t(t->cols)) return 0;
    *text = t->cellTexts[index];
    return 1;
}

void cmd_background(CommandContext*) { tool_CmdBackgroundDialog(); }

void cmd_stamp_preview(CommandContext*) { tool_CmdStampPreview(); }

void cmd_info(CommandContext*) { tool_CmdInfo(); }
void cmd_info_objects(CommandContext*) { tool_InfoApply(INFO_OBJECTS); }
void cmd_info_scene(CommandContext*) { tool_InfoApply(INFO_SCENE); }
void cmd_info_pres(CommandContext*) { tool_InfoApply(INFO_PRESENTATION); }

void cmd_style_apply(CommandContext*) { tool_CmdStyleApplyDialog(); }
void cmd_style_save(CommandContext*) { tool_CmdStyleSaveDialog(); }
void cmd_style_reapply(CommandContext*) { tool_CmdStyleReapply(); }
void cmd_set_template(CommandContext*) { tool_CmdSetTemplate(); }

// The hyperlink page lives in the attributes notebook, built on first use.
void link_page_ready() { attr_NotebookBuild(); }

// The hyperlink page's commands by their tags.
void cmd_link(CommandContext* c) {
    link_page_ready();
    tool_LinkCommand(c ? glx_TagName(c->command) : nullptr);
}

// ---- the hyperlink page in the attributes notebook ----------------------------------------
void link_show_part(GlxDialogItem*, GlxDialogItem* part) { attr_NotebookShowPage(part); }
void link_open_page() {
    attr_CmdAttribPalette();
    attr_NotebookShowPageNamed("HB_CONTAINER");
}
// A part the user brings to the front: the dialog's title, then its kind.
void link_part_shown(GlxDialogItem* part) {
    attr_NotebookPageShown(part);
    tool_LinkPartShown(part);
}
// Testing a program or a mailto: link goes the slide show's roads, which
// ask the user before anything runs or is sent.
int link_run_program(const GlxChar* program, const GlxChar* arguments, const GlxChar* directory) {
    return show_RunProgram(program, arguments, directory) ? 0 : -1;
}
void link_mail_to(Presentation* pres, const GlxChar* address) { show_MailTo(pres, address); }

// A click on a tool-strip entry shows it in the link editor.
void rail_show(const ToolrailEntry* e) {
    link_page_ready();
    if (!e) {
        tool_LinkShowHyperlink(nullptr);
        return;
    }
    LinkRecord r{};
    r.kind = LINK_TARGET;
    r.url = e->url;
    r.description = e->description;
    r.image = e->image;
    tool_LinkShowHyperlink(&r);
}
void rail_add_media() {
    link_page_ready();
    tool_LinkCommand("ADD_MEDIA");
}

struct Binding {
    const char* tag;
    CommandHandler handler;
};
const Binding kBindings[] = {
    {"E_PV_FIRST", cmd_first},
    {"E_PV_PREV", cmd_prev},
    {"E_NX_NEXT", cmd_next},
    {"E_NX_LAST", cmd_last},
    {"C_MB_PRE_GOTO", cmd_goto_dialog},
    {"GOTO_SLIDER", cmd_goto_slider},
    {"GOTO_CONFIRM_APPLY", cmd_goto_apply},
    {"GOTO_CONFIRM_HELP", cmd_goto_help},
    {"C_MB_EDT_FIND", cmd_find},
    {"C_SPELLCHECK", cmd_spellcheck},
    {"SC_START", cmd_spell_start},
    {"SC_IGNORE", cmd_spell_ignore},
    {"SC_IGNOREALL", cmd_spell_ignore_all},
    {"SC_CHANGE", cmd_spell_change},
    {"SC_CHANGEALL", cmd_spell_change_all},
    {"SC_ADD", cmd_spell_add},
    {"SC_REMOVE", cmd_spell_remove},
    {"SC_GOTO", cmd_spell_goto},
    {"SC_SLIDE_OR_PRES", cmd_spell_scope},
    {"SC_CLOSE", cmd_spell_close},
    {"SC_HELP", cmd_spell_help},
    {"FR_FIND", cmd_find_next},
    {"FR_REPLACE", cmd_replace},
    {"FR_REPLACE_AND_FIND", cmd_replace_find},
    {"FR_REPLACEALL", cmd_replace_all},
    {"FR_SLIDE_OR_PRES", cmd_find_scope},
    {"FR_MATCHWORD", cmd_find_word},
    {"FR_MATCHCASE", cmd_find_case},
    {"FR_GOTO", cmd_find_goto},
    {"FR_CLOSE", cmd_find_close},
    {"FR_HELP", cmd_find_help},
    {"FR_FINDTEXT", cmd_find_text},
    {"FR_REPLACETEXT", cmd_replace_text},
    {"C_MB_PRE_EDIT", cmd_background},
    {"STAMP_INSERT", cmd_stamp_preview},
    {"C_MB_VIE_INFO", cmd_info},
    {"C_MB_PRE_STYL", cmd_style_apply},
    {"HB_NONE", cmd_link},
    {"HB_NEXT_SLIDE", cmd_link},
    {"HB_PREV_SLIDE", cmd_link},
    {"HB_FIRST_SLIDE", cmd_link},
    {"HB_LAST_SLIDE", cmd_link},
    {"HB_CLOSE", cmd_link},
    {"HB_GOTO", cmd_link},
    {"HB_RETURN", cmd_link},
    {"HB_RUN", cmd_link},
    {"HB_STOP", cmd_link},
    {"HB_CONFIRM_APPLY", cmd_link},
    {"HB_TEST", cmd_link},
    {"HB_TEST_LINK", cmd_link},
    {"HB_EDIT_LINK", cmd_link},
    {"HB_ENABLED", cmd_link},
    {"HB_DISABLED", cmd_link},
    {"HB_CHOOSE", cmd_link},
    {"HB_CHOOSE_LINK", cmd_link},
    {"HB_TR_ADD", cmd_link},
    {"HB_TR_DEL", cmd_link},
    {"HB_IMAGE", cmd_link},
    {"EDIT_LINK", cmd_link},
    {"C_LINK_PALETTE", cmd_link},
    {"ADD_CONTROL", cmd_link},
    {"ADD_APPLICATION", cmd_link},
    {"ADD_MEDIA", cmd_link},
    {"C_MB_PRE_SAVSTY", cmd_style_save},
    {"C_MB_REAPPLY", cmd_style_reapply},
    {"C_MB_SET_TEMPLATE", cmd_set_template},
    {"INFO_OBJ_CONFIRM_APPLY", cmd_info_objects},
    {"INFO_SLIDE_CONFIRM_APPLY", cmd_info_scene},
    {"INFO_PRES_CONFIRM_APPLY", cmd_info_pres},
    {"STAMP_TYPE", cmd_stamp_preview},
};
// The "KV_STYLE_DIR" installation setting, a relative folder taken from
// the program's folder.
GlxChar* style_dir() {
    std::string dir;
    if (!app_ConfigString("KV_STYLE_DIR", &dir) || dir.empty()) return nullptr;
    GlxPath* path = glx_PathFromNative(dir.c_str());
    if (!path) return nullptr;
    if (!glx_PathIsAbsolute(path)) {
        GlxPath* prog = glx_ProgramDirectory();
        glx_PathJoin(prog, path);
        glx_PathDestroy(path);
        path = prog;
    }
    GlxChar* out = glx_PathToString(path);
    glx_PathDestroy(path);
    return out;
}
// A help topic of the Help menu, opened as its entry opens it.
void open_help_topic(const char* topic) {
    CommandContext c{};
    c.command = glx_InternTag(topic);
    app_CmdHelp(&c);
}
}  // namespace

void app_ToolDialogsInit() {
    static const ToolShellHooks hooks = {
        .notice = notice,
        .notice_wait = notice_wait,
        .busy = busy,
        .units = pref_Units,
        .unit_name = unit_name,
        .document_dir = pref_DocumentDir,
        .redraw_views = redraw_views,
        .style_dir = style_dir,
        .help = open_help_topic,
    };
    tool_SetShellHooks(&hooks);
    static const ToolFindHooks find_hooks = {
        .datasheet_find = datasheet_find,
        .datasheet_replace = datasheet_replace,
        .table_cell = table_cell,
    };
    tool_SetFindHooks(&find_hooks);
    for (const Binding& b : kBindings) cmd_SetHandler(b.tag, b.handler);
    // Picking a suggestion is no command of the menus: one of the dialog's own.
    cmd_RegisterExtra("SC_SUGGESTIONS", cmd_spell_pick);
    tool_InfoInit();
    static const ToolLinkHooks link_hooks = {
        .show_part = link_show_part,
        .page_shown = nullptr,   // link_part_shown retitles the notebook
        .open_page = link_open_page,
        .run_program = link_run_program,
        .mail_to = link_mail_to,
        .toolrail_add = app_ToolrailAdd,
        .toolrail_remove = app_ToolrailRemove,
        .open_document = nullptr,
    };
    tool_SetLinkHooks(&link_hooks);
    static const ToolrailEditorHooks rail_hooks = {.show = rail_show, .add_media = rail_add_media};
    app_ToolrailSetEditorHooks(&rail_hooks);
}

void app_LinkPageInNotebook(GlxDialog* notebook) {
    if (!notebook || tool_LinkPageInit(notebook) != 0) return;
    for (const char* tag : {"HB_SLIDE_CONTAINER", "HB_LINK_CONTAINER", "HB_LAUNCH_CONTAINER"})
        if (GlxDialogItem* part = attr_Find(tag)) attr_NotebookSetShown(part, link_part_shown);
}
