// ob_doc_outline.cpp - the text of a text object as a path of glyph
// outlines, for turning a text into a path object.
//
// The text is laid out afresh in a view of the object's bounds (the
// object's own display view is left alone), the laid-out lines become a
// path (txt_BlockPath: glyph outlines where the font driver has them,
// underlines and strikethroughs) and the path is turned upright and
// placed in the bounds.  The caller owns the result.
#include "drawing/dr_path.h"
#include "drawing/dr_textpath.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "text/txt_layout.h"
#include "text/txt_record.h"

PathRecord* ob_doc_OutlinePath(DrawObject* o) {
    auto* d = o && o->kind == OB_KIND_TEXT ? static_cast<DocKindData*>(o->kind_data) : nullptr;
    float b[4];
    if (!d || ob_ModelBounds(o, b) != 0) {
        ob_Report("No size for doc object");
        return nullptr;
    }
    // Only the closing newline: nothing to outline.
    if (!d->text || d->text->length <= 1) return nullptr;
    TextView* v = txt_ViewNew(d->text, 0, 0, b[2] - b[0], b[3] - b[1]);
    if (!v) return nullptr;
    txt_ViewRelayout(v, 0);
    PathRecord* p = v->layout ? txt_BlockPath(v->layout, 0, 0, 0) : nullptr;
    txt_ViewFree(v);
    if (!p) return nullptr;
    const float m[6] = {1, 0, 0, -1, b[0], b[3]};
    PathRecord* placed = path_Transform(p, m);
    path_Free(p);
    return placed;
}
