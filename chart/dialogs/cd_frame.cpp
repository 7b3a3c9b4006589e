// cd_frame.cpp - the chart dialogs' shared frame: the dialog table, making,
// binding, opening and following, number reading and the item helpers.
#include "chart/dialogs/cd_frame.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "chart/dialogs/cd_dialogs.h"
#include "chart/dialogs/cd_internal.h"
#include "core/exit.h"
#include "drawing/ob_object.h"
#include "kit/glx_color.h"
#include "kit/glx_dialog.h"
#include "kit/glx_except.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_tag.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"
#include "text/txt_color.h"

namespace {

// ORDER CD: the rows follow CdKind.
const CdClass* const kClasses[CD_KIND_COUNT] = {
    &cd_kPlotFrame, &cd_kAxisTicks, &cd_kAxisLabels, &cd_kAxisScale, &cd_kSeries, &cd_kDataLabels,
    &cd_kOptions,   &cd_kPieSlices, &cd_kPieLink,    &cd_kPieStyle,  &cd_kGallery, &cd_kLegend,
};

// The dialogs of the process: each is made once and kept to its end.
ChartDialog* g_dialogs[CD_KIND_COUNT] = {};

// The fallback notice (process-wide, like the dialogs it serves).
GlxNotice* g_notice = nullptr;

// Each class's done hook runs while its record is still whole, and only then is the record freed.
// Clearing the slot makes a later cd_Find return null and lets the loops over g_dialogs pass it
// by, instead of meeting freed memory.
void at_exit(void*) {
    for (ChartDialog*& d : g_dialogs) {
        if (!d) continue;
        if (d->cls->done) d->cls->done(d);
        glx_MemFree(d);
        d = nullptr;
    }
}

// Whether a graph is of the family the dialog edits.
bool family_fits(const CdClass* cls, const ChartGraph* graph) {
    // A needs value of 1 asks for pies and 2 for axes; any other value accepts every graph. The
    // graph is dereferenced without a test, so callers check it for null first.
    if (cls->needs == 1) return graph->pies != nullptr;
    if (cls->needs == 2) return graph->axes != nullptr;
    return true;
}

// The data argument is the ChartDialog that cd_Get stored as hook data. The result is 1 when there
// is nothing to apply, 0 when the guarded apply fails, and otherwise whatever the class's own
// apply returns.
int apply_hook(GlxDialog*, GlxDialogItem*, void* data) {
    auto* d = static_cast<ChartDialog*>(data);
    if (!d || !d->cls->apply) return 1;
    // A dialog that writes the current chart takes it now: the user may
    // have made another chart current since the dialog was filled.  With
    // no chart of the dialog's family current, nothing is written.
    if (d->cls->applies_current && d->bound.engine.current) {
        // A zero return from current leaves the binding of the last fill in place, and the apply
        // then works on that one.
        SceneChart* chart = nullptr;
        ChartGraph* graph = nullptr;
        if (d->bound.engine.current(&chart, &graph)) {
            if (!graph || !family_fits(d->cls, graph)) return 1;
            d->bound.chart = chart;
            d->bound.graph = graph;
        }
    }
    int r = 1;
    // The chart as it stands before the apply writes, so that the change
    // can be taken back.
    const CdBinding bound = d->bound;
    // The begin and end calls use the local copy of the binding, so both get the same chart and
    // graph even if d->bound is changed while the apply runs, as cd_GraphSwapped or cd_GraphGone
    // would do.
    void* kept = bound.graph && bound.engine.apply_begin ? bound.engine.apply_begin(bound.chart, bound.graph) : nullptr;
    // cd_Rebuild raises this counter, so a difference after the apply shows that a rebuild was
    // asked for. A count of 4 before and 5 after passes true to apply_end.
    const int rebuilds = d->rebuilds;
    // The guard keeps a failure inside the class's apply from skipping apply_end, which must still
    // receive the kept state that apply_begin returned.
    if (!glx_Guard([&] { r = d->cls->apply(d); })) r = 0;
    if (bound.engine.apply_end) bound.engine.apply_end(bound.chart, bound.graph, kept, d->rebuilds != rebuilds);
    return r;
}

// Returns a new kit colour that the caller must free, or null when there is no colour, it does not
// convert to RGB, or the allocation fails.
GlxColor* kit_colour(const ColorValue* c) {
    int rgb[3];
    if (!c || pres_ColorToRGB(c, &rgb[0], &rgb[1], &rgb[2]) != 0) return nullptr;
    GlxColor* k = glx_ColorTryCreate();
    // The factor 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128 becomes
    // 32896. cd_ChooserGet undoes it by shifting right by 8.
    if (k) glx_ColorSetRGB(k, unsigned(rgb[0]) * 257u, unsigned(rgb[1]) * 257u, unsigned(rgb[2]) * 257u);
    return k;
}

// The row and column of a palette cell by tag; false when none has it.
bool cell_of(GlxDialogItem* palette, GlxTag tag, int* row, int* col) {
    int rows = glx_PaletteRows(palette), cols = glx_PaletteColumns(palette);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            if (glx_PaletteItemGetTag(palette, r, c) == tag) {
                *row = r;
                *col = c;
                return true;
            }
    return false;
}

}  // namespace

// ---- the dialogs ----------------------------------------------------------------------
ChartDialog* cd_Find(CdKind kind) { return kind >= 0 && kind < CD_KIND_COUNT ? g_dialogs[kind] : nullptr; }

// Makes the dialog on first use and returns the same record afterwards. A failed attempt leaves
// the slot empty, so the next call tries again from the start.
ChartDialog* cd_Get(CdKind kind) {
    if (kind < 0 || kind >= CD_KIND_COUNT) return nullptr;
    if (g_dialogs[kind]) return g_dialogs[kind];
    const CdClass* cls = kClasses[kind];
    GlxObject* o = nullptr;
    // Two guards are nested so that a failure while loading still reaches the call that closes the
    // resource file. The outer one covers opening and closing, and o stays null if nothing was
    // loaded.
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile(cls->file);
        if (!root) return;
        glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(cls->confirm)); });
        glx_ResCloseFile(root);
    });
    if (!o) return nullptr;
    // The object is cast to GlxConfirm further down, so its class must be proved first; a resource
    // of another class under the same tag is destroyed and refused.
    if (!glx_ObjectIsA(o, glx_ConfirmClass)) {
        glx_ObjectDestroy(o);
        return nullptr;
    }
    auto* d = static_cast<ChartDialog*>(glx_MemTryAllocZeroed(sizeof(ChartDialog)));
    if (!d) {
        glx_ObjectDestroy(o);
        return nullptr;
    }
    // The memory comes from the kit's allocator, so the record is constructed in place and is
    // later released with glx_MemFree, not delete.
    new (d) ChartDialog{};
    d->cls = cls;
    d->kind = kind;
    d->confirm = reinterpret_cast<GlxConfirm*>(o);
    d->filling = 1;
    glx_ConfirmShowApply(d->confirm);
    // This is the pointer that apply_hook receives as its data, which is how it finds its way from
    // the kit's dialog back to the record.
    glx_ConfirmSetHookData(d->confirm, d);
    if (cls->apply) glx_ConfirmSetApply(d->confirm, apply_hook);
    o->tag = glx_InternTag(cls->confirm);
    // A nonzero result means the class could not finish its setup. Its done hook then runs on a
    // dialog that may be only partly made, and it runs before the object and the record go, so it
    // can still reach both.
    if (cls->made && cls->made(d) != 0) {
        if (cls->done) cls->done(d);
        glx_ObjectDestroy(o);
        glx_MemFree(d);
        return nullptr;
    }
    // One handler serves all the dialogs, so it is registered once, after the first dialog is
    // successfully made.
    static bool registered = false;
    if (!registered) {
        registered = true;
        exit_register(at_exit, nullptr);
    }
    // The slot is filled last. While the made hook runs, cd_Find, cd_Follow and cd_DialogOfItem do
    // not yet see the dialog, and a nested cd_Get for the same kind would start making another.
    g_dialogs[kind] = d;
    return d;
}

int cd_Open(CdKind kind, SceneChart* chart, ChartGraph* graph, const CdEngine* engine) {
    if (kind < 0 || kind >= CD_KIND_COUNT) return 0;
    const CdClass* cls = kClasses[kind];
    // Only the gallery may open without a graph, since it offers new charts; every other dialog
    // needs a graph of its family.
    if (kind != CD_GALLERY && (!graph || !family_fits(cls, graph))) return 0;
    ChartDialog* d = cd_Get(kind);
    if (!d) return 0;
    d->bound.chart = chart;
    d->bound.graph = graph;
    // The service table is copied, so the caller's CdEngine need not outlive the call. A null
    // engine gives an empty table, which is why each service is tested before it is called.
    d->bound.engine = engine ? *engine : CdEngine{};
    GlxDialog* dialog = &d->confirm->dialog;
    // A dialog left disabled by a graph that went away is usable again.
    if (cls->follow) cd_Enable(d, cls->follow, true);
    // Filling normally comes before opening so that the window appears with its values already in
    // place; classes marked fill_after_open are filled once the window is open.
    if (!cls->fill_after_open && cls->fill) cls->fill(d);
    glx_WindowOpenAboveTopmost(&dialog->window);
    if (cls->fill_after_open && cls->fill) cls->fill(d);
    return 1;
}

void cd_Follow(SceneChart* chart, ChartGraph* graph, const CdEngine* engine) {
    for (ChartDialog* d : g_dialogs) {
        // Closed dialogs are passed over and keep their earlier binding, because cd_Open binds and
        // fills them afresh.
        if (!d || !d->cls->follow || !d->confirm || !glx_WindowIsOpen(&d->confirm->dialog.window)) continue;
        if (!graph || !family_fits(d->cls, graph)) {
            cd_Enable(d, d->cls->follow, false);
            continue;
        }
        d->bound.chart = chart;
        d->bound.graph = graph;
        d->bound.engine = engine ? *engine : CdEngine{};
        cd_Enable(d, d->cls->follow, true);
        // The dialog comes forward with the chart it now shows; the keys
        // stay with the window the chart was selected in.  The slices
        // dialog comes forward before it fills, the others after.
        GlxWindow* window = &d->confirm->dialog.window;
        const bool forward_first = d->cls == &cd_kPieSlices;
        if (forward_first) glx_WindowBringForward(window);
        if (d->cls->fill) d->cls->fill(d);
        if (!forward_first) glx_WindowBringForward(window);
    }
}

// Drops the whole binding, engine services included, from open and closed dialogs alike, so that
// none keeps a pointer to the departed graph. It must therefore be called for a graph that is
// going away even when no dialog is showing.
void cd_GraphGone(ChartGraph* graph) {
    if (!graph) return;
    for (ChartDialog* d : g_dialogs) {
        if (!d || d->bound.graph != graph) continue;
        d->bound = CdBinding{};
        if (d->cls->follow) cd_Enable(d, d->cls->follow, false);
    }
}

// Moves dialogs from a replaced graph to its successor while keeping their chart and engine. A
// null successor is treated as in cd_GraphGone.
void cd_GraphSwapped(ChartGraph* old_graph, ChartGraph* new_graph) {
    if (!old_graph) return;
    for (ChartDialog* d : g_dialogs) {
        if (!d || d->bound.graph != old_graph) continue;
        if (!new_graph) {
            d->bound = CdBinding{};
            if (d->cls->follow) cd_Enable(d, d->cls->follow, false);
            continue;
        }
        d->bound.graph = new_graph;
        // Open dialogs are refilled because their items still show the old graph's values; closed
        // ones are filled by their next cd_Open.
        if (d->confirm && glx_WindowIsOpen(&d->confirm->dialog.window) && d->cls->fill) d->cls->fill(d);
    }
}

int cd_Press(ChartDialog* d, unsigned button) { return d && d->confirm ? glx_ConfirmPress(d->confirm, button) : 0; }

// The item helpers below test this result for null, so a tag the dialog lacks makes a setter do
// nothing and a getter return an empty or zero value.
GlxDialogItem* cd_Item(const ChartDialog* d, const char* tag) {
    return d && d->confirm ? glx_DialogFindItemNamed(&d->confirm->dialog, tag) : nullptr;
}

// The request is counted even when the engine has no rebuild service; apply_hook relies on the
// count, not on the call.
void cd_Rebuild(ChartDialog* d, int mode) {
    d->rebuilds++;
    if (d->bound.engine.rebuild) d->bound.engine.rebuild(d->bound.chart, d->bound.graph, mode);
}

// ---- number reading ----------------------------------------------------------------------
int cd_ParseInteger(const char* text, long* out) {
    // An empty field reads as 0 and not as an error; the bounds in cd_ReadInteger decide whether 0
    // is acceptable.
    if (!text || !*text) {
        *out = 0;
        return CD_READ_OK;
    }
    long v = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return CD_READ_BAD_TEXT;
        // The test comes before the multiplication, so with a 64-bit long the product cannot
        // overflow. 5000000000000 passes, because only 500000000000 has been gathered before its
        // last digit, while one more zero is refused. On refusal *out is left alone.
        if (v > (1L << 40)) return CD_READ_OUT_OF_RANGE;
        v = v * 10 + (*p - '0');
    }
    *out = v;
    return CD_READ_OK;
}

int cd_ParseNumber(const char* text, double* out) {
    if (!text || !*text) {
        *out = 0;
        return CD_READ_OK;
    }
    const char* p = text;
    // One leading minus is allowed; a plus sign, spaces and the exponent form fail the character
    // loop below.
    if (*p == '-') p++;
    int digits = 0, points = 0;
    for (const char* q = p; *q; q++) {
        if (*q >= '0' && *q <= '9') digits++;
        else if (*q == '.' && points++ == 0) continue;
        else return CD_READ_BAD_TEXT;
    }
    // This refuses text such as "-" or "." that passes the loop without holding a digit.
    if (digits == 0 || digits > 30) return CD_READ_BAD_TEXT;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!end || *end || errno == ERANGE || !std::isfinite(v)) return CD_READ_BAD_TEXT;
    *out = v;
    return CD_READ_OK;
}

// Both bounds are inclusive. A refusal shows the notice and returns 0, which can also be a valid
// value, so callers must test *refused and not the result. With bounds 1 to 100, an empty field
// reads as 0 and is refused.
long cd_ReadInteger(ChartDialog* d, const char* tag, long lower, long upper, int* refused) {
    long v = 0;
    std::string text = cd_GetText(d, tag);
    if (cd_ParseInteger(text.c_str(), &v) != CD_READ_OK || v < lower || v > upper) {
        char limits[96];
        snprintf(limits, sizeof limits, " Type a whole number from %ld to %ld.", lower, upper);
        cd_Notice(d, "LAYOUT1000", limits);
        *refused = 1;
        return 0;
    }
    *refused = 0;
    return v;
}

double cd_ReadNumber(ChartDialog* d, const char* tag, double lower, double upper, int* refused) {
    double v = 0;
    std::string text = cd_GetText(d, tag);
    // The comparisons are written in negated form so that a limit that is not a number refuses the
    // value too, where v < lower would let it through.
    if (cd_ParseNumber(text.c_str(), &v) != CD_READ_OK || !(v >= lower) || !(v <= upper)) {
        char limits[96];
        snprintf(limits, sizeof limits, " Type a number from %g to %g.", lower, upper);
        cd_Notice(d, "LAYOUT1000", limits);
        *refused = 1;
        return 0;
    }
    *refused = 0;
    return v;
}

// Tries the engine's notice_with, then its notice, then a notice box of this module. The plain
// notice service takes only the tag, so the text in after is dropped on that path.
void cd_Notice(ChartDialog* d, const char* tag, const char* after) {
    if (d && after && d->bound.engine.notice_with) {
        d->bound.engine.notice_with(tag, after);
        return;
    }
    if (d && d->bound.engine.notice) {
        d->bound.engine.notice(tag);
        return;
    }
    GlxChar* text = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("notices.vr");
        if (!root) return;
        glx_Guard([&] { text = glx_ResString(root, tag); });
        glx_ResCloseFile(root);
    });
    // If the file or the string cannot be had, the tag itself is shown, so the user still sees
    // something.
    if (!text) text = glx_StringTryFromNative(tag);
    if (after && text) {
        std::u16string whole = text;
        whole += glx_StringFromStd(after);
        glx_StringFree(text);
        text = glx_StringDup(whole.c_str());
    }
    glx_Guard([&] {
        if (!g_notice) g_notice = glx_NoticeCreate();
        glx_NoticeSetText(g_notice, text);
        glx_WindowFollowTopmost(&g_notice->dialog.window);
        glx_NoticeOpen(g_notice);
    });
    glx_StringFree(text);
}

// ---- items --------------------------------------------------------------------------------
void cd_SetText(ChartDialog* d, const char* tag, const char* text) {
    if (GlxDialogItem* i = cd_Item(d, tag)) glx_TextItemSetTextNative(i, text);
}

void cd_SetInteger(ChartDialog* d, const char* tag, long value) {
    char buf[32];
    snprintf(buf, sizeof buf, "%ld", value);
    cd_SetText(d, tag, buf);
}

void cd_SetNumber(ChartDialog* d, const char* tag, double value) {
    char buf[48];
    // Plain digits between 1e-8 and 1e8 in magnitude, the exponent form
    // beyond (the readers refuse that form: such values are out of every
    // dialog's bounds anyway).
    double a = std::fabs(value);
    // Zero is tested by itself because it fails the lower bound. Seven significant digits turn
    // 1234.56789 into 1234.568; 12345678 first becomes 1.234568e+07 and is then rewritten below as
    // 12345678.
    if (value == 0 || (a >= 1e-8 && a <= 1e8)) snprintf(buf, sizeof buf, "%.7g", value);
    else snprintf(buf, sizeof buf, "%.6e", value);
    // %.7g turns to the exponent form from 1e7 up: write those whole.
    if (strchr(buf, 'e') && a <= 1e8 && a >= 1) snprintf(buf, sizeof buf, "%.0f", value);
    cd_SetText(d, tag, buf);
}

std::string cd_GetText(const ChartDialog* d, const char* tag, int max) {
    GlxDialogItem* i = cd_Item(d, tag);
    if (!i) return "";
    GlxChar* t = glx_TextItemGetText(i);
    if (!t) return "";
    // The cut is made in kit characters before conversion, so the native string may hold more than
    // max bytes. A max of 0 or less means no limit.
    if (max > 0 && glx_StringLength(t) > (size_t)max) t[max] = 0;
    char* n = glx_StringToNative(t);
    std::string out = n ? n : "";
    glx_MemFree(n);
    glx_StringFree(t);
    return out;
}

void cd_SetToggle(ChartDialog* d, const char* tag, int on) {
    if (GlxDialogItem* i = cd_Item(d, tag)) glx_ToggleSetValue(i, on ? 1 : 0);
}

int cd_GetToggle(const ChartDialog* d, const char* tag) {
    GlxDialogItem* i = cd_Item(d, tag);
    return i && glx_ToggleGetValue(i) ? 1 : 0;
}

void cd_GroupSelect(ChartDialog* d, const char* group, const char* radio) {
    GlxDialogItem* i = cd_Item(d, group);
    if (!i) return;
    // A null radio, or one the palette cannot select, leaves the group with nothing chosen, not
    // with its former choice.
    if (!radio || !glx_PaletteSelectItem(i, glx_InternTag(radio))) glx_PaletteClearSelection(i);
}

const char* cd_GroupSelected(const ChartDialog* d, const char* group) {
    GlxDialogItem* i = cd_Item(d, group);
    int row = 0, col = 0;
    if (!i || !glx_PaletteGetSelection(i, &row, &col)) return nullptr;
    GlxTag t = glx_PaletteItemGetTag(i, row, col);
    return t ? glx_TagName(t) : nullptr;
}

void cd_GroupEnable(ChartDialog* d, const char* group, const char* radio, bool on) {
    GlxDialogItem* i = cd_Item(d, group);
    int row = 0, col = 0;
    if (i && cell_of(i, glx_InternTag(radio), &row, &col)) glx_PaletteItemEnable(i, row, col, on);
}

// The menu's value is the entry's index in the null-terminated list, or -1 when entry is null or
// not listed. With entries "A" and "B", showing "B" stores 1. cd_MenuShown must be given the same
// list to read it back.
void cd_MenuShow(ChartDialog* d, const char* menu, const char* const* entries, const char* entry) {
    GlxDialogItem* i = cd_Item(d, menu);
    if (!i) return;
    long at = -1;
    for (long k = 0; entries[k]; k++)
        if (entry && strcmp(entries[k], entry) == 0) at = k;
    glx_ItemSetValue(i, at);
}

const char* cd_MenuShown(const ChartDialog* d, const char* menu, const char* const* entries) {
    GlxDialogItem* i = cd_Item(d, menu);
    if (!i) return nullptr;
    // The value is compared with each index and never used as one, so -1 or a number past the end
    // gives null and no read outside the list.
    long v = glx_ItemGetValue(i);
    for (long k = 0; entries[k]; k++)
        if (k == v) return entries[k];
    return nullptr;
}

void cd_ChooserSet(ChartDialog* d, const char* tag, const ColorValue* colour) {
    GlxDialogItem* i = cd_Item(d, tag);
    if (!i) return;
    GlxColor* k = kit_colour(colour);
    glx_ItemSetColor(i, GLX_ITEM_COLOR_BACKGROUND, k ? glx_ColorShared(k) : nullptr);
    // The item was given the result of glx_ColorShared, so the temporary colour made by kit_colour
    // is released here.
    glx_ColorFree(k);
}

int cd_ChooserGet(const ChartDialog* d, const char* tag, ColorValue* colour) {
    GlxDialogItem* i = cd_Item(d, tag);
    const GlxColor* k = i ? i->colors[GLX_ITEM_COLOR_BACKGROUND] : nullptr;
    // Without a background colour the result is 0 and *colour is left as it was.
    if (!k) return 0;
    pres_ColorSetRGB(colour, int(glx_ColorGetRed(k) >> 8), int(glx_ColorGetGreen(k) >> 8),
                     int(glx_ColorGetBlue(k) >> 8));
    return 1;
}

void cd_EnableOne(ChartDialog* d, const char* tag, bool on) {
    if (GlxDialogItem* i = cd_Item(d, tag)) {
        if (on) glx_ItemEnable(i);
        else glx_ItemDisable(i);
    }
}

void cd_Enable(ChartDialog* d, const char* const* tags, bool on) {
    for (int k = 0; tags && tags[k]; k++) cd_EnableOne(d, tags[k], on);
}

// Returns 1 if the list held entries before it was emptied, and 0 if it was already empty or is
// not in the dialog.
int cd_ClearList(ChartDialog* d, const char* tag) {
    GlxDialogItem* i = cd_Item(d, tag);
    if (!i) return 0;
    int had = glx_ListCount(i) > 0;
    glx_ListSetStrings(i, nullptr, 0);
    return had;
}

// ---- drawing objects ---------------------------------------------------------------------
int cd_ObjectColour(DrawObject* o, int id, ColorValue* out) {
    if (!o) return -1;
    AttrItem list[2] = {};
    list[0].id = id;
    // For reading, the item carries the address to write to in v.out; cd_SetObjectColour passes
    // its value through v.p instead. AT_END closes the list in both.
    list[0].v.out = out;
    list[1].id = AT_END;
    return ob_GetAttrV(o, list) == 0 ? 0 : -1;
}

int cd_SetObjectColour(DrawObject* o, int id, const ColorValue* colour) {
    if (!o) return -1;
    AttrItem list[2] = {};
    list[0].id = id;
    list[0].v.p = colour;
    list[1].id = AT_END;
    return ob_SetAttrsV(o, list);
}

// Builds a changed copy of the plot's attributes and leaves the plot itself untouched. The result
// is null when there is no graph, plot or attribute set, or when the copy cannot be made.
AttrSet* cd_AttrsFromPlot(ChartGraph* graph, int id, const ColorValue* colour) {
    DrawObject* plot = graph ? graph->plotSlot.object : nullptr;
    if (!plot || !plot->attrs) return nullptr;
    AttrSet* set = ob_AttrSetNewCopy(plot->attrs, nullptr);
    if (!set) return nullptr;
    ob_AttrSetCopy(set, plot->attrs);
    AttrItem item = {};
    item.id = id;
    item.v.p = colour;
    ob_AttrSetApplyOne(set, &item);
    return set;
}

int cd_ColourEqual(const ColorValue* a, const ColorValue* b) { return pres_ColorEqual(a, b); }

// The tag only finds a candidate in each dialog; comparing pointers then settles the owner, since
// two dialogs may hold items with the same tag. No dialog is made by this search.
ChartDialog* cd_DialogOfItem(GlxDialogItem* item) {
    if (!item) return nullptr;
    for (ChartDialog* d : g_dialogs)
        if (d && d->confirm && glx_DialogFindItem(&d->confirm->dialog, item->object.tag) == item) return d;
    return nullptr;
}

// The match is exact and case-sensitive, and several add commands share the gallery. Callers must
// test for a negative result, because 0 is the kind of the first dialog in the table.
int cd_KindOfCommand(const char* command) {
    static const struct {
        const char* command;
        CdKind kind;
    } kCommands[] = {
        {"XY_PLOTFRAME", CD_PLOT_FRAME},  {"AXIS_TICKS", CD_AXIS_TICKS},   {"AXIS_LABELS", CD_AXIS_LABELS},
        {"AXIS_SCALING", CD_AXIS_SCALE},  {"XY_SERIES", CD_SERIES},        {"XY_SERIES_LABEL", CD_DATA_LABELS},
        {"XY_STYLE", CD_OPTIONS},         {"SLICE_OPTIONS", CD_PIE_SLICES}, {"PIE_LINK_BUTTON", CD_PIE_LINK},
        {"PIE_STYLE", CD_PIE_STYLE},      {"C_MB_CHR_LGND", CD_LEGEND},    {"ADD_CHART", CD_GALLERY},
        {"ADD_BAR", CD_GALLERY},          {"ADD_SCATTER", CD_GALLERY},     {"ADD_LINE", CD_GALLERY},
        {"ADD_AREA", CD_GALLERY},         {"ADD_PIE", CD_GALLERY},         {"ADD_SPIDER", CD_GALLERY},
        {"ADD_HILO", CD_GALLERY},         {"C_SC_ADDCHART", CD_GALLERY},   {"C_MB_CHR_ADDC", CD_GALLERY},
    };
    for (const auto& c : kCommands)
        if (command && strcmp(command, c.command) == 0) return c.kind;
    return -1;
}
