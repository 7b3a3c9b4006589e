// ve_notebook.cpp - the attributes notebook: its build from "attrib.vr",
// the title table and the dialog's title, page turning, the pages'
// command table, and the edit targets every page shares.
#include "editor/ve_notebook.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/dr_color.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_view.h"
#include "editor/ve_attr.h"
#include "editor/ve_color.h"
#include "editor/ve_commands.h"
#include "editor/ve_pages.h"
#include "kit/glx_dialog.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"

namespace {

// ---- hooks -----------------------------------------------------------------------------------
AttribHooks g_hooks{};

// ---- the notebook's state ---------------------------------------------------------------------
struct TitleEntry {
    GlxTag tag;
    GlxChar* title;        // owned
};
struct ShownEntry {
    GlxDialogItem* page;
    AttrShownFn fn;
};
struct Notebook {
    GlxDialog* dialog = nullptr;
    GlxDialogItem* notebook = nullptr;
    std::vector<TitleEntry> titles;
    GlxChar* prefix = nullptr;            // the "PALETTE_PREPEND_STRING" format
    std::vector<ShownEntry> shown;
    std::vector<TitleEntry> strings;      // "ATTRIBUTES_STRINGS"
    int building = 0;
    // The edit target the model named last, kept from start-up so that a
    // notebook built later starts on it: 82 a scene, 83 a chart, 0 the
    // drawing's selection.
    EventHandler target_handlers[5]{};
    AttrTarget last{};
    int last_code = 0;
    bool watching = false;
};
// Kept until the process ends (the shut-down list frees what it holds).
Notebook& g_nb = *new Notebook;

TitleEntry* title_entry(GlxTag tag) {
    for (TitleEntry& e : g_nb.titles)
        if (e.tag == tag) return &e;
    return nullptr;
}

void destroy_titles(void*) {
    for (TitleEntry& e : g_nb.titles) glx_StringFree(e.title);
    g_nb.titles.clear();
    for (TitleEntry& e : g_nb.strings) glx_StringFree(e.title);
    g_nb.strings.clear();
    glx_StringFree(g_nb.prefix);
    g_nb.prefix = nullptr;
}

// Every child of "ATTRIBUTES_TITLES" is one entry: its tag and a copy of
// its string.
void load_strings(GlxResId root) {
    GlxResId dict = glx_ResChild(root, "ATTRIBUTES_STRINGS");
    const GlxResourceProvider* p = glx_GetResourceProvider();
    if (!dict || !p || !p->child_count || !p->dict_child_at) return;
    long n = p->child_count(dict);
    for (long i = 0; i < n; i++) {
        GlxTag tag = nullptr;
        if (!p->dict_child_at(dict, i, &tag) || !tag) continue;
        if (GlxChar* s = glx_ResString(dict, glx_TagName(tag))) g_nb.strings.push_back(TitleEntry{tag, s});
    }
}

void load_titles(GlxResId root) {
    GlxResId dict = glx_ResChild(root, "ATTRIBUTES_TITLES");
    const GlxResourceProvider* p = glx_GetResourceProvider();
    if (!dict || !p || !p->child_count || !p->dict_child_at) return;
    long n = p->child_count(dict);
    for (long i = 0; i < n; i++) {
        GlxTag tag = nullptr;
        GlxResId child = p->dict_child_at(dict, i, &tag);
        if (!child || !tag) continue;
        GlxChar* s = glx_ResString(dict, glx_TagName(tag));
        if (!s) continue;
        if (std::strcmp(glx_TagName(tag), "PALETTE_PREPEND_STRING") == 0) {
            glx_StringFree(g_nb.prefix);
            g_nb.prefix = s;
        } else if (TitleEntry* e = title_entry(tag)) {
            glx_StringFree(e->title);
            e->title = s;
        } else {
            g_nb.titles.push_back(TitleEntry{tag, s});
        }
    }
}

bool is_notebook(const GlxDialogItem* it) { return it && glx_ObjectIsA(&it->object, glx_NotebookClass); }
bool is_item(const GlxObject* o) { return o && glx_ObjectIsA(o, glx_DialogItemClass); }

AttrShownFn shown_fn(GlxDialogItem* page) {
    for (const ShownEntry& e : g_nb.shown)
        if (e.page == page) return e.fn;
    return nullptr;
}

// The kit tells a notebook that one of its pages became the visible one:
// only that page or section hears it (not the section in front inside it).
void page_shown_hook(GlxDialogItem*, GlxDialogItem* page, void*) {
    if (!page || g_nb.building) return;
    AttrShownFn fn = shown_fn(page);
    if (fn) fn(page);
    else attr_NotebookPageShown(page);
}

void hook_notebooks(GlxDialogItem* it) {
    if (!it) return;
    if (is_notebook(it)) glx_NotebookSetPageShownHook(it, page_shown_hook, nullptr);
    for (size_t i = 0; i < it->children.count; i++) {
        GlxObject* o = it->children.items[i];
        if (is_item(o)) hook_notebooks(reinterpret_cast<GlxDialogItem*>(o));
    }
}

int dialog_command(GlxObject* target, GlxTag command, void* data, void*) {
    GlxDialogItem* item = is_item(target) ? reinterpret_cast<GlxDialogItem*>(target) : nullptr;
    return attr_RunCommand(command, item, data);
}

// The index of a page in its notebook, or -1.
int page_index(GlxDialogItem* nb, GlxDialogItem* page) {
    for (int i = 0; i < glx_NotebookPageCount(nb); i++)
        if (glx_NotebookPageAt(nb, i) == page) return i;
    return -1;
}

// ---- commands ------------------------------------------------------------------------------------
struct CommandRow {
    GlxTag tag;
    AttrCommandFn fn;
};
std::vector<CommandRow>& commands() {
    static std::vector<CommandRow> rows;
    return rows;
}

// The commands that open the notebook on a page and section.
struct OpenRow {
    const char* command;
    const char* page;
    const char* section;
};
const OpenRow kOpenRows[] = {
    {"C_MB_TXT_ATRB", "TEXT_CONTAINER", "TEXT_ATTR_CONTAINER"},
    {"C_MB_TXT_PARA", "TEXT_CONTAINER", "TEXT_PG_CONTAINER"},
    {"BULLET_OPTIONS", "TEXT_CONTAINER", "TEXT_BU_CONTAINER"},
    {"TABLE_OPTIONS", "TABLE_CONTAINER", nullptr},
    {"EDIT_LINK", "HB_CONTAINER", nullptr},
    {"C_LINK_PALETTE", "HB_CONTAINER", nullptr},
    {"ADD_CONTROL", "HB_CONTAINER", "HB_SLIDE_CONTAINER"},
    {"ADD_APPLICATION", "HB_CONTAINER", "HB_LAUNCH_CONTAINER"},
    {"ADD_MEDIA", "HB_CONTAINER", "HB_LINK_CONTAINER"},
};
void open_page_command(GlxTag command, GlxDialogItem*, void*) {
    attr_CmdAttribPalette();
    for (const OpenRow& r : kOpenRows)
        if (glx_InternTag(r.command) == command) {
            attr_NotebookShowPageNamed(r.page);
            if (r.section) attr_NotebookShowPageNamed(r.section);
        }
}
void palette_command(GlxTag, GlxDialogItem*, void*) { attr_CmdAttribPalette(); }

// ---- targets ----------------------------------------------------------------------------------
std::vector<AttrTarget*> g_targets;
std::vector<AttrGoneFn> g_gone;
// Pages of higher layers that set themselves up once the notebook is built.
std::vector<AttrBuiltFn> g_built;
EventHandler g_gone_handlers[3];
bool g_gone_registered = false;

void clear_hit_targets(const AttrGone* g) {
    for (AttrTarget* t : g_targets) {
        if (t->drawing && attr_GoneHitsDrawing(g, t->drawing)) t->drawing = nullptr;
        if (t->chart && attr_GoneHitsChart(g, t->chart)) t->chart = nullptr;
        if (t->scene && attr_GoneHitsScene(g, t->scene)) t->scene = nullptr;
    }
}

int gone_event(EventRecord* e) {
    AttrGone g{};
    if (e->code == PRES_EVT_DESTROYING) g.pres = static_cast<Presentation*>(e->subject);
    else if (e->code == PRES_EVT_SCENE_DESTROYING) g.scene = static_cast<Scene*>(e->subject);
    else if (e->code == PRES_EVT_CHART_DESTROYING) g.chart = static_cast<SceneChart*>(e->subject);
    else return 1;
    if (!g.pres && !g.scene && !g.chart) return 1;
    clear_hit_targets(&g);
    for (AttrGoneFn fn : g_gone) fn(&g);
    return 1;
}

void unregister_gone(void*) {
    if (g_gone_registered) evt_unregister(g_gone_handlers, 3);
    g_gone_registered = false;
}

void register_gone() {
    if (g_gone_registered) return;
    const int codes[3] = {PRES_EVT_DESTROYING, PRES_EVT_SCENE_DESTROYING, PRES_EVT_CHART_DESTROYING};
    for (int i = 0; i < 3; i++) {
        g_gone_handlers[i] = EventHandler{};
        g_gone_handlers[i].category = PRES_EVT_CATEGORY;
        g_gone_handlers[i].code = codes[i];
        g_gone_handlers[i].priority = 100;   // before anyone frees what they hold
    }
    evt_register(g_gone_handlers, 3, gone_event);
    g_gone_registered = true;
    exit_register(static_cast<ExitCallback>(unregister_gone), nullptr);
}

bool scene_of_pres(const Presentation* p, const Scene* s) {
    if (!p || !s) return false;
    if (p->style && p->style->sheet && (p->style->sheet->scene_master == s || p->style->sheet->title_master == s))
        return true;
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next)
        if (n->data == s) return true;
    return false;
}

bool drawing_of_pres(const Presentation* p, const Vrect* d) {
    if (!p || !d) return false;
    if (p->style && p->style->sheet) {
        const StyleSheet* ss = p->style->sheet;
        if ((ss->scene_master && ss->scene_master->drawing == d) || (ss->title_master && ss->title_master->drawing == d))
            return true;
    }
    for (Ll2Node* n = p->scenes ? p->scenes->head : nullptr; n; n = n->next)
        if (static_cast<Scene*>(n->data)->drawing == d) return true;
    return false;
}

bool chart_of_scene(const Scene* s, const SceneChart* c) {
    for (Ll2Node* n = s && s->charts ? s->charts->head : nullptr; n; n = n->next)
        if (n->data == c) return true;
    return false;
}

}  // namespace

// ---- hooks -----------------------------------------------------------------------------------------
namespace {
int target_event(EventRecord* e) {
    if (e->category == PRES_EVT_CATEGORY && (e->code == 82 || e->code == 83)) {
        g_nb.last_code = e->code;
        attr_TargetFromEvent(&g_nb.last, e);
    } else {
        g_nb.last_code = 0;   // 60, 61: the pages take the drawing's next selection
    }
    return 1;
}

// What the pages of a notebook just built are told, and only they (the
// handlers registered from serial on): the current presentation, then the
// edit target the model named last.
void replay_targets(uint32_t serial) {
    EventRecord e{};
    e.category = PRES_EVT_CATEGORY;
    e.code = PRES_EVT_CURRENT_PRES;
    e.context = pres_Current();
    evt_broadcast_since(&e, serial);
    if ((g_nb.last_code == 82 && g_nb.last.scene) || (g_nb.last_code == 83 && g_nb.last.chart)) {
        EventRecord t{};
        t.category = PRES_EVT_CATEGORY;
        t.code = g_nb.last_code;
        t.subject = g_nb.last_code == 82 ? static_cast<void*>(g_nb.last.scene) : static_cast<void*>(g_nb.last.chart);
        evt_broadcast_since(&t, serial);
        return;
    }
    EventRecord sel{};
    sel.category = 17;
    sel.context = qve_CurrentDrawing();
    evt_broadcast_since(&sel, serial);
}
}  // namespace

void attr_NotebookWatchTargets() {
    if (g_nb.watching) return;
    g_nb.watching = true;
    const int codes[4] = {60, 61, 82, 83};
    for (int i = 0; i < 4; i++) {
        g_nb.target_handlers[i].category = PRES_EVT_CATEGORY;
        g_nb.target_handlers[i].code = codes[i];
    }
    g_nb.target_handlers[4].category = 17;
    evt_register(g_nb.target_handlers, 5, target_event);
    attr_TargetWatch(&g_nb.last);
}

void attr_SetHooks(const AttribHooks* hooks) { g_hooks = hooks ? *hooks : AttribHooks{}; }
void attr_Notice(const char* tag, int wait, void (*close)()) {
    if (g_hooks.notice) g_hooks.notice(tag, wait, close);
}
void attr_Busy(int on) {
    if (g_hooks.busy) g_hooks.busy(on);
}

int attr_SetBackgroundFill(Presentation* pres, int type, const void* value) {
    if (g_hooks.background_fill) return g_hooks.background_fill(pres, type, value);
    Scene* s = pres ? pres_CurrentScene(pres) : nullptr;
    DrawObject* o = s ? s->scene_object : nullptr;
    if (!o) return -1;
    AttrItem list[3] = {};
    switch (type) {
    case 0:
        list[0].id = AT_FILL_KIND;
        list[0].v.i = -1;
        list[1].id = AT_AREA;
        list[1].v.i = value ? 1 : 0;
        break;
    case 1: list[0].id = AT_FILL_COLOR; list[0].v.p = value; break;
    case 2: list[0].id = AT_IMAGE_FILL; list[0].v.p = value; break;
    case 3: list[0].id = AT_GRAD_FILL; list[0].v.p = value; break;
    case 4: list[0].id = AT_PATTERN_FILL; list[0].v.p = value; break;
    default: return -1;
    }
    return ob_SetAttrsV(o, list) < 0 ? -1 : 0;
}

// ---- the notebook --------------------------------------------------------------------------------
int attr_NotebookBuilt() { return g_nb.dialog != nullptr; }
GlxDialog* attr_NotebookDialog() { return g_nb.dialog; }
GlxDialogItem* attr_NotebookItem() { return g_nb.notebook; }

int attr_NotebookBuild() {
    if (g_nb.dialog) return 0;
    attr_ShadowSampleClassInit();
    attr_ColorSwatchClassInit();
    attr_BasicColorsInit();
    attr_DialogsInit();
    GlxResId root = glx_ResOpenFile("attrib.vr");
    if (!root) return -1;
    GlxObject* o = glx_ObjectLoadNamed(root, "ATTRIBUTES_DIALOG");
    if (!o || !glx_ObjectIsA(o, glx_DialogClass)) {
        if (o) glx_ObjectDestroy(o);
        glx_ResCloseFile(root);
        return -1;
    }
    g_nb.dialog = reinterpret_cast<GlxDialog*>(o);
    load_titles(root);
    load_strings(root);
    g_nb.dialog->window.object.tag = glx_InternTag("ATTRIBUTES_DIALOG");
    g_nb.notebook = glx_DialogFindItemNamed(g_nb.dialog, "ATTRIBUTES_NOTEBOOK");
    glx_DialogSetCommandHook(g_nb.dialog, dialog_command, nullptr);
    hook_notebooks(g_nb.notebook);

    attr_RegisterCommand("ATTRIB_PALETTE", palette_command);
    for (const OpenRow& r : kOpenRows) attr_RegisterCommand(r.command, open_page_command);
    // The pages, in the notebook's order.
    const uint32_t serial = evt_next_serial();
    g_nb.building = 1;
    attr_ColorPageInit(g_nb.notebook);
    attr_ShadowPageInit(g_nb.notebook);
    static const char* const kText[3] = {"TEXT_ATTR_CONTAINER", "TEXT_PG_CONTAINER", "TEXT_BU_CONTAINER"};
    if (GlxDialogItem* text = attr_Find("TEXT_CONTAINER")) attr_NotebookSetShown(text, attr_NotebookPageShown);
    for (int i = 0; i < 3; i++) {
        GlxDialogItem* section = attr_Find(kText[i]);
        if (!section) continue;
        attr_NotebookSetShown(section, attr_NotebookPageShown);
        if (g_hooks.text_section_init) g_hooks.text_section_init(section, i);
    }
    attr_PatternPageInit(g_nb.notebook);
    attr_ImagePageInit(g_nb.notebook);
    attr_GradientPageInit(g_nb.notebook);
    attr_LinePageInit(g_nb.notebook);
    for (const char* tag : {"HB_CONTAINER", "HB_SLIDE_CONTAINER", "HB_LINK_CONTAINER", "HB_LAUNCH_CONTAINER",
                            "TABLE_CONTAINER"})
        if (GlxDialogItem* p = attr_Find(tag)) attr_NotebookSetShown(p, attr_NotebookPageShown);
    if (g_hooks.link_page_init) g_hooks.link_page_init(g_nb.dialog);
    g_nb.building = 0;

    // Every page loads its first values; the rest of the program has had
    // those events when they happened.
    replay_targets(serial);
    glx_ResCloseFile(root);

    for (AttrBuiltFn fn : g_built) fn();
    if (g_nb.notebook) {
        GlxDialogItem* cur = glx_NotebookPageAt(g_nb.notebook, glx_NotebookCurrentPage(g_nb.notebook));
        if (cur) attr_NotebookPageShown(cur);
    }
    exit_register(static_cast<ExitCallback>(destroy_titles), nullptr);
    return 0;
}

void attr_CmdAttribPalette() {
    if (attr_NotebookBuild() != 0) return;
    GlxWindow* w = &g_nb.dialog->window;
    if (!glx_WindowIsOpen(w)) {
        // A tool window that stays on top, led by the program's main
        // window when there is one (one of that window's dependent
        // windows).  Both are set before it shows: the window manager
        // learns them when the window is mapped.
        glx_WindowSetFlags(w, glx_WindowGetFlags(w) | GLX_WINDOW_STAY_ON_TOP);
        GlxWindow* main = g_hooks.main_window ? g_hooks.main_window() : nullptr;
        if (main && main != w) glx_WindowSetLeader(w, main);
        glx_DialogOpen(g_nb.dialog);
    }
    // Raised, it takes the keys.
    glx_WindowRaise(w);
}

void attr_NotebookShowPage(GlxDialogItem* page) {
    if (!page || !is_item(page->owner)) return;
    auto* nb = reinterpret_cast<GlxDialogItem*>(page->owner);
    if (!is_notebook(nb)) return;
    int i = page_index(nb, page);
    if (i < 0 || i == glx_NotebookCurrentPage(nb)) return;
    glx_NotebookShowPage(nb, i);
}

void attr_NotebookShowPageNamed(const char* tag) { attr_NotebookShowPage(attr_Find(tag)); }

const GlxChar* attr_NotebookTitleOf(GlxDialogItem* page) {
    TitleEntry* e = page ? title_entry(page->object.tag) : nullptr;
    return e ? e->title : nullptr;
}

// The page of the notebook that holds an item (the item itself for a page).
GlxDialogItem* top_page_of(GlxDialogItem* it) {
    while (it && it->owner != &g_nb.notebook->object) {
        if (!it->owner || !is_item(it->owner)) return nullptr;
        it = reinterpret_cast<GlxDialogItem*>(it->owner);
    }
    return it;
}

void attr_NotebookPageShown(GlxDialogItem* page) {
    // A section that a page brings to the front while another page is
    // shown does not take the dialog's title (nor that page's entry).
    if (g_nb.notebook) {
        GlxDialogItem* top = top_page_of(page);
        GlxDialogItem* cur = glx_NotebookPageAt(g_nb.notebook, glx_NotebookCurrentPage(g_nb.notebook));
        if (top && cur && top != cur) return;
    }
    // A page or section without an entry gets an empty title.
    static const GlxChar kEmpty[1] = {0};
    const GlxChar* t = attr_NotebookTitleOf(page);
    attr_NotebookSetTitle(t ? t : kEmpty);
}

void attr_NotebookSetTitle(const GlxChar* title) {
    if (!g_nb.dialog) return;
    static const GlxChar kEmpty[1] = {0};
    if (!title) title = kEmpty;
    GlxChar* full = g_nb.prefix ? glx_StringFormat(g_nb.prefix, title) : glx_StringDup(title);
    glx_WindowSetTitle(&g_nb.dialog->window, full);
    glx_StringFree(full);
    GlxDialogItem* cur = g_nb.notebook ? glx_NotebookPageAt(g_nb.notebook, glx_NotebookCurrentPage(g_nb.notebook)) : nullptr;
    if (!cur) return;
    TitleEntry* e = title_entry(cur->object.tag);
    if (e && e->title == title) return;
    GlxChar* copy = glx_StringDup(title);
    if (e) {
        glx_StringFree(e->title);
        e->title = copy;
    } else {
        g_nb.titles.push_back(TitleEntry{cur->object.tag, copy});
    }
    EventRecord ev{};
    ev.category = 36;
    evt_broadcast(&ev);
}

const GlxChar* attr_NotebookString(const char* tag) {
    GlxTag t = glx_InternTag(tag);
    for (const TitleEntry& e : g_nb.strings)
        if (e.tag == t) return e.title;
    return nullptr;
}

GlxChar* attr_NotebookDialogTitle() {
    const GlxChar* t = g_nb.dialog ? glx_WindowGetTitle(&g_nb.dialog->window) : nullptr;
    return t ? glx_StringDup(t) : nullptr;
}

void attr_NotebookSetShown(GlxDialogItem* page, AttrShownFn fn) {
    if (!page) return;
    for (ShownEntry& e : g_nb.shown)
        if (e.page == page) {
            e.fn = fn;
            return;
        }
    g_nb.shown.push_back(ShownEntry{page, fn});
}

GlxDialogItem* attr_FindIn(GlxDialogItem* root, const char* tag) {
    if (!root || !tag) return nullptr;
    GlxObject* o = glx_ObjectListFindByTag(&root->children, glx_InternTag(tag));
    return is_item(o) ? reinterpret_cast<GlxDialogItem*>(o) : nullptr;
}

// The notebook is built when something first asks for one of its items.
GlxDialogItem* attr_Find(const char* tag) {
    if (!g_nb.dialog && attr_NotebookBuild() != 0) return nullptr;
    return glx_DialogFindItemNamed(g_nb.dialog, tag);
}

GlxDialogItem* attr_CurrentSection(GlxDialogItem* notebook) {
    return is_notebook(notebook) ? glx_NotebookPageAt(notebook, glx_NotebookCurrentPage(notebook)) : nullptr;
}

GlxDialogItem* attr_SectionNotebook(GlxDialogItem* page) {
    for (size_t i = 0; page && i < page->children.count; i++) {
        GlxObject* o = page->children.items[i];
        if (is_item(o) && is_notebook(reinterpret_cast<GlxDialogItem*>(o))) return reinterpret_cast<GlxDialogItem*>(o);
    }
    return nullptr;
}

// ---- commands -----------------------------------------------------------------------------------
void attr_RegisterCommand(const char* tag, AttrCommandFn fn) {
    GlxTag t = glx_InternTag(tag);
    for (CommandRow& r : commands())
        if (r.tag == t) {
            r.fn = fn;
            return;
        }
    commands().push_back(CommandRow{t, fn});
}

int attr_RunCommand(GlxTag command, GlxDialogItem* item, void* data) {
    for (const CommandRow& r : commands())
        if (r.tag == command) {
            r.fn(command, item, data);
            return 1;
        }
    return 0;
}

int attr_HasCommand(GlxTag command) {
    for (const CommandRow& r : commands())
        if (r.tag == command) return 1;
    return 0;
}

int attr_RunCommandNamed(const char* tag) { return attr_RunCommand(glx_InternTag(tag), nullptr, nullptr); }

const char* const attr_MenuCommands[] = {
    "ATTRIB_PALETTE", "EDIT_COLOR", "LINE_TOOLS", "C_MB_DRW_FILL", "C_MB_DRW_SHAD", "C_MB_DRW_ROTA",
    "C_MB_DRW_SHER", "C_MB_DRW_ALGN", "C_MB_DRW_BLND", "GRIDS_GUIDES", "C_MB_TXT_ATRB", "C_MB_TXT_PARA",
    "BULLET_OPTIONS", nullptr,
};

// ---- targets -----------------------------------------------------------------------------------------
void attr_TargetWatch(AttrTarget* t) {
    register_gone();
    if (std::find(g_targets.begin(), g_targets.end(), t) == g_targets.end()) g_targets.push_back(t);
}
void attr_TargetUnwatch(AttrTarget* t) { g_targets.erase(std::remove(g_targets.begin(), g_targets.end(), t), g_targets.end()); }

void attr_OnBuilt(AttrBuiltFn fn) {
    if (fn && std::find(g_built.begin(), g_built.end(), fn) == g_built.end()) g_built.push_back(fn);
}

void attr_OnGone(AttrGoneFn fn) {
    register_gone();
    if (std::find(g_gone.begin(), g_gone.end(), fn) == g_gone.end()) g_gone.push_back(fn);
}

int attr_GoneHitsDrawing(const AttrGone* g, const Vrect* d) {
    if (!g || !d) return 0;
    if (g->scene && g->scene->drawing == d) return 1;
    return drawing_of_pres(g->pres, d) ? 1 : 0;
}
int attr_GoneHitsScene(const AttrGone* g, const Scene* s) {
    if (!g || !s) return 0;
    return (g->scene == s || scene_of_pres(g->pres, s)) ? 1 : 0;
}
int attr_GoneHitsChart(const AttrGone* g, const SceneChart* c) {
    if (!g || !c) return 0;
    if (g->chart == c || chart_of_scene(g->scene, c)) return 1;
    if (!g->pres) return 0;
    for (Ll2Node* n = g->pres->scenes ? g->pres->scenes->head : nullptr; n; n = n->next)
        if (chart_of_scene(static_cast<Scene*>(n->data), c)) return 1;
    const StyleSheet* ss = g->pres->style ? g->pres->style->sheet : nullptr;
    return ss && (chart_of_scene(ss->scene_master, c) || chart_of_scene(ss->title_master, c));
}
int attr_GoneHitsPalette(const AttrGone* g, const Palette* pal) {
    if (!g || !pal || !g->pres) return 0;
    return g->pres->style && g->pres->style->sheet && g->pres->style->sheet->palette == pal;
}

void attr_ColorDetach(ColorValue* c, const AttrGone* g) {
    if (!c || c->kind != CLR_INDEX || !c->c.palette || !attr_GoneHitsPalette(g, c->c.palette)) return;
    uint8_t r = 0, gr = 0, b = 0;
    clr_ToRGB(c, &r, &gr, &b);
    clr_SetRGB(c, r, gr, b);
}

void attr_ForgetDrawing(Vrect* drawing) {
    if (!drawing) return;
    Scene fake{};
    fake.drawing = drawing;
    AttrGone g{};
    g.scene = &fake;
    clear_hit_targets(&g);
    for (AttrGoneFn fn : g_gone) fn(&g);
}

int attr_TargetEmpty(const AttrTarget* t) { return !t || (!t->drawing && !t->chart && !t->scene); }

int attr_TargetFromEvent(AttrTarget* t, const EventRecord* e) {
    if (e->category == PRES_EVT_CATEGORY) {
        if (e->code != 60 && e->code != 61 && e->code != 82 && e->code != 83) return 0;
        t->drawing = nullptr;
        t->scene = e->code == 82 ? static_cast<Scene*>(e->subject) : nullptr;
        t->chart = e->code == 83 ? static_cast<SceneChart*>(e->subject) : nullptr;
        return 1;
    }
    if (e->category == 17) {
        t->drawing = e->context ? static_cast<Vrect*>(e->context) : qve_CurrentDrawing();
        t->scene = nullptr;
        t->chart = nullptr;
        return 1;
    }
    return 0;
}

int attr_TargetGet(const AttrTarget* t, const AttrItem* list) {
    if (!t) return -1;
    if (t->chart) return t->chart->object && ob_GetAttrV(t->chart->object, list) >= 0 ? 0 : -1;
    if (t->scene) return t->scene->scene_object && ob_GetAttrV(t->scene->scene_object, list) >= 0 ? 0 : -1;
    if (t->drawing) return ve_GetSelectionAttributes(t->drawing, list) >= 0 ? 0 : -1;
    return -1;
}

int attr_TargetSet(const AttrTarget* t, const AttrItem* list, int deep, int honour_lock) {
    if (!t) return -1;
    if (t->chart) {
        DrawObject* o = t->chart->object;
        if (!o) return -1;
        if (honour_lock && (o->flags & OB_LOCKED)) return 1;
        int st = deep ? ob_SetAttrsDeepV(o, list) : ob_SetAttrsV(o, list);
        return st < 0 ? -1 : 0;
    }
    if (t->scene) return t->scene->scene_object && ob_SetAttrsV(t->scene->scene_object, list) >= 0 ? 0 : -1;
    if (t->drawing) return ve_SetLocalAttributes(t->drawing, 1, list) < 0 ? -1 : 0;
    return -1;
}
