// test_text_alloc_roads.cpp - the main roads of the text engine under
// failed allocations.
//
// Each road (make a text, copy it, apply attributes, edit, take an undo
// snapshot, make a view, lay it out) runs with the kit's fault hook set to
// fail its n-th allocation, for n = 1, 2, ... until it succeeds: every
// failing run must raise nothing, report the failure (a status or null),
// leave nothing behind (the leak checker watches) and leave the text and
// its layout as they were.  The incremental relayout, which falls back to
// the full layout, must end in exactly the full layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "common/kv_test.h"
#include "core/undo.h"
#include "kit/glx.h"
#include "text/font_driver.h"
#include "text/txt_layout.h"

namespace {
struct FixedFaces {
    FixedFaces() { font_UseFixedFaces(); }
} g_fixed_faces;

const GlxChar kWords[] = u"Alpha beta gamma\nsecond line of words\n\nlast";

// Three paragraphs and an empty one, a shadowed stretch, a run with a
// marker, a placeholder and a bullet label with its own colour.
TextRecord* MakeFixture() {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, kWords, 1, 2);
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 6, 5, 2);
    ShadowRecord shadow{2, 3, red};
    txt_SetShadow(t, &shadow, 12, 10, 2);
    txt_SetSize(t, 24, 25, 6, 2);
    TextRun* marked = txt_InsertRun(t, 30, TXT_RUN_CHAR, 2);
    static_cast<CharAttrs*>(marked->attrs)->flags |= TXT_MARKER_A;
    static const GlxChar ghost[] = u"Click to add text";
    txt_SetGhostText(t, 38, ghost, 17, &red, 1, 2, 0);   // the empty paragraph
    static const GlxChar label[] = u"*";
    bu_SetLabel(t, 0, label, 1, &red, nullptr, 2, 0);
    txt_ParaAttrsAt(t, 0, nullptr)->level = 1;
    return t;
}

std::string Color(const ColorValue& c) {
    char b[48];
    std::snprintf(b, sizeof b, "%d:%u.%u.%u.%u:%u", c.kind, c.c.bytes[0], c.c.bytes[1], c.c.bytes[2], c.c.bytes[3],
                  c.index);
    return b;
}

std::string Counted(const GlxChar* s, int32_t n) {
    std::string out = "\"";
    for (int32_t i = 0; s && i < n; i++) out += s[i] < 0x80 ? char(s[i]) : '?';
    return out + "\"";
}

// The kept face name of a font, if it has one.
std::string Kept(const FontDesc& f) {
    return f.kept_name ? " kept " + Counted(f.kept_name, int32_t(glx_StringLength(f.kept_name))) : "";
}

// A font whose face name was read from a file and is kept for writing
// back, and character attributes with that font.
const FontDesc& KeptFont() {
    static FontDesc f = [] {
        FontDesc d{};
        font_DescInit(font_DefaultFace(), &d);
        d.size = 30;
        d.kept_name = glx_StringTryDup(u"Kept Grotesk");
        return d;
    }();
    return f;
}

// Everything a text holds, in logical positions.
std::string Describe(TextRecord* t) {
    std::string s = Counted(txt_GetChars(t, 0, t->length), t->length);
    s += " modified " + std::to_string(t->modified) + " runs " + std::to_string(t->run_count) + "\n";
    for (const TextRun* r = t->run_head; r; r = r->next) {
        s += std::to_string(r->kind) + "@" + std::to_string(txt_LogicalPos(t, r->position));
        if (r->kind == TXT_RUN_CHAR) {
            auto* a = static_cast<const CharAttrs*>(r->attrs);
            s += " " + Color(a->color) + " size " + std::to_string(a->font.size) + " style " +
                 std::to_string(a->font.style) + " flags " + std::to_string(a->flags) + " ascent " +
                 std::to_string(a->ascent) + Kept(a->font);
            if (a->shadow)
                s += " shadow " + std::to_string(a->shadow->dx) + "," + std::to_string(a->shadow->dy) + " " +
                     Color(a->shadow->color);
        } else if (r->kind == TXT_RUN_PARA) {
            auto* p = static_cast<const ParaAttrs*>(r->attrs);
            s += " indents " + std::to_string(p->left_indent) + "," + std::to_string(p->right_indent) + "," +
                 std::to_string(p->first_indent) + " level " + std::to_string(p->level) + " just " +
                 std::to_string(p->justification) + " ghost " + Counted(p->ghost, p->ghost_length) +
                 (p->ghost_color ? Color(*p->ghost_color) : "-") + " label " +
                 Counted(p->label, p->label_length) + (p->label_color ? Color(*p->label_color) : "-") +
                 Kept(p->label_font);
        }
        s += "\n";
    }
    return s;
}

void DumpBox(const TextBox* b, std::string* out) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%d %d-%d %.3f %.3f %.3f %.3f %.3f", txt_BoxKind(b), b->first, b->last, b->x,
                  b->y, b->width, b->ascent, b->descent);
    *out += buf;
    if (txt_BoxKind(b) == BOX_GROUP)
        for (Ll2Node* n = b->children->head; n; n = n->next) DumpBox(static_cast<TextBox*>(n->data), out);
    *out += ")";
}

std::string DumpLayout(const TextView* v) {
    std::string s;
    if (v->layout) DumpBox(v->layout, &s);
    return s;
}

struct World {
    TextRecord* text = nullptr;
    TextRecord* made = nullptr;     // a text the road made
    TextView* view = nullptr;
    UndoJournal* journal = nullptr;
    TextClip* clip = nullptr;
    FILE* file = nullptr;
    void* face_data = nullptr;      // kit names of a face
    void* face_copy = nullptr;
    ~World() {
        kitfont_Ops.free_face_data(face_copy);
        kitfont_Ops.free_face_data(face_data);
        if (file) std::fclose(file);
        txt_ViewFree(view);
        txt_Free(made);
        txt_Free(text);
        undo_destroy(journal);
        txt_ClipFree(clip);
    }
};

struct Road {
    const char* name;
    std::function<void(World&)> setup;   // outside the failure window
    std::function<int(World&)> act;      // 0, or the failure the road reports
};

// Runs a road with its n-th allocation failing for n = 1, 2, ... until it
// succeeds; the state (text and layout) must be as before every failure.
void Sweep(const Road& road) {
    SCOPED_TRACE(road.name);
    bool succeeded = false;
    long k = 1;
    for (; k <= 2000 && !succeeded; k++) {
        SCOPED_TRACE(k);
        World w;
        road.setup(w);
        auto state = [&] { return (w.text ? Describe(w.text) : "") + (w.view ? DumpLayout(w.view) : ""); };
        std::string before = state();
        int st = 0;
        bool raised = false;
        bool failed_inside = kvt::RunWithAllocFailing(k, [&] { st = road.act(w); }, &raised);
        EXPECT_FALSE(raised);
        if (failed_inside) {
            EXPECT_NE(st, 0);
            EXPECT_EQ(state(), before);
        } else {
            EXPECT_EQ(st, 0);
            succeeded = true;
        }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(k, 2) << "the road allocates nothing";
}

void WithText(World& w) { w.text = MakeFixture(); }

void WithView(World& w) {
    w.text = MakeFixture();
    w.view = txt_ViewNew(w.text, 0, 0, 120, 400);
    txt_ViewLayout(w.view, 0);
}

// The fixture with kept face names on a stretch and on the first label.
void WithKeptNames(World& w) {
    WithText(w);
    txt_SetFont(w.text, &KeptFont(), 5, 10, 2);
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    bu_SetLabel(w.text, 0, u"+", 1, &red, &KeptFont(), 2, 0);
}

int Status(bool ok) { return ok ? 0 : QXDR_ERR_NOMEM; }

TEST(TextAllocRoads, EveryFailureIsReportedAndChangesNothing) {
    ColorValue blue{};
    pres_ColorSetRGB(&blue, 0, 0, 255);
    static const ShadowRecord kShadow{4, 5, blue};
    static CharAttrs shadowed = [&] {
        CharAttrs a{};
        txt_CharAttrsCopy(txt_BuiltinCharAttrs(), &a, 0);
        a.shadow = const_cast<ShadowRecord*>(&kShadow);
        a.flags |= TXT_UNDERLINE;
        return a;
    }();
    static CharAttrs kept_attrs = [] {
        CharAttrs a{};
        txt_CharAttrsCopy(txt_BuiltinCharAttrs(), &a, 0);
        a.font = KeptFont();
        a.flags |= TXT_STRIKE;
        return a;
    }();
    static const GlxChar kLong[] =
        u"a long insertion that does not fit in the gap of the text, so the buffer grows first";
    const Road roads[] = {
        {"make a text", [](World&) {},
         [](World& w) { return Status((w.made = txt_New()) != nullptr); }},
        {"copy a text", WithText,
         [](World& w) {
             w.made = txt_CopyText(w.text);
             if (w.made) {
                 EXPECT_EQ(Describe(w.made), Describe(w.text));
             }
             return Status(w.made != nullptr);
         }},
        {"shadow over several runs", WithText,
         [](World& w) { return txt_SetShadow(w.text, &kShadow, 2, 30, 2); }},
        {"character attributes with a shadow", WithText,
         [](World& w) { return txt_SetCharAttrs(w.text, &shadowed, 1, 35, 2); }},
        {"colour of a stretch", WithText,
         [&](World& w) { return txt_SetColor(w.text, &blue, 3, 7, 2); }},
        {"placeholder text", WithText,
         [&](World& w) { return txt_SetGhostText(w.text, 40, u"Title", 5, &blue, 1, 2, 0); }},
        {"bullet label", WithText,
         [&](World& w) { return bu_SetLabel(w.text, 20, u"->", 2, &blue, nullptr, 2, 0); }},
        {"insert that grows the buffer into a marked run", WithText,
         [](World& w) {
             int32_t n = txt_Insert(w.text, 30, kLong, int32_t(sizeof kLong / 2 - 1), 1, 2);
             return n > 0 ? 0 : n;
         }},
        {"paste a clip", [](World& w) {
             WithText(w);
             w.clip = txt_CopyRange(w.text, 3, 25);
         },
         [](World& w) {
             int32_t n = txt_PasteClip(w.text, 5, w.clip, 2);
             return n > 0 ? 0 : n;
         }},
        {"undo snapshot", [](World& w) {
             WithText(w);
             w.journal = undo_create(16);
         },
         [](World& w) { return txt_UndoSnapshot(w.text, w.journal, 1); }},
        // The kept face name of a font read from a file is copied with it.
        {"font with a kept name over several runs", WithText,
         [](World& w) { return txt_SetFont(w.text, &KeptFont(), 2, 30, 2); }},
        {"character attributes with a kept name", WithText,
         [](World& w) { return txt_SetCharAttrs(w.text, &kept_attrs, 1, 35, 2); }},
        {"merge attributes with a kept name into a run", WithText,
         [](World& w) { return txt_CharAttrsCopy(&kept_attrs, txt_CharAttrsAt(w.text, 8, nullptr), 1); }},
        {"bullet label with a kept font name", WithText,
         [&](World& w) { return bu_SetLabel(w.text, 20, u"->", 2, &blue, &KeptFont(), 2, 0); }},
        {"copy a text with kept names", WithKeptNames,
         [](World& w) {
             w.made = txt_CopyText(w.text);
             if (w.made) {
                 EXPECT_EQ(Describe(w.made), Describe(w.text));
             }
             return Status(w.made != nullptr);
         }},
        {"insert a file",
         [](World& w) {
             WithText(w);
             w.file = std::tmpfile();
             ASSERT_TRUE(w.file);
             std::fputs("words from a file", w.file);
             std::fflush(w.file);
         },
         [](World& w) {
             ::lseek(fileno(w.file), 0, SEEK_SET);
             int32_t n = txt_InsertFile(w.text, 5, fileno(w.file), 1);
             return n > 0 ? 0 : n;
         }},
        {"kit names of a face", [](World&) {},
         [](World& w) { return Status((w.face_data = font_KitFaceNames(u"Times")) != nullptr); }},
        {"copy of a face's kit names", [](World& w) { w.face_data = font_KitFaceNames(u"Times"); },
         [](World& w) { return Status((w.face_copy = kitfont_Ops.copy_face_data(w.face_data)) != nullptr); }},
        {"make a view", WithText,
         [](World& w) {
             w.view = txt_ViewNew(w.text, 0, 0, 120, 400);
             return Status(w.view != nullptr);
         }},
        {"lay out a view", WithView,
         [](World& w) {
             w.text->vertical = 0;
             w.view->frame_w = 90;   // a layout different from the old one
             int st = txt_ViewLayout(w.view, 0);
             if (st != 0) w.view->frame_w = 120;
             return st;
         }},
    };
    for (const Road& r : roads) Sweep(r);
}

// The incremental relayout after an edit: out of memory it falls back to
// the full layout (or to none, made again on demand); either way the view
// ends in exactly the full layout of the edited text and nothing leaks.
TEST(TextAllocRoads, IncrementalRelayoutEndsInTheFullLayout) {
    struct Edit {
        const char* name;
        std::function<TextChange(TextRecord*)> apply;   // the change, made silently
    };
    const Edit edits[] = {
        {"typing inside a word",
         [](TextRecord* t) {
             txt_Insert(t, 8, u"xyz", 3, 0, 2);
             return TextChange{2, 7, 1, 3};
         }},
        {"deleting across a paragraph end",
         [](TextRecord* t) {
             txt_Delete(t, 14, 6, 2);
             return TextChange{2, 13, 7, -6};
         }},
        {"a paragraph's attributes",
         [](TextRecord* t) {
             txt_SetJustification(t, 2, 20, 3, 2);
             return TextChange{1, 19, 4, 0};
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        std::string expected;
        {
            World ref;
            WithView(ref);
            e.apply(ref.text);
            txt_ViewRelayout(ref.view, 0);
            expected = DumpLayout(ref.view);
        }
        bool clean = false;
        long k = 1;
        for (; k <= 2000 && !clean; k++) {
            SCOPED_TRACE(k);
            World w;
            WithView(w);
            TextChange c = e.apply(w.text);
            bool raised = false;
            clean = !kvt::RunWithAllocFailing(k, [&] { txt_ViewTextChanged(w.view, &c, 0); }, &raised);
            EXPECT_FALSE(raised);
            if (!w.view->layout) {
                ASSERT_EQ(txt_ViewLayout(w.view, 0), 0);
            }
            EXPECT_EQ(DumpLayout(w.view), expected);
        }
        EXPECT_TRUE(clean);
        EXPECT_GT(k, 2) << "the relayout allocates nothing";
    }
}

}  // namespace
