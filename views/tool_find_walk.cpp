// tool_find_walk.cpp - the word functions and the walk over the texts of
// scenes (find and replace, the speller).
//
// The walk keeps pointers to the scene, chart, bullet and text object it
// stands on between two searches.  The user may delete any of them in
// between, so each search first checks that they are still held where the
// walk left them; one that is gone starts its container over (a lost
// object: the drawing from its first object; a lost chart or bullet: the
// scene's charts; a lost scene: the walk's start scene, or the end).
#include "views/tool_find.h"

#include "core/ll2.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "text/txt_record.h"

namespace {
ToolFindHooks g_hooks{};   // the chart engine's datasheet step: process-wide

bool in_list(Ll2List* l, void* item) {
    for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next)
        if (n->data == item) return true;
    return false;
}

// The characters of a text as searched: without its final newline.
std::u16string chars_of(TextRecord* t) {
    if (!t || t->length <= 1) return std::u16string();
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    return c ? std::u16string(c, size_t(t->length - 1)) : std::u16string();
}

struct Search {
    const GlxChar* pattern;
    int fold, whole;
    ToolFound* found;
    const ToolWalkMatcher* matcher;   // words instead of a pattern (the speller), or null
};

// The next match in chars from `from`: its place and where the walk goes on.
bool next_match(const Search& s, const std::u16string& chars, int32_t from, int32_t* at, int32_t* resume) {
    const GlxChar* base = chars.c_str();
    if (s.matcher) return s.matcher->next_word(s.matcher->data, base, from, at, resume) != 0;
    const GlxChar* m = tool_FindText(base, base + from, s.pattern, s.fold, s.whole);
    if (!m) return false;
    *at = int32_t(m - base);
    *resume = *at + 1;
    return true;
}

// Searches a text from the walk's position; 1 on a match.
int search_text(ToolWalk* w, TextRecord* t, const Search& s) {
    if (!t) return 0;
    if (t != w->text || w->text_restart) {
        w->text = t;
        w->chars = chars_of(t);
        w->position = 0;
        w->text_restart = 0;
    }
    if (w->position > int32_t(w->chars.size())) w->position = int32_t(w->chars.size());
    int32_t at = 0, resume = 0;
    if (!next_match(s, w->chars, w->position, &at, &resume)) {
        w->text_restart = 1;
        return 0;
    }
    ToolFound* f = s.found;
    f->text = t;
    f->chars = w->chars;
    f->position = at;
    f->chart = nullptr;
    f->row = f->column = 0;
    f->cell_start = 0;
    w->position = resume;
    return 1;
}

SceneChart* first_chart(Scene* sc) { return sc && sc->charts && sc->charts->head ? static_cast<SceneChart*>(sc->charts->head->data) : nullptr; }

Ll2List* bullets_of(SceneChart* c) {
    return c && c->kind == CHART_BULLETS ? static_cast<Ll2List*>(c->content) : nullptr;
}

// Enters a chart (or stage 3 after the last): its first bullet for a
// bullet chart, its first text for any other.
void enter_chart(ToolWalk* w, SceneChart* c) {
    w->chart = c;
    w->cell = 0;
    w->text_restart = 1;
    if (!c) {
        w->stage = WALK_DRAWING;
        w->object = nullptr;
        return;
    }
    if (c->kind == CHART_BULLETS) {
        Ll2List* b = bullets_of(c);
        w->stage = WALK_BULLETS;
        w->bullet = b && b->head ? static_cast<Bullet*>(b->head->data) : nullptr;
    } else {
        w->stage = WALK_CHART1;
        w->bullet = nullptr;
    }
}

void next_chart(ToolWalk* w) {
    Ll2List* l = w->scene->charts;
    for (Ll2Node* n = l ? l->head : nullptr; n; n = n->next)
        if (n->data == w->chart) {
            enter_chart(w, n->next ? static_cast<SceneChart*>(n->next->data) : nullptr);
            return;
        }
    enter_chart(w, nullptr);
}

// The drawing of stage 3 or 4: the scene's own, or the master drawing the
// scene has for itself (not the style's shared masters).
Vrect* drawing_of(Presentation* p, Scene* sc, int stage) {
    if (stage == WALK_DRAWING) return sc->drawing;
    Vrect* m = sc->master_drawing;
    StyleSheet* ss = p && p->style ? p->style->sheet : nullptr;
    if (ss && ((ss->scene_master && m == ss->scene_master->drawing) ||
               (ss->title_master && m == ss->title_master->drawing)))
        return nullptr;
    return m;
}

TextRecord* user_text(DrawObject* o) {
    if (!o || o->kind != OB_KIND_TEXT || !o->kind_data) return nullptr;
    auto* d = static_cast<DocKindData*>(o->kind_data);
    return (d->doc_flags & 0x40) ? d->text : nullptr;
}

// Stages 3 and 4: the current object first, then the following ones.
int search_drawing(ToolWalk* w, Vrect* v, const Search& s) {
    Ll2List* l = v ? v->objects : nullptr;
    Ll2Node* n = l ? l->head : nullptr;
    if (w->object) {
        while (n && n->data != w->object) n = n->next;
        if (!n) {
            n = l ? l->head : nullptr;   // the object is gone: from the start
            w->text_restart = 1;
        }
    }
    for (; n; n = n->next) {
        auto* o = static_cast<DrawObject*>(n->data);
        if (o != w->object) w->text_restart = 1;
        w->object = o;
        if (search_text(w, user_text(o), s)) return 1;
    }
    w->object = nullptr;
    return 0;
}

void enter_scene(ToolWalk* w, Scene* sc) {
    w->scene = sc;
    w->chart = nullptr;
    w->bullet = nullptr;
    w->object = nullptr;
    w->cell = 0;
    w->stage = WALK_TITLE;
    w->text_restart = 1;
}

// Puts the walk back on its feet when what it stood on was deleted.
bool revalidate(Presentation* p, ToolWalk* w) {
    if (!w->scene) return false;
    if (!pres_SceneNode(p, w->scene)) {
        if (w->start && w->start != w->scene && pres_SceneNode(p, w->start)) {
            enter_scene(w, w->start);
            return true;
        }
        return false;
    }
    if (w->stage >= WALK_CHART1 && !in_list(w->scene->charts, w->chart)) enter_chart(w, first_chart(w->scene));
    if (w->stage == WALK_BULLETS && w->bullet && !in_list(bullets_of(w->chart), w->bullet))
        enter_chart(w, w->chart);
    return true;
}
}  // namespace

void tool_SetFindHooks(const ToolFindHooks* hooks) { g_hooks = hooks ? *hooks : ToolFindHooks{}; }

void tool_WalkSceneChanged(const ToolWalk* w, Presentation* p) {
    Scene* s = w ? w->scene : nullptr;
    if (!s) return;
    s->layer_flags |= SCENE_THUMB_STALE;
    if (p) pres_MasterThumbnailsStale(p, s);
}

int tool_FindDatasheetReplace(ToolFound* found, const GlxChar* old_text, const GlxChar* new_text) {
    if (!found || !found->chart || !g_hooks.datasheet_replace) return -1;
    return g_hooks.datasheet_replace(found, old_text, new_text);
}

int tool_IsSeparator(GlxChar c) {
    if (c == GlxChar('\'')) return 0;
    return glx_CharIsSpace(c) || glx_CharIsPunct(c);
}

GlxChar* tool_FirstWord(const GlxChar* text) {
    if (!text) return nullptr;
    while (*text && tool_IsSeparator(*text)) text++;
    const GlxChar* end = text;
    while (*end && !tool_IsSeparator(*end)) end++;
    if (end == text) return nullptr;
    return glx_StringTryCreate(text, size_t(end - text));
}

const GlxChar* tool_FindText(const GlxChar* start, const GlxChar* from, const GlxChar* pattern, int fold_case,
                             int whole_words) {
    if (!start || !from || !pattern || !*pattern || !*from) return nullptr;
    size_t plen = glx_StringLength(pattern);
    size_t tlen = glx_StringLength(from);
    for (size_t i = 0; i + plen <= tlen; i++) {
        const GlxChar* c = from + i;
        bool same = true;
        for (size_t k = 0; k < plen && same; k++)
            same = fold_case ? glx_CharToLower(c[k]) == glx_CharToLower(pattern[k]) : c[k] == pattern[k];
        if (!same) continue;
        if (whole_words) {
            if (c != start && !tool_IsSeparator(c[-1])) continue;
            if (c[plen] && !tool_IsSeparator(c[plen])) continue;
        }
        return c;
    }
    return nullptr;
}

void tool_WalkClear(ToolWalk* w) {
    if (!w) return;
    w->scene = w->start = nullptr;
    w->chart = nullptr;
    w->bullet = nullptr;
    w->object = nullptr;
    w->cell = 0;
    w->stage = WALK_TITLE;
    w->position = 0;
    w->text_restart = 1;
    w->text = nullptr;
    w->chars.clear();
}

namespace {
int walk(Presentation* p, const Search& s, int restart, ToolWalk* w, int whole_presentation);
}

int tool_SceneWalkFind(Presentation* p, const GlxChar* pattern, int fold_case, int whole_words, int restart,
                       ToolFound* found, ToolWalk* w, int whole_presentation) {
    if (!p || !w || !found || !pattern || !*pattern) return 0;
    return walk(p, Search{pattern, fold_case, whole_words, found, nullptr}, restart, w, whole_presentation);
}

int tool_SceneWalkWords(Presentation* p, const ToolWalkMatcher* matcher, int restart, ToolFound* found, ToolWalk* w,
                        int whole_presentation) {
    if (!p || !w || !found || !matcher || !matcher->next_word) return 0;
    return walk(p, Search{nullptr, 0, 0, found, matcher}, restart, w, whole_presentation);
}

namespace {
int walk(Presentation* p, const Search& s, int restart, ToolWalk* w, int whole_presentation) {
    ToolFound* found = s.found;
    if (restart) enter_scene(w, w->start);
    if (!revalidate(p, w)) return 0;
    for (;;) {
        Scene* sc = w->scene;
        switch (w->stage) {
        case WALK_TITLE:
        case WALK_SUBTITLE:
        case WALK_FOOTER: {
            TextRecord* t = w->stage == WALK_TITLE ? sc->title : w->stage == WALK_SUBTITLE ? sc->subtitle : sc->footer;
            if (search_text(w, t, s)) return 1;
            w->text_restart = 1;
            if (w->stage < WALK_FOOTER) w->stage++;
            else enter_chart(w, first_chart(sc));
            break;
        }
        case WALK_CHART1:
        case WALK_CHART2:
        case WALK_CHART3: {
            SceneChart* c = w->chart;
            TextRecord* t = w->stage == WALK_CHART1 ? c->title : w->stage == WALK_CHART2 ? c->subtitle : c->footer;
            if (search_text(w, t, s)) return 1;
            w->text_restart = 1;
            w->stage++;
            break;
        }
        case WALK_DATASHEET:
            // A table's cells are texts of their own, searched and
            // replaced as the other texts are, cell after cell.
            if (TextRecord* t = nullptr; g_hooks.table_cell && g_hooks.table_cell(w->chart, 0, &t)) {
                while (g_hooks.table_cell(w->chart, w->cell, &t)) {
                    if (search_text(w, t, s)) return 1;
                    w->text_restart = 1;
                    w->cell++;
                }
                next_chart(w);
                break;
            }
            if (g_hooks.datasheet_find) {
                int again = w->text_restart;
                w->text_restart = 0;
                w->text = nullptr;
                // Words mode: the cells' words one after another, each
                // offered to the matcher until it takes one.
                while (g_hooks.datasheet_find(w->chart, s.pattern, s.fold, s.whole, again, found)) {
                    again = 0;
                    found->text = nullptr;
                    found->chart = w->chart;
                    if (!s.matcher || !s.matcher->take_word || s.matcher->take_word(s.matcher->data, found->word))
                        return 1;
                }
            }
            next_chart(w);
            break;
        case WALK_BULLETS:
            if (w->bullet && search_text(w, w->bullet->text, s)) return 1;
            w->text_restart = 1;
            {
                Ll2List* l = bullets_of(w->chart);
                Ll2Node* n = l ? l->head : nullptr;
                while (n && n->data != w->bullet) n = n->next;
                if (n && n->next) w->bullet = static_cast<Bullet*>(n->next->data);
                else next_chart(w);
            }
            break;
        case WALK_DRAWING:
        case WALK_MASTER:
            if (search_drawing(w, drawing_of(p, sc, w->stage), s)) return 1;
            w->text_restart = 1;
            w->object = nullptr;
            if (w->stage == WALK_DRAWING) {
                w->stage = WALK_MASTER;
                break;
            }
            if (!whole_presentation) return 0;
            {
                Scene* next = pres_NextScene(p, sc);
                if (!next) next = pres_FirstScene(p);
                if (!next || next == w->start) {
                    enter_scene(w, w->start);
                    return 0;
                }
                enter_scene(w, next);
            }
            break;
        default:
            enter_scene(w, sc);
            break;
        }
    }
}
}  // namespace
