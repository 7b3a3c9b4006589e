// ve_text.cpp - text objects in the editor (ve_text.h).
#include "editor/ve_text.h"

#include "core/ll2.h"
#include "drawing/dr_color.h"
#include "drawing/dr_path.h"
#include "drawing/ob_display.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "editor/ve_commands.h"
#include "editor/ve_create.h"
#include "editor/ve_edit.h"
#include "editor/ve_select.h"
#include "editor/ve_tooldraw.h"
#include "document/pres_model.h"
#include "text/txt_record.h"

namespace {

bool has_frame(const DrawObject* o) { return o->kind == OB_KIND_TEXT || o->kind == OB_KIND_BCHART; }
bool is_group(const DrawObject* o) { return o->kind == OB_KIND_GROUP || o->kind == OB_KIND_CHART; }

// A text the chart engine drew is a piece of the chart's picture: scaled
// with the chart it keeps its transform, as every other piece does, so the
// words shrink with the chart and stay inside their frames (the picture a
// file keeps and a reopened chart shows).
bool chart_piece(DrawObject* o) {
    // An object whose lock word can't be read counts as no chart piece, so its frame is kept like
    // that of an ordinary text.
    uint32_t word = 0;
    return ob_GetAttr(o, AT_LOCK_WORD, &word, 0) == 0 && (word & LK_CHART);
}

// Runs once with save 1 before the scale and once with save 0 after it. Both passes must skip the
// same objects, or a restore would run without its matching save. Groups are walked recursively,
// so a text inside nested groups is reached too; other kinds fall through untouched.
void keep(DrawObject* o, int save) {
    if (has_frame(o) && chart_piece(o)) return;
    if (has_frame(o)) {
        if (save) {
            if (o->kind == OB_KIND_TEXT) ob_doc_SaveGeometry(o);
            else ob_bch_SaveGeometry(o);
        } else {
            ob_UpdateDisplay(o);
            if (o->kind == OB_KIND_TEXT) ob_doc_RestoreGeometry(o);
            else ob_bch_RestoreGeometry(o);
        }
    } else if (is_group(o)) {
        Ll2List* members = ob_Members(o);
        for (Ll2Node* n = members ? members->head : nullptr; n; n = n->next)
            keep(static_cast<DrawObject*>(n->data), save);
    }
}

}  // namespace

void ve_KeepTextFrames(Ll2List* objects, int save) {
    for (Ll2Node* n = objects ? objects->head : nullptr; n; n = n->next) keep(static_cast<DrawObject*>(n->data), save);
}

// Restores a single object without a save pass. Unlike keep, it neither enters groups nor exempts
// the pieces of a chart.
void ve_RefitTextFrame(DrawObject* o) {
    if (!o) return;
    if (o->kind == OB_KIND_TEXT) ob_doc_RestoreGeometry(o);
    else if (o->kind == OB_KIND_BCHART) ob_bch_RestoreGeometry(o);
}

TextRecord* ve_TextFromString(const GlxChar* s) {
    TextRecord* t = txt_New();
    if (!t) return nullptr;
    size_t n = glx_StringLength(s);
    if (n && txt_InsertString(t, 0, s, 0, 2) < 0) {
        txt_Free(t);
        return nullptr;
    }
    // The string went in at position 0, so an index in it is also a position in the text: "ab\ncd"
    // gets its paragraph run at 2. The newline itself stays in the text.
    for (size_t i = 0; i < n; i++)
        if (s[i] == u'\n' && !txt_InsertRun(t, int32_t(i), TXT_RUN_PARA, 2)) {
            txt_Free(t);
            return nullptr;
        }
    // Stays null when the string isn't found, and the record is then returned without a
    // placeholder.
    GlxChar* ghost = nullptr;
    pres_StringTake("TEXT_FOR_VR_EDIT", &ghost);
    if (ghost) {
        ColorValue grey{};
        clr_SetRGB(&grey, 128, 128, 128);
        txt_SetGhostText(t, 0, ghost, int32_t(glx_StringLength(ghost)), &grey, 0, 2, 0);
        glx_StringFree(ghost);
    }
    return t;
}

DrawObject* ve_CreateTextObject(Vrect* drawing, DeviceEvent* press) {
    PathRecord* frame = ve_RubberBand(drawing, press, 1.0f, 0, 0);
    // Without a rubber-band frame, the press point gives a default one of 100 by 25: a press at
    // (50, 60) yields the rectangle 50, 60, 150, 85.
    if (!frame) {
        float p[2];
        if (ve_DevicePointToPage(drawing, press, 1, p) != 0) return nullptr;
        float r[4] = {p[0], p[1], p[0] + 100, p[1] + 25};
        frame = path_NewRect(r);
        if (!frame) return nullptr;
    }
    float b[4];
    path_BBox(frame, b);
    float origin[2] = {b[0], b[1]};
    GlxChar empty[1] = {0};
    TextRecord* text = ve_TextFromString(empty);
    DrawObject* o = text ? ob_doc_New(text, origin, frame, ve_NewObjectAttributes(drawing), drawing->obm) : nullptr;
    if (!o) {
        // Until ob_doc_New succeeds, the text and the frame still belong to this function.
        // Afterwards they go with the object, so the later failure path destroys only that.
        if (text) txt_Free(text);
        path_Free(frame);
        vt_Trace("ve_doc", __LINE__, "problem creating doc object!");
        return nullptr;
    }
    if (ve_InsertFront(drawing, o) != 0 || ob_SetAttrs(o, int(AT_LINE_KIND), -1, int(AT_FILL_KIND), -1, 0) != 0) {
        // The object leaves the drawing before it is destroyed, so the drawing isn't left pointing
        // at freed memory.
        ve_RemoveObject(drawing, o, 0);
        ob_Destroy(o);
        vt_Trace("ve_doc", __LINE__, "problem creating doc object!");
        return nullptr;
    }
    if (auto* d = static_cast<DocKindData*>(o->kind_data)) d->doc_flags |= 0x4 | 0x10;
    return o;
}
