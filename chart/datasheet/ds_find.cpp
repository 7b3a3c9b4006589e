// ds_find.cpp - find and replace in the text cells of a datasheet: the
// walk over the used range from the datasheet's find position, word mode
// for the spell checker, and the replacement of the last match.
//
// The find position is (find row, find column, find offset), the offset
// being the character index of the last match plus one.  After a
// replacement the search goes on behind the replaced text, so a
// replacement that contains the searched text is not found again and a
// replace-all ends.
#include "chart/datasheet/ds_find.h"
#include <cstring>
#include <string>
#include "chart/datasheet/ds_sheet.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "views/tool_find.h"

// A cell's text as the find tool reads it: positions and lengths count its
// characters (16-bit units), not the bytes of its stored form.
static std::u16string chars_of(const char* text) { return text ? glx_StringFromStd(text) : std::u16string(); }

// The first word at or after start: its position and length, or -1.  The
// word is the find tool's first word; its place is where the separators
// before it end.
static int first_word(const std::u16string& text, int start, int* length) {
    GlxChar* word = tool_FirstWord(text.c_str() + start);
    if (!word) return -1;
    *length = (int)glx_StringLength(word);
    glx_StringFree(word);
    size_t i = (size_t)start;
    while (i < text.size() && tool_IsSeparator(text[i])) ++i;
    return (int)i;
}

int ds_FindText(Datasheet* d, void* owner, const char* find, int fold, int whole, int restart, DsFindMatch* m) {
    if (!d || !d->store || !m) return 0;
    CellStore* s = d->store;
    if (ds_SheetIsEmpty(s)) return 0;
    const std::u16string pattern = chars_of(find);
    if (restart) {
        d->find_row = s->used.first.row;
        d->find_column = s->used.first.column;
        d->find_offset = 0;
    }
    for (int r = d->find_row; r <= s->used.second.row; ++r) {
        int c0 = r == d->find_row ? d->find_column : s->used.first.column;
        if (c0 < s->used.first.column) c0 = s->used.first.column;
        for (int c = c0; c <= s->used.second.column; ++c) {
            Cell* cell = ds_CellGet(s, c, r);
            // A cell passed over holds no match: the offset belongs to the
            // cell of the find position alone, also when that cell no
            // longer holds a text.
            if (!cell || !cell->value || cell->value->kind != DS_TEXT || !cell->value->text) {
                d->find_offset = 0;
                continue;
            }
            const std::u16string text = chars_of(cell->value->text);
            int start = (int)d->find_offset;
            if (start > (int)text.size()) start = (int)text.size();
            int at = -1, wlen = 0;
            if (find) {
                const GlxChar* hit = tool_FindText(text.c_str(), text.c_str() + start, pattern.c_str(), fold, whole);
                if (hit) at = (int)(hit - text.c_str());
            } else {
                at = first_word(text, start, &wlen);
            }
            if (at < 0) {
                d->find_offset = 0;
                continue;
            }
            m->text_object = nullptr;
            m->owner = owner;
            m->row = (int16_t)r;
            m->column = (int16_t)c;
            m->start = start;
            m->match = at;
            m->word = nullptr;
            if (!find) {
                const std::string word = glx_StringToStd(text.substr((size_t)at, (size_t)wlen).c_str());
                m->word = (char*)glx_MemTryAlloc(word.size() + 1);
                if (m->word) memcpy(m->word, word.c_str(), word.size() + 1);
            }
            d->find_row = (int16_t)r;
            d->find_column = (int16_t)c;
            d->find_offset = find ? (uint32_t)at + 1 : (uint32_t)(at + wlen);
            return 1;
        }
        d->find_offset = 0;
    }
    m->text_object = nullptr;
    m->match = -1;
    m->word = nullptr;
    return 0;
}

// text with n characters at position at replaced by with.
static std::string spliced(const char* text, size_t at, size_t n, const std::u16string& with) {
    std::u16string chars = chars_of(text);
    if (at > chars.size()) at = chars.size();
    if (n > chars.size() - at) n = chars.size() - at;
    chars.replace(at, n, with);
    return glx_StringToStd(chars.c_str());
}

int ds_ReplaceText(Datasheet* d, DsFindMatch* m, const char* old_text, const char* new_text) {
    if (!d || !m || !old_text || !new_text) return -1;
    Cell* cell = ds_CellGet(d->store, m->column, m->row);
    if (!cell || !cell->content) return -1;
    int o = (int)d->find_offset;   // the match index plus one
    size_t at = o >= 1 ? (size_t)(o - 1) : 0;
    const size_t lo = chars_of(old_text).size();
    const std::u16string with = chars_of(new_text);
    if (cell->content->kind == DS_TEXT) {
        const std::string text = spliced(cell->content->text, at, lo, with);
        if (ds_SetCell(d, DS_TEXT, m->row, m->column, text.c_str(), 0) != 0) return -1;
    } else {
        // A formula whose value is a text is matched in that value, which
        // no text of the formula's own stands for at the match's place:
        // it is left as it is, and the search moves on past the match.
        return -1;
    }
    m->text_object = nullptr;
    m->start = (int32_t)at;
    // The search goes on behind the replacement.
    d->find_offset = (uint32_t)(at + with.size());
    return 0;
}

int ds_ReplaceAll(Datasheet* d, const char* find, const char* replace, int fold, int whole) {
    if (!d || !find || !*find || !replace) return 0;
    DsFindMatch m{};
    int count = 0;
    int restart = 1;
    // Each replacement moves the search on; a formula keeps its text and
    // is passed over.
    while (ds_FindText(d, nullptr, find, fold, whole, restart, &m)) {
        restart = 0;
        if (ds_ReplaceText(d, &m, find, replace) == 0) ++count;
    }
    return count;
}
