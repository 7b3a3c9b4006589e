// ev_textattr.cpp - text-attribute requests (categories 2, 4, 7 and 8) as
// the editor applies them: to one text over its whole length, or to the
// style sheet's default attributes of new texts when nothing is selected.
//
// A request's value is the event's context word: a pointer to the record
// it names (colour, font description, face, shadow, character or
// paragraph attributes), or a number carried in the word itself (style
// bits, point size, on/off).  Justification codes 23 to 26 are left,
// centre, right and full; the text stores them as 0, 2, 1 and 3.
#include "views/ev_view.h"

#include <cstdint>
#include <cstring>

#include "document/pres_model.h"
#include "kit/glx_mem.h"
#include "text/font_desc.h"
#include "text/txt_record.h"

namespace {

// ORDER: codes 23 left, 24 centre, 25 right, 26 full.
constexpr int32_t kJustification[4] = {0, 2, 1, 3};

uint32_t word_of(void* value) { return uint32_t(reinterpret_cast<uintptr_t>(value)); }

int32_t text_count(const TextRecord* t) { return t && t->length > 0 ? t->length : 1; }

}  // namespace

int view_ApplyTextRequest(TextRecord* t, int category, int code, void* value) {
    if (!t) return 0;
    const int32_t n = text_count(t);
    const uint32_t word = word_of(value);
    switch (category) {
    case 2:
        // Without a value the text shows no colour.
        return txt_SetColor(t, static_cast<const ColorValue*>(value), 0, n, 0) == 0;
    case 4:
        switch (code) {
        case 5: return value && txt_SetFont(t, static_cast<const FontDesc*>(value), 0, n, 0) == 0;
        case 6: return value && txt_SetFace(t, static_cast<FontFace*>(value), 0, n, 0) == 0;
        // The value goes to every run as it stands: a run's face driver
        // adds (4) or removes (8) the bits, so the other style bits of
        // each run stay as they were.
        case 7: return txt_SetStyle(t, word, 0, n, 0) == 0;
        case 8: return word > 0 && txt_SetSize(t, word, 0, n, 0) == 0;
        default: return 0;
        }
    case 7:
        switch (code) {
        case 15: return value && txt_SetAscent(t, *static_cast<const float*>(value), 0, n, 0) == 0;
        case 16:
            txt_SetUnderline(t, 0, 0, n, 2);
            txt_SetStrikethru(t, 0, 0, n, 2);
            txt_SetScript(t, 0, 0, n, 2);
            txt_SetStyle(t, 0, 0, n, 2);
            txt_SetShadow(t, nullptr, 0, n, 0);
            return 1;
        case 17: return txt_SetUnderline(t, int(word & 1), 0, n, 0) == 0;
        case 18: return txt_SetStrikethru(t, int(word & 1), 0, n, 0) == 0;
        case 19: return txt_SetScript(t, word ? TXT_SCRIPT_SUPER : 0, 0, n, 0) == 0;
        case 20: return txt_SetScript(t, word ? TXT_SCRIPT_SUB : 0, 0, n, 0) == 0;
        case 21: return txt_SetShadow(t, static_cast<const ShadowRecord*>(value), 0, n, 0) == 0;
        case 22: return value && txt_SetCharAttrs(t, static_cast<const CharAttrs*>(value), 0, n, 0) == 0;
        default: return 0;
        }
    case 8:
        if (code >= 23 && code <= 26) {
            txt_SetJustification(t, kJustification[code - 23], 0, n, 0);
            return 1;
        }
        if (code == 27 && value) {
            txt_SetParaFormat(t, static_cast<const ParaAttrs*>(value), 0, n, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

int view_ApplyTextDefault(Presentation* p, int category, int code, void* value) {
    StyleSheet* sh = p && p->style ? p->style->sheet : nullptr;
    CharAttrs* ca = sh ? sh->char_defaults : nullptr;
    ParaAttrs* pa = sh ? sh->para_defaults : nullptr;
    const uint32_t word = word_of(value);
    switch (category) {
    case 2:
        if (!ca) return 0;
        if (value) {
            std::memcpy(&ca->color, value, sizeof ca->color);
            ca->flags &= ~uint32_t(TXT_NO_COLOR);
        } else {
            ca->flags |= TXT_NO_COLOR;
        }
        return 1;
    case 4:
        if (!ca) return 0;
        switch (code) {
        case 5: return value && font_DescCopy(static_cast<const FontDesc*>(value), &ca->font) == 0;
        case 6: if (value) font_DescSetFace(&ca->font, static_cast<FontFace*>(value)); return value != nullptr;
        case 7: font_DescSetStyle(&ca->font, word); return 1;
        case 8: if (word > 0) font_DescSetSize(&ca->font, word); return word > 0;
        default: return 0;
        }
    case 7:
        if (!ca) return 0;
        switch (code) {
        case 15: if (value) ca->ascent = *static_cast<const float*>(value); return value != nullptr;
        case 16:
            ca->flags &= ~uint32_t(TXT_UNDERLINE | TXT_STRIKE | TXT_SCRIPT_MASK);
            font_DescSetStyle(&ca->font, 0);
            return 1;
        case 17: ca->flags = (ca->flags & ~uint32_t(TXT_UNDERLINE)) | ((word & 1) ? uint32_t(TXT_UNDERLINE) : 0u); return 1;
        case 18: ca->flags = (ca->flags & ~uint32_t(TXT_STRIKE)) | ((word & 1) ? uint32_t(TXT_STRIKE) : 0u); return 1;
        case 19:
            ca->flags &= ~uint32_t(TXT_SCRIPT_MASK);
            if (word) ca->flags |= TXT_SCRIPT_SUPER;
            return 1;
        case 20:
            ca->flags &= ~uint32_t(TXT_SCRIPT_MASK);
            if (word) ca->flags |= TXT_SCRIPT_SUB;
            return 1;
        case 21:
            if (!value) {
                glx_MemFree(ca->shadow);
                ca->shadow = nullptr;
                return 1;
            }
            if (!ca->shadow) ca->shadow = static_cast<ShadowRecord*>(glx_MemTryAllocZeroed(sizeof(ShadowRecord)));
            if (!ca->shadow) return 0;
            *ca->shadow = *static_cast<const ShadowRecord*>(value);
            return 1;
        case 22: {
            // The new record replaces the defaults whole: what the old
            // one owned (its kept font name, its shadow) goes.
            CharAttrs fresh{};
            if (!value || txt_CharAttrsCopy(static_cast<const CharAttrs*>(value), &fresh, 0) != 0) return 0;
            txt_CharAttrsRelease(ca);
            *ca = fresh;
            return 1;
        }
        default: return 0;
        }
    case 8:
        if (!pa) return 0;
        if (code >= 23 && code <= 26) {
            pa->justification = kJustification[code - 23];
            return 1;
        }
        if (code == 27 && value) {
            ParaAttrs fresh{};
            if (txt_ParaAttrsCopy(static_cast<const ParaAttrs*>(value), &fresh) != 0) return 0;
            txt_ParaAttrsRelease(pa);
            *pa = fresh;
            pa->first_indent += pa->left_indent;
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
