// tool_hyperlink.cpp - the hyperlink and button page.
//
// The page mirrors the record of its target: a refresh loads it (with the
// quiet counter raised, so the items' notifications write nothing back),
// an edit applies.  Texts apply one second after the last keystroke (the
// apply timer gathers them into one record), choices at once.  The target
// is whatever the events named last: a chart picked, a scene announced, or
// a drawing whose selection changed; each is checked against the current
// presentation before the page reads or writes it, as the user may have
// deleted it meanwhile.
#include "views/tool_hyperlink.h"

#include <string>
#include <vector>

#include "core/evt.h"
#include "core/exit.h"
#include "core/ll2.h"
#include "document/ft_filedlg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/qve_link.h"
#include "editor/qve_view.h"
#include "editor/ve_commands.h"
#include "editor/ve_select.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_window_owner.h"
#include "raster/raster.h"
#include "views/tool_link.h"
#include "views/tool_shell.h"

namespace {
// The actions of "HB_ACTION", in the order of its entries.  ORDER: the
// entries of HB_ACTION in hblink.vrt.
struct Action {
    // Command name compared in tool_LinkCommand, so the same table serves the menu choice and the
    // command.
    const char* tag;
    int32_t kind;
};
// The index in this table is the row of HB_ACTION: selected_action goes from row to kind,
// action_row from kind to row. LINK_GOTO, for instance, is row 8. HB_NONE has to stay first, since
// row 0 stands for kinds that have no entry here.
const Action kActions[] = {
    {"HB_NONE", LINK_NONE},        {"HB_NEXT_SLIDE", LINK_NEXT}, {"HB_PREV_SLIDE", LINK_PREV},
    {"HB_FIRST_SLIDE", LINK_FIRST}, {"HB_LAST_SLIDE", LINK_LAST}, {"HB_STOP", LINK_STOP},
    {"HB_RUN", LINK_RUN},          {"HB_CLOSE", LINK_CLOSE},     {"HB_GOTO", LINK_GOTO},
    {"HB_RETURN", LINK_RETURN},
};
constexpr int kActionCount = int(sizeof kActions / sizeof kActions[0]);

// Counted in UTF-16 units. A longer text is cut by text_of, not refused.
enum { TEXT_MAX = 512 };

// State shared by the event handlers, the item notifications and the commands. The item pointers
// belong to the dialog and are looked up again when the page moves to another host.
struct LinkPage {
    GlxDialog* dialog;            // the host, or the page's own window
    // 1 while the dialog was loaded by tool_LinkPageInit itself; the page must then destroy it
    // when a host takes over.
    int own_window;
    GlxDialogItem *container, *slide_part, *link_part, *launch_part;
    GlxDialogItem *snum, *snum_label, *action;
    GlxDialogItem *linkto, *choose_link, *desc, *image;
    GlxDialogItem *app, *run_dir, *args;
    GlxDialogItem* focus;         // the launch field typed into last
    // The kind the next build_record makes. It follows the part in front and, within the slide
    // part, the chosen action; loading a record does not set it, tool_LinkSetKind does.
    int32_t kind;
    // The target: naming one of chart, scene and drawing clears the other two. The pointers are
    // not owned and may outlive what they point to, so read them through target_chart,
    // target_scene and target_drawing.
    SceneChart* chart;
    Scene* scene;
    Vrect* drawing;
    GlxImage* held;               // the unscaled picture (owned)
    // Whether the held picture goes into the record. It can be 0 while a picture is held, because
    // HB_IMAGE switches it without dropping the picture.
    int use_picture;
    GlxTimer* timer;
    // An edit waits to be stored; tool_LinkApply does nothing while this is 0.
    int pending;
    int switching;                // a part is brought to the front by the page
    // A counter, not a flag, because quiet sections nest: load raises it and then calls set_text,
    // set_image and select_cell, which raise it again.
    int quiet;
    int disabled;
    // The same arrays go to evt_register on the first set-up and to evt_unregister in shut_down.
    EventHandler main_handlers[4];
    EventHandler list_handlers[2];
    EventHandler chosen_handler;
    EventHandler picture_handler;
    EventHandler* title_watch;    // one per scene (owned)
    // The number of entries really registered; evt_unregister needs the same number.
    int title_count;
};
// One page in the process.
LinkPage g_page{};
// Entries may be null; they are tested before the call, and some have a built-in substitute.
ToolLinkHooks g_hooks{};

bool empty(const std::u16string& s) { return s.empty(); }

// Gives a copy of its own and frees the kit's string. A null item, or a read that fails inside the
// guard, gives an empty text, which build_record takes as nothing to store for a program or
// target.
std::u16string text_of(GlxDialogItem* item) {
    std::u16string out;
    if (!item) return out;
    glx_Guard([&] {
        GlxChar* t = glx_TextItemGetText(item);
        out = tool_U16(t);
        glx_StringFree(t);
    });
    if (out.size() > TEXT_MAX) out.resize(TEXT_MAX);
    return out;
}

// Sets a field without its notification counting as an edit; otherwise text_notify would start the
// apply timer for a text the page itself has loaded. on_chosen bypasses this on purpose, as its
// text must be applied.
void set_text(GlxDialogItem* item, const GlxChar* text) {
    g_page.quiet++;
    tool_SetItemString(item, text);
    g_page.quiet--;
}

Presentation* current() { return pres_Current(); }

// ---- the target, checked against the presentation ------------------------------
bool drawing_held(Presentation* p, Vrect* v) {
    // The style's two master drawings count as held too, since a master may be the target although
    // it is not among the scenes. Presentation, style and sheet may each be missing.
    if (!p || !v) return false;
    if (pres_SceneByDrawing(p, v)) return true;
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    return ss && ((ss->scene_master && ss->scene_master->drawing == v) ||
                  (ss->title_master && ss->title_master->drawing == v));
}

// The same rule as drawing_held, for the scene itself: listed in the presentation or one of its
// style's masters.
bool scene_held(Presentation* p, Scene* s) {
    if (!p || !s) return false;
    if (pres_SceneNode(p, s)) return true;
    StyleSheet* ss = p->style ? p->style->sheet : nullptr;
    return ss && (ss->scene_master == s || ss->title_master == s);
}

SceneChart* target_chart() {
    SceneChart* c = g_page.chart;
    return c && c->object && pres_SceneOfChart(current(), c) ? c : nullptr;
}
// A target that is no longer held counts as no target, so refresh shows an empty page and apply
// stores nothing on it.
Scene* target_scene() { return scene_held(current(), g_page.scene) ? g_page.scene : nullptr; }
Vrect* target_drawing() { return drawing_held(current(), g_page.drawing) ? g_page.drawing : nullptr; }

// ---- parts and kinds -------------------------------------------------------------
int action_row(int32_t kind) {
    for (int i = 0; i < kActionCount; i++)
        if (kActions[i].kind == kind) return i;
    // LINK_TARGET and LINK_LAUNCH have no row and end here, on HB_NONE.
    return 0;
}

// A row outside the table, such as a negative one for no selection, gives LINK_NONE.
int32_t selected_action() {
    long row = g_page.action ? glx_ItemGetValue(g_page.action) : 0;
    return row >= 0 && row < kActionCount ? kActions[row].kind : LINK_NONE;
}

// The navigation kinds and LINK_NONE share the slide part, so going from one of them to another
// changes no part.
GlxDialogItem* part_of(int32_t kind) {
    return kind == LINK_LAUNCH ? g_page.launch_part : kind == LINK_TARGET ? g_page.link_part : g_page.slide_part;
}

void show_part(GlxDialogItem* part) {
    if (!part || !g_page.container) return;
    if (g_hooks.show_part) {
        g_hooks.show_part(g_page.container, part);
        return;
    }
    // Without a hook the page is found by its pointer, as the notebook shows pages by index.
    int n = glx_NotebookPageCount(g_page.container);
    for (int i = 0; i < n; i++)
        if (glx_NotebookPageAt(g_page.container, i) == part) glx_NotebookShowPage(g_page.container, i);
}

// The user brought a part to the front.
void part_shown(GlxDialogItem*, GlxDialogItem* part, void*) {
    // tool_LinkSetKind raises switching while it brings a part forward. Without this test the
    // notebook's callback would treat a refresh as the user's choice and write to the target.
    if (g_page.switching) return;
    // The slide part stands for several kinds, so its kind is read from the action row; the other
    // two parts have one kind each.
    int32_t kind = part == g_page.launch_part ? LINK_LAUNCH : part == g_page.link_part ? LINK_TARGET : selected_action();
    if (kind == g_page.kind) return;
    if (g_hooks.page_shown) g_hooks.page_shown(part);
    // Set before the apply, because build_record reads the kind from here.
    g_page.kind = kind;
    tool_LinkApplyNow();
}

// ---- the picture -------------------------------------------------------------------
// A copy scaled by the largest factor at which it fits the cell.
GlxImage* fitted(const GlxImage* image, int cw, int ch) {
    // Returns null for a missing image or an empty size, also when the kit fails to create the
    // copy.
    if (!image || image->width <= 0 || image->height <= 0 || cw <= 0 || ch <= 0) return nullptr;
    double sx = double(cw) / image->width, sy = double(ch) / image->height;
    // The smaller factor wins, so both sides fit. A 200 by 100 picture in a 50 by 50 cell has
    // factors 0.25 and 0.5; 0.25 gives 50 by 25. Small pictures are enlarged by the same rule.
    double s = sx < sy ? sx : sy;
    int w = int(image->width * s), h = int(image->height * s);
    // A very flat or narrow picture could round down to nothing: 1000 by 1 in a 50 by 50 cell has
    // factor 0.05 and height 0, raised to 1 here.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    GlxImage* out = nullptr;
    glx_Guard([&] {
        out = glx_ImageCreate(w, h, 24);
        // Samples one source pixel for each target pixel, without blending. At factor 0.25 target
        // column 49 reads source column 196.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                glx_ImageSetPixel(out, x, y, glx_ImagePixelRGB(image, int(x / s), int(y / s)));
    });
    return out;
}

// Quiet, so that marking the cell from code is not taken for a user's action.
void select_cell(bool on) {
    if (!g_page.image) return;
    g_page.quiet++;
    if (on) glx_PaletteSelectCell(g_page.image, 0, 0);
    else glx_PaletteClearSelection(g_page.image);
    g_page.quiet--;
}

// Holds a new picture (the page takes it) and shows it scaled in the cell.
void set_image(GlxImage* image) {
    // The picture already held must not be destroyed and then held again. This early return also
    // leaves use_picture and the cell as they are, so callers set both themselves where it
    // matters.
    if (image == g_page.held) return;
    if (g_page.held) glx_ImageDestroy(g_page.held);
    g_page.held = image;
    if (g_page.image) {
        g_page.quiet++;
        GlxRect r;
        glx_ItemGetRect(g_page.image, &r);
        // The cell gets a scaled copy; the held picture keeps its full size, and build_record
        // copies that one into the link.
        glx_PaletteItemSetImage(g_page.image, 0, 0, fitted(image, r.w, r.h));
        glx_PaletteClearSelection(g_page.image);
        glx_ItemInvalidate(g_page.image);
        g_page.quiet--;
    }
    // Set for a null picture as well, which is why load and tool_LinkPageInit put their own value
    // in after the call.
    g_page.use_picture = 1;
}

// ---- loading a record ----------------------------------------------------------------
void load(const LinkRecord* r) {
    // Raised over the whole load, so no item's notification turns the loaded values into a new
    // edit. A null record empties the page.
    g_page.quiet++;
    int32_t kind = r ? r->kind : LINK_NONE;
    // Strings that do not belong to the record's kind stay null, so the fields of the other parts
    // are emptied rather than left with the previous target's texts.
    const GlxChar *url = nullptr, *desc = nullptr, *prog = nullptr, *args = nullptr, *dir = nullptr;
    GlxImage* picture = nullptr;
    if (kind == LINK_TARGET) {
        url = r->url;
        desc = r->description;
        // The page owns what it holds and destroys it later, so it needs its own copy; the record
        // keeps its image. If the copy fails, the page shows no picture.
        if (r->image) glx_Guard([&] { picture = glx_ImageCopy(r->image); });
    } else if (kind == LINK_LAUNCH) {
        prog = r->program;
        args = r->arguments;
        dir = r->directory;
    }
    if (g_page.action) {
        bool other = kind != LINK_NONE && kind != LINK_LAUNCH && kind != LINK_TARGET;
        glx_ItemSetValue(g_page.action, other ? action_row(kind) : 0);
    }
    // The record stores a scene id, while the list counts rows from 0: scene number 3 is row 2. A
    // scene that no longer exists clears the selection with -1.
    if (kind == LINK_GOTO && g_page.snum) {
        Scene* s = pres_SceneById(current(), r->scene_id);
        glx_ListSetSelection(g_page.snum, s ? s->number - 1 : -1);
    }
    set_text(g_page.linkto, url);
    set_text(g_page.desc, desc);
    set_image(picture);
    // Corrects the 1 that set_image may just have stored for a null picture.
    g_page.use_picture = picture ? 1 : 0;
    select_cell(picture != nullptr);
    set_text(g_page.app, prog);
    set_text(g_page.args, args);
    set_text(g_page.run_dir, dir);
    g_page.quiet--;
}

// ---- the scene list and the title watch --------------------------------------------
int on_title(EventRecord*);

// Rebuilds the watch from the current scenes. The old array must be unregistered before it is
// deleted, as evt_unregister is given that array.
void watch_titles() {
    if (g_page.title_watch) {
        evt_unregister(g_page.title_watch, uint16_t(g_page.title_count));
        delete[] g_page.title_watch;
        g_page.title_watch = nullptr;
        g_page.title_count = 0;
    }
    Presentation* p = current();
    int n = pres_SceneCount(p);
    // The registration count is 16 bits wide, so a presentation of more than 65535 scenes gets no
    // title watch rather than a truncated one.
    if (n <= 0 || n > 0xffff) return;
    g_page.title_watch = new EventHandler[size_t(n)]();
    int i = 0;
    for (Scene* s = pres_FirstScene(p); s && i < n; s = pres_NextScene(p, s), i++) {
        g_page.title_watch[i].category = 9;
        // The handler is tied to this title record, so a change of the set of scenes requires a
        // new watch.
        g_page.title_watch[i].subject = s->title;
    }
    g_page.title_count = i;
    evt_register(g_page.title_watch, uint16_t(i), on_title);
}

// Rows follow the scene order, so row r stands for scene number r + 1; load and build_record both
// convert by that rule.
void refill_list() {
    if (!g_page.snum) return;
    std::vector<std::u16string> rows;
    Presentation* p = current();
    for (Scene* s = pres_FirstScene(p); s; s = pres_NextScene(p, s)) {
        std::u16string title;
        // The length includes the final newline, which is left out: a length of 6 gives 5
        // characters. A length of 1 is an empty title.
        if (s->title && s->title->length > 1)
            title.assign(txt_GetChars(s->title, 0, s->title->length), size_t(s->title->length - 1));
        // Plain ASCII, so it can be widened character by character below. Scene 3 titled Plan
        // becomes "[3] Plan".
        std::string head = "[" + std::to_string(s->number) + "] ";
        rows.push_back(std::u16string(head.begin(), head.end()) + title);
    }
    // Taken after the last row is added; growing the vector may move the strings and leave earlier
    // pointers dangling.
    std::vector<const GlxChar*> ptrs;
    for (const auto& r : rows) ptrs.push_back(r.c_str());
    g_page.quiet++;
    glx_ListSetStrings(g_page.snum, ptrs.data(), int(ptrs.size()));
    g_page.quiet--;
}

// One changed title refills the whole list. Changes told while the page is quiet are ignored.
int on_title(EventRecord*) {
    if (g_page.quiet) return 1;
    refill_list();
    return 1;
}

// ---- events -------------------------------------------------------------------------
int on_target(EventRecord* e) {
    // Each branch that names a target clears the other two, because tool_CurrentLink and
    // tool_LinkApply try chart, scene and drawing in that order and an older chart would win over
    // a new drawing. An event without a drawing falls back to the editor's current one.
    if (e->category == 17) {
        auto* v = static_cast<Vrect*>(e->context);
        g_page.drawing = v ? v : qve_CurrentDrawing();
        g_page.chart = nullptr;
        g_page.scene = nullptr;
    } else if (e->code == PRES_EVT_CURRENT_PRES) {
        // Nothing of the previous presentation can remain the target. The refresh then loads an
        // empty page, and the scene list and title watch are built again for the new scenes.
        g_page.chart = nullptr;
        g_page.scene = nullptr;
        g_page.drawing = nullptr;
        tool_LinkRefresh();
        refill_list();
        watch_titles();
        return 1;
    } else if (e->code == 82) {
        g_page.scene = static_cast<Scene*>(e->subject);
        g_page.chart = nullptr;
        g_page.drawing = nullptr;
    } else if (e->code == 83) {
        g_page.chart = static_cast<SceneChart*>(e->subject);
        g_page.scene = nullptr;
        g_page.drawing = nullptr;
    }
    tool_LinkRefresh();
    return 1;
}

int on_list(EventRecord* e) {
    if (g_page.quiet) return 1;
    if (e->code == PRES_EVT_SCENE_INSERTED) {
        refill_list();
    } else if (e->code == PRES_EVT_SCENE_REMOVED) {
        auto* s = static_cast<Scene*>(e->context);
        auto* p = static_cast<Presentation*>(e->subject);
        int n = pres_SceneCount(p);
        // Told while the scene is still listed: the list loses its last row.
        if (s && s->number >= 1 && s->number <= n && g_page.snum && glx_ListCount(g_page.snum) > 0) {
            std::vector<std::u16string> rows;
            for (int i = 0; i + 1 < glx_ListCount(g_page.snum); i++) {
                GlxChar* r = glx_ListGetString(g_page.snum, i);
                rows.push_back(tool_U16(r));
                glx_StringFree(r);
            }
            std::vector<const GlxChar*> ptrs;
            for (const auto& r : rows) ptrs.push_back(r.c_str());
            g_page.quiet++;
            glx_ListSetStrings(g_page.snum, ptrs.data(), int(ptrs.size()));
            g_page.quiet--;
        }
    }
    watch_titles();
    return 1;
}

// The focused launch field (the one typed into last; the arguments otherwise).
GlxDialogItem* launch_field() {
    return g_page.focus == g_page.app || g_page.focus == g_page.run_dir ? g_page.focus : g_page.args;
}

// The caller frees the result.
GlxChar* document_path() { return tool_DocumentPath(current()); }

// Takes the file chosen in the dialog that tool_LinkCommand opened and puts it in the matching
// field, relative to the document where possible. The tag in the subject tells the link field from
// the launch fields; other tags are passed over.
int on_chosen(EventRecord* e) {
    if (g_page.quiet) return 1;
    auto* tag = static_cast<GlxTag>(e->subject);
    bool link = tag == glx_InternTag("HB_CHOOSE_LINK");
    if ((!link && tag != glx_InternTag("HB_CHOOSE")) || !e->context) return 1;
    const GlxChar* chosen = static_cast<const GlxChar*>(e->context);
    GlxChar* doc = document_path();
    GlxChar* path = glx_StringTryDup(chosen);
    if (doc && path) {
        // Path and document must have the same form before they are compared, so when one of them
        // is a URL the other is turned into one. If the conversion fails, the text stays as it
        // was.
        if (!ft_IsUrl(path) && ft_IsUrl(doc)) {
            GlxChar* u = ft_FileUrl(path);
            if (u) {
                glx_StringFree(path);
                path = u;
            }
        } else if (ft_IsUrl(path) && !ft_IsUrl(doc)) {
            GlxChar* u = ft_FileUrl(doc);
            if (u) {
                glx_StringFree(doc);
                doc = u;
            }
        }
    }
    // Relative to the document's folder when it lies in it or below it.
    GlxChar *name = nullptr, *fragment = nullptr, *folder = nullptr;
    if (doc) ft_GetFileAndPath(doc, &name, &fragment, &folder);
    // Without a document folder the chosen path is stored as it is.
    GlxChar* stored = path && folder ? ft_RelativePath(path, folder, 0) : glx_StringTryDup(path);
    glx_StringFree(name);
    glx_StringFree(fragment);
    glx_StringFree(folder);
    GlxDialogItem* field = link ? g_page.linkto : launch_field();
    if (stored && field) {
        tool_SetItemString(field, stored);   // its notification applies later
        tool_LinkApplyLater();
    }
    glx_StringFree(stored);
    glx_StringFree(path);
    glx_StringFree(doc);
    return 1;
}

// Holds the picture chosen for HB_CHOOSE_IMAGE and applies at once. An event without a picture
// gives a 1 by 1 image; a failed conversion gives none, and the link is then stored without a
// picture because build_record also tests the held one.
int on_picture(EventRecord* e) {
    if (g_page.quiet) return 1;
    if (static_cast<GlxTag>(e->subject) != glx_InternTag("HB_CHOOSE_IMAGE")) return 1;
    GlxImage* image = nullptr;
    glx_Guard([&] {
        image = e->context ? pmap_ToKitImage(static_cast<const pmap*>(e->context)) : glx_ImageCreate(1, 1, 24);
    });
    set_image(image);
    g_page.use_picture = 1;
    select_cell(true);
    tool_LinkApplyNow();
    return 0;
}

// ---- item notifications ----------------------------------------------------------------
void text_notify(GlxDialogItem* item, GlxInputEvent*) {
    if (g_page.quiet) return;
    // Remembered so that HB_CHOOSE knows which launch field the chosen path belongs in.
    if (item == g_page.app || item == g_page.run_dir || item == g_page.args) g_page.focus = item;
    tool_LinkApplyLater();
}

// Serves the scene list, where a selection needs no more than a delayed apply.
void later_notify(GlxDialogItem*, GlxInputEvent*) {
    if (!g_page.quiet) tool_LinkApplyLater();
}

void action_notify(GlxDialogItem*, GlxInputEvent*) {
    if (g_page.quiet) return;
    // Taken at once although the apply waits, so an apply that comes sooner already builds the new
    // action.
    g_page.kind = selected_action();
    tool_LinkApplyLater();
}

void timer_fired(GlxTimer*, void*) { tool_LinkApply(); }

// A waiting edit is stored first, while the timer still exists, as tool_LinkApply stops it.
// Clearing the timer pointer makes later calls skip it.
void shut_down(void*) {
    if (g_page.pending) tool_LinkApply();
    glx_TimerDestroy(g_page.timer);
    g_page.timer = nullptr;
    evt_unregister(g_page.main_handlers, 4);
    evt_unregister(g_page.list_handlers, 2);
    evt_unregister(&g_page.chosen_handler, 1);
    evt_unregister(&g_page.picture_handler, 1);
}

// Command hook of the page's own window; it leads into the same dispatcher as commands from
// elsewhere.
int page_command(GlxObject*, GlxTag command, void*, void*) {
    return tool_LinkCommand(glx_TagName(command));
}

// ---- building the record ------------------------------------------------------------------
// The record of the current kind, or false when it would carry nothing
// (an empty program or target, a go to without a scene).
bool build_record(LinkRecord** out) {
    *out = nullptr;
    int32_t kind = g_page.kind;
    // True with a null record, unlike the false returns below: the caller goes on and hands the
    // null to the target, whereas false makes it leave the target's link alone.
    if (kind == LINK_NONE) return true;
    std::u16string a, b, c;
    Scene* goes_to = nullptr;
    // Texts and scene are read and checked before link_New, so a refusal here has nothing to free.
    if (kind == LINK_LAUNCH) {
        a = text_of(g_page.app);
        if (empty(a)) return false;
        b = text_of(g_page.args);
        c = text_of(g_page.run_dir);
    } else if (kind == LINK_TARGET) {
        a = text_of(g_page.linkto);
        if (empty(a)) return false;
        b = text_of(g_page.desc);
    } else if (kind == LINK_GOTO) {
        // Row r is scene number r + 1. No selection, or a number without a scene, refuses the
        // record.
        int row = g_page.snum ? glx_ListGetSelection(g_page.snum) : -1;
        goes_to = row >= 0 ? pres_SceneByNumber(current(), row + 1) : nullptr;
        if (!goes_to) return false;
    }
    LinkRecord* r = link_New(kind);
    if (!r) return false;
    bool ok = true;
    if (kind == LINK_LAUNCH) {
        // link_SetString returns 0 on success, and the chain stops at the first failure.
        ok = !link_SetString(&r->program, a.c_str()) && !link_SetString(&r->arguments, b.c_str()) &&
             !link_SetString(&r->directory, c.c_str());
    } else if (kind == LINK_TARGET) {
        ok = !link_SetString(&r->url, a.c_str()) && !link_SetString(&r->description, b.c_str());
        // The record gets a copy, as the page goes on holding its picture. A failed copy fails the
        // whole record rather than storing a link without its picture.
        if (ok && g_page.use_picture && g_page.held) ok = glx_Guard([&] { r->image = glx_ImageCopy(g_page.held); });
    } else if (kind == LINK_GOTO) {
        // The id, not the row or number, is stored; load looks the scene up by it and finds its
        // present number.
        r->scene_id = goes_to->id;
    }
    // A half-filled record is freed here, and the caller sees a null pointer with the false
    // result.
    if (!ok) {
        link_Free(r);
        return false;
    }
    *out = r;
    return true;
}

void mark_modified(Presentation* p) {
    if (!p) return;
    p->modified = 1;
    p->changed = 1;
}

// Carries out the link as typed on the page, not as stored on the target. An empty program or
// target does nothing, and running a program or mailing needs its hook.
void run_or_mail(int32_t kind) {
    if (kind == LINK_LAUNCH) {
        std::u16string prog = text_of(g_page.app);
        if (empty(prog)) return;
        std::u16string args = text_of(g_page.args), dir = text_of(g_page.run_dir);
        if (g_hooks.run_program) g_hooks.run_program(prog.c_str(), args.c_str(), dir.c_str());
        return;
    }
    // Copied before the apply below, so whatever the apply sets off cannot change what is opened.
    std::u16string target = text_of(g_page.linkto);
    if (empty(target)) return;
    if (const GlxChar* address = ft_MailtoAddress(target.c_str())) {
        if (g_hooks.mail_to) g_hooks.mail_to(current(), address);
        return;
    }
    tool_LinkApply();   // what waits to be applied goes first
    if (g_hooks.open_document) g_hooks.open_document(target.c_str(), 1, 1);
    else ft_OpenDocument(target.c_str(), 1, 1);
}

void open_page(GlxDialogItem* part) {
    // The notebook, when there is one, builds and sets the page up as it
    // opens; the page's own window serves only without it.
    if (g_hooks.open_page) g_hooks.open_page();
    // Tested after the hook, which may have set the page up through tool_LinkPageInit. If there is
    // still no container, the page loads its own window.
    if (!g_page.container) {
        tool_LinkPageInit(nullptr);
        if (g_page.dialog) glx_WindowOpenAboveTopmost(&g_page.dialog->window);
    } else if (!g_hooks.open_page && g_page.dialog) {
        glx_WindowOpenAboveTopmost(&g_page.dialog->window);
    }
    // part_shown is called outright, in case bringing the part forward reports nothing. If it was
    // already reported, the kind is the same by now and the second call returns without applying.
    if (part) {
        // The part that comes to the front sets the kind (and applies).
        show_part(part);
        part_shown(g_page.container, part, nullptr);
    }
}

// Searches g_page.dialog, so that must be set before the first lookup.
GlxDialogItem* find(const char* tag) { return tool_Find(g_page.dialog, tag); }
}  // namespace

// The hooks are copied, so the caller's structure need not stay. Null removes them and brings back
// the built-in behaviour.
void tool_SetLinkHooks(const ToolLinkHooks* hooks) { g_hooks = hooks ? *hooks : ToolLinkHooks{}; }

// Sets the page up in a host dialog, or in a window of its own for null. Returns 0 when the page
// stands and -1 when the window or one of its four containers is missing. It may run again for
// another host: items are looked up anew, while timer and main event handlers are set up once.
int tool_LinkPageInit(GlxDialog* host) {
    LinkPage* pg = &g_page;
    // Without a host an existing page is kept, so repeated calls do not load a second window.
    if (!host && pg->dialog) return 0;
    // The timer doubles as the mark that the process-wide registrations have been made; repeating
    // them would have events handled twice.
    bool first = !pg->timer;
    if (host && pg->own_window && pg->dialog && pg->dialog != host) {
        // The notebook takes the page over from its own window.
        glx_ObjectDestroy(&pg->dialog->window.object);
        pg->dialog = nullptr;
        pg->own_window = 0;
    }
    if (!host) {
        GlxObject* o = tool_LoadObject("hblink.vr", "HB_PAGE");
        if (!o || !glx_ObjectIsA(o, glx_DialogClass)) {
            if (o) glx_ObjectDestroy(o);
            return -1;
        }
        // The class check above is what makes this cast valid; an object of another class is
        // destroyed instead.
        host = reinterpret_cast<GlxDialog*>(o);
        pg->own_window = 1;
        // Installed just for the page's own window; a host passed in gets no command hook here.
        glx_DialogSetCommandHook(host, page_command, nullptr);
    }
    // Must precede the lookups, since find searches this dialog.
    pg->dialog = host;
    pg->kind = LINK_TARGET;
    pg->container = find("HB_CONTAINER");
    pg->slide_part = find("HB_SLIDE_CONTAINER");
    pg->link_part = find("HB_LINK_CONTAINER");
    pg->launch_part = find("HB_LAUNCH_CONTAINER");
    if (!pg->container || !pg->slide_part || !pg->link_part || !pg->launch_part) return -1;
    // The hook exists for notebooks. With another kind of container, a change of part can be
    // reported through tool_LinkPartShown, which runs the same code.
    if (glx_ObjectIsA(&pg->container->object, glx_NotebookClass))
        glx_NotebookSetPageShownHook(pg->container, part_shown, nullptr);
    pg->snum = find("HB_SNUM");
    pg->snum_label = find("HB_SNUM_LABEL");
    pg->action = find("HB_ACTION");
    if (pg->snum) {
        glx_ListViewSetSelectionMode(pg->snum, 1);
        glx_ItemSetNotify(pg->snum, later_notify);
    }
    if (pg->action) glx_ItemSetNotify(pg->action, action_notify);
    pg->linkto = find("HB_LINKTO_NAME");
    pg->desc = find("HB_DESC");
    pg->choose_link = find("HB_CHOOSE_LINK");
    pg->image = find("HB_IMAGE");
    pg->app = find("HB_APP_NAME");
    pg->run_dir = find("HB_RUN_DIR");
    pg->args = find("HB_ARGS");
    for (GlxDialogItem* t : {pg->linkto, pg->desc, pg->app, pg->run_dir, pg->args})
        if (t) glx_ItemSetNotify(t, text_notify);
    // Drops a picture held from an earlier set-up. use_picture is cleared after it, as set_image
    // may leave it at 1.
    set_image(nullptr);
    pg->use_picture = 0;
    if (first) {
        pg->timer = glx_TimerCreate();
        glx_TimerInit(pg->timer, 1, 0, false, timer_fired, nullptr);
        exit_register(shut_down, nullptr);
        // Pairs of category and code, all answered by on_target, which tells them apart again.
        const int32_t main_codes[4][2] = {{PRES_EVT_CATEGORY, PRES_EVT_CURRENT_PRES}, {PRES_EVT_CATEGORY, 82},
                                          {PRES_EVT_CATEGORY, 83}, {17, 0}};
        for (int i = 0; i < 4; i++) {
            pg->main_handlers[i].category = main_codes[i][0];
            pg->main_handlers[i].code = main_codes[i][1];
        }
        evt_register(pg->main_handlers, 4, on_target);
        pg->list_handlers[0].category = pg->list_handlers[1].category = PRES_EVT_CATEGORY;
        pg->list_handlers[0].code = PRES_EVT_SCENE_INSERTED;
        pg->list_handlers[1].code = PRES_EVT_SCENE_REMOVED;
        evt_register(pg->list_handlers, 2, on_list);
        pg->chosen_handler.category = 26;
        evt_register(&pg->chosen_handler, 1, on_chosen);
        pg->picture_handler.category = 18;
        evt_register(&pg->picture_handler, 1, on_picture);
    }
    // Done on each set-up, not just the first, because the list item may be a new and empty one.
    refill_list();
    watch_titles();
    return 0;
}

void tool_LinkPartShown(GlxDialogItem* part) { part_shown(g_page.container, part, nullptr); }

// The link of the target, looked up in the same order in which tool_LinkApply writes. A held scene
// without a background object has no link and does not fall through to the drawing. The record is
// not a copy; load copies what it needs.
LinkRecord* tool_CurrentLink() {
    if (SceneChart* c = target_chart()) return ob_HostData(c->object);
    if (Scene* s = target_scene()) return s->scene_object ? ob_HostData(s->scene_object) : nullptr;
    if (Vrect* v = target_drawing()) return ve_SelectedObjectLink(v);
    return nullptr;
}

// Changes kind and part without applying, which sets it apart from part_shown: switching makes the
// notebook's callback return early.
void tool_LinkSetKind(int32_t kind) {
    if (g_page.switching || kind == g_page.kind) return;
    g_page.switching = 1;
    g_page.kind = kind;
    show_part(part_of(kind));
    g_page.switching = 0;
}

// The kind comes first, since load fills the items but leaves g_page.kind alone.
void tool_LinkRefresh() {
    const LinkRecord* r = tool_CurrentLink();
    tool_LinkSetKind(r ? r->kind : LINK_NONE);
    load(r);
}

// Shows a hyperlink on the page without storing it. A null record or one of another kind gives an
// empty link part, with the kind still LINK_TARGET, ready for typing.
void tool_LinkShowHyperlink(const LinkRecord* record) {
    tool_LinkSetKind(LINK_TARGET);
    if (record && record->kind == LINK_TARGET) {
        load(record);
    } else {
        LinkRecord none{};
        none.kind = LINK_TARGET;
        load(&none);
    }
}

// Stores the waiting edit on the target and tells listeners. Everything that writes to the target
// comes through here; without a waiting edit it just stops the timer.
void tool_LinkApply() {
    if (g_page.timer) glx_TimerStop(g_page.timer);
    if (!g_page.pending) return;
    // Cleared before the work, so an apply set off by the events below finds nothing waiting. An
    // edit that build_record refuses is dropped too.
    g_page.pending = 0;
    LinkRecord* r = nullptr;
    if (!build_record(&r)) return;   // nothing to store: the target keeps its link
    DrawObject* took = nullptr;
    Presentation* p = current();
    if (SceneChart* c = target_chart()) {
        ob_SetHostData(c->object, r);
        took = c->object;
    } else if (Scene* s = target_scene()) {
        // The scene carries its link on its background object, which is made here when missing. If
        // that fails, took stays null and the record is freed below.
        if (!s->scene_object && qve_EnsureSceneBackground(p, s) == 0 && s->scene_object) {
            // A new background is hidden: it only carries the link.
            AttrItem hollow[3] = {};
            hollow[0].id = AT_FILL_KIND;
            hollow[0].v.i = -1;
            hollow[1].id = AT_AREA;
            hollow[1].v.i = 0;
            hollow[2].id = AT_END;
            ob_SetAttrsV(s->scene_object, hollow);
        }
        if (s->scene_object) {
            ob_SetHostData(s->scene_object, r);
            s->object_action = 1;
            took = s->scene_object;
        }
    } else if (Vrect* v = target_drawing(); v && ve_SelectionCount(v) > 0) {
        // The link goes to the selection as a whole; took names its first object for the event.
        ve_SetSelectionLink(v, r);
        took = ve_SelectionFirst(v);
    }
    // Without a target that took the link, the presentation is not marked as changed.
    if (took) mark_modified(p);
    // A record nobody took is nobody's: it goes now.
    if (r && r->holders == 0) link_Free(r);
    // Sent even when no object took the record; the context is then null.
    EventRecord e{};
    e.category = 27;
    e.context = took;
    evt_broadcast(&e);
}

// Raises pending itself, so it stores the page's present state even when nothing was edited, and
// it takes in an edit still waiting for the timer.
void tool_LinkApplyNow() {
    g_page.pending = 1;
    tool_LinkApply();
}

// Stopping and starting again makes the delay count from the latest edit. Keystrokes at 0, 0.6 and
// 1.2 seconds lead to one apply at about 2.2 seconds.
void tool_LinkApplyLater() {
    if (g_page.timer) glx_TimerStop(g_page.timer);
    g_page.pending = 1;
    if (g_page.timer) glx_TimerStart(g_page.timer);
}

// Returns 1 for a command that belongs to the page, even if it had nothing to do, and 0 for an
// unknown or null one.
int tool_LinkCommand(const char* tag) {
    if (!tag) return 0;
    std::string t = tag;
    for (const Action& a : kActions)
        if (t == a.tag) {
            g_page.kind = a.kind;
            if (g_page.action) {
                // Moving the row from code must not start the timer through action_notify; the
                // apply follows directly below.
                g_page.quiet++;
                glx_ItemSetValue(g_page.action, action_row(a.kind));
                g_page.quiet--;
            }
            tool_LinkApplyNow();
            return 1;
        }
    if (t == "HB_CONFIRM_APPLY") tool_LinkApplyNow();
    else if (t == "HB_TEST" || t == "HB_TEST_LINK") {
        // For the navigation kinds there is nothing to try out, yet the command counts as handled.
        if (g_page.kind == LINK_LAUNCH || g_page.kind == LINK_TARGET) run_or_mail(g_page.kind);
    } else if (t == "HB_EDIT_LINK") {
        std::u16string target = text_of(g_page.linkto);
        if (const GlxChar* address = ft_MailtoAddress(target.c_str())) {
            if (g_hooks.mail_to) g_hooks.mail_to(current(), address);
        } else if (!target.empty()) {
            // Differs from the test commands in the last argument, 0 instead of 1, and in leaving
            // a waiting edit to its timer.
            if (g_hooks.open_document) g_hooks.open_document(target.c_str(), 1, 0);
            else ft_OpenDocument(target.c_str(), 1, 0);
        }
    } else if (t == "HB_ENABLED") g_page.disabled = 0;
    else if (t == "HB_DISABLED") g_page.disabled = 1;
    else if (t == "HB_CHOOSE" || t == "HB_CHOOSE_LINK") {
        GlxChar* start = nullptr;
        if (t == "HB_CHOOSE") {
            std::u16string typed = text_of(launch_field());
            start = glx_StringTryDup(typed.c_str());
        } else {
            GlxChar* doc = document_path();
            GlxChar *name = nullptr, *fragment = nullptr, *dir = nullptr;
            if (doc) ft_GetFileAndPath(doc, &name, &fragment, &dir);
            std::u16string typed = text_of(g_page.linkto);
            // The typed link may be relative to the document, so it is joined to the document's
            // folder; without a folder the typed text is used alone.
            start = dir ? ft_JoinPath(dir, typed.c_str()) : glx_StringTryDup(typed.c_str());
            glx_StringFree(doc);
            glx_StringFree(name);
            glx_StringFree(fragment);
            glx_StringFree(dir);
        }
        // The tag goes along because on_chosen picks the field by the tag its event carries.
        ft_OpenDialogForCommand(tag, start);
        glx_StringFree(start);
    } else if (t == "HB_TR_ADD" || t == "HB_TR_DEL") {
        if (g_page.kind != LINK_TARGET) return 1;
        std::u16string url = text_of(g_page.linkto);
        // Removal needs just the URL and leaves the target's link untouched; adding also applies
        // the link.
        if (t == "HB_TR_DEL") {
            if (g_hooks.toolrail_remove) g_hooks.toolrail_remove(url.c_str());
            return 1;
        }
        std::u16string desc = text_of(g_page.desc);
        if (g_hooks.toolrail_add) g_hooks.toolrail_add(url.c_str(), g_page.held, desc.c_str());
        tool_LinkApplyNow();
    } else if (t == "HB_IMAGE") {
        // Switches the picture on or off; with no picture held the result is 0.
        g_page.use_picture = g_page.held && !g_page.use_picture ? 1 : 0;
        select_cell(g_page.use_picture == 1);
        tool_LinkApplyNow();
    } else if (t == "EDIT_LINK" || t == "C_LINK_PALETTE") {
        // Null keeps the part that is in front, so opening the page this way stores nothing by
        // itself.
        open_page(nullptr);
    } else if (t == "ADD_CONTROL") {
        open_page(g_page.slide_part ? g_page.slide_part : nullptr);
    } else if (t == "ADD_APPLICATION") {
        open_page(g_page.launch_part);
    } else if (t == "ADD_MEDIA") {
        open_page(g_page.link_part);
    } else {
        return 0;
    }
    return 1;
}

GlxDialog* tool_LinkPageDialog() { return g_page.dialog; }
int32_t tool_LinkKind() { return g_page.kind; }
int tool_LinkPending() { return g_page.pending; }
int tool_LinkUsePicture() { return g_page.use_picture; }
// Still owned by the page: the pointer holds until the next picture replaces it.
GlxImage* tool_LinkPicture() { return g_page.held; }
int tool_LinkDisabled() { return g_page.disabled; }
