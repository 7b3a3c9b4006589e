// dr_textpath.cpp - the path of a text's layout boxes.
//
// Fonts whose driver has no outlines contribute only their underlines and
// strikethroughs; the lines use the same geometry as
// drawing (the strike at half the font's ascent, vertical lines at the
// column's side), so a converted text keeps its decorations in place.
#include "drawing/dr_textpath.h"

namespace {
const FontDriverOps* driver(const FontDesc* f) {
    return f->face && f->face->driver ? f->face->driver : &fixedfont_Ops;
}

// Appends src to dst moved to (x, y) and frees src.
void append_at(PathRecord* dst, PathRecord* src, float x, float y) {
    if (!src) return;
    path_Translate(src, x, y);
    path_Append(dst, src);
    path_Free(src);
}

void line(PathRecord* p, float x0, float y0, float x1, float y1) {
    path_AddElement(p, PATH_MOVETO, double(x0), double(y0));
    path_AddElement(p, PATH_LINETO, double(x1), double(y1));
}

PathRecord* block_path(TextBox* b, float x, float y, int placeholders, float group_width) {
    if (!b || ((b->flags & BOX_PLACEHOLDER) && !placeholders)) return nullptr;
    x += b->x;
    y += b->y;
    PathRecord* path = path_New(8);
    if (!path) return nullptr;
    int kind = txt_BoxKind(b);
    bool vertical = b->flags & BOX_VERTICAL;
    if (kind == BOX_GROUP && b->children) {
        for (Ll2Node* n = b->children->head; n; n = n->next)
            if (PathRecord* c = block_path(static_cast<TextBox*>(n->data), x, y, placeholders, b->width)) {
                path_Append(path, c);
                path_Free(c);
            }
    } else if (kind == BOX_GLYPHS && b->count > 0) {
        FontDesc* f = &b->font;
        const FontDriverOps* d = driver(f);
        auto outline = vertical ? d->outline_path_vertical : d->outline_path;
        if (outline) append_at(path, outline(f, b->chars, b->count), x, y);
        bool upright = !txt_IsSidewaysChar(b->chars[0]);
        float s = vertical && upright ? b->width : d->ascent(f);
        float u = (b->rise <= 0 ? group_width - b->rise : b->width) - (b->x - b->rise);
        float column = b->ascent + b->descent;
        if (b->run_flags & RUN_UNDERLINE) {
            if (vertical) line(path, x + u, y + b->ascent, x + u, y + b->ascent - column);
            else line(path, x, y, x + b->width, y);
        }
        if (b->run_flags & RUN_STRIKE) {
            if (vertical) line(path, x + s / 3, y + b->ascent, x + s / 3, y + b->ascent - column);
            else line(path, x, y + s / 2, x + b->width, y + s / 2);
        }
    } else if (kind == BOX_BLANK && b->mark) {
        const FontDriverOps* d = driver(&b->font);
        if (d->outline_path) append_at(path, d->outline_path(&b->font, &b->mark, 1), x, y);
    }
    if (path->length == 0) {
        path_Free(path);
        return nullptr;
    }
    return path;
}
}  // namespace

PathRecord* txt_BlockPath(TextBox* box, float x, float y, int placeholders) {
    return block_path(box, x, y, placeholders, box ? box->width : 0);
}
