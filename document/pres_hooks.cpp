// pres_hooks.cpp - the tables of borrowed services and the error text of
// the last failed document operation.
#include "document/pres_hooks.h"
#include <cstdio>
#include <cstring>
#include <string>
#include "document/pres_model.h"
#include "document/pres_sorter.h"
#include "kit/glx.h"

namespace {
// Value-initialised, so each slot is null until its subsystem registers, and code that tests a
// slot before calling takes the fallback.
PresDrawingHooks g_drawing{};
PresChartHooks   g_chart{};
PresImageHooks   g_image{};
PresShellHooks   g_shell{};
PresOutlineHooks g_outline{};
PresSorterHooks  g_sorter{};
char             g_error[256];
}  // namespace

// Replaces the whole table rather than merging slots. The getters return the address of the static
// table, so a pointer fetched earlier sees the new slots.
void pres_SetDrawingHooks(const PresDrawingHooks* h) { g_drawing = h ? *h : PresDrawingHooks{}; }
void pres_SetChartHooks(const PresChartHooks* h) { g_chart = h ? *h : PresChartHooks{}; }
void pres_SetImageHooks(const PresImageHooks* h) { g_image = h ? *h : PresImageHooks{}; }
void pres_SetShellHooks(const PresShellHooks* h) { g_shell = h ? *h : PresShellHooks{}; }
void pres_SetOutlineHooks(const PresOutlineHooks* h) { g_outline = h ? *h : PresOutlineHooks{}; }
void pres_SetSorterHooks(const PresSorterHooks* h) { g_sorter = h ? *h : PresSorterHooks{}; }
const PresSorterHooks*  pres_SorterHooks() { return &g_sorter; }
const PresDrawingHooks* pres_DrawingHooks() { return &g_drawing; }
const PresChartHooks*   pres_ChartHooks() { return &g_chart; }
const PresImageHooks*   pres_ImageHooks() { return &g_image; }
const PresShellHooks*   pres_ShellHooks() { return &g_shell; }
const PresOutlineHooks* pres_OutlineHooks() { return &g_outline; }

const char* pres_LastError() { return g_error; }

void pres_SetLastError(const char* text) {
    // The text goes in as an argument, so a percent sign in it stays literal; anything past 255
    // characters is cut off.
    std::snprintf(g_error, sizeof g_error, "%s", text ? text : "");
}

int pres_Notice(const char* tag, const GlxChar* text, int wait) {
    // Without a shell the notice counts as answered yes, so callers carry on.
    return g_shell.notice ? g_shell.notice(tag, text, wait) : 1;
}

int pres_PrefBool(const char* name, int fallback) {
    if (!g_shell.pref_bool) return fallback;
    int v = g_shell.pref_bool(name);
    // Only a negative answer means an unknown name; 0 is a real "off" and must not turn into the
    // fallback.
    return v < 0 ? fallback : v;
}

void pres_BusyBegin() { if (g_shell.busy_begin) g_shell.busy_begin(); }
void pres_BusyEnd() { if (g_shell.busy_end) g_shell.busy_end(); }

void pres_ViewWindow(int view_kind) {
    Presentation* p = pres_Current();
    if (p && g_shell.view_window) (void)g_shell.view_window(p, view_kind);
}

void pres_ViewWindowItemCall(int view_kind, GlxTag item) {
    (void)item;
    pres_ViewWindow(view_kind);
}

GlxChar* pres_FillTemplate(const GlxChar* tmpl, const GlxChar* const* args, int count) try {
    std::u16string out;
    int next = 0;
    for (size_t i = 0; tmpl && tmpl[i]; i++) {
        if (tmpl[i] != u'%') {
            out += tmpl[i];
            continue;
        }
        if (tmpl[i + 1] == u'%') {
            out += u'%';
            i++;
            continue;
        }
        // Skips flags, width, precision and length up to the conversion letter: for "%-5ld" at i =
        // 0, j stops at 4, the "d".
        size_t j = i + 1;
        while (tmpl[j] && std::u16string(u"-+ #0123456789.lhzjt").find(tmpl[j]) != std::u16string::npos) j++;
        // The template ended inside a directive, so the rest is copied as it stands: "50%" stays
        // "50%".
        if (!tmpl[j]) {
            out += tmpl + i;
            break;
        }
        if (next < count && args[next]) out += args[next];
        // Counts even when the argument is null or missing, which keeps later directives aligned:
        // "%s of %s" with null and "9" gives " of 9".
        next++;
        i = j;
    }
    return glx_StringTryCreate(out.data(), out.size());
} catch (const std::bad_alloc&) {
    return nullptr;
}
