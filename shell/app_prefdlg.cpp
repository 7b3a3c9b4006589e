// app_prefdlg.cpp - the preferences dialog.  It edits the working copy;
// Apply puts it in force and announces category 23; the save button writes
// only applied values; Reset refills the items from the values in force.
#include "shell/app_prefdlg.h"

#include <cstring>
#include <string>

#include "core/evt.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_config.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"

static GlxDialog* s_dialog = nullptr;
static int s_applied = 1;
static int s_last_apply = 0;
static int s_first_reset = 1;

static const int s_periods[5] = {60, 300, 600, 1800, 3600};

GlxDialog* pref_Dialog() { return s_dialog; }
int pref_AppliedSwitch() { return s_applied; }
int pref_DialogConfirmed() { return s_last_apply; }

int pref_PeriodChoice(int seconds) {
    for (int i = 0; i < 5; i++)
        if (s_periods[i] >= seconds) return i;
    return 4;
}

static GlxDialogItem* item(const char* tag) { return s_dialog ? glx_DialogFindItemNamed(s_dialog, tag) : nullptr; }

static void set_toggle(const char* tag, int on) {
    if (GlxDialogItem* it = item(tag))
        if (glx_ToggleGetValue(it) != (on ? 1 : 0)) glx_ToggleSetValue(it, on);
}

void pref_DialogReset() {
    if (!s_dialog) return;
    cmd_Suspend();
    const Preferences* f = pref_InForce();
    set_toggle("P_MORPH_ON", f->morph == 1);
    set_toggle("P_MORPH_OFF", f->morph != 1);
    set_toggle("P_THUMBNAILS", f->thumbnails != 1);
    set_toggle("P_COMPRESS", f->compress == 1);
    set_toggle("P_BACKUP", f->backup == 1);
    set_toggle("P_LOCK", f->lock == 1);
    set_toggle("P_AUTOSAVE", f->autosave == 1);
    set_toggle("P_SHOW", f->show == 1);
    if (GlxDialogItem* it = item("P_AUTOSAVE_PERIOD")) glx_ItemSetValue(it, pref_PeriodChoice(f->autosave_period));
    set_toggle("P_UNITS_INCHES", f->units == 0);
    set_toggle("P_UNITS_CMS", f->units == 1);
    set_toggle("P_UNITS_POINTS", f->units == 2);
    if (GlxDialogItem* it = item("P_FILE_PATH")) glx_TextItemSetText(it, f->path ? f->path : u"");
    if (GlxDialogItem* it = item("P_PTSIZE")) {
        std::string s = std::to_string(f->font.size);
        glx_TextItemSetTextNative(it, s.c_str());
    }
    if (GlxDialogItem* it = item("P_FONT")) {
        for (int r = 0; r < glx_ListCount(it); r++) {
            GlxChar* s = glx_ListGetString(it, r);
            bool same = s && f->font.family && glx_StringCompareFolded(s, f->font.family) == 0;
            glx_StringFree(s);
            if (same) {
                glx_ListSetSelection(it, r);
                break;
            }
        }
    }
    cmd_Resume();
    s_first_reset = 0;
    pref_Copy(pref_Working(), pref_InForce());
}

// Toggles issue their command when clicked; the choices and lists report
// a change through their notify hook, which issues the item's command.
static void issue_on_change(GlxDialogItem* it, GlxInputEvent*) {
    glx_IssueCommand(&it->object, it->object.tag, nullptr);
}

static void wire_commands() {
    for (const char* t : {"P_BACKUP", "P_LOCK", "P_AUTOSAVE", "P_SHOW", "P_COMPRESS", "P_THUMBNAILS"})
        if (GlxDialogItem* it = item(t))
            if (!it->command) it->command = it->object.tag;
    for (const char* t : {"P_MORPH", "P_AUTOSAVE_PERIOD", "P_UNITS", "P_FONT", "P_PTSIZE"})
        if (GlxDialogItem* it = item(t)) glx_ItemSetNotify(it, issue_on_change);
}

void pref_DialogBuild() {
    if (s_dialog) return;
    ResourceId file = app_OpenResourceFile("pref.vr");
    if (!file) return;
    GlxObject* obj = nullptr;
    glx_Guard([&] { obj = glx_ObjectLoadNamed(static_cast<GlxResId>(file), "P_CONFIRM"); });
    app_CloseResourceFile(file);
    if (!obj) return;
    if (!glx_ObjectIsA(obj, glx_DialogClass)) {
        glx_ObjectDestroy(obj);
        return;
    }
    s_dialog = reinterpret_cast<GlxDialog*>(obj);
    glx_ObjectSetTag(obj, glx_InternTag("P_CONFIRM"));
    if (GlxDialogItem* fonts = item("P_FONT")) {
        for (int i = 0; i < glx_FontFamilyCount(); i++)
            if (const char* name = glx_FontFamilyAt(i)) glx_ListAppendNative(fonts, name);
    }
    wire_commands();
    // The confirm closes the dialog only after a successful Apply (the
    // apply button first issues P_CONFIRM_APPLY, which applies).
    if (glx_ObjectIsA(&s_dialog->window.object, glx_ConfirmClass))
        glx_ConfirmSetApply(reinterpret_cast<GlxConfirm*>(s_dialog),
                            [](GlxDialog*, GlxDialogItem*, void*) { return pref_DialogConfirmed(); });
    pref_DialogReset();
}

void pref_DialogOpen() {
    pref_DialogBuild();
    if (s_dialog) glx_DialogOpen(s_dialog);
}

int pref_DialogApply() {
    Preferences* w = pref_Working();
    if (GlxDialogItem* it = item("P_FILE_PATH")) {
        GlxChar* t = glx_TextItemGetText(it);
        glx_StringFree(w->path);
        w->path = (t && t[0]) ? t : nullptr;
        if (w->path != t) glx_StringFree(t);
    }
    GlxChar* dir = pref_DocumentDirFor(w->path);
    GlxPath* p = glx_PathFromString(dir);
    bool ok = glx_FileAccess(p, GLX_ACCESS_EXISTS);
    glx_PathDestroy(p);
    glx_StringFree(dir);
    if (!ok) {
        app_ShellNotice("PREF1000", nullptr, 0);
        s_last_apply = 0;
        return 0;
    }
    pref_Copy(pref_InForce(), w);
    s_applied = 1;
    s_last_apply = 1;
    EventRecord e{};
    e.category = 23;
    e.code = 0;
    e.context = w;
    evt_broadcast(&e);
    return 1;
}

int pref_DialogSave() {
    if (!s_applied) {
        app_ShellNotice("PREF1001", nullptr, 0);
        return 0;
    }
    return preferences_write() == 0 ? 1 : 0;
}

// ---- commands ---------------------------------------------------------------------------

static GlxDialogItem* cmd_item(CommandContext* c) {
    if (c->item) return c->item;
    return item(glx_TagName(c->command));
}

void pref_CmdOpen(CommandContext*) { pref_DialogOpen(); }
void pref_CmdApply(CommandContext*) { pref_DialogApply(); }
void pref_CmdReset(CommandContext*) { pref_DialogReset(); }
void pref_CmdSave(CommandContext*) { pref_DialogSave(); }

void pref_CmdMorph(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    int on = it ? glx_ItemGetValue(it) == 0 : 1;
    pref_Working()->morph = on;
    cmd_Suspend();
    set_toggle("P_MORPH_ON", on);
    set_toggle("P_MORPH_OFF", !on);
    cmd_Resume();
    cmd_SetState(CMD_ATTR_STATE, "P_MORPH_ON", on);
    cmd_SetState(CMD_ATTR_STATE, "P_MORPH_OFF", !on);
    s_applied = 0;
}

void pref_CmdToggle(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    int on = it ? glx_ToggleGetValue(it) : 0;
    const char* name = glx_TagName(c->command);
    Preferences* w = pref_Working();
    if (!std::strcmp(name, "P_BACKUP")) w->backup = on;
    else if (!std::strcmp(name, "P_LOCK")) w->lock = on;
    else if (!std::strcmp(name, "P_AUTOSAVE")) w->autosave = on;
    else if (!std::strcmp(name, "P_SHOW")) w->show = on;
    else if (!std::strcmp(name, "P_COMPRESS")) w->compress = on;
    s_applied = 0;
}

void pref_CmdThumbnails(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    pref_Working()->thumbnails = it ? !glx_ToggleGetValue(it) : 1;
    s_applied = 0;
}

void pref_CmdPeriod(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    long i = it ? glx_ItemGetValue(it) : 1;
    if (i < 0 || i > 4) i = 1;
    pref_Working()->autosave_period = s_periods[i];
    s_applied = 0;
}

void pref_CmdUnits(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    long i = it ? glx_ItemGetValue(it) : 0;
    if (i < 0 || i > 2) i = 0;
    pref_Working()->units = static_cast<int32_t>(i);
    cmd_Suspend();
    set_toggle("P_UNITS_INCHES", i == 0);
    set_toggle("P_UNITS_CMS", i == 1);
    set_toggle("P_UNITS_POINTS", i == 2);
    cmd_Resume();
    s_applied = 0;
}

void pref_CmdFont(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    if (!it) return;
    int row = glx_ListGetSelection(it);
    if (row < 0) return;
    Preferences* w = pref_Working();
    glx_StringFree(w->font.family);
    w->font.family = glx_ListGetString(it, row);
    s_applied = 0;
}

void pref_CmdSize(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    if (!it) return;
    long n = 0;
    if (!glx_Guard([&] { n = glx_TextItemGetInteger(it); })) {
        app_ShellNotice("TEXTATT1001", nullptr, 0);
        return;
    }
    if (n <= 0) {
        app_ShellNotice("TEXTATT1000", nullptr, 0);
        return;
    }
    pref_Working()->font.size = static_cast<int32_t>(n > 10000 ? 10000 : n);
    s_applied = 0;
}
