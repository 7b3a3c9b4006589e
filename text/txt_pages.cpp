// txt_pages.cpp - the number fields of dialogs and the paragraph page.
//
// The page applies only what changed beyond the fields' precision (0.18
// point for indents, 0.0025 for spacing).  A pending apply is dropped
// when the text view the page was loaded from is no longer active (its
// presentation closed or another text took the caret), so a late apply,
// at shut-down or from the timer, never reaches a text that is gone.
#include "text/txt_pages.h"
#include "text/txt_internal.h"
#include "text/txt_layout.h"
#include "core/evt.h"
#include "core/status.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"

#include <cmath>
#include <cstdio>
#include <string>

// ---- number fields --------------------------------------------------------------------------
namespace {
// The caller owns the copy and releases it with glx_MemFree. Text made only of blanks, tabs and
// newlines gives an empty string; null means memory ran out.
GlxChar* trimmed(const GlxChar* text) {
    size_t n = glx_StringLength(text);
    size_t a = 0;
    while (a < n && (text[a] == ' ' || text[a] == '\t' || text[a] == '\n')) a++;
    while (n > a && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n')) n--;
    auto* s = static_cast<GlxChar*>(glx_MemTryAlloc((n - a + 1) * sizeof(GlxChar)));
    if (!s) return nullptr;
    for (size_t i = a; i < n; i++) s[i - a] = text[i];
    s[n - a] = 0;
    return s;
}
}  // namespace

// Null, empty and blank text read as 0, so a cleared field is a zero and not an error. An
// exception from glx_StringToInteger goes on to the caller once the trimmed copy is freed.
long bu_ParseIntText(const GlxChar* text) {
    if (!text) return 0;
    GlxChar* s = trimmed(text);
    if (!s || !s[0]) {   // empty, or no memory to read it: 0
        glx_MemFree(s);
        return 0;
    }
    long v = 0;
    try {
        v = glx_StringToInteger(s);
    } catch (...) {
        glx_MemFree(s);
        throw;
    }
    glx_MemFree(s);
    return v;
}

// Follows the same rules as bu_ParseIntText. apply() relies on the exception to tell unreadable
// text from a real 0.
double bu_ParseFloatText(const GlxChar* text) {
    if (!text) return 0;
    GlxChar* s = trimmed(text);
    if (!s || !s[0]) {   // empty, or no memory to read it: 0
        glx_MemFree(s);
        return 0;
    }
    double v = 0;
    try {
        v = glx_StringToFloat(s);
    } catch (...) {
        glx_MemFree(s);
        throw;
    }
    glx_MemFree(s);
    return v;
}

long bu_ParseIntField(GlxDialogItem* item) {
    GlxChar* t = glx_TextItemGetText(item);
    long v = 0;
    try {
        v = bu_ParseIntText(t);
    } catch (...) {
        glx_StringFree(t);
        throw;
    }
    glx_StringFree(t);
    return v;
}

// True for text such as " - ", a number begun but without a digit: exactly one sign, otherwise
// only blanks and tabs. "-5", "--" and empty text give false.
bool bu_FieldIsLoneSign(GlxDialogItem* item) {
    GlxChar* t = glx_TextItemGetText(item);
    int signs = 0, others = 0;
    for (const GlxChar* c = t; c && *c; c++) {
        if (*c == u'-' || *c == u'+') signs++;
        else if (*c != u' ' && *c != u'\t') others++;
    }
    glx_StringFree(t);
    return signs == 1 && others == 0;
}

double bu_ParseFloatField(GlxDialogItem* item) {
    GlxChar* t = glx_TextItemGetText(item);
    double v = 0;
    try {
        v = bu_ParseFloatText(t);
    } catch (...) {
        glx_StringFree(t);
        throw;
    }
    glx_StringFree(t);
    return v;
}

// ---- the paragraph page ------------------------------------------------------------------------
namespace {
// apply() finds edits by comparing current, the values behind the field texts, with last, the
// attributes most recently loaded or applied. In both records first_indent has left_indent added,
// unlike in the attributes exchanged with texts, so it is converted on each crossing.
struct ParaPage {
    bool built = false;
    GlxChar* field[PG_FIELDS] = {};
    ParaAttrs last{}, current{};
    int unit = PG_UNIT_POINTS;
    bool filled = false;
    int pending = 0;
    // Above 0 while apply() sends its values out. fill() and apply() then return at once, so the
    // change coming back neither rewrites fields nor starts another apply.
    int nesting = 0;
    GlxTimer* timer = nullptr;
    EventHandler handlers[3] = {};
    TextView* source = nullptr;   // the view whose paragraph the page shows
};
ParaPage g_page;
ParaPageHooks g_hooks{};

int units() { return g_hooks.units ? g_hooks.units() : PG_UNIT_POINTS; }
void notice(const char* tag) {
    if (g_hooks.notice) g_hooks.notice(tag);
}

// An inch is 72 points or 2.54 cm: 36 points become 0.5 inch or 1.27 cm. Any other unit value is
// taken as points.
double to_unit(double points, int unit) {
    return unit == PG_UNIT_INCHES ? points / 72 : unit == PG_UNIT_CM ? points * 2.54 / 72 : points;
}
// Must stay the inverse of to_unit: write_indent prints with one and apply() reads back with the
// other.
double from_unit(double v, int unit) {
    return unit == PG_UNIT_INCHES ? v * 72 : unit == PG_UNIT_CM ? v * 72 / 2.54 : v;
}

// Out of memory the field keeps the text it showed.
void set_field_text(int f, const char* text) {
    GlxChar* made = glx_StringTryFromNative(text);
    if (!made) return;
    glx_StringFree(g_page.field[f]);
    g_page.field[f] = made;
}

void write_indent(int f, float points) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", to_unit(points, g_page.unit));
    set_field_text(f, buf);
}
void write_spacing(int f, float points) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld", std::lround(points));
    set_field_text(f, buf);
}

// Points into the record, so callers can both read and set the value. Any f other than above or
// below gives line_spacing.
float* spacing_of(ParaAttrs* p, int f) {
    return f == PG_SPACE_ABOVE ? &p->space_above : f == PG_SPACE_BELOW ? &p->space_below : &p->line_spacing;
}
float* indent_of(ParaAttrs* p, int f) {
    return f == PG_INDENT_LEFT ? &p->left_indent : f == PG_INDENT_RIGHT ? &p->right_indent : &p->first_indent;
}

// Out of memory dst keeps what it held.
void replace(ParaAttrs* dst, const ParaAttrs* src) {
    ParaAttrs fresh{};
    if (txt_ParaAttrsCopyAll(src, &fresh) != 0) return;
    // The assignment below hands the storage held by fresh to dst, so fresh must not be released
    // here.
    txt_ParaAttrsRelease(dst);
    *dst = fresh;
}

bool same_label(const ParaAttrs* a, const ParaAttrs* b) {
    if (a->label_length != b->label_length) return false;
    for (int32_t i = 0; i < a->label_length; i++)
        if (a->label[i] != b->label[i]) return false;
    return true;
}

void fill() {
    if (g_page.nesting) return;
    bool first = !g_page.filled;
    if (first) g_page.unit = units();
    for (int f : {PG_INDENT_LEFT, PG_INDENT_RIGHT, PG_INDENT_LINE})
        if (first || std::fabs(*indent_of(&g_page.last, f) - *indent_of(&g_page.current, f)) > 0.18f)
            write_indent(f, *indent_of(&g_page.last, f));
    for (int f : {PG_SPACE_ABOVE, PG_SPACE_BELOW, PG_SPACE_LINE})
        if (first || std::fabs(*spacing_of(&g_page.last, f) - *spacing_of(&g_page.current, f)) > 0.0025f)
            write_spacing(f, *spacing_of(&g_page.last, f));
    replace(&g_page.current, &g_page.last);
    g_page.filled = true;
}

void load(const ParaAttrs* p) {
    if (!p) return;
    replace(&g_page.last, p);
    // A text keeps first_indent relative to left_indent; the page shows the sum. Left 36 and first
    // -18 show as 18.
    g_page.last.first_indent += g_page.last.left_indent;
    fill();
}

void drop_pending() {
    if (g_page.timer) glx_TimerStop(g_page.timer);
    g_page.pending = 0;
}

// Parses the field texts into current, compares it with last, and sends current out only if
// something differs. Pending is cleared before the target is tested, so an edit whose view is no
// longer active is discarded, not kept for later.
void apply() {
    if (g_page.nesting) return;
    if (g_page.timer) glx_TimerStop(g_page.timer);
    if (!g_page.pending) return;
    g_page.pending = 0;
    // Only the view the page shows may receive the edit; with no view
    // active and none loaded, the model's text the page shows does.
    bool unedited = !g_page.source && !txt_ActiveView() && g_hooks.apply_unedited;
    if (!unedited && (!g_page.source || txt_ActiveView() != g_page.source)) return;
    ParaAttrs* cur = &g_page.current;
    const ParaAttrs* last = &g_page.last;
    bool changed = cur->justification != last->justification || cur->level != last->level ||
                   !same_label(cur, last) || cur->label_font.face != last->label_font.face ||
                   cur->label_font.size != last->label_font.size || cur->label_font.style != last->label_font.style;
    for (int f : {PG_SPACE_ABOVE, PG_SPACE_BELOW, PG_SPACE_LINE}) {
        float before = *spacing_of(cur, f);
        // A parse that throws never reaches the assignment, so cur still holds the old value. The
        // notice is given, the field shows that value again, and the remaining fields are still
        // read.
        if (!glx_Guard([&] { *spacing_of(cur, f) = float(bu_ParseFloatText(g_page.field[f])); })) {
            notice("PARA1001");
            write_spacing(f, before);
        }
        if (std::fabs(*spacing_of(cur, f) - *spacing_of(&g_page.last, f)) > 0.0025f) changed = true;
    }
    for (int f : {PG_INDENT_LINE, PG_INDENT_RIGHT, PG_INDENT_LEFT}) {
        float before = *indent_of(cur, f);
        // In inches, "0.51" gives 36.72 points; against 36 that is 0.72 off, more than 0.18, and
        // counts as a change. "0.50" gives 36 and does not.
        if (!glx_Guard([&] { *indent_of(cur, f) = float(from_unit(bu_ParseFloatText(g_page.field[f]), g_page.unit)); })) {
            notice("PARA1000");
            write_indent(f, before);
        }
        if (std::fabs(*indent_of(cur, f) - *indent_of(&g_page.last, f)) > 0.18f) changed = true;
    }
    if (!changed) return;
    // last takes the new values before they go out, so a later apply finds no difference and does
    // not send them again.
    replace(&g_page.last, cur);
    g_page.nesting++;
    // Receivers expect the relative form: left 36 and first 54 go out as 18. The sum is restored
    // after the send because current stays in the page's form.
    cur->first_indent -= cur->left_indent;
    if (unedited) g_hooks.apply_unedited(cur);
    else txt_Broadcast(8, 27, nullptr, cur);
    cur->first_indent += cur->left_indent;
    g_page.nesting--;
}

void timer_fired(GlxTimer*, void*) { apply(); }

int page_event(EventRecord* e) {
    switch (e->category) {
    case 0:
        // Comes before the source changes, so text typed for one view cannot be applied to the
        // next.
        drop_pending();
        if (e->code == 1 && e->subject) {
            auto* v = static_cast<TextView*>(e->subject);
            g_page.source = v;
            load(txt_ParaAttrsAt(v->text, v->caret, nullptr));
        } else if (e->code == 2 && e->subject == g_page.source) {
            g_page.source = nullptr;
        }
        break;
    case 8:
        // Typed values go out first; the load or fill below could otherwise overwrite them unread.
        apply();
        if (e->code >= 23 && e->code <= 26) {
            // Indexed by code - 23, and not in numeric order: code 24 gives justification 2, code
            // 25 gives 1.
            static const int32_t just[4] = {0, 2, 1, 3};
            if (!g_page.source && !txt_ActiveView() && g_hooks.apply_unedited) {
                // No text is being edited: the text the page shows takes
                // the justification, as it takes the page's other values.
                g_page.current.justification = just[e->code - 23];
                // Only current was changed, so apply() sees it differ from last and passes it to
                // the hook; without pending it would return early.
                g_page.pending = 1;
                apply();
            } else {
                // Both records take the value, so the next apply() does not count it as an edit
                // made on the page.
                g_page.last.justification = just[e->code - 23];
                g_page.current.justification = g_page.last.justification;
            }
        } else if (e->code == 27 && e->context) {
            // During the page's own send only last is updated; the fields and current, which is in
            // relative form just then, are left alone.
            if (g_page.nesting) {
                replace(&g_page.last, static_cast<ParaAttrs*>(e->context));
                g_page.last.first_indent += g_page.last.left_indent;
                break;
            }
            load(static_cast<ParaAttrs*>(e->context));
        }
        fill();
        break;
    case 23:
        if (units() != g_page.unit) {
            // The field texts are still in the old unit, so they are applied before it changes;
            // "1.00" typed as an inch would otherwise be read as 1 cm. Spacings do not depend on
            // the unit and are not rewritten.
            apply();
            g_page.unit = units();
            for (int f : {PG_INDENT_LEFT, PG_INDENT_RIGHT, PG_INDENT_LINE}) write_indent(f, *indent_of(&g_page.current, f));
        }
        break;
    default:
        break;
    }
    return 1;
}
}  // namespace

// The hooks are copied, so the caller's struct need not outlive the call. Null clears them, and
// units() then answers points.
void txt_ParaPageSetHooks(const ParaPageHooks* hooks) { g_hooks = hooks ? *hooks : ParaPageHooks{}; }

void txt_ParaPageInit() {
    if (g_page.built) return;
    // Out of memory the page stays unbuilt (a later call tries again).
    if (txt_ParaAttrsCopyAll(txt_BuiltinParaAttrs(), &g_page.last) != 0) return;
    g_page.last.first_indent += g_page.last.left_indent;
    if (txt_ParaAttrsCopyAll(&g_page.last, &g_page.current) != 0) {
        txt_ParaAttrsRelease(&g_page.last);
        g_page.last = ParaAttrs{};
        return;
    }
    g_page.built = true;
    for (int f = 0; f < PG_FIELDS; f++) set_field_text(f, "");
    fill();
    static const int32_t cats[3] = {0, 8, 23};
    for (int i = 0; i < 3; i++) {
        g_page.handlers[i] = EventHandler{};
        g_page.handlers[i].category = cats[i];
        g_page.handlers[i].priority = 20;
    }
    // Registered after the records and fields are filled, since an event may load or apply at
    // once. The handlers live in g_page and stay registered until txt_ParaPageExit.
    evt_register(g_page.handlers, 3, page_event);
    // Without a started interface there is no timer, and an edit waits for an explicit apply or an
    // event that applies it; hence the null tests around stop and start.
    if (glx_UiIsStarted()) {
        g_page.timer = glx_TimerCreate();
        glx_TimerInit(g_page.timer, 1, 0, false, timer_fired, nullptr);
    }
    // A page first built while a text is being edited (opened from the
    // Text menu during the edit) missed that view's activation: it shows
    // and edits the caret's paragraph of that view, as if it had heard it.
    if (TextView* v = txt_ActiveView()) {
        g_page.source = v;
        load(txt_ParaAttrsAt(v->text, v->caret, nullptr));
    }
}

void txt_ParaPageExit() {
    if (!g_page.built) return;
    // Unregistered first, so the final send does not come back to a page being taken down. apply()
    // still needs the fields and records, which are freed after it.
    evt_unregister(g_page.handlers, 3);
    apply();
    glx_TimerDestroy(g_page.timer);
    g_page.timer = nullptr;
    for (int f = 0; f < PG_FIELDS; f++) {
        glx_StringFree(g_page.field[f]);
        g_page.field[f] = nullptr;
    }
    txt_ParaAttrsRelease(&g_page.last);
    txt_ParaAttrsRelease(&g_page.current);
    // Also clears built, so a later txt_ParaPageInit builds the page anew.
    g_page = ParaPage{};
}

// The page owns the string and frees it when the field is rewritten, so a caller must not hold on
// to it.
const GlxChar* txt_ParaPageField(int f) { return f >= 0 && f < PG_FIELDS ? g_page.field[f] : nullptr; }

int txt_ParaPageSetField(int f, const GlxChar* text) {
    if (f < 0 || f >= PG_FIELDS) return 0;
    // Copied before the old text is freed, so running out of memory leaves the field as it was. A
    // null text is not an error; a field holding null reads as 0.
    GlxChar* made = glx_StringTryDup(text);
    if (text && !made) return QXDR_ERR_NOMEM;
    glx_StringFree(g_page.field[f]);
    g_page.field[f] = made;
    // Stopping and starting again restarts the wait at each edit, so quick typing ends in one
    // apply.
    if (g_page.timer) glx_TimerStop(g_page.timer);
    g_page.pending = 1;
    if (g_page.timer) glx_TimerStart(g_page.timer);
    return 0;
}

int  txt_ParaPageJustification() { return g_page.last.justification; }
void txt_ParaApplyNow() {
    // Makes apply() read the fields even when none was edited; it still sends nothing if no value
    // differs from last.
    g_page.pending = 1;
    apply();
}
void txt_ParaApplyPending() { apply(); }
int  txt_ParaApplyIsPending() { return g_page.pending; }
void txt_ParaPageLoad(const ParaAttrs* p) { load(p); }
void txt_ParaPageModelLoad(const ParaAttrs* p, int editing_wins) {
    if (!g_page.built) return;
    // A pending edit is dropped even when an active view wins and p is ignored.
    drop_pending();
    if (editing_wins && txt_ActiveView()) return;
    load(p);
}
