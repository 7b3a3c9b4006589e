// txt_attr_page.cpp - the text attribute page: face, size, rise, style
// buttons, text colour and shadow colour of the text being edited.
//
// The page never changes a text itself: it mirrors the attributes that the
// rest of the system reports on the event bus and announces the user's
// choices there; the active text view applies them.  Items are set only
// where the reported attributes differ from what the page shows (all of
// them on the first refresh).
#include "text/txt_pages.h"
#include "text/txt_internal.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "core/evt.h"
#include "core/status.h"
#include "kit/glx.h"
#include "kit/glx_event.h"

#include <cmath>
#include <cstdio>

namespace {
// State of the one page. Reports change current; refresh compares it with shown, writes the
// differences into field, state and the colours, then makes shown equal to current. Typed texts
// travel the other way: they wait in field with pending set until commit parses and broadcasts
// them. The record owns its strings, its shadow and its timer, and the handlers are registered
// from inside it, so they must be unregistered before it is reset.
struct AttrPage {
    bool built = false;
    CharAttrs current{}, shown{};
    ShadowRecord* shadow = nullptr;   // the page's own copy of the current shadow
    // Non-zero while refresh runs. commit and txt_AttrPageSetField do nothing then, so updates
    // made by the page itself are not taken for typed input.
    int refreshing = 0;
    bool force = true;
    int pending = 0;
    GlxTimer* timer = nullptr;
    EventHandler handlers[4] = {};
    GlxChar* field[TA_FIELDS] = {};
    GlxChar* description = nullptr;
    int state[TA_COMMANDS] = {};
    ColorValue color{}, shadow_color{};
    // While one of these is false txt_AttrPageColor returns null, whatever the colour value beside
    // it still holds.
    bool has_color = false, has_shadow_color = false;
    void (*notice)(const char* tag) = nullptr;
};
AttrPage g_attr;

// Out of memory the slot keeps the text it showed.
void set_text(GlxChar** slot, const char* native) {
    GlxChar* made = glx_StringTryFromNative(native);
    if (!made) return;
    glx_StringFree(*slot);
    *slot = made;
}

void set_size_field(uint32_t size) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u", unsigned(size));
    set_text(&g_attr.field[TA_FIELD_SIZE], buf);
}

// The field shows one decimal, so a rise of 2.26 reads 2.3 while current.ascent keeps the finer
// value.
void set_ascent_field(float rise) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(rise));
    set_text(&g_attr.field[TA_FIELD_ASCENT], buf);
}

void notice(const char* tag) {
    if (g_attr.notice) g_attr.notice(tag);
}

void refresh() {
    g_attr.refreshing++;
    CharAttrs* c = &g_attr.current;
    CharAttrs* s = &g_attr.shown;
    bool f = g_attr.force, any = false;
    // Takes the masked flags as bool, so any non-zero bit counts as the same true. It records in
    // any that a button was written, because TA_NORMAL below depends on all six of them.
    auto toggle = [&](int cmd, bool now, bool before) {
        if (f || now != before) {
            g_attr.state[cmd] = now ? 1 : 0;
            any = true;
        }
    };
    toggle(TA_UNDERLINE, c->flags & TXT_UNDERLINE, s->flags & TXT_UNDERLINE);
    toggle(TA_STRIKETHRU, c->flags & TXT_STRIKE, s->flags & TXT_STRIKE);
    toggle(TA_BOLD, c->font.style & 1, s->font.style & 1);
    toggle(TA_ITALIC, c->font.style & 2, s->font.style & 2);
    toggle(TA_SUBSCRIPT, (c->flags & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUB, (s->flags & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUB);
    toggle(TA_SUPERSCRIPT, (c->flags & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUPER,
           (s->flags & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUPER);
    if (f || std::fabs(c->ascent - s->ascent) > 0.0001f) set_ascent_field(c->ascent);
    // TA_NORMAL is no attribute of its own: it is on exactly when the six others are off. If none
    // of them was written it cannot have changed.
    if (any) {
        bool styled = g_attr.state[TA_UNDERLINE] || g_attr.state[TA_STRIKETHRU] || g_attr.state[TA_BOLD] ||
                      g_attr.state[TA_ITALIC] || g_attr.state[TA_SUBSCRIPT] || g_attr.state[TA_SUPERSCRIPT];
        g_attr.state[TA_NORMAL] = styled ? 0 : 1;
    }
    // A null face leaves the name shown before, and so does a failed copy, because the old string
    // is freed only once the new one exists.
    if ((f || c->font.face != s->font.face) && c->font.face) {
        if (GlxChar* name = glx_StringTryDup(c->font.face->name)) {
            glx_StringFree(g_attr.field[TA_FIELD_FACE]);
            g_attr.field[TA_FIELD_FACE] = name;
        }
    }
    if (f || c->font.size != s->font.size) set_size_field(c->font.size);
    bool no_c = c->flags & TXT_NO_COLOR, no_s = s->flags & TXT_NO_COLOR;
    // Colours are compared only when both sides have one; with TXT_NO_COLOR on both sides the
    // stored values do not matter.
    if (f || no_c != no_s || (!no_c && !pres_ColorEqual(&c->color, &s->color))) {
        g_attr.has_color = !no_c;
        g_attr.color = c->color;
    }
    // The shadow colour is copied on each refresh that has a shadow: merge overwrites the record
    // in place, so comparing pointers would miss a new colour. s->shadow is only tested for null,
    // to notice that a shadow shown last time is gone; the record it named may already be freed.
    if (g_attr.shadow || s->shadow) {
        g_attr.has_shadow_color = g_attr.shadow != nullptr;
        if (g_attr.shadow) g_attr.shadow_color = g_attr.shadow->color;
    }
    FontDesc keep = s->font;
    keep.kept_name = nullptr;
    *s = *c;
    // The struct copy above also copied the pointer to the kept name. It is cleared so that shown
    // never shares a string that belongs to current.
    s->font.kept_name = nullptr;
    s->shadow = g_attr.shadow;
    (void)keep;
    g_attr.force = false;
    g_attr.refreshing--;
}

// Takes over a reported set field by field instead of by struct copy: the kept name and the shadow
// pointer in a belong to its sender. The page holds on to its own kept name and copies the
// shadow's contents. Marker bits are dropped, since they mark runs of a text and are no attribute
// to show. A null set changes nothing.
void merge(const CharAttrs* a) {
    if (!a) return;
    GlxChar* kept = g_attr.current.font.kept_name;
    g_attr.current.color = a->color;
    g_attr.current.ascent = a->ascent;
    g_attr.current.flags = a->flags & ~uint32_t(TXT_MARKER_A | TXT_MARKER_B);
    g_attr.current.font.face = a->font.face;
    g_attr.current.font.style = a->font.style;
    g_attr.current.font.size = a->font.size;
    g_attr.current.font.kept_name = kept;
    if (a->shadow) {
        // Out of memory the page shows no shadow.
        if (!g_attr.shadow) g_attr.shadow = static_cast<ShadowRecord*>(glx_MemTryAllocZeroed(sizeof(ShadowRecord)));
        if (g_attr.shadow) *g_attr.shadow = *a->shadow;
    } else if (g_attr.shadow) {
        glx_MemFree(g_attr.shadow);
        g_attr.shadow = nullptr;
    }
}

const FontDriverOps* driver() {
    FontFace* f = g_attr.current.font.face;
    return f && f->driver ? f->driver : nullptr;
}

// Listens to the same categories and codes that commit and txt_AttrCommand send. Anything it does
// not recognise returns before refresh; the result is 1 in every case.
int attr_event(EventRecord* e) {
    CharAttrs* c = &g_attr.current;
    switch (e->category) {
    case 0:
        // Other codes of this category are not reports of attributes; txt_SnapshotSwap, for one,
        // sends code 2 here.
        if (e->code != 1) return 1;
        if (e->context) merge(static_cast<CharAttrs*>(e->context));
        else if (e->subject) {
            auto* v = static_cast<TextView*>(e->subject);
            // The attributes come from the character before the caret: caret 5 reads position 4,
            // and caret 0 reads position 0.
            if (v && v->text) merge(txt_CharAttrsAt(v->text, v->caret > 0 ? v->caret - 1 : 0, nullptr));
        }
        break;
    case 2:
        if (e->context) {
            c->color = *static_cast<ColorValue*>(e->context);
            c->flags &= ~uint32_t(TXT_NO_COLOR);
        } else {
            c->flags |= TXT_NO_COLOR;
        }
        break;
    case 4: {
        const FontDriverOps* d = driver();
        if (!d) return 1;
        // For codes 7 and 8 the context is the number itself, not an address, so it must not be
        // dereferenced.
        intptr_t v = reinterpret_cast<intptr_t>(e->context);
        if (e->code == 5 && e->context) {
            const auto* src = static_cast<FontDesc*>(e->context);
            c->font.face = src->face;
            c->font.style = src->style;
            c->font.size = src->size;
        } else if (e->code == 6 && e->context) {
            c->font.face = static_cast<FontFace*>(e->context);
        } else if (e->code == 7) {
            // The style word is handed on unread; what it turns on or off is up to the driver of
            // the current face.
            d->set_style(&c->font, uint32_t(v));
        } else if (e->code == 8) {
            d->set_size(&c->font, uint32_t(v));
        } else {
            return 1;
        }
        break;
    }
    case 7: {
        intptr_t v = reinterpret_cast<intptr_t>(e->context);
        switch (e->code) {
        case 15: if (e->context) c->ascent = *static_cast<float*>(e->context); break;
        case 16:
            // Back to normal clears script, underline, strike-through and font style. Face, size,
            // rise, colour and shadow stay.
            c->flags &= ~uint32_t(TXT_SCRIPT_MASK | TXT_UNDERLINE | TXT_STRIKE);
            if (driver()) driver()->set_style(&c->font, 0);
            break;
        case 17: c->flags = (c->flags & ~uint32_t(TXT_UNDERLINE)) | ((v & 1) ? TXT_UNDERLINE : 0); break;
        case 18: c->flags = (c->flags & ~uint32_t(TXT_STRIKE)) | ((v & 1) ? TXT_STRIKE : 0); break;
        // Superscript and subscript share one masked field, so setting either replaces the other,
        // and a zero in either event leaves neither.
        case 19: c->flags = (c->flags & ~uint32_t(TXT_SCRIPT_MASK)) | (v ? TXT_SCRIPT_SUPER : 0); break;
        case 20: c->flags = (c->flags & ~uint32_t(TXT_SCRIPT_MASK)) | (v ? TXT_SCRIPT_SUB : 0); break;
        case 21:
            if (e->context) {
                // Out of memory the page shows no shadow.
                if (!g_attr.shadow) g_attr.shadow = static_cast<ShadowRecord*>(glx_MemTryAllocZeroed(sizeof(ShadowRecord)));
                if (g_attr.shadow) *g_attr.shadow = *static_cast<ShadowRecord*>(e->context);
            } else {
                glx_MemFree(g_attr.shadow);
                g_attr.shadow = nullptr;
            }
            break;
        case 22: merge(static_cast<CharAttrs*>(e->context)); break;
        default: return 1;
        }
        break;
    }
    default:
        return 1;
    }
    refresh();
    return 1;
}

// Applies the typed texts, if any are waiting. A field that cannot be used gets a notice and goes
// back to the current value, while the others are still applied.
void commit() {
    if (g_attr.refreshing || !g_attr.pending) return;
    if (g_attr.timer) glx_TimerStop(g_attr.timer);
    // Cleared before the broadcasts, so that a commit reached from one of their listeners returns
    // at once instead of sending the same values again.
    g_attr.pending = 0;
    CharAttrs* c = &g_attr.current;
    float rise = 0;
    double typed = 0;
    // The parse runs under glx_Guard, so a failure comes back as false. The range test that
    // follows is a negated <= because comparisons with NaN are false: NaN is thereby refused along
    // with values that are too large.
    if (!glx_Guard([&] { typed = bu_ParseFloatText(g_attr.field[TA_FIELD_ASCENT]); })) {
        notice("TEXTATT1001");
        set_ascent_field(c->ascent);
    } else if (!(std::fabs(typed) <= double(TXT_MAX_RISE))) {
        // Past any page (or not finite): the text would be laid out out of
        // all measure.
        notice("TEXTATT1000");
        set_ascent_field(c->ascent);
    } else if ((rise = float(typed)) != c->ascent) {
        // The event carries the address of a local variable, so a listener has to copy the float
        // during the broadcast, as attr_event does. The refresh this causes rewrites only fields
        // whose attribute changed, so a typed size or face still waiting below is not lost.
        txt_Broadcast(7, 15, nullptr, &rise);
    }
    long size = 0;
    if (!glx_Guard([&] { size = bu_ParseIntText(g_attr.field[TA_FIELD_SIZE]); })) {
        notice("TEXTATT1001");
        set_size_field(c->font.size);
    } else if (size <= 0) {
        notice("TEXTATT1000");
        set_size_field(c->font.size);
    } else if (uint32_t(size) != c->font.size) {
        txt_Broadcast(4, 8, nullptr, reinterpret_cast<void*>(intptr_t(size)));
    }
    FontFace* face = font_FindFaceOrDefault(g_attr.field[TA_FIELD_FACE]);
    // Out of memory the page keeps the description it showed.
    static const GlxChar empty[1] = {0};
    if (GlxChar* d = glx_StringTryDup(face && face->description ? face->description : empty)) {
        glx_StringFree(g_attr.description);
        g_attr.description = d;
    }
    // The face is announced only if the typed name differs from that of the current face, or if
    // there is no current face.
    if (face && (!c->font.face || glx_StringCompare(c->font.face->name, g_attr.field[TA_FIELD_FACE]) != 0))
        txt_Broadcast(4, 6, nullptr, face);
}

void timer_fired(GlxTimer*, void*) { commit(); }
}  // namespace

void txt_AttrPageInit(void (*notice_fn)(const char* tag)) {
    // A second call changes nothing, not even the notice function.
    if (g_attr.built) return;
    g_attr.built = true;
    g_attr.notice = notice_fn;
    font_DescInit(font_DefaultFace(), &g_attr.current.font);
    font_DescInit(font_DefaultFace(), &g_attr.shown.font);
    pres_ColorSetRGB(&g_attr.current.color, 0, 0, 0);
    pres_ColorSetRGB(&g_attr.shown.color, 0, 0, 0);
    static const int32_t cats[4] = {0, 2, 4, 7};
    for (int i = 0; i < 4; i++) {
        g_attr.handlers[i] = EventHandler{};
        g_attr.handlers[i].category = cats[i];
        g_attr.handlers[i].priority = 20;
    }
    evt_register(g_attr.handlers, 4, attr_event);
    // Without a running user interface there is no timer; typed values then wait until
    // txt_AttrCommitNow or a command applies them.
    if (glx_UiIsStarted()) {
        g_attr.timer = glx_TimerCreate();
        glx_TimerInit(g_attr.timer, 1, 0, false, timer_fired, nullptr);
    }
    // A page first built while a text is being edited (opened from the Text
    // menu during the edit) missed that view's report of the caret's
    // attributes: it starts on them, as if it had heard it. Otherwise a size
    // typed equal to the page's initial default would look unchanged.
    if (TextView* v = txt_ActiveView(); v && v->text)
        merge(txt_CharAttrsAt(v->text, v->caret > 0 ? v->caret - 1 : 0, nullptr));
    refresh();
}

void txt_AttrPageShutdown() {
    if (!g_attr.built) return;
    // A value typed and not yet applied is dropped: at shut-down the
    // presentations are closed, and the windows that would show the
    // result (and the palettes its colours name) may be gone already.
    g_attr.pending = 0;
    glx_TimerDestroy(g_attr.timer);
    // Must come before the reset below, which would wipe the handler records while the event bus
    // still had them registered.
    evt_unregister(g_attr.handlers, 4);
    for (GlxChar*& f : g_attr.field) glx_StringFree(f);
    glx_StringFree(g_attr.description);
    glx_MemFree(g_attr.shadow);
    // Clears built and sets force again, so the page can be initialised anew and its first refresh
    // writes every item.
    g_attr = AttrPage{};
}

const GlxChar* txt_AttrPageField(int f) { return f >= 0 && f < TA_FIELDS ? g_attr.field[f] : nullptr; }

int txt_AttrPageSetField(int f, const GlxChar* text) {
    if (f < 0 || f >= TA_FIELDS || g_attr.refreshing) return 0;
    // The copy is made before the old text is freed. If it fails, field, pending flag and timer
    // stay as they were; a null text empties the field.
    GlxChar* made = glx_StringTryDup(text);
    if (text && !made) return QXDR_ERR_NOMEM;
    glx_StringFree(g_attr.field[f]);
    g_attr.field[f] = made;
    // Stopping and restarting makes the delay count from the latest input, so a quick series of
    // changes ends in one commit.
    if (g_attr.timer) glx_TimerStop(g_attr.timer);
    g_attr.pending = 1;
    if (g_attr.timer) glx_TimerStart(g_attr.timer);
    return 0;
}

int txt_AttrPageState(int cmd) { return cmd >= 0 && cmd < TA_COMMANDS ? g_attr.state[cmd] : 0; }
// The result points into the page's own state and may change with the next refresh, so a caller
// that needs the colour longer must copy it.
const ColorValue* txt_AttrPageColor(int cmd) {
    if (cmd == TA_COLOR) return g_attr.has_color ? &g_attr.color : nullptr;
    if (cmd == TA_SHADOW_COLOR) return g_attr.has_shadow_color ? &g_attr.shadow_color : nullptr;
    return nullptr;
}
const GlxChar* txt_AttrPageDescription() { return g_attr.description; }
void txt_AttrCommitNow() { commit(); }
// Loads attributes from outside the event bus. With editing_wins set, an active text view takes
// precedence and the call does nothing.
void txt_AttrPageModelLoad(const CharAttrs* a, int editing_wins) {
    if (!g_attr.built || !a || (editing_wins && txt_ActiveView())) return;
    merge(a);
    refresh();
}
int  txt_AttrCommitPending() { return g_attr.pending; }

void txt_AttrCommand(int cmd, int on, const ColorValue* color) {
    // Waiting typed values are sent first, so the command acts on a text that already has them. A
    // subscript command leaves them waiting.
    if (cmd != TA_SUBSCRIPT) commit();
    auto word = [](intptr_t v) { return reinterpret_cast<void*>(v); };
    switch (cmd) {
    case TA_NORMAL: txt_Broadcast(7, 16, nullptr, nullptr); break;
    case TA_BOLD: txt_Broadcast(4, 7, nullptr, word(on ? 5 : 9)); break;
    case TA_ITALIC: txt_Broadcast(4, 7, nullptr, word(on ? 6 : 10)); break;
    case TA_UNDERLINE: txt_Broadcast(7, 17, nullptr, word(on ? 1 : 0)); break;
    case TA_STRIKETHRU: txt_Broadcast(7, 18, nullptr, word(on ? 1 : 0)); break;
    case TA_SUBSCRIPT: txt_Broadcast(7, 20, nullptr, word(on ? 1 : 0)); break;
    case TA_SUPERSCRIPT: txt_Broadcast(7, 19, nullptr, word(on ? 1 : 0)); break;
    case TA_COLOR: txt_Broadcast(2, 0, nullptr, const_cast<ColorValue*>(color)); break;
    case TA_SHADOW_COLOR: {
        if (!color) {
            txt_Broadcast(7, 21, nullptr, nullptr);
            break;
        }
        // Only the colour is chosen here, so the offsets of the current shadow are carried over.
        // The record is a local, and listeners must copy it during the broadcast. A null colour,
        // handled above, removes the shadow.
        ShadowRecord s{};
        if (g_attr.shadow) {
            s.dx = g_attr.shadow->dx;
            s.dy = g_attr.shadow->dy;
        }
        s.color = *color;
        txt_Broadcast(7, 21, nullptr, &s);
        break;
    }
    default: break;
    }
}
