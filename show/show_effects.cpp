// show_effects.cpp - the step tables of the scene-change effects and the
// painting of one step.
//
// A table holds 60 steps, each a list of device rectangles (y up): the
// wipes one strip a step; the fade a cell of every row of a 60 x 60 grid a
// step, picked at random; the fade down cells from the top rows first,
// 3, 7, ... 119, 117, ... 1 cells a step.  Every table covers the device
// once.  The fade's pick draws a column at random, tries its mirror, and
// after SHOW_FADE_TRIES draws takes the next free cell of the row, so a
// pick always ends.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kit/glx_color.h"
#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "show/show_state.h"

// ORDER: effect codes 1, 2, 4, 5, 6, 7 -> table index.
static int table_index(int32_t effect) {
    switch (effect) {
    case EFFECT_FADE: return 0;
    case EFFECT_FADE_DOWN: return 1;
    case EFFECT_WIPE_UP: return 2;
    case EFFECT_WIPE_DOWN: return 3;
    case EFFECT_WIPE_LEFT: return 4;
    case EFFECT_WIPE_RIGHT: return 5;
    default: return -1;
    }
}

const ShowEffectTable* show_EffectTable(const ShowEffectTables* t, int32_t effect) {
    int i = table_index(effect);
    if (!t || i < 0 || !t->table[i].storage) return nullptr;
    return &t->table[i];
}

uint32_t show_Random(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return (*seed >> 16) & 0x7fff;
}

void show_FreeTables(ShowEffectTables* t) {
    for (ShowEffectTable& tb : t->table) {
        std::free(tb.storage);
        tb = ShowEffectTable{};
    }
    t->width = t->height = 0;
}

static int reserve(ShowEffectTable* tb, int n) {
    if (tb->capacity >= n) return 0;
    GlxRect* r = static_cast<GlxRect*>(std::realloc(tb->storage, size_t(n) * sizeof(GlxRect)));
    if (!r) return -1;
    tb->storage = r;
    tb->capacity = n;
    return 0;
}

static GlxRect rect(int x, int y, int w, int h) {
    return GlxRect{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
}

// Takes a cell of row r: a random column, its mirror, or after a bounded
// number of draws the next free column from the last draw.
static int pick_column(uint8_t free_cells[SHOW_GRID][SHOW_GRID], int r, ShowEffectTables* t) {
    uint32_t (*next)(uint32_t*) = t->random ? t->random : show_Random;
    int k = 0;
    for (int tries = 0; tries < SHOW_FADE_TRIES; tries++) {
        k = int(next(&t->seed) % SHOW_GRID);
        if (free_cells[k][r]) return k;
        if (free_cells[SHOW_GRID - 1 - k][r]) return SHOW_GRID - 1 - k;
    }
    for (int i = 0; i < SHOW_GRID; i++) {
        int c = (k + i) % SHOW_GRID;
        if (free_cells[c][r]) return c;
    }
    return -1;
}

int show_BuildTables(ShowEffectTables* t, int w, int h, int mode) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    const int cw = int(std::ceil(double(w) / double(SHOW_GRID))), ch = int(std::ceil(double(h) / double(SHOW_GRID)));
    const int x0 = 0, y0 = 0;   // the device's position words
    for (int i = 0; i < SHOW_EFFECT_TABLES; i++)
        if (reserve(&t->table[i], i < 2 ? SHOW_FADE_CELLS : SHOW_STEPS) < 0) {
            show_FreeTables(t);
            return -1;
        }
    t->width = w;
    t->height = h;
    t->mode = mode;
    // Wipes: one strip a step.
    for (int i = 0; i < SHOW_STEPS; i++) {
        ShowEffectTable* up = &t->table[2];
        ShowEffectTable* down = &t->table[3];
        ShowEffectTable* left = &t->table[4];
        ShowEffectTable* right = &t->table[5];
        up->storage[i] = rect(0, i * ch, w, ch);
        down->storage[i] = rect(0, h - (i + 1) * ch, w, ch);
        left->storage[i] = rect(w - (i + 1) * cw, y0, cw, h);
        right->storage[i] = rect(i * cw, y0, cw, h);
        for (ShowEffectTable* tb : {up, down, left, right}) tb->steps[i] = ShowEffectStep{&tb->storage[i], 1};
    }
    static uint8_t free_cells[SHOW_GRID][SHOW_GRID];   // [column][row], scratch of the build only
    // Fade: one cell of every row a step.
    {
        ShowEffectTable* tb = &t->table[0];
        std::memset(free_cells, 1, sizeof free_cells);
        int n = 0;
        for (int i = 0; i < SHOW_STEPS; i++) {
            tb->steps[i] = ShowEffectStep{&tb->storage[n], 0};
            for (int r = 0; r < SHOW_GRID; r++) {
                int k = pick_column(free_cells, r, t);
                if (k < 0) continue;
                free_cells[k][r] = 0;
                tb->storage[n++] = rect(x0 + k * cw, y0 + r * ch, cw, ch);
                tb->steps[i].count++;
            }
        }
    }
    // Fade down: the top rows first.
    {
        ShowEffectTable* tb = &t->table[1];
        std::memset(free_cells, 1, sizeof free_cells);
        int left_in_row[SHOW_GRID];
        for (int& v : left_in_row) v = SHOW_GRID;
        int n = 0, count = -1, s = SHOW_GRID;
        for (int i = 0; i < SHOW_STEPS; i++) {
            if (i < 30) count += 4;
            else if (i == 30) count -= 2;
            else count -= 4;
            s -= 2;
            int first = 1;
            if (s < 0) {
                s = 0;
                first = 2;
            }
            tb->steps[i] = ShowEffectStep{&tb->storage[n], 0};
            int want = count;
            for (int r = s; r < SHOW_GRID && want > 0; r++) {
                int take = r == s ? first : 2;
                while (take > 0 && want > 0 && left_in_row[r] > 0) {
                    int k = pick_column(free_cells, r, t);
                    if (k < 0) break;
                    free_cells[k][r] = 0;
                    left_in_row[r]--;
                    tb->storage[n++] = rect(x0 + k * cw, y0 + r * ch, cw, ch);
                    tb->steps[i].count++;
                    take--;
                    want--;
                }
            }
        }
    }
    return 0;
}

void show_PaintErase(const ShowEffectStep* step) {
    glx_StateSave();
    glx_StateSetColor(glx_ColorWhite());
    if (step) glx_DrawFillRects(step->rects, step->count);
    glx_StateRestore();
    glx_DrawFlush();
}

void show_PaintDraw(const ShowEffectStep* step, const GlxImage* picture) {
    if (!picture) return;
    glx_StateSave();
    if (step) glx_DrawClipRects(step->rects, step->count);
    // The picture is drawn at the current point: the drawing area's corner,
    // wherever the area stands in its window (a full-screen show's stands
    // below a black band).
    glx_DrawNewPath();
    glx_DrawMoveTo(0, 0);
    glx_DrawImageAt(picture);
    glx_DrawNewPath();
    glx_StateRestore();
    glx_DrawFlush();
}
