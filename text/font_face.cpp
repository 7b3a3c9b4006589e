// font_face.cpp - the process-wide face list: built once from the
// installed scalable families and the classic family names that resolve
// to a metric-compatible installed family, looked up by name with the
// alias table of the classic PostScript family names, and the default face.
//
// Invariants: the list is built once and never changes until shut-down, so
// FontFace pointers stay valid; extra faces (names read from files while
// there is no face list) are never freed.  With the fixed-metric faces in
// use (tests), the list holds only faces of the fixed-metric driver.
// Lookups by name are remembered until the list is rebuilt or freed.
#include "text/font_driver.h"
#include "text/font_desc.h"
#include "core/exit.h"
#include "kit/glx.h"
#include "core/status.h"
#include "kit/glx_event.h"
#include "kit/glx_object.h"
#include "kit/glx_scalable.h"
#include "kit/glx_window.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {
FontFace* g_faces = nullptr;
int32_t g_face_count = 0;
bool g_built = false;
bool g_fixed = false;
std::vector<FontFace*>* g_extra = nullptr;
int g_fallback_depth = 0;
// Names already looked up in the current list and the face each found: a
// file names the same few faces in every text run it holds.  Emptied
// whenever the list is replaced or freed.
std::vector<std::pair<std::u16string, FontFace*>>* g_found = nullptr;

void font_ForgetFound() {
    if (g_found) g_found->clear();
}
int (*g_locale_source)(char* buf, size_t size) = nullptr;
const GlxChar* (*g_string_source)(const char* tag) = nullptr;
GlxInput* g_input = nullptr;   // the input-method object the text views share

const int32_t kStandardSizes[11] = {8, 10, 12, 14, 18, 24, 30, 36, 48, 54, 72};

const struct { const char* from; const char* to; } kAliases[] = {
    {"AvantGarde", "ITC Avant Garde"},       {"Helvetica", "Swiss 721"},
    {"Helvetica Narrow", "Swiss 721 Narrow"}, {"New Century Schlbk", "Century Schoolbook"},
    {"Symbol", "Symbol Set"},                {"Times", "Dutch 801"},
    {"Palatino", "Zapf Calligraphic 801"},   {"Bookman", "ITC Bookman"},
    {"Zapf Chancery", "ITC Zapf Chancery"},  {"Zapf Dingbats", "ITC Zapf Dingbats"},
    {"Cloister Black", "CloisterBlack BT"},  {"Commercial Script", "CommercialScript BT"},
    {"Formal 436", "Formal436 BT"},          {"Geometric 855", "Geometr855 BT"},
    {"Gothic BBB", "GothicBBB"},             {"Huxley Vertical", "HuxleyVertical BT"},
    {"Park Avenue", "ParkAvenue BT"},        {"Stacatto 555", "Stacatto555 BT"},
};

// Classic names offered as faces of their own when a family with their
// metrics is installed.
const char* const kClassicFaces[] = {
    "Arial", "Arial Narrow", "Courier", "Courier New", "Dingbats", "Dutch 801", "Helvetica",
    "ITC Avant Garde", "ITC Bookman", "ITC Zapf Chancery", "ITC Zapf Dingbats",
    "Century Schoolbook", "Swiss 721", "Swiss 721 Narrow", "Symbol Set", "Times",
    "Times New Roman", "Zapf Calligraphic 801",
};

// The fixed-metric faces of tests: a sans, a serif, the bullet fonts.
const char* const kFixedFaces[] = {"Arial", "Dingbats", "Dutch 801", "Swiss 721", "Times New Roman"};

// 0, or QXDR_ERR_NOMEM with nothing kept in f.
int font_FillFace(FontFace* f, const char* name, const FontDriverOps* driver, const char* description) {
    f->sizes = static_cast<int32_t*>(glx_MemTryAlloc(sizeof kStandardSizes));
    if (!f->sizes) return QXDR_ERR_NOMEM;
    std::memcpy(f->sizes, kStandardSizes, sizeof kStandardSizes);
    f->name = glx_StringTryFromNative(name);
    f->description = f->name ? glx_StringTryFromNative(description) : nullptr;
    if (!f->description) {
        glx_MemFree(f->sizes);
        glx_StringFree(f->name);
        *f = FontFace{};
        return QXDR_ERR_NOMEM;
    }
    f->menu_name = f->name;
    f->size_count = 11;
    f->driver = driver;
    f->driver_data = driver == &kitfont_Ops ? font_KitFaceNames(f->name) : nullptr;
    if (driver == &kitfont_Ops && !f->driver_data) {
        glx_MemFree(f->sizes);
        glx_StringFree(f->name);
        glx_StringFree(f->description);
        *f = FontFace{};
        return QXDR_ERR_NOMEM;
    }
    return 0;
}

void font_BuildFaceList() {
    font_ForgetFound();
    // Out of memory the names gathered so far make the list, and the list
    // ends at the last face that could be made.
    std::vector<std::string> names;
    try {
        if (g_fixed) {
            for (const char* n : kFixedFaces) names.emplace_back(n);
        } else {
            int n = glx_ScalableFamilyCount();
            for (int i = 0; i < n; i++) {
                const char* fam = glx_ScalableFamilyAt(i);
                if (fam && fam[0] && fam[0] != '@') names.emplace_back(fam);
            }
            for (const char* c : kClassicFaces)
                if (glx_ScalableClassicFamily(c)) names.emplace_back(c);
        }
    } catch (const std::bad_alloc&) {
    }
    if (!g_fixed) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    g_face_count = 0;
    g_faces = static_cast<FontFace*>(glx_MemTryAllocZeroed(sizeof(FontFace) * (names.size() + 1)));
    for (size_t i = 0; g_faces && i < names.size(); i++) {
        if (font_FillFace(&g_faces[i], names[i].c_str(), g_fixed ? &fixedfont_Ops : &kitfont_Ops, "") != 0) break;
        g_face_count++;
    }
    g_built = true;
}

// Whether a name is exactly the ASCII text `ascii` (the alias names are
// ASCII), compared without a copy.
bool font_IsAscii(const GlxChar* name, const char* ascii) {
    size_t i = 0;
    for (; ascii[i]; i++)
        if (name[i] != GlxChar(static_cast<unsigned char>(ascii[i]))) return false;
    return name[i] == 0;
}

FontFace* font_Search(const GlxChar* name) {
    // The alias names are short ASCII texts: widened in place, not copied
    // from the heap, so a search needs no memory.
    GlxChar alias[64];
    for (const auto& a : kAliases)
        if (font_IsAscii(name, a.from)) {
            size_t i = 0;
            for (; a.to[i] && i + 1 < sizeof alias / sizeof alias[0]; i++)
                alias[i] = GlxChar(static_cast<unsigned char>(a.to[i]));
            alias[i] = 0;
            name = alias;
            break;
        }
    FontFace* best = nullptr;
    for (int32_t i = 0; i < g_face_count; i++) {
        FontFace* f = &g_faces[i];
        bool on_name = glx_StringFindFolded(f->name, name) >= 0;
        bool on_menu = !on_name && glx_StringFindFolded(f->menu_name, name) >= 0;
        if (!on_name && !on_menu) continue;
        if (!best) {
            best = f;
            continue;
        }
        size_t mine = glx_StringLength(on_name ? f->name : f->menu_name);
        size_t theirs = glx_StringLength(on_name ? best->name : best->menu_name);
        if (mine < theirs) best = f;
    }
    return best;
}
}  // namespace

void font_SetLocaleSource(int (*fn)(char* buf, size_t size)) { g_locale_source = fn; }
void font_SetStringSource(const GlxChar* (*fn)(const char* tag)) { g_string_source = fn; }

int font_LocaleSetting(char* buf, size_t size) {
    if (!g_locale_source || !buf || size == 0) return -1;
    buf[0] = 0;
    int r = g_locale_source(buf, size);
    buf[size - 1] = 0;
    return r;
}

FontFace* font_FaceList(int32_t* count) {
    if (!g_built) font_BuildFaceList();
    if (count) *count = g_face_count;
    return g_faces;
}

void font_FreeFaceList() {
    for (int32_t i = 0; i < g_face_count; i++) {
        FontFace* f = &g_faces[i];
        if (f->driver && f->driver->free_face_data) f->driver->free_face_data(f->driver_data);
        glx_MemFree(f->sizes);
        glx_StringFree(f->description);
        glx_StringFree(f->printer_encoding);
        glx_StringFree(f->name);
    }
    glx_MemFree(g_faces);
    g_faces = nullptr;
    g_face_count = 0;
    g_built = false;
    font_ForgetFound();
    for (const FontDriverOps* d : {&kitfont_Ops, &fixedfont_Ops})
        if (d->close_driver) d->close_driver();
}

static void font_ShutdownCallback(void*) { font_Shutdown(); }

void font_Init() {
    font_FaceList(nullptr);
    exit_register(font_ShutdownCallback, nullptr);
    if (!g_input && glx_UiIsStarted()) {
        g_input = reinterpret_cast<GlxInput*>(glx_ObjectCreate(glx_InputClass));
        glx_InputOpen(g_input);
    }
}

GlxInput* font_InputObject() { return g_input; }

// Faces stay reachable for the records that point at them until the
// process ends; shut-down closes the input object and lets the drivers go.
void font_Shutdown() {
    if (g_input) {
        glx_InputClose(g_input);
        glx_ObjectDestroy(&g_input->object);
        g_input = nullptr;
    }
    for (const FontDriverOps* d : {&kitfont_Ops, &fixedfont_Ops})
        if (d->close_driver) d->close_driver();
}

void font_UseFixedFaces() {
    if (g_built && g_fixed) return;
    g_fixed = true;
    g_built = false;
    g_faces = nullptr;   // a previous kit list stays allocated for the pointers into it
    g_face_count = 0;
    font_BuildFaceList();
}

static FontFace* font_FindFaceUncached(const GlxChar* name) {
    static const GlxChar empty[1] = {0};
    FontFace* f = font_Search(name ? name : empty);
    if (f) return f;
    g_fallback_depth++;
    if (g_fallback_depth == 1) {
        static const GlxChar arial[] = u"Arial";
        f = font_FindFace(arial);
    } else {
        f = &g_faces[0];
    }
    g_fallback_depth--;
    return f;
}

FontFace* font_FindFace(const GlxChar* name) {
    font_FaceList(nullptr);
    if (g_face_count == 0) return nullptr;
    // The list never changes while it stands, so a name finds the same
    // face each time: remember the last few answers.
    // Out of memory the answer is found again rather than remembered.
    if (!g_found) g_found = new (std::nothrow) std::vector<std::pair<std::u16string, FontFace*>>;
    if (!g_found) return font_FindFaceUncached(name);
    try {
        std::u16string key = name ? std::u16string(name, glx_StringLength(name)) : std::u16string();
        for (const auto& e : *g_found)
            if (e.first == key) return e.second;
        FontFace* f = font_FindFaceUncached(name);
        if (g_found->size() >= 64) g_found->erase(g_found->begin());
        g_found->emplace_back(std::move(key), f);
        return f;
    } catch (const std::bad_alloc&) {
        return font_FindFaceUncached(name);
    }
}

FontFace* font_DefaultFace() {
    static const GlxChar mincho[6] = {0xFF2D, 0xFF33, 0x0020, 0x660E, 0x671D, 0};
    static const GlxChar arial[] = u"Arial";
    // Chosen once for the process, as soon as the string dictionary can
    // answer (before that, "Arial" stands in); the name is copied, since
    // the dictionary's texts go at shut-down.
    static std::u16string chosen;
    static bool decided = false;
    const GlxChar* name = arial;
    if (decided) {
        name = chosen.c_str();
    } else {
        char buf[51] = {0};
        bool japanese = font_LocaleSetting(buf, sizeof buf) == 0 && strcasecmp(buf, "JA") == 0;
        const GlxChar* named = g_string_source && !japanese ? g_string_source("DEFAULT_FONT_NAME") : nullptr;
        if (japanese) name = mincho;
        else if (named && named[0]) name = named;
        if (japanese || named || !g_string_source) {
            chosen.assign(name, glx_StringLength(name));
            name = chosen.c_str();
            decided = true;
        }
    }
    FontFace* f = font_FindFace(name);
    if (f) return f;
    return font_FaceForName(name);
}

FontFace* font_FindFaceOrDefault(const GlxChar* name) {
    FontFace* f = font_FindFace(name);
    return f ? f : font_DefaultFace();
}

FontFace* font_FindFaceByKitString(const GlxChar* chars, int32_t count) {
    GlxChar buf[128];
    int32_t n = 0;
    for (; chars && n < count && n < 127; n++) buf[n] = chars[n];
    buf[n] = 0;
    return font_FindFaceOrDefault(buf);
}

FontFace* font_FaceForName(const GlxChar* name) {
    static const GlxChar empty[1] = {0};
    if (!name) name = empty;
    FontFace* f = font_FindFace(name);
    if (f) return f;
    if (!g_extra) g_extra = new (std::nothrow) std::vector<FontFace*>;
    if (!g_extra) return nullptr;
    for (FontFace* e : *g_extra)
        if (glx_StringCompare(e->name, name) == 0) return e;
    // A damaged file must not make thousands of faces.
    if (g_extra->size() >= 256) return g_extra->front();
    auto* e = static_cast<FontFace*>(glx_MemTryAllocZeroed(sizeof(FontFace)));
    if (!e) return nullptr;
    char* native = glx_StringTryToNative(name);
    if (!native) {
        glx_MemFree(e);
        return nullptr;
    }
    int st = font_FillFace(e, native, &kitfont_Ops, "A System Specific Galaxy Font");
    glx_MemFree(native);
    if (st != 0) {
        glx_MemFree(e);
        return nullptr;
    }
    try {
        g_extra->push_back(e);
    } catch (const std::bad_alloc&) {
        if (e->driver && e->driver->free_face_data) e->driver->free_face_data(e->driver_data);
        glx_MemFree(e->sizes);
        glx_StringFree(e->description);
        glx_StringFree(e->name);
        glx_MemFree(e);
        return nullptr;
    }
    return e;
}

FontFace* font_FixedFace(const char* name) {
    // The fixed-metric faces have ASCII names.
    if (!name) return nullptr;
    FontFace* f = nullptr;
    for (int32_t i = 0; g_fixed && i < g_face_count; i++)
        if (font_IsAscii(g_faces[i].name, name)) f = &g_faces[i];
    return f;
}

float font_TextWidth(FontDesc* d, const GlxChar* chars, int32_t count) {
    if (count == 0 || !chars || !d->face || !d->face->driver) return 0.0f;
    extern int txt_IsSidewaysChar(GlxChar ch);
    if (txt_IsSidewaysChar(chars[0])) return d->face->driver->text_width(d, chars, count);
    return float(count) * d->face->driver->line_height(d);
}
