// glx_font.cpp - fonts over QFont and fontconfig, and the screen's
// properties.
//
// Fonts are made once per description and kept until the process ends
// (callers never free them).  A family the host does not know, and for
// which no substitution is installed, is replaced by the default
// description's family before the host is asked, so the fallback is the
// kit's choice and not fontconfig's.
#include "kit/glx_font.h"
#include "kit/glx_event.h"
#include "kit/glx_ui_internal.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- fonts ------------------------------------------------------------------------------

struct GlxFont {
    QFont font;
    // The text exactly as asked for, which is also the cache key; glx_FontFindVariant parses it
    // again to derive other fonts.
    std::string description;
    std::string family;       // resolved by the host
    std::string encoding;
    int pixel_size;
    bool bold, italic;
    // Kept in pixels as the host measured them and turned into 16.16 only when queried.
    double ascent, descent, height, max_width;
};

namespace {
// Guards the cache, the store and the default description.
std::mutex g_font_mutex;
// Borrowed pointers by description; g_font_store owns the records, so erasing an entry here frees
// nothing.
std::map<std::string, GlxFont*> g_fonts;
std::vector<std::unique_ptr<GlxFont>> g_font_store;   // every font made, kept to the end
std::string g_default_description = "family:Arial";
std::vector<std::string> g_families;     // sorted

// Runs under g_font_mutex through make_font, which also guards the flag.
void install_substitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitution("Arial", "Liberation Sans");
    QFont::insertSubstitution("Helvetica", "Liberation Sans");
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("Times", "Liberation Serif");
    QFont::insertSubstitution("Courier New", "Liberation Mono");
    QFont::insertSubstitution("Courier", "Liberation Mono");
}

bool host_knows(const QString& family) {
    // A family with a substitute counts as known even when it is not installed itself, so "Arial"
    // is left to the host to map instead of falling back to the default.
    if (!QFont::substitutes(family).isEmpty()) return true;
    for (const QString& f : QFontDatabase::families()) {
        // A family installed by more than one foundry is listed once per
        // foundry as "Family [foundry]"; the host finds it by its bare name.
        QString bare = f;
        qsizetype tag = f.lastIndexOf(QLatin1String(" ["));
        if (tag > 0 && f.endsWith(QLatin1Char(']'))) bare = f.left(tag);
        if (bare.compare(family, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// An empty string or a size of 0 means that the part was not named.
struct Desc {
    std::string family, face, encoding;
    int size = 0;
};

// Splits at each dash and reads the parts by prefix: "family:Arial-face:bold-13" gives family
// Arial, face bold and size 13. When a part is repeated the later one wins, and an unknown part is
// ignored.
Desc parse(const std::string& text) {
    Desc d;
    size_t pos = 0;
    std::vector<std::string> parts;
    // The test is <= so that empty text still gives one empty part; the last part sets pos to size
    // + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t dash = text.find('-', pos);
        if (dash == std::string::npos) dash = text.size();
        parts.push_back(text.substr(pos, dash - pos));
        pos = dash + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p.rfind("family:", 0) == 0) d.family = p.substr(7);
        else if (p.rfind("face:", 0) == 0) {
            d.face = p.substr(5);
            // "face:bold-italic": the next bare word continues the style.
            if (i + 1 < parts.size() && (parts[i + 1] == "italic" || parts[i + 1] == "bold"))
                d.face += "-" + parts[++i];
        } else if (p.rfind("encoding:", 0) == 0) d.encoding = p.substr(9);
        else if (p.rfind("size:", 0) == 0) {
            std::string n = p.substr(5);
            // At most five digits, so the number stays within 99999 and stoi can neither throw nor
            // overflow.
            if (!n.empty() && n.size() < 6 && n.find_first_not_of("0123456789") == std::string::npos)
                d.size = std::stoi(n);
        }
        else if (!p.empty() && p.find_first_not_of("0123456789") == std::string::npos && p.size() < 6)
            d.size = std::stoi(p);
    }
    return d;
}

std::string unparse(const Desc& d) {
    std::string s;
    if (!d.family.empty()) s += "family:" + d.family;
    if (!s.empty()) s += "-";
    // The face is written even when empty, so a plain Arial of 13 pixels becomes
    // "family:Arial-face:-13".
    s += "face:" + d.face;
    if (!d.encoding.empty()) s += "-encoding:" + d.encoding;
    if (d.size > 0) s += "-" + std::to_string(d.size);
    return s;
}

// Called with g_font_mutex held, so it must not call glx_FontFindNative, which would lock it
// again.
GlxFont* make_font(const std::string& description) {
    // Must come before host_knows, which consults the substitutions.
    install_substitutions();
    Desc d = parse(description);
    Desc def = parse(g_default_description);
    QString family = QString::fromStdString(d.family.empty() ? def.family : d.family);
    // The fallback runs from the named family to the default one, and then to the system's general
    // font if the default is empty or unknown too.
    if (family.isEmpty() || !host_knows(family)) family = QString::fromStdString(def.family);
    if (family.isEmpty() || !host_knows(family)) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    GlxFont* f = new GlxFont();
    f->font = QFont(family);
    // The size falls back the same way: the description's, the default's, then 12.
    f->pixel_size = d.size > 0 ? d.size : (def.size > 0 ? def.size : 12);
    // Only the host font is capped: a size of 5000 is measured at 2000 but still reported as 5000.
    f->font.setPixelSize(std::min(f->pixel_size, 2000));
    // A substring search, so "bold-italic" and "italic-bold" each set both flags.
    f->bold = d.face.find("bold") != std::string::npos;
    f->italic = d.face.find("italic") != std::string::npos;
    f->font.setBold(f->bold);
    f->font.setItalic(f->italic);
    f->font.setStyleStrategy(QFont::PreferDefault);
    f->description = description;
    f->encoding = d.encoding.empty() ? "iso10646-1" : d.encoding;
    // Asks which family the host really matched, which may differ from the one requested, as with
    // a substitute.
    f->family = QFontInfo(f->font).family().toStdString();
    QFontMetricsF m(f->font);
    f->ascent = m.ascent();
    f->descent = m.descent();
    f->height = m.ascent() + m.descent();
    f->max_width = m.maxWidth();
    return f;
}

// Rounds to the nearest 1/65536: 13.5 becomes 884736. The value must stay below 32768 pixels to
// fit in 32 bits.
GlxFixed fixed(double v) { return (GlxFixed)std::lround(v * 65536.0); }
}  // namespace

// The address stays good for the whole process because font records are never freed; the glyph
// tables cast it back to QFont.
const void* glx__FontHost(const GlxFont* font) { return font ? &font->font : nullptr; }

// Null is the same as "", the default font. The key is the literal text, so "12" and "size:12"
// make two records of the same look. The lock is held while the font is made, so two threads
// cannot both make one description.
const GlxFont* glx_FontFindNative(const char* description) {
    glx_UiStart();
    std::string key = description ? description : "";
    std::lock_guard<std::mutex> lock(g_font_mutex);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end()) return it->second;
    GlxFont* f = make_font(key);
    g_font_store.emplace_back(f);
    g_fonts[key] = f;
    return f;
}

const GlxFont* glx_FontFind(const GlxChar* description) {
    std::string s = glx_StringToStd(description);
    return glx_FontFindNative(s.c_str());
}

const GlxFont* glx_FontFindVariant(const GlxFont* font, const char* parts) {
    if (!font) return nullptr;
    Desc base = parse(font->description);
    Desc more = parse(parts ? parts : "");
    if (!more.family.empty()) base.family = more.family;
    // Looks for the prefix itself because an empty face is a real request: "face:" on a bold font
    // asks for the plain one, while leaving it out keeps bold.
    if (parts && std::string(parts).find("face:") != std::string::npos) base.face = more.face;
    if (!more.encoding.empty()) base.encoding = more.encoding;
    if (more.size > 0) base.size = more.size;
    // If the base font was found by "", no family is written, and a newly made variant takes the
    // default family then in force.
    return glx_FontFindNative(unparse(base).c_str());
}

const GlxFont* glx_FontDefault() { return glx_FontFindNative(""); }

void glx_FontSetDefault(const char* description) {
    std::lock_guard<std::mutex> lock(g_font_mutex);
    // Null or "" leaves no default, so make_font ends up with the system font at 12 pixels.
    g_default_description = description ? description : "";
    // Fonts found through the default are found again under the new one.
    auto it = g_fonts.find("");
    if (it != g_fonts.end()) g_fonts.erase(it);   // the old record stays valid in the store
}

const char* glx_FontFamilyName(const GlxFont* f) { return f ? f->family.c_str() : ""; }
const char* glx_FontDescription(const GlxFont* f) { return f ? f->description.c_str() : ""; }
const char* glx_FontEncoding(const GlxFont* f) { return f ? f->encoding.c_str() : ""; }
int glx_FontPixelSize(const GlxFont* f) { return f ? f->pixel_size : 0; }
bool glx_FontIsBold(const GlxFont* f) { return f && f->bold; }
bool glx_FontIsItalic(const GlxFont* f) { return f && f->italic; }
GlxFixed glx_FontAscent(const GlxFont* f) { return f ? fixed(f->ascent) : 0; }
GlxFixed glx_FontDescent(const GlxFont* f) { return f ? fixed(f->descent) : 0; }
GlxFixed glx_FontHeight(const GlxFont* f) { return f ? fixed(f->height) : 0; }
GlxFixed glx_FontMaxCharWidth(const GlxFont* f) { return f ? fixed(f->max_width) : 0; }

// length counts UTF-16 units, not characters. The result is the pen advance, not the extent of the
// ink.
GlxFixed glx_FontStringWidth(const GlxFont* f, const GlxChar* chars, size_t length) {
    if (!f || !chars) return 0;
    if (length == 0) length = glx_StringLength(chars);
    QFontMetricsF m(f->font);
    return fixed(m.horizontalAdvance(QString::fromUtf16(chars, (qsizetype)length)));
}

static const std::vector<std::string>& families() {
    glx_UiStart();
    // Filled once and then left alone, so indexes and the pointers from glx_FontFamilyAt stay
    // valid; an empty answer is asked for again on the next call.
    if (g_families.empty()) {
        for (const QString& f : QFontDatabase::families()) g_families.push_back(f.toStdString());
        std::sort(g_families.begin(), g_families.end());
    }
    return g_families;
}

int glx_FontFamilyCount() { return (int)families().size(); }
const char* glx_FontFamilyAt(int i) {
    const auto& f = families();
    return i >= 0 && i < (int)f.size() ? f[i].c_str() : nullptr;
}
int glx_FontFamilyFaceCount(int i) {
    const char* name = glx_FontFamilyAt(i);
    return name ? (int)QFontDatabase::styles(QString::fromUtf8(name)).size() : 0;
}
// The result lives in a per-thread buffer, so copy it before the next call on the same thread. An
// index out of range gives null, unlike "", which is a plain face.
const char* glx_FontFamilyFaceName(int i, int face) {
    static thread_local std::string out;
    const char* name = glx_FontFamilyAt(i);
    if (!name) return nullptr;
    QStringList styles = QFontDatabase::styles(QString::fromUtf8(name));
    if (face < 0 || face >= styles.size()) return nullptr;
    out = styles[face].toLower().toStdString();
    // The host's various names for the upright face all become "", the kit's spelling of plain.
    if (out == "regular" || out == "normal" || out == "book" || out == "roman") out = "";
    return out.c_str();
}
bool glx_FontFamilyIsTrueType(int i) {
    const char* name = glx_FontFamilyAt(i);
    return name && QFontDatabase::isScalable(QString::fromUtf8(name));
}

int glx_ScreenResolution() {
    glx_UiStart();
    QScreen* s = QGuiApplication::primaryScreen();
    int dpi = s ? (int)std::lround(s->logicalDotsPerInchY()) : 96;
    // 96 also stands in for a resolution the host reports as zero or less.
    return dpi > 0 ? dpi : 96;
}

int glx_ScreenDepth() {
    glx_UiStart();
    QScreen* s = QGuiApplication::primaryScreen();
    int d = s ? s->depth() : 24;
    // Depths of 16 and 32 both answer 24, while 8 and below are passed through.
    return d > 8 ? 24 : d;
}

// Either pointer may be null; without a screen the answer is 800 by 600.
void glx_ScreenSize(int* w, int* h) {
    glx_UiStart();
    QScreen* s = QGuiApplication::primaryScreen();
    QRect r = s ? s->geometry() : QRect(0, 0, 800, 600);
    if (w) *w = r.width();
    if (h) *h = r.height();
}
