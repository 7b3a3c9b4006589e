// prn_job.cpp - the PostScript print job: header and prolog, one page per
// scene, the trailer, the string literal writer, the fonts of the job and
// the progress of a running job.
#include "show/prn_job.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/ll2.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/dev_device.h"
#include "drawing/dr_render.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_tools.h"
#include "kit/glx_mem.h"
#include "text/font_desc.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"
#include "views/tool_link.h"

// Turns a presentation's scenes into a PostScript job on a stdio stream and reports its progress
// to the shell. prn_PrintToFile opens the file, prn_PrintToStream lends the stream to the
// settings, and prn_WriteJob writes prolog, pages and trailer through put and job_write. All of
// them work on prn_PrintTarget and the single g_job record, so one job runs at a time. Every
// non-empty write passes through prn_WriteHook, which counts bytes and can refuse to go on once
// Stop was seen. Fonts are collected per page and defined just before the page that needs them.
int prn_OutputMode = 0;
Presentation* prn_PrintTarget = nullptr;
// Called after each non-empty write with the number of bytes written; an answer of 0 makes
// job_write report failure. It is set by prn_ProgressBegin and cleared by prn_ProgressEnd.
PrnWriteHook prn_WriteHook = nullptr;

namespace {

// A copy of the caller's hooks; each one may be null and is tested before its call.
PrnStatusHooks g_status{};
PrnProgress g_progress{0, 0, 1, 0, 0, 0, 0, {0}};

// The running job: the object output's job record writing into the
// settings' stream, and the names of the fonts re-encoded so far.
struct JobState {
    PsJob ps;
    PrintSettings* settings = nullptr;
    // Emptied at the start of each job, because a font definition sent to the printer cannot be
    // counted on in the next job.
    std::vector<std::string> fonts;
    std::string font_text;
    // Text and shadows written in grey levels (text black, shadows mid
    // grey): for greyscale jobs and for "Print all text in black".
    int32_t text_gray = 0;
};
JobState g_job;

// Returns the bytes written, or 0 when there is no stream, nothing got out or the hook refused.
// The hook runs after the write, so refused bytes are already in the stream. A short write returns
// a smaller count, which callers detect by comparing it with the length they asked for.
size_t job_write(void* data, const char* bytes, size_t n) {
    auto* s = static_cast<PrintSettings*>(data);
    FILE* f = s ? static_cast<FILE*>(s->stream) : nullptr;
    if (!f) return 0;
    size_t w = n ? std::fwrite(bytes, 1, n, f) : 0;
    if (prn_WriteHook) {
        if (n && !prn_WriteHook(long(w))) return 0;
    } else if (n && w == 0) {
        return 0;
    }
    return w;
}

// Adapts prn_PsWriteText to the sink's callback. A failure is also recorded in ps.failed, which
// postscript_page tests at the end of the page, so it is noticed even if the return value gets
// lost on the way.
int job_write_text(void* data, const GlxChar* chars, int32_t count, const GlxChar* encoding) {
    if (prn_PsWriteText(static_cast<PrintSettings*>(data), chars, count, encoding) == 0) return 0;
    g_job.ps.failed = 1;
    return -1;
}

// ob_PsJobInit comes first because the lines after it set fields of the record it prepares. The
// sink keeps a pointer to g_job.text_gray, which works because g_job lives as long as the program.
void job_init(PrintSettings* s) {
    ob_PsJobInit(&g_job.ps, job_write, s);
    g_job.settings = s;
    g_job.ps.line_only = s->outlines_only;
    g_job.ps.gray = s->greyscale || s->colour == 0;
    g_job.ps.draft = s->draft;
    g_job.ps.color_word = s->colour;
    // The condition groups as (gray or text_black) ? 1 : 0, so a colour job with black text still
    // writes its text in grey levels.
    g_job.text_gray = g_job.ps.gray || s->text_black ? 1 : 0;
    g_job.ps.sink.gray_text = &g_job.text_gray;
    // The text output writes its strings through the job's literal writer,
    // in the printer encoding of each face.
    g_job.ps.sink.write_text = job_write_text;
    g_job.ps.sink.text_data = s;
}

// One formatted piece of the job; -1 when the write failed or was refused.
int put(PrintSettings* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 512-byte buffer first and repeats into a string of the exact size when the text
// is longer, as the prolog is. An empty result counts as success, since job_write returns 0 for a
// length of 0.
int put(PrintSettings* s, const char* format, ...) {
    char small[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) return -1;
    std::string big;
    const char* text = small;
    if (size_t(n) >= sizeof small) {
        big.resize(size_t(n) + 1);
        // The argument list was used up by the first vsnprintf, so it has to be started again.
        va_start(ap, format);
        std::vsnprintf(&big[0], big.size(), format, ap);
        va_end(ap);
        text = big.c_str();
    }
    size_t len = size_t(n);
    return job_write(s, text, len) == len ? 0 : -1;
}

// A presentation's page layout: the style sheet's, else its own.
const PageLayout* page_of(const Presentation* p) {
    if (p && p->style && p->style->sheet && p->style->sheet->page) return p->style->sheet->page;
    return p ? &p->page : nullptr;
}

Scene* scene_master(const Presentation* p) {
    return p && p->style && p->style->sheet ? p->style->sheet->scene_master : nullptr;
}

// Keeps the tag in the progress record even when there is no shell to show it. With no template
// for the tag, or when filling it fails, the tag itself is shown. The arguments stay the caller's
// to free.
void status_text(const char* tag, const GlxChar* const* args, int count) {
    std::snprintf(g_progress.last_tag, sizeof g_progress.last_tag, "%s", tag);
    const PresShellHooks* h = pres_ShellHooks();
    if (!h || !h->status_text) return;
    const GlxChar* tmpl = h->string ? h->string(tag) : nullptr;
    GlxChar* text = nullptr;
    if (tmpl) text = pres_FillTemplate(tmpl, args, count);
    if (!text) text = glx_StringTryFromNative(tag);
    if (text) h->status_text(text);
    glx_StringFree(text);
}

GlxChar* number_text(long v) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld", v);
    return glx_StringTryFromNative(b);
}

void status_numbers(const char* tag, std::initializer_list<long> values) {
    std::vector<GlxChar*> args;
    for (long v : values) args.push_back(number_text(v));
    status_text(tag, args.data(), int(args.size()));
    for (GlxChar* a : args) glx_StringFree(a);
}

int stop_requested() {
    const PresShellHooks* h = pres_ShellHooks();
    return h && h->stop_pressed ? h->stop_pressed() : 0;
}

// ---- fonts -------------------------------------------------------------------------
int font_same_cb(const FontDesc* a, const FontDesc* b) { return prn_FontSame(a, b); }

void collect_text(PrintSettings* s, TextRecord* t) {
    if (t && s->font_list) txt_CollectFonts(t, static_cast<Ll2List*>(s->font_list), font_same_cb);
}

// Walks the drawing's objects and goes down into groups and charts through their member lists. The
// depth limit stops the recursion on nesting beyond 64 levels, so fonts used deeper than that are
// not collected.
void collect_objects(PrintSettings* s, Ll2List* list, int depth) {
    if (!list || depth > 64) return;
    for (Ll2Node* n = list->head; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (!o || !o->kind_data) continue;
        switch (o->kind) {
        case OB_KIND_TEXT:
            collect_text(s, static_cast<DocKindData*>(o->kind_data)->text);
            break;
        case OB_KIND_BCHART: {
            SceneChart* c = static_cast<BchKindData*>(o->kind_data)->chart;
            auto* bullets = c ? static_cast<Ll2List*>(c->content) : nullptr;
            for (Ll2Node* b = bullets ? bullets->head : nullptr; b; b = b->next)
                collect_text(s, static_cast<Bullet*>(b->data)->text);
            break;
        }
        case OB_KIND_GROUP:
        case OB_KIND_CHART:
            collect_objects(s, static_cast<GroupKindData*>(o->kind_data)->member_list, depth + 1);
            break;
        default:
            break;
        }
    }
}

// The sink behind prn_FontPsName: it gathers the driver's output in a string instead of the job's
// stream.
void capture_write(void* data, const char* bytes, size_t n) { static_cast<std::string*>(data)->append(bytes, n); }

// Fonts that carry their own glyph sets keep their own encoding.
bool keeps_encoding(const std::string& name) {
    return name.rfind("Symbol", 0) == 0 || name.rfind("ZapfDingbats", 0) == 0;
}

}  // namespace

// Hands the fonts met since the last page to the printer: each new font
// name is re-encoded with ISOLatin1Encoding under its own name, between
// pages, so that accented characters print as on screen (the printer's
// own fonts are used: no font program is written).
int kvp_DownloadFonts(PrintSettings* s) {
    auto* list = static_cast<Ll2List*>(s->font_list);
    if (!list) return 0;
    // The mark is the last list node already handled, so each call looks only at the fonts
    // appended since the previous one. It has to be reset whenever the list is cleared, as
    // prn_FontListReset does.
    auto* mark = static_cast<Ll2Node*>(s->download_mark);
    for (Ll2Node* n = mark ? mark->next : list->head; n; n = n->next) {
        char name[128];
        // Descriptions that differ in the list can lead to the same printer name, so names are
        // checked again here and each is defined once per job. Fonts without a usable name are
        // passed over.
        if (prn_FontPsName(static_cast<FontDesc*>(n->data), name, sizeof name) > 0) {
            std::string k = name;
            bool known = false;
            for (const std::string& f : g_job.fonts) known |= f == k;
            if (!known) {
                g_job.fonts.push_back(k);
                // The PostScript copies every entry of the font dictionary except FID, which
                // definefont supplies itself, then replaces Encoding and registers the copy under
                // the same name.
                if (!keeps_encoding(k) &&
                    put(s, "/%s /%s findfont dup length dict begin\n"
                           "{1 index /FID ne {def} {pop pop} ifelse} forall\n"
                           "/Encoding ISOLatin1Encoding def currentdict end definefont pop\n",
                        name, name) != 0)
                    return -1;
            }
        }
        // Moves on for skipped and known fonts too, so they are not looked at again for the next
        // page.
        s->download_mark = n;
    }
    return 0;
}

void prn_SetStatusHooks(const PrnStatusHooks* hooks) { g_status = hooks ? *hooks : PrnStatusHooks{}; }
const PrnProgress* prn_Progress() { return &g_progress; }

void prn_StatusNumbers(const char* tag, const long* values, int count) {
    std::vector<GlxChar*> args;
    for (int i = 0; i < count; i++) args.push_back(number_text(values[i]));
    status_text(tag, args.data(), int(args.size()));
    for (GlxChar* a : args) glx_StringFree(a);
}
void prn_StatusProgress(int percent) {
    if (g_status.progress) g_status.progress(pres_Current(), percent);
}
void prn_StatusTransfer(int on) {
    if (g_status.transfer) g_status.transfer(pres_Current(), on);
}
void prn_StatusRevert(int delay_seconds) {
    if (g_status.revert) g_status.revert(pres_Current(), delay_seconds);
}

// ---- the prolog -----------------------------------------------------------------------

const char* prn_PrologText() {
    static std::string text;
    if (!text.empty()) return text.c_str();
    static const char* const kAbbrev[27][2] = {
        {"C", "curveto"},      {"CP", "closepath"},   {"CRP", "currentpoint"}, {"DP", "dup"},
        {"EF", "eofill"},      {"EX", "exec"},        {"F", "fill"},           {"GR", "grestore"},
        {"GS", "gsave"},       {"KS", "kshow"},       {"L", "lineto"},         {"M", "moveto"},
        {"N", "newpath"},      {"P", "pop"},          {"RL", "rlineto"},       {"S", "stroke"},
        {"SC", "scale"},       {"SF", "setflat"},     {"SG", "setgray"},       {"SH", "show"},
        {"CS", "cshow"},       {"SLC", "setlinecap"}, {"SLJ", "setlinejoin"},  {"SLW", "setlinewidth"},
        {"SML", "setmiterlimit"}, {"SR", "setrgbcolor"}, {"TR", "translate"},
    };
    char buf[64];
    for (auto& a : kAbbrev) {
        // Each short name is bound to the operator itself by load. The page code depends on these
        // names, for example SC and TR in postscript_page.
        std::snprintf(buf, sizeof buf, "/%-4s /%s load def ", a[0], a[1]);
        text += buf;
    }
    text += "/_VERTCHAR 1 string def\n";
    text += "/_VSP {pop pop currentpoint exch pop exch _VERTCHAR exch 0 exch put _VERTCHAR show add moveto } bind def\n";
    // kshow pushes the two character codes around a gap; the procedure drops them and moves right
    // by the extra width left beneath them on the stack.
    text += "/_KSP {pop pop 0 rmoveto } bind def\n";
    text += "/ISOLatin1Encoding 256 array def\n";
    // All 256 entries start as StandardEncoding, then 128 to 143 are blanked and 144 to 255 are
    // replaced below. Codes under 128 therefore keep their StandardEncoding glyphs.
    text += "ISOLatin1Encoding 0 StandardEncoding putinterval\n";
    text += "128 1 143 { ISOLatin1Encoding 1 index /.notdef put pop } for\n";
    text += "ISOLatin1Encoding\n";
    static const char* const kHigh[112] = {
        // 144..159: the accents
        "dotlessi", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis",
        ".notdef", "ring", "cedilla", ".notdef", "hungarumlaut", "ogonek", "caron",
        // 160..255: ISO 8859-1
        "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis",
        "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
        "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
        "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
        "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
        "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave",
        "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex",
        "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis",
        "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis",
        "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute",
        "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde",
        "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute",
        "thorn", "ydieresis",
    };
    // Each put uses up a dup of the array, so one reference stays on the stack until the final
    // pop. Three entries go on a line: 144, 145 and 146 share the first, and 255 ends the last one
    // although it stands alone there.
    for (int code = 144; code <= 255; code++) {
        std::snprintf(buf, sizeof buf, "dup %d /%s put", code, kHigh[code - 144]);
        text += buf;
        bool end_of_line = (code - 144) % 3 == 2 || code == 255;
        text += end_of_line ? "\n" : "  ";
    }
    text += "pop\n";
    return text.c_str();
}

// Gives the paper upright whatever the page's direction: the shorter side is the width. A missing
// or non-positive side falls back to 792 or 612. A page of 792 by 612 gives width 612, height 792
// and landscape 1; a square page counts as landscape too.
void prn_PaperSize(const Presentation* pres, float* width, float* height, int* landscape) {
    const PageLayout* pg = page_of(pres);
    float w = pg && pg->width > 0 ? pg->width : 792.0f, h = pg && pg->height > 0 ? pg->height : 612.0f;
    int land = w >= h;
    if (landscape) *landscape = land;
    if (width) *width = land ? h : w;
    if (height) *height = land ? w : h;
}

// ---- the pieces of the job ------------------------------------------------------------

int postscript_prolog(PrintSettings* s) {
    if (!s) return -1;
    float pw, ph;
    prn_PaperSize(prn_PrintTarget, &pw, &ph, nullptr);
    if (put(s, "%%!PS-Adobe-1.0\n%%%%Creator: (MS Windows User)\n%%%%Pages: (atend)\n"
               "%%%%DocumentFonts: (atend)\n%%%%EndComments\n") != 0)
        return -1;
    // The text goes through %s because a percent sign in it would otherwise be read as a format.
    if (put(s, "%s", prn_PrologText()) != 0) return -1;
    // The procedures of the object and text output, by the same names.
    if (put(s, "%s", ob_PsPrologText()) != 0) return -1;
    if (put(s, "%%%%EndProlog\n%%%%BeginSetup\n") != 0) return -1;
    // The size is that of the upright paper, since landscape pages are turned by postscript_page.
    // The where test skips the request on interpreters that lack setpagedevice.
    if (put(s, "/setpagedevice where { pop << /PageSize [%g %g] >> setpagedevice } if\n", double(pw),
            double(ph)) != 0)
        return -1;
    if (s->copies > 1 && put(s, "/#copies %d def\n", int(s->copies)) != 0) return -1;
    return put(s, "%%%%EndSetup\n");
}

// Writes one scene between save and restore. A null scene is an error, so a scene number that
// cannot be found fails the job.
int postscript_page(PrintSettings* s, Scene* scene, int32_t page, int landscape) {
    if (!s || !scene) return -1;
    Presentation* p = prn_PrintTarget;
    Scene* master = scene_master(p);
    prn_CollectDrawingFonts(s, scene->drawing);
    if (!s->no_background) {
        prn_CollectDrawingFonts(s, scene->master_drawing ? scene->master_drawing
                                                          : master ? master->drawing : nullptr);
    }
    // Has to come before the page's save: the restore at the end of the page would undo fonts
    // defined after it, while g_job.fonts would still list them as sent.
    if (kvp_DownloadFonts(s) != 0) return -1;
    if (put(s, "%%%%Page: %d %d\nsave\n", int(page), int(page)) != 0) return -1;
    float pw, ph;
    prn_PaperSize(p, &pw, &ph, nullptr);
    if (landscape) {
        // Scene coordinates have y running down. The turn and flip put scene point (x, y) at paper
        // point (y, x), so the scene's origin falls on the paper's lower left corner and no
        // translation is needed.
        if (put(s, "90 rotate 1 -1 SC\n") != 0) return -1;
    } else {
        // Maps y to height minus y: on paper 792 high, scene y 0 lands at 792, the top edge.
        if (put(s, "0 %g TR 1 -1 SC\n", double(ph)) != 0) return -1;
    }
    if (std::fabs(s->scale_percent - 100.0f) > 0.01f) {
        const PageLayout* pg = page_of(p);
        double g = s->scale_percent / 100.0, w = pg ? pg->width : 0, h = pg ? pg->height : 0;
        // Scales about the middle of the page. At 50 percent on 792 by 612 the shift is 198 and
        // 153, which leaves the centre point (396, 306) where it was.
        double tx = w / 2 - g * w / 2, ty = h / 2 - g * h / 2;
        if (put(s, "%g %g TR %g %g SC\n", tx, ty, g, g) != 0) return -1;
    }
    // A new page states the whole line state afresh.
    ob_DefaultWritePs(&g_job.ps, nullptr);
    // While the page is made the drawing device works for print (no saved
    // paths) and, with "Print all text in black", text draws in one colour.
    dev_SetPrinting(1);
    if (s->text_black) txt_MonoDrawBegin();
    // Errors are gathered in rc instead of returning at once, so that the black text mode and the
    // printing mode are always ended below.
    int rc = 0;
    if (!s->no_background) {
        // PostScript paint covers what lies under it, so the order matters: the master's
        // background, the scene's background, the master's drawing, and the scene's own drawing
        // last.
        if (master && master->scene_object && ob_WritePs(&g_job.ps, master->scene_object) != 0) rc = -1;
        if (!rc && scene->scene_object && ob_WritePs(&g_job.ps, scene->scene_object) != 0) rc = -1;
        Vrect* md = scene->master_drawing ? scene->master_drawing : master ? master->drawing : nullptr;
        // The comparison with scene->drawing keeps a drawing that serves as its own master from
        // being printed twice.
        if (!rc && md && md != scene->drawing && ve_WriteObjectsPs(&g_job.ps, md) != 0) rc = -1;
    }
    if (!rc && scene->drawing && ve_WriteObjectsPs(&g_job.ps, scene->drawing) != 0) rc = -1;
    if (s->text_black) txt_MonoDrawEnd();
    dev_SetPrinting(0);
    if (rc || g_job.ps.failed) return -1;
    return put(s, "showpage\nrestore\n");
}

// The page count is the number of pages written, not the number of scenes, and answers the (atend)
// of the header.
int postscript_trailer(PrintSettings* s, int32_t pages) {
    if (!s) return -1;
    return put(s, "%%%%Trailer\n%%%%DocumentFonts: Courier\n%%%%Pages: %d\n", int(pages));
}

// Needs prn_PrintTarget set and its settings holding an open stream. Returns 0 when the whole job
// was written, and -1 on a failed write or a stop.
int prn_WriteJob() {
    Presentation* p = prn_PrintTarget;
    PrintSettings* s = p ? p->print : nullptr;
    if (!s || !s->stream) return -1;
    job_init(s);
    g_job.fonts.clear();
    int landscape = 0;
    prn_PaperSize(p, nullptr, nullptr, &landscape);
    prn_FontListReset(s);
    Scene* master = scene_master(p);
    // The master's fonts enter the list first and are sent along with those of the first page.
    if (master) prn_CollectDrawingFonts(s, master->drawing);
    int32_t pages = 0;
    bool failed = false;
    if (s->output_kind == 0 || s->output_kind == 4) {
        int32_t n = pres_SceneCount(p);
        if (s->range_kind == 1) {
            // Without a current scene the job has a prolog and a trailer but no page, and it does
            // not count as failed.
            Scene* cur = pres_CurrentScene(p);
            int32_t k = cur ? cur->number : 0;
            prn_ProgressBegin(k, k);
            if (stop_requested() || postscript_prolog(s) != 0) {
                failed = true;
            } else if (cur) {
                prn_ProgressPage(k, 1);
                if (postscript_page(s, cur, k, landscape) != 0) failed = true;
                else pages = 1;
            }
        } else if (s->range_kind == 2) {
            prn_ProgressBegin(s->range_from, s->range_to);
            if (stop_requested() || postscript_prolog(s) != 0) failed = true;
            // Only scenes that exist are visited: with 5 scenes and a range of 4 to 9, scenes 4
            // and 5 are printed and pages ends at 2.
            for (int32_t i = 1; !failed && i <= n && !stop_requested(); i++) {
                if (i < s->range_from || i > s->range_to) continue;
                pages++;
                prn_ProgressPage(i, pages);
                if (postscript_page(s, pres_SceneByNumber(p, i), i, landscape) != 0) failed = true;
            }
        } else {
            prn_ProgressBegin(1, n);
            if (stop_requested() || postscript_prolog(s) != 0) failed = true;
            for (int32_t i = 1; !failed && i <= n && !stop_requested(); i++) {
                pages++;
                prn_ProgressPage(i, pages);
                if (postscript_page(s, pres_SceneByNumber(p, i), i, landscape) != 0) failed = true;
            }
        }
    }
    // Another output kind writes no header and no page: the trailer alone.
    if (!failed && (stop_requested() || postscript_trailer(s, pages) != 0)) failed = true;
    prn_ProgressEnd(failed ? 1 : 0);
    g_job.font_text.clear();
    for (const std::string& f : g_job.fonts) g_job.font_text += (g_job.font_text.empty() ? "" : " ") + f;
    // The list points into the texts: it goes with the job.
    prn_FontListReset(s);
    ll2_destroy(static_cast<Ll2List*>(s->font_list), nullptr, nullptr);
    s->font_list = nullptr;
    return failed ? -1 : 0;
}

// The stream stays the caller's: it is flushed but not closed. Returns 0, or -2 for any failure.
// The print target remains set to this presentation afterwards.
int prn_PrintToStream(Presentation* pres, FILE* out) {
    if (!pres || !pres->print || !out) return -2;
    prn_PrintTarget = pres;
    PrintSettings* s = pres->print;
    s->stream = out;
    s->current_attrs = rdr_New();
    if (!s->current_attrs) {
        s->stream = nullptr;
        return -2;
    }
    int rc = prn_WriteJob();
    // stdio buffers its output, so a full disk may show only at the flush; the job then counts as
    // failed even though every write succeeded.
    if (std::fflush(out) != 0) rc = -1;
    rdr_Free(static_cast<RenderAttrs*>(s->current_attrs));
    s->current_attrs = nullptr;
    glx_MemFree(s->last_colour);
    s->last_colour = nullptr;
    s->stream = nullptr;
    return rc == 0 ? 0 : -2;
}

// Prints prn_PrintTarget, which has to be set beforehand. Returns -3 when the path cannot be
// resolved or the file cannot be created, and -2 for other failures. The output mode stays 1
// afterwards and selects the PUBLISH status texts.
int prn_PrintToFile() {
    prn_OutputMode = 1;
    Presentation* p = prn_PrintTarget;
    if (!p || !p->print) return -2;
    GlxChar* resolved = tool_LinkResolvePath(p, p->print->file_name ? p->print->file_name : u"");
    GlxChar* local = resolved ? ft_LocalPath(resolved) : nullptr;
    glx_StringFree(resolved);
    if (!local) return -3;
    // Mode 0600 lets only the owner read and write the new file.
    FILE* f = ft_CreateFile(local, 0600);
    glx_StringFree(local);
    if (!f) return -3;
    p->print->file_stream = f;
    int rc = prn_PrintToStream(p, f);
    p->print->file_stream = nullptr;
    // Closing can still report a write error, so its result overrides a successful print.
    if (std::fclose(f) != 0) rc = -2;
    return rc;
}

// ---- string literals ------------------------------------------------------------------

size_t prn_PsLiteral(const GlxChar* chars, int32_t count, const GlxChar* encoding, char* out, size_t size) {
    std::string bytes;
    bool sjis = false;
    if (encoding && encoding[0]) {
        static const char kSjis[] = "sjis";
        size_t i = 0;
        for (; encoding[i] && i < 4; i++) {
            GlxChar c = encoding[i];
            if (c >= 'A' && c <= 'Z') c = GlxChar(c + 32);
            if (c != GlxChar(kSjis[i])) break;
        }
        // Matches the whole name in either case: SJIS is accepted, while a longer name such as
        // sjis2 is not, because the fifth character must be the end.
        sjis = i == 4 && !encoding[4];
    }
    if (count < 0) count = 0;
    if (sjis) {
        // The copy gives the converter a terminated string of exactly count characters, as chars
        // itself need not end there.
        std::u16string part(chars ? chars : u"", chars ? size_t(count) : 0);
        size_t n = 0;
        GlxChar* conv = nullptr;
        try {
            conv = glx_WideToShiftJis(part.c_str(), &n);
        } catch (...) {
            // A conversion that throws leaves no bytes, and the result is the empty literal ().
            conv = nullptr;
        }
        for (size_t i = 0; conv && i < n; i++) bytes.push_back(char(conv[i] & 0xFF));
        glx_StringFree(conv);
    } else {
        // Characters above 0xFF do not fit in a byte and become 0xA0, which the prolog's encoding
        // maps to a space, so they leave a gap.
        for (int32_t i = 0; chars && i < count; i++) bytes.push_back(char(chars[i] > 0xFF ? 0xA0 : chars[i]));
    }
    std::string lit = "(";
    for (unsigned char b : bytes) {
        if (b == '(' || b == ')' || b == '\\') {
            lit += '\\';
            lit += char(b);
        } else if (b < 0x20 || b > 0x7E) {
            char oct[8];
            // Always three octal digits, so a digit that follows cannot be taken as part of the
            // code. For example, 0xE9 becomes \351.
            std::snprintf(oct, sizeof oct, "\\%03o", unsigned(b));
            lit += oct;
        } else {
            lit += char(b);
        }
    }
    lit += ")";
    if (out && size) {
        size_t k = lit.size() < size ? lit.size() : size - 1;
        std::memcpy(out, lit.data(), k);
        out[k] = 0;
    }
    return lit.size();
}

// Escapes in the same way as prn_PsLiteral but takes the bytes as they are, with no encoding step.
// A length of 0 writes ().
int prn_PsWriteBytes(PrintSettings* s, const unsigned char* bytes, size_t length) {
    if (!s) return -1;
    std::string lit = "(";
    for (size_t i = 0; i < length; i++) {
        unsigned char b = bytes[i];
        if (b == '(' || b == ')' || b == '\\') {
            lit += '\\';
            lit += char(b);
        } else if (b < 0x20 || b > 0x7E) {
            char oct[8];
            std::snprintf(oct, sizeof oct, "\\%03o", unsigned(b));
            lit += oct;
        } else {
            lit += char(b);
        }
    }
    lit += ")";
    return job_write(s, lit.data(), lit.size()) == lit.size() ? 0 : -1;
}

int prn_PsWriteText(PrintSettings* s, const GlxChar* chars, int32_t count, const GlxChar* encoding) {
    if (!s) return -1;
    size_t n = prn_PsLiteral(chars, count, encoding, nullptr, 0);
    // The first call measured the literal; the extra byte holds the terminator that the second
    // call stores, and the resize drops it before writing.
    std::string lit(n + 1, '\0');
    prn_PsLiteral(chars, count, encoding, &lit[0], lit.size());
    lit.resize(n);
    return job_write(s, lit.data(), lit.size()) == lit.size() ? 0 : -1;
}

// ---- progress --------------------------------------------------------------------------

namespace {
// Whether Stop was seen pressed at the last refresh of the status areas.
// A refresh lets the queued events through (the Stop button's press among
// them, and the windows' repaints), so it runs with the status updates
// (every 20000 bytes or 3 seconds, and at each page); every write answers
// from what the last one saw.
int g_stop_seen = 0;

void refresh_status() { g_stop_seen = stop_requested(); }
}  // namespace

// Takes a first and last page, or a page count with last 0. It also installs the write hook, so
// each call needs a prn_ProgressEnd to remove it.
void prn_ProgressBegin(int32_t first, int32_t last) {
    g_stop_seen = 0;
    prn_WriteHook = prn_ProgressWrite;
    g_progress.bytes = 0;
    g_progress.pages_done = 0;
    g_progress.current_page = 0;
    g_progress.percent = 0;
    g_progress.mark_time = long(std::time(nullptr));
    g_progress.mark_bytes = 0;
    const char* tag;
    if (last == 0) {
        g_progress.pages = first;
        tag = prn_OutputMode ? "PUBLISH_SOME_PAGES_FORMAT" : "PRINT_SOME_PAGES_FORMAT";
    } else if (first == last) {
        g_progress.pages = 1;
        tag = "PRINT_ONE_PAGE_FORMAT";
    } else {
        g_progress.pages = last - first + 1;
        tag = "PRINT_RANGE_FORMAT";
    }
    // A range that ends before it starts, or an empty job, still counts
    // one page: the percentage never divides by zero.
    if (g_progress.pages < 1) g_progress.pages = 1;
    Presentation* p = pres_Current();
    if (g_status.progress) g_status.progress(p, 0);
    if (last == 0) status_numbers(tag, {long(first)});
    else if (first == last) status_numbers(tag, {long(first)});
    else status_numbers(tag, {long(first), long(last)});
    if (g_status.transfer) g_status.transfer(p, 1);
    refresh_status();
}

// The job passes done with the page being started already counted, so page 2 of 4 shows 50 percent
// from its beginning.
void prn_ProgressPage(int32_t page, int32_t done) {
    g_progress.current_page = page;
    g_progress.pages_done = done;
    // A mark time of zero lies far more than 3 seconds back, so the update below is not held back
    // by its limits.
    g_progress.mark_time = 0;
    g_progress.mark_bytes = 0;
    prn_ProgressUpdate();
}

// Answers 0 to refuse further output, both after a seen Stop and for a write that got nothing out.
int prn_ProgressWrite(long count) {
    if (count <= 0) return 0;
    g_progress.bytes += count;
    prn_ProgressUpdate();
    return g_stop_seen ? 0 : 1;
}

void prn_ProgressUpdate() {
    long now = long(std::time(nullptr));
    // Returns only when both limits are unmet, so a slow job still refreshes by time and a fast
    // one by bytes.
    if (g_progress.bytes - g_progress.mark_bytes < 20000 && now - g_progress.mark_time < 3) return;
    g_progress.mark_time = now;
    g_progress.mark_bytes = g_progress.bytes;
    int32_t pages = g_progress.pages > 0 ? g_progress.pages : 1;
    long pct = long(g_progress.pages_done) * 100 / pages;
    if (pct < 0) pct = 0;
    if (pct > 100) pct = 100;
    g_progress.percent = int32_t(pct);
    if (prn_OutputMode)
        status_numbers("PUBLISH_INPROGRESS_FORMAT", {long(g_progress.current_page), pct});
    else
        status_numbers("PRINT_INPROGRESS_FORMAT", {long(g_progress.current_page), pct, g_progress.bytes});
    if (g_status.progress) g_status.progress(pres_Current(), int(pct));
    refresh_status();
}

void prn_ProgressEnd(int failed) {
    prn_WriteHook = nullptr;
    Presentation* p = pres_Current();
    if (g_status.progress) g_status.progress(p, 0);
    const char* tag;
    // Stop is tested before failed because a stopped job arrives here as failed too, and should be
    // reported as stopped.
    if (stop_requested()) tag = prn_OutputMode ? "PUBLISH_STOP" : "PRINT_STOP";
    else if (failed) tag = "PRINT_ERROR";
    else tag = prn_OutputMode ? "PUBLISH_COMPLETE" : "PRINT_COMPLETE";
    status_text(tag, nullptr, 0);
    if (g_status.transfer) g_status.transfer(p, 0);
    if (g_status.revert) g_status.revert(p, 4);
}

// ---- fonts ----------------------------------------------------------------------------

int prn_FontSame(const FontDesc* a, const FontDesc* b) {
    if (!a || !b) return a == b ? 0 : 1;
    const GlxChar* fa = a->face ? a->face->name : nullptr;
    const GlxChar* fb = b->face ? b->face->name : nullptr;
    bool same_face = fa == fb || (fa && fb && glx_StringCompare(fa, fb) == 0);
    return same_face && a->style == b->style ? 0 : 1;
}

// Leaves an empty list, creating it when there is none. The mark points at a node of the old
// contents and must be cleared with them.
void prn_FontListReset(PrintSettings* s) {
    if (!s) return;
    auto* list = static_cast<Ll2List*>(s->font_list);
    if (list) ll2_clear(list, nullptr, nullptr);
    else s->font_list = ll2_create();
    s->download_mark = nullptr;
}

int prn_CollectDrawingFonts(PrintSettings* s, Vrect* drawing) {
    if (!s || !drawing) return 0;
    if (!s->font_list) s->font_list = ll2_create();
    if (!s->font_list) return -1;
    collect_objects(s, drawing->objects, 0);
    return 0;
}

size_t prn_FontPsName(FontDesc* d, char* out, size_t size) {
    if (out && size) out[0] = 0;
    if (!d) return 0;
    // The name is whatever the font's driver asks the printer for: its
    // show operation, run on nothing into a scratch sink, says it.
    std::string text;
    PsSink sink{capture_write, &text, nullptr, nullptr, nullptr};
    const FontDriverOps* ops = font_DriverOf(d);
    if (!ops || !ops->ps_show || !d->face) return 0;
    static const GlxChar kNothing[1] = {0};
    ops->ps_show(&sink, d, kNothing, 0);
    // From "/Times-Roman findfont" a is 0 and b is 12, which gives the 11 characters of
    // Times-Roman. An empty name between the two is rejected.
    size_t a = text.find('/');
    size_t b = text.find(" findfont");
    if (a == std::string::npos || b == std::string::npos || b <= a + 1) return 0;
    std::string name = text.substr(a + 1, b - a - 1);
    // The name is written straight into PostScript code by kvp_DownloadFonts, so blanks,
    // delimiters and anything outside printable ASCII would break the syntax there.
    for (char c : name)
        if (c <= ' ' || c > '~' || std::strchr("()<>[]{}/%", c)) return 0;
    if (out && size) std::snprintf(out, size, "%s", name.c_str());
    return name.size();
}

// The names are separated by spaces and describe the last finished job; the pointer should not be
// kept across another job, which rewrites the string.
const char* prn_JobFonts() { return g_job.font_text.c_str(); }
