// app_prefdlg.cpp - the preferences dialog.  It edits the working copy;
// Apply puts it in force and announces category 23; the save button writes
// only applied values; Reset (and Cancel) refill the items from the values
// in force, which leaves nothing to apply.
#include "shell/app_prefdlg.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/evt.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "kit/glx_window_owner.h"
#include "shell/app_config.h"
#include "shell/app_msg.h"
#include "shell/app_pref.h"
#include "text/font_desc.h"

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

// The family the list shows for a family name: the name itself when the
// host has it, else the family the host resolves it to (the default font
// "Arial" shows as the face that stands in for it).
static std::string shown_family(const GlxChar* family) {
    std::string name = family ? glx_StringToStd(family) : std::string();
    for (int i = 0; i < glx_FontFamilyCount(); i++)
        if (const char* f = glx_FontFamilyAt(i))
            if (strcasecmp(f, name.c_str()) == 0) return f;
    const GlxFont* font = glx_FontFindNative(("family:" + name).c_str());
    const char* resolved = font ? glx_FontFamilyName(font) : nullptr;
    return resolved ? resolved : name;
}

// The size list of a face: its sizes in the order of its table, each as
// a decimal number, one of 9 or less preceded by a blank.
static void fill_sizes(const GlxChar* family) {
    GlxDialogItem* it = item("P_PTSIZE");
    if (!it) return;
    FontFace* face = font_FindFaceOrDefault(family);
    std::vector<GlxChar*> rows;
    for (int i = 0; face && face->sizes && i < face->size_count; i++) {
        int32_t n = face->sizes[i];
        std::string s = (n <= 9 ? " " : "") + std::to_string(n);
        rows.push_back(glx_StringFromNative(s.c_str()));
    }
    glx_ListSetStrings(it, rows.data(), static_cast<int>(rows.size()));
    for (GlxChar* r : rows) glx_StringFree(r);
}

static void set_toggle(const char* tag, int on) {
    if (GlxDialogItem* it = item(tag))
        if (glx_ToggleGetValue(it) != (on ? 1 : 0)) glx_ToggleSetValue(it, on);
}

void pref_DialogReset() {
    if (!s_dialog) return;
    cmd_Suspend();
    const Preferences* f = pref_InForce();
    const Preferences* w = pref_Working();
    // The visible choices show the values; the hidden toggles follow them.
    if (GlxDialogItem* it = item("P_MORPH")) glx_ListSetSelection(it, f->morph == 1 ? 0 : 1);
    if (GlxDialogItem* it = item("P_UNITS")) glx_ListSetSelection(it, f->units >= 0 && f->units <= 2 ? f->units : 0);
    set_toggle("P_MORPH_ON", f->morph == 1);
    set_toggle("P_MORPH_OFF", f->morph != 1);
    set_toggle("P_THUMBNAILS", f->thumbnails != 1);
    set_toggle("P_COMPRESS", f->compress == 1);
    set_toggle("P_BACKUP", f->backup == 1);
    set_toggle("P_LOCK", f->lock == 1);
    set_toggle("P_AUTOSAVE", f->autosave == 1);
    set_toggle("P_SHOW", f->show == 1);
    if (GlxDialogItem* it = item("P_AUTOSAVE_PERIOD")) glx_ListSetSelection(it, pref_PeriodChoice(f->autosave_period));
    set_toggle("P_UNITS_INCHES", f->units == 0);
    set_toggle("P_UNITS_CMS", f->units == 1);
    set_toggle("P_UNITS_POINTS", f->units == 2);
    if (GlxDialogItem* it = item("P_FILE_PATH")) glx_TextItemSetText(it, f->path ? f->path : u"");
    bool face_differs = !w->font.family || !f->font.family || glx_StringCompare(w->font.family, f->font.family) != 0;
    if (GlxDialogItem* it = item("P_FONT"); it && (s_first_reset || face_differs)) {
        std::string shown = shown_family(f->font.family);
        for (int r = 0; r < glx_ListCount(it); r++) {
            GlxChar* s = glx_ListGetString(it, r);
            bool same = s && strcasecmp(glx_StringToStd(s).c_str(), shown.c_str()) == 0;
            glx_StringFree(s);
            if (same) {
                glx_ListSetSelection(it, r);
                break;
            }
        }
    }
    if (GlxDialogItem* it = item("P_PTSIZE")) {
        fill_sizes(f->font.family);
        std::string s = std::to_string(f->font.size);
        glx_TextItemSetTextNative(it, s.c_str());
    }
    cmd_Resume();
    s_first_reset = 0;
    pref_Copy(pref_Working(), pref_InForce());
    // The edits are gone: what the dialog shows is in force, so saving it
    // needs no Apply first.
    s_applied = 1;
}

// Toggles issue their command when clicked; the choices and lists report
// a change through their notify hook, which issues the item's command.
static void issue_on_change(GlxDialogItem* it, GlxInputEvent*) {
    glx_IssueCommand(&it->object, it->object.tag, nullptr);
}

// The size box is read when a size is chosen from its list or Return ends
// the typing: not at every key (clearing the box on the way to another
// size is no error), and Apply reads what was typed anyway.
static void issue_on_size(GlxDialogItem* it, GlxInputEvent* e) {
    if (e && e->type == GLX_INPUT_KEY_DOWN && e->key != GLX_KEY_RETURN && e->key != GLX_KEY_KP_ENTER) return;
    issue_on_change(it, e);
}

static void wire_commands() {
    for (const char* t : {"P_BACKUP", "P_LOCK", "P_AUTOSAVE", "P_SHOW", "P_COMPRESS", "P_THUMBNAILS"})
        if (GlxDialogItem* it = item(t))
            if (!it->command) it->command = it->object.tag;
    for (const char* t : {"P_MORPH", "P_AUTOSAVE_PERIOD", "P_UNITS", "P_FONT"})
        if (GlxDialogItem* it = item(t)) glx_ItemSetNotify(it, issue_on_change);
    if (GlxDialogItem* it = item("P_PTSIZE")) glx_ItemSetNotify(it, issue_on_size);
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
    // Cancel drops the edits: the items show the values in force again.
    if (glx_ObjectIsA(&s_dialog->window.object, glx_ConfirmClass))
        glx_ConfirmSetCancel(reinterpret_cast<GlxConfirm*>(s_dialog), [](GlxDialog*, GlxDialogItem*, void*) {
            pref_DialogReset();
            return 1;
        });
    // The confirm closes the dialog only after a successful Apply (the
    // apply button first issues P_CONFIRM_APPLY, which applies).
    if (glx_ObjectIsA(&s_dialog->window.object, glx_ConfirmClass))
        glx_ConfirmSetApply(reinterpret_cast<GlxConfirm*>(s_dialog),
                            [](GlxDialog*, GlxDialogItem*, void*) { return pref_DialogConfirmed(); });
    pref_DialogReset();
}

void pref_DialogOpen() {
    pref_DialogBuild();
    if (s_dialog) glx_WindowOpenAboveTopmost(&s_dialog->window);
}

// A typed folder (relative to the start-up folder) that is an existing,
// accessible folder; an empty text names the start-up folder.
static bool folder_usable(const GlxChar* path) {
    if (!path || !path[0]) return true;
    GlxPath* joined = glx_StartupDirectory();
    bool ok = glx_Guard([&] {
        GlxPath* tail = glx_PathFromString(path);
        glx_PathExpand(tail);
        glx_PathJoin(joined, tail);
        glx_PathDestroy(tail);
    });
    GlxFileAttributes attrs{};
    ok = ok && glx_Guard([&] { glx_FileGetAttributes(joined, &attrs); }) && attrs.is_directory &&
         glx_FileAccess(joined, GLX_ACCESS_EXISTS);
    glx_PathDestroy(joined);
    return ok;
}

int pref_DialogApply() {
    Preferences* w = pref_Working();
    // A size typed without Enter counts too; a bad one stops the Apply.
    if (GlxDialogItem* it = item("P_PTSIZE")) {
        int32_t size = 0;
        if (pref_ReadSize(it, &size) != 0) {
            s_last_apply = 0;
            return 0;
        }
        if (size != w->font.size) {
            w->font.size = size;
            s_applied = 0;
        }
    }
    if (GlxDialogItem* it = item("P_FILE_PATH")) {
        GlxChar* t = glx_TextItemGetText(it);
        glx_StringFree(w->path);
        w->path = (t && t[0]) ? t : nullptr;
        if (w->path != t) glx_StringFree(t);
    }
    // A path naming no folder is told (PREF1002) and the folder the program
    // started in stands in for it; only when that is no folder either is
    // nothing applied.
    GlxChar* dir = pref_DocumentDirFor(w->path);
    bool ok = dir && folder_usable(dir);
    glx_StringFree(dir);
    if (!ok) {
        app_ShellNotice("PREF1000", nullptr, 0);
        s_last_apply = 0;
        return 0;
    }
    pref_Copy(pref_InForce(), w);
    pref_InForceChanged();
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
    // The size list follows the face; the typed size stays.
    GlxDialogItem* size = item("P_PTSIZE");
    GlxChar* typed = size ? glx_TextItemGetText(size) : nullptr;
    cmd_Suspend();
    fill_sizes(w->font.family);
    if (size) glx_TextItemSetText(size, typed);
    cmd_Resume();
    glx_StringFree(typed);
    s_applied = 0;
}

int pref_ReadSize(GlxDialogItem* it, int32_t* size) {
    long n = 0;
    GlxChar* text = glx_TextItemGetText(it);
    // The list's small sizes carry a leading blank.
    const GlxChar* t = text;
    while (t && *t == u' ') t++;
    bool number = glx_Guard([&] { n = glx_StringToInteger(t); });
    glx_StringFree(text);
    if (!number) {
        app_ShellNotice("TEXTATT1001", nullptr, 0);
        return -1;
    }
    // The preference file keeps sizes from 1 to PREF_FONT_SIZE_MAX.
    if (n <= 0 || n > PREF_FONT_SIZE_MAX) {
        app_ShellNotice("TEXTATT1000", nullptr, 0);
        return -1;
    }
    *size = static_cast<int32_t>(n);
    return 0;
}

void pref_CmdSize(CommandContext* c) {
    GlxDialogItem* it = cmd_item(c);
    if (!it) return;
    int32_t size = 0;
    if (pref_ReadSize(it, &size) != 0) return;
    pref_Working()->font.size = size;
    s_applied = 0;
}
