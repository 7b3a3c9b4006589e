// show_setup.cpp - the show set-up (start scene, full screen, hidden
// control panel, continuous or counted cycles, automatic or manual
// advance) and the effects list (every scene's draw effect, erase effect
// and slide time): loading them from a presentation, checking and storing
// them.  Storing a change marks the presentation modified, so that closing
// it asks to save what was set.
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/pres_model.h"
#include "kit/glx_mem.h"
#include "show/show_state.h"

namespace {
// The converted text is copied before it is freed. A null input or a failed conversion gives an
// empty string, which read_int then rejects as not a number.
std::string native(const GlxChar* s) {
    if (!s) return "";
    char* n = glx_StringTryToNative(s);
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

// A whole integer with blanks around it; 0 when it is not one.
int read_int(const GlxChar* text, long* out) {
    std::string t = native(text);
    const char* c = t.c_str();
    char* end = nullptr;
    long v = std::strtol(c, &end, 10);
    // No digits were read, so blank text is refused here instead of passing as 0.
    if (end == c) return 0;
    while (*end == ' ' || *end == '\t' || *end == '\n') end++;
    if (*end) return 0;
    *out = v;
    return 1;
}

void set(Presentation* p, int32_t& field, int32_t v) {
    if (field != v) {
        field = v;
        p->modified = 1;
    }
}
// Counterpart for unsigned fields. The new value is converted before the comparison, so both sides
// have the same type and an unchanged value leaves the modified mark alone.
void set(Presentation* p, uint32_t& field, int32_t v) {
    if (field != uint32_t(v)) {
        field = uint32_t(v);
        p->modified = 1;
    }
}
}  // namespace

void show_SetupLoad(Presentation* p, ShowSetupValues* v, int* slideNum, int* cycleNum) {
    *v = ShowSetupValues{};
    // Without a presentation the values are all zero, and the two number outputs keep what the
    // caller put there.
    if (!p) return;
    // A stored start of 0 or less means from the beginning, and the number field then shows 1. A
    // stored 3 gives fromBeginning 0 and slide number 3.
    v->fromBeginning = show_StartScene(p) > 0 ? 0 : 1;
    *slideNum = show_StartScene(p) > 0 ? show_StartScene(p) : 1;
    v->fullScreen = show_FullScreen(p);
    v->hideControl = show_HideControl(p);
    v->continuous = show_Continuous(p);
    *cycleNum = v->continuous ? 1 : (show_Cycles(p) > 0 ? show_Cycles(p) : 1);
    v->automatic = show_Automatic(p);
}

const char* show_SetupStore(Presentation* p, const ShowSetupValues* v, const GlxChar* slideText,
                            const GlxChar* cycleText) {
    if (!p) return nullptr;
    if (v->fromBeginning) {
        set(p, p->show_start, 0);
    } else {
        long n = 0;
        if (!read_int(slideText, &n)) return "SHOW1001";
        // The range is checked on the long, before it is narrowed to 32 bits, so a huge number
        // cannot wrap into a valid scene number.
        if (n < 1 || n > pres_SceneCount(p)) return "SHOW1000";
        set(p, p->show_start, int32_t(n));
    }
    set(p, p->show_advance, v->automatic);
    set(p, p->show_loop, v->continuous);
    // A continuous show skips the cycle text entirely, so the stored count survives and unreadable
    // text there is no error.
    if (!v->continuous) {
        long n = 0;
        if (!read_int(cycleText, &n)) return "SHOW1005";
        if (n <= 0) return "SHOW1004";
        set(p, p->show_value, int32_t(n > 0x7fffffff ? 0x7fffffff : n));
    }
    set(p, p->show_full_window, v->fullScreen);
    set(p, p->show_flag, v->hideControl);
    // This comes after all fields are stored because show_ApplyScreenMode takes the full-screen
    // setting from the presentation.
    ShowState* s = show_State();
    if (s->presentation == p) {
        // The running show's window is maximised over the screen or
        // restored, and its effect tables follow the new mode.
        show_ApplyScreenMode(s);
        show_SetAutomatic(s, 0);
    }
    return nullptr;
}

int show_EffectsFill(ShowEffectsList* l, Presentation* p) {
    int n = p ? pres_SceneCount(p) : 0;
    if (n > l->capacity) {
        // Capacity grows to the next multiple of 8: 8 scenes need 8 entries, 9 need 16.
        int cap = ((n - 1) / 8) * 8 + 8;
        // The result goes to a local first, so on failure the list's pointer and capacity stay
        // unchanged.
        auto* e = static_cast<ShowEffectEntry*>(glx_MemTryRealloc(l->entries, size_t(cap) * sizeof(ShowEffectEntry)));
        if (!e) return -1;
        l->entries = e;
        l->capacity = cap;
    }
    int i = 0;
    for (Scene* s = pres_FirstScene(p); s && i < n; s = pres_NextScene(p, s), i++)
        l->entries[i] = ShowEffectEntry{int32_t(s->draw_effect), int32_t(s->erase_effect), int32_t(s->slide_time)};
    l->count = i;
    // The selection is pulled back to the last entry when the list got shorter; an empty list
    // gives -1.
    if (l->selected >= l->count) l->selected = l->count - 1;
    return 0;
}

// k is the removed scene's position counted from 1, m the number of scenes left. With four
// entries, k = 2 and m = 3, entries 2 and 3 move down one place and the count becomes 3.
void show_EffectsRemoved(ShowEffectsList* l, int k, int m) {
    if (k < 1 || k > m || !l->entries) return;
    for (int i = k - 1; i < m && i + 1 < l->count; i++) l->entries[i] = l->entries[i + 1];
    if (l->count > 0) l->count--;
}

int show_ParseSlideTime(const GlxChar* text, int32_t* out, const char** notice) {
    *notice = nullptr;
    std::string t = native(text);
    const char* c = t.c_str();
    char* end = nullptr;
    // Empty or blank text converts to 0 and is accepted as a slide time of 0, unlike in read_int.
    long v = std::strtol(c, &end, 10);
    if (v < 0) {
        *notice = "EFFECTS1000";
        return -1;
    }
    while (*end == ' ' || *end == '\t' || *end == '\n') end++;
    if (*end) {
        // The whole text is scanned to choose the answer: "5x" gets a notice, while "5 6" returns
        // -1 with a null notice.
        for (const char* x = c; *x; x++)
            if (!std::strchr(" \t\n+0123456789", *x)) {
                *notice = "EFFECTS1001";
                return -1;
            }
        return -1;   // a second number: ignored
    }
    *out = int32_t(v > 0x7fffffff ? 0x7fffffff : v);
    return 0;
}

int show_EffectsApply(const ShowEffectsList* l, Presentation* p) {
    if (!p || !l->entries) return -1;
    int i = 0;
    // Entries match scenes by position alone, so the list must be in the presentation's current
    // scene order. The loop ends with the shorter of the two.
    for (Scene* s = pres_FirstScene(p); s && i < l->count; s = pres_NextScene(p, s), i++) {
        const ShowEffectEntry& e = l->entries[i];
        if (s->draw_effect != uint32_t(e.draw) || s->erase_effect != uint32_t(e.erase) ||
            s->slide_time != uint32_t(e.slideTime)) {
            s->draw_effect = uint32_t(e.draw);
            s->erase_effect = uint32_t(e.erase);
            s->slide_time = uint32_t(e.slideTime);
            p->modified = 1;
        }
    }
    return 0;
}

void show_EffectsFree(ShowEffectsList* l) {
    // Resetting the record after the free leaves no stale pointer or capacity, so the list can be
    // filled again.
    glx_MemFree(l->entries);
    *l = ShowEffectsList{};
}
