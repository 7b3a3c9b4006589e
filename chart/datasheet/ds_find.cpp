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
#include <cctype>
#include <cstring>
#include "chart/datasheet/ds_sheet.h"
#include "kit/glx_mem.h"

static bool separator(char c) { return !isalnum((unsigned char)c) && c != '_' && c != '\''; }

// The first occurrence of find in text at or after start, or -1.
static int find_in(const char* text, int start, const char* find, int fold, int whole) {
    size_t n = strlen(find), len = strlen(text);
    if (n == 0 || len == 0) return -1;
    for (size_t i = (size_t)start; i + n <= len; ++i) {
        bool eq = fold ? strncasecmp(text + i, find, n) == 0 : strncmp(text + i, find, n) == 0;
        if (!eq) continue;
        if (whole && ((i > 0 && !separator(text[i - 1])) || (i + n < len && !separator(text[i + n])))) continue;
        return (int)i;
    }
    return -1;
}

// The first word at or after start: its position and length, or -1.
static int first_word(const char* text, int start, int* length) {
    size_t len = strlen(text);
    size_t i = (size_t)start;
    while (i < len && separator(text[i])) ++i;
    if (i >= len) return -1;
    size_t j = i;
    while (j < len && !separator(text[j])) ++j;
    *length = (int)(j - i);
    return (int)i;
}

int ds_FindText(Datasheet* d, void* owner, const char* find, int fold, int whole, int restart, DsFindMatch* m) {
    if (!d || !d->store || !m) return 0;
    CellStore* s = d->store;
    if (ds_SheetIsEmpty(s)) return 0;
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
            const char* text = cell->value->text;
            int start = (int)d->find_offset;
            if (start > (int)strlen(text)) start = (int)strlen(text);
            int at, wlen = 0;
            if (find) at = find_in(text, start, find, fold, whole);
            else at = first_word(text, start, &wlen);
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
                m->word = (char*)glx_MemTryAlloc((size_t)wlen + 1);
                if (m->word) {
                    memcpy(m->word, text + at, (size_t)wlen);
                    m->word[wlen] = 0;
                }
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

// text with n characters at position at replaced by with; a new string.
static char* spliced(const char* text, size_t at, size_t n, const char* with) {
    size_t len = strlen(text), lw = strlen(with);
    if (at > len) at = len;
    if (n > len - at) n = len - at;
    char* out = (char*)glx_MemTryAlloc(len - n + lw + 1);
    if (!out) return nullptr;
    memcpy(out, text, at);
    memcpy(out + at, with, lw);
    memcpy(out + at + lw, text + at + n, len - at - n + 1);
    return out;
}

int ds_ReplaceText(Datasheet* d, DsFindMatch* m, const char* old_text, const char* new_text) {
    if (!d || !m || !old_text || !new_text) return -1;
    Cell* cell = ds_CellGet(d->store, m->column, m->row);
    if (!cell || !cell->content) return -1;
    int o = (int)d->find_offset;   // the match index plus one
    size_t at = o >= 1 ? (size_t)(o - 1) : 0;
    size_t lo = strlen(old_text);
    if (cell->content->kind == DS_TEXT) {
        char* text = spliced(cell->content->text, at, lo, new_text);
        if (!text) return -1;
        int r = ds_SetCell(d, DS_TEXT, m->row, m->column, text, 0);
        glx_MemFree(text);
        if (r != 0) return -1;
    } else {
        // A formula whose value is a text is matched in that value, which
        // no text of the formula's own stands for at the match's place:
        // it is left as it is, and the search moves on past the match.
        return -1;
    }
    m->text_object = nullptr;
    m->start = (int32_t)at;
    // The search goes on behind the replacement.
    d->find_offset = (uint32_t)(at + strlen(new_text));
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
