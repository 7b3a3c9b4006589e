// glx_font_glyphs.cpp - per-font glyph lookups for drawing runs of
// characters in one host call.
//
// Each kit font gets, on first use, the host's raw font of its primary face
// and a table of glyph indexes made in blocks of 256 characters.  A
// character is given a glyph only when drawing that glyph alone is exactly
// what the host's text drawing does with the character alone: a printable,
// non-combining character of a script that is never reshaped, which the
// primary face holds.  Every other character answers 0 and is drawn through
// the host's full text path.  Fonts live to the end of the process, so the
// tables are keyed by the font's address and kept to the end as well.
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"

#include <QChar>
#include <QFont>
#include <QRawFont>
#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace {
struct Glyphs {
    QRawFont raw;
    std::unique_ptr<uint32_t[]> blocks[256];   // 0: drawn the full way
};

std::mutex g_mutex;
std::map<const GlxFont*, std::unique_ptr<Glyphs>> g_glyphs;

bool plain_character(char16_t c) {
    QChar ch(c);
    if (ch.isSurrogate() || !ch.isPrint() || ch.isMark()) return false;
    switch (ch.category()) {
    case QChar::Other_Control: case QChar::Other_Format: case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: case QChar::Separator_Line: case QChar::Separator_Paragraph:
        return false;
    default: break;
    }
    switch (ch.script()) {
    case QChar::Script_Common: case QChar::Script_Latin: case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
        return true;
    default:
        return false;
    }
}

Glyphs* glyphs_of(const GlxFont* font) {
    auto it = g_glyphs.find(font);
    if (it != g_glyphs.end()) return it->second.get();
    auto g = std::make_unique<Glyphs>();
    g->raw = QRawFont::fromFont(*static_cast<const QFont*>(glx__FontHost(font)));
    Glyphs* out = g.get();
    g_glyphs.emplace(font, std::move(g));
    return out;
}

void fill_block(Glyphs* g, int hi) {
    auto block = std::make_unique<uint32_t[]>(256);
    for (int lo = 0; lo < 256; ++lo) {
        char16_t c = char16_t(hi << 8 | lo);
        block[lo] = 0;
        if (!g->raw.isValid() || !plain_character(c) || !g->raw.supportsCharacter(QChar(c))) continue;
        QList<quint32> idx = g->raw.glyphIndexesForString(QString(QChar(c)));
        if (idx.size() == 1) block[lo] = idx[0];
    }
    g->blocks[hi] = std::move(block);
}
}  // namespace

const void* glx__FontGlyphs(const GlxFont* font, const GlxChar* chars, size_t count, uint32_t* glyphs) {
    if (!font || !chars || !glyphs) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    Glyphs* g = glyphs_of(font);
    if (!g->raw.isValid()) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        int hi = chars[i] >> 8;
        if (!g->blocks[hi]) fill_block(g, hi);
        glyphs[i] = g->blocks[hi][chars[i] & 255];
    }
    return &g->raw;
}
