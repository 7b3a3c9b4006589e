// Drawing files: a Vrect with objects of every kind round-trips; sharing
// survives; header, kind and damaged-file checks; storing and pasting.
// Damaged files give an error and leak nothing (the sanitizers check).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <random>
#include <utility>
#include <vector>
#include <chrono>
#include <thread>

#include "core/dbg.h"
#include "core/hash.h"
#include "core/loop.h"
#include "core/qxdr.h"
#include "drawing/dr_color.h"
#include "drawing/dr_hooks.h"
#include "drawing/dr_path.h"
#include "drawing/ob_internal.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "dr_test.h"
#include "kit/glx.h"
#include "text/txt_record.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dr_TestInit();
        vr_paste_flag = 0;
        vr_selection_copy_flag = 0;
    }
};

PathRecord* rect_path(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

PathRecord* line(float x0, float y0, float x1, float y1) {
    PathRecord* p = path_New(2);
    path_AddElement(p, PATH_MOVETO, double(x0), double(y0));
    path_AddElement(p, PATH_LINETO, double(x1), double(y1));
    return p;
}

void add(Vrect* v, DrawObject* o) {
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    vr_AddObjects(v, l, 1);
    ll2_destroy(l, nullptr, nullptr);
}

TextRecord* text_of(const char* s) {
    TextRecord* t = txt_New();
    std::u16string u = glx_StringFromStd(s);
    txt_InsertString(t, 0, u.c_str(), 0, 2);
    return t;
}

// A drawing with one object of every kind, a shared named attribute set,
// an instance, and a group with members.
Vrect* sample_drawing() {
    Vrect* v = vr_New(nullptr);
    v->obm = obm_New();
    AttrSet* look = ob_AttrSetNewCopy(nullptr, "look");
    ColorValue blue{};
    clr_SetRGB(&blue, 0, 0, 255);
    ob_AttrSetApply(look, AT_FILL_COLOR, &blue, AT_LINE_WIDTH, 2.5, AT_AREA, 1, AT_END);
    att_Register(v->obm, "look", look);

    DrawObject* p = ob_path_New(line(1, 2, 30, 40), look, v->obm);
    p->matrix[4] = 7;
    add(v, p);
    add(v, ob_Copy(p));   // an instance of p
    add(v, ob_rf_New(10, 10, 80, 40, 6, look, v->obm));
    add(v, ob_circ_New(50, 60, 20, 1, 0.5f, 2.0f, 1, nullptr, v->obm));
    float origin[2] = {3, 4};
    add(v, ob_image_New(nullptr, origin, rect_path(3, 4, 103, 54), 1, nullptr, v->obm));
    DrawObject* t = ob_doc_New(text_of("Hello, drawing"), origin, rect_path(0, 0, 200, 50), nullptr,
                               v->obm);
    static_cast<DocKindData*>(t->kind_data)->v_align = 2;
    static_cast<DocKindData*>(t->kind_data)->placeholder_word = 1;
    add(v, t);
    add(v, ob_bch_New(nullptr, origin, rect_path(0, 0, 300, 200), nullptr, v->obm));
    Ll2List* members = ll2_create();
    ll2_append(members, ob_circ_New(0, 0, 5, 0, 0, 0, 1, nullptr, v->obm));
    ll2_append(members, ob_path_New(line(0, 0, 9, 9), nullptr, v->obm));
    DrawObject* g = ob_group_New(members, nullptr, v->obm);
    for (Ll2Node* n = members->head; n; n = n->next) static_cast<DrawObject*>(n->data)->parent = g;
    static_cast<GroupKindData*>(g->kind_data)->group_word = 77;
    add(v, g);
    add(v, ob_chart_New(ll2_create(), nullptr, v->obm, nullptr));
    vr_SetClipPath(v, nullptr);
    v->props->rotation_step = 45;
    return v;
}

std::vector<unsigned char> write_vrect(Vrect* v) {
    FILE* f = std::tmpfile();
    uint32_t count = 0;
    EXPECT_EQ(vr_file_write(f, v, &count), 0);
    auto bytes = dr_Contents(f);
    EXPECT_EQ(count, bytes.size());
    std::fclose(f);
    return bytes;
}

Vrect* read_vrect(const std::vector<unsigned char>& bytes) {
    FILE* f = dr_TempWith(bytes);
    Vrect* v = vr_file_read(f, nullptr);
    std::fclose(f);
    return v;
}

void put_u32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

Ll2List* read_list(const std::vector<unsigned char>& bytes) {
    FILE* f = dr_TempWith(bytes);
    Ll2List* l = ob_list_file_read(f, nullptr);
    std::fclose(f);
    return l;
}

void expect_same_object(DrawObject* a, DrawObject* b) {
    ASSERT_EQ(a->kind, b->kind);
    for (int i = 0; i < 6; i++) EXPECT_EQ(a->matrix[i], b->matrix[i]);
    EXPECT_EQ(ob_AttrSetEqual(a->attrs, b->attrs), 1);
    if (a->attrs && b->attrs && a->attrs->name) {
        EXPECT_STREQ(a->attrs->name, b->attrs->name);
    }
    EXPECT_EQ(a->flags & (OB_DATA_BORROWED | OB_ATTRS_BORROWED),
              b->flags & (OB_DATA_BORROWED | OB_ATTRS_BORROWED));
    switch (a->kind) {
    case OB_KIND_PATH:
        EXPECT_TRUE(path_Equal(static_cast<PathKindData*>(a->kind_data)->path,
                               static_cast<PathKindData*>(b->kind_data)->path));
        break;
    case OB_KIND_RRECT: {
        auto *x = static_cast<RoundRectKindData*>(a->kind_data), *y = static_cast<RoundRectKindData*>(b->kind_data);
        EXPECT_EQ(x->radius, y->radius);
        EXPECT_EQ(x->width, y->width);
        EXPECT_EQ(x->height, y->height);
        break;
    }
    case OB_KIND_CIRCLE: {
        auto *x = static_cast<CircleKindData*>(a->kind_data), *y = static_cast<CircleKindData*>(b->kind_data);
        EXPECT_EQ(x->cx, y->cx);
        EXPECT_EQ(x->radius, y->radius);
        EXPECT_EQ(x->is_arc, y->is_arc);
        EXPECT_EQ(x->start_angle, y->start_angle);
        EXPECT_EQ(x->end_angle, y->end_angle);
        EXPECT_EQ(x->closed, y->closed);
        break;
    }
    case OB_KIND_IMAGE: {
        auto *x = static_cast<ImageKindData*>(a->kind_data), *y = static_cast<ImageKindData*>(b->kind_data);
        EXPECT_TRUE(path_Equal(x->frame, y->frame));
        EXPECT_EQ(x->bitmap, y->bitmap);
        EXPECT_EQ(x->word2, y->word2);
        break;
    }
    case OB_KIND_TEXT: {
        auto *x = static_cast<DocKindData*>(a->kind_data), *y = static_cast<DocKindData*>(b->kind_data);
        EXPECT_TRUE(path_Equal(x->frame, y->frame));
        EXPECT_EQ(x->v_align, y->v_align);
        EXPECT_EQ(x->placeholder_word, y->placeholder_word);
        EXPECT_EQ(x->doc_flags, y->doc_flags);
        ASSERT_NE(y->text, nullptr);
        EXPECT_EQ(x->text->length, y->text->length);
        EXPECT_EQ(std::u16string(txt_GetChars(x->text, 0, x->text->length), x->text->length),
                  std::u16string(txt_GetChars(y->text, 0, y->text->length), y->text->length));
        break;
    }
    case OB_KIND_BCHART: {
        auto *x = static_cast<BchKindData*>(a->kind_data), *y = static_cast<BchKindData*>(b->kind_data);
        EXPECT_TRUE(path_Equal(x->frame, y->frame));
        break;
    }
    case OB_KIND_GROUP:
    case OB_KIND_CHART: {
        Ll2List *x = ob_Members(a), *y = ob_Members(b);
        ASSERT_EQ(x ? x->count : 0, y ? y->count : 0);
        EXPECT_EQ(static_cast<GroupKindData*>(a->kind_data)->group_word,
                  static_cast<GroupKindData*>(b->kind_data)->group_word);
        Ll2Node* n = y ? y->head : nullptr;
        for (Ll2Node* m = x ? x->head : nullptr; m; m = m->next, n = n->next) {
            expect_same_object(static_cast<DrawObject*>(m->data), static_cast<DrawObject*>(n->data));
            EXPECT_EQ(static_cast<DrawObject*>(n->data)->parent, b);
        }
        break;
    }
    }
}

void expect_same_drawing(Vrect* a, Vrect* b) {
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(a->world[i], b->world[i]);
        EXPECT_EQ(a->page[i], b->page[i]);
    }
    EXPECT_TRUE(path_Equal(a->clip, b->clip));
    EXPECT_EQ(std::memcmp(a->props, b->props, sizeof(VrectProps)), 0);
    EXPECT_STREQ(b->attrs->name, "frame default");
    ASSERT_EQ(a->objects->count, b->objects->count);
    Ll2Node* n = b->objects->head;
    for (Ll2Node* m = a->objects->head; m; m = m->next, n = n->next) {
        expect_same_object(static_cast<DrawObject*>(m->data), static_cast<DrawObject*>(n->data));
        EXPECT_EQ(static_cast<DrawObject*>(n->data)->list_node, n);
    }
}

TEST_F(FileTest, VrectWithEveryKindRoundTrips) {
    Vrect* v = sample_drawing();
    auto bytes = write_vrect(v);
    // Header: 00 00 00 08, FF "Tarvo" 7F 00, major 9, minor 99.
    const unsigned char head[] = {0, 0, 0, 8, 0xff, 'T', 'a', 'r', 'v', 'o', 0x7f, 0, 0, 9, 0, 99};
    ASSERT_GT(bytes.size(), sizeof head);
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);

    // KV_WRITE_DRAWING_SAMPLE=<path> keeps the file (the seed of the
    // drawing-file fuzzer and of the stored-sample test below).
    if (const char* keep = std::getenv("KV_WRITE_DRAWING_SAMPLE")) {
        FILE* out = std::fopen(keep, "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }

    Vrect* back = read_vrect(bytes);
    ASSERT_NE(back, nullptr);
    expect_same_drawing(v, back);
    // The instance borrows from the path again, and the named set is
    // shared by both of them and the rounded rectangle, counted once each
    // (plus the symbol table).
    auto* p = static_cast<DrawObject*>(back->objects->head->data);
    auto* inst = static_cast<DrawObject*>(back->objects->head->next->data);
    auto* rr = static_cast<DrawObject*>(back->objects->head->next->next->data);
    EXPECT_EQ(inst->data_lender, p);
    EXPECT_EQ(inst->kind_data, p->kind_data);
    EXPECT_EQ(p->flags & OB_DATA_LENT, uint32_t(OB_DATA_LENT));
    EXPECT_EQ(rr->attrs, p->attrs);
    EXPECT_EQ(att_Find(back->obm, "look"), p->attrs);
    EXPECT_EQ(ob_AttrSetRefCount(p->attrs), 3u);
    // The area flag travels in bit 31 of the lock word.
    EXPECT_EQ(p->attrs->set_flags, 1);
    EXPECT_EQ(p->attrs->locks & 0x80000000u, 0u);
    // Writing the read drawing gives a file of the same size (the object
    // manager's table is written in the order of its buckets, which follow
    // the objects' addresses).
    EXPECT_EQ(write_vrect(back).size(), bytes.size());
    vr_DestroyRead(back);
    vr_Destroy(v);
}

// A kind record that cannot be read whole reports it once under its own
// name while tracing is on: "af error in ob_circ_file at line ..." and so
// on; the text record's report is not traced.
TEST_F(FileTest, KindRecordsTraceTheirFailuresUnderTheirOwnNames) {
    ObjectManager* m = obm_New();
    float origin[2] = {0, 0};
    Ll2List* members = ll2_create();
    ll2_append(members, ob_circ_New(0, 0, 5, 0, 0, 0, 1, nullptr, m));
    struct Case {
        DrawObject* o;
        int (*coder)(QxdrStream*, void*);
        const char* source;   // null: no traced line
    } cases[] = {
        {ob_circ_New(50, 60, 20, 1, 0.5f, 2.0f, 1, nullptr, m), ob_QxdrCircleData, "ob_circ_file"},
        {ob_rf_New(10, 10, 80, 40, 6, nullptr, m), ob_QxdrRRectData, "ob_rf_file"},
        {ob_image_New(nullptr, origin, rect_path(3, 4, 103, 54), 1, nullptr, m), ob_QxdrImageData, "ob_imf"},
        {ob_group_New(members, nullptr, m), ob_QxdrGroupData, "ob_vuf1"},
        {ob_chart_New(ll2_create(), nullptr, m, nullptr), ob_QxdrChartData, "ob_chart_file"},
        {ob_doc_New(text_of("x"), origin, rect_path(0, 0, 10, 10), nullptr, m), ob_QxdrDocData, nullptr},
    };
    const int was = dbg_trace_is_on();
    dbg_trace_on();
    for (const Case& c : cases) {
        ASSERT_NE(c.o, nullptr);
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        ASSERT_EQ(c.coder(s, &c.o->kind_data), 0) << c.o->kind;
        qxdr_destroy(s);
        std::vector<unsigned char> bytes = dr_Contents(f);
        std::fclose(f);
        ASSERT_GT(bytes.size(), 1u);
        bytes.pop_back();   // the record's last field cut short
        FILE* g = dr_TempWith(bytes);
        QxdrStream* d = qxdr_create(QXDR_DECODE, g);
        void* data = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_NE(c.coder(d, &data), 0) << c.o->kind;
        std::string err = testing::internal::GetCapturedStderr();
        qxdr_destroy(d);
        std::fclose(g);
        EXPECT_EQ(data, nullptr);
        if (c.source) {
            const std::string want = std::string("af error in ") + c.source + " at line ";
            EXPECT_NE(err.find(want), std::string::npos) << c.o->kind << ": " << err;
            // Once: no second line from the helpers (a group's members are
            // object records, whose own lines come first).
            if (c.o->kind != OB_KIND_GROUP) {
                EXPECT_EQ(err.find("af error in ob_qxdr"), std::string::npos) << c.o->kind << ": " << err;
            }
        } else {
            EXPECT_EQ(err.find("af error in ob_"), std::string::npos) << c.o->kind << ": " << err;
        }
    }
    if (!was) dbg_trace_off();
    obm_Destroy(m);
}

TEST_F(FileTest, TransientFlagsLocksAndPaste) {
    Vrect* v = sample_drawing();
    v->flags |= VR_EDIT_ATTACHED | VR_EDITING | VR_IN_USE | VR_EDITOR_FLAG;
    auto* p = static_cast<DrawObject*>(v->objects->head->data);
    ob_SetAttrs(p, AT_LOCK_ON, int(LK_DELETE | LK_EDIT), AT_END);
    p->flags |= OB_SELECTED | OB_LOCKED;
    auto bytes = write_vrect(v);
    v->flags &= ~(VR_EDIT_ATTACHED | VR_EDITING | VR_IN_USE);

    Vrect* back = read_vrect(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags & 0x6cu, 0u);
    auto* bp = static_cast<DrawObject*>(back->objects->head->data);
    EXPECT_EQ(bp->flags & (OB_SELECTED | OB_LOCKED), uint32_t(OB_LOCKED));
    EXPECT_EQ(bp->attrs->locks & 0x3u, 0x3u);
    vr_DestroyRead(back);

    vr_paste_flag = 1;
    back = read_vrect(bytes);
    vr_paste_flag = 0;
    ASSERT_NE(back, nullptr);
    bp = static_cast<DrawObject*>(back->objects->head->data);
    EXPECT_EQ(bp->attrs->locks, 0u);
    vr_DestroyRead(back);
    vr_Destroy(v);
}

TEST_F(FileTest, HeaderKindAndVersionChecks) {
    Vrect* v = sample_drawing();
    auto bytes = write_vrect(v);
    auto with = [&](uint16_t major, uint16_t minor) {
        auto b = bytes;
        b[12] = uint8_t(major >> 8);
        b[13] = uint8_t(major);
        b[14] = uint8_t(minor >> 8);
        b[15] = uint8_t(minor);
        return b;
    };
    Vrect* r = read_vrect(with(9, 100));
    EXPECT_EQ(r, nullptr);
    r = read_vrect(with(9, 0));
    EXPECT_NE(r, nullptr);
    vr_DestroyRead(r);
    EXPECT_EQ(read_vrect(with(2, 99)), nullptr);
    auto bad = bytes;
    bad[10] = 0x7e;
    EXPECT_EQ(read_vrect(bad), nullptr);

    // The paste dispatcher: object lists and drawings are read, 12 and 13
    // are accepted with nothing, others refused, a bad magic is -3.
    Vrect* target = vr_New(nullptr);
    struct Case {
        std::vector<unsigned char> file;
        int rc;
        bool list;
    };
    const Case cases[] = {
        {with(12, 99), 0, false}, {with(13, 5), 0, false}, {with(3, 99), -1, false},
        {bad, -3, false},         {with(9, 100), -4, false}, {bytes, 0, true},
    };
    for (const Case& c : cases) {
        FILE* f = dr_TempWith(c.file);
        Ll2List* out = reinterpret_cast<Ll2List*>(1);
        EXPECT_EQ(vr_LoadStream(f, target, &out), c.rc);
        EXPECT_EQ(out != nullptr, c.list);
        if (out) ll2_destroy(out, nullptr, nullptr);
        std::fclose(f);
    }
    EXPECT_EQ(target->objects->count, v->objects->count);
    vr_Destroy(target);
    vr_Destroy(v);
}

TEST_F(FileTest, StoreAndPasteObjectLists) {
    Vrect* v = sample_drawing();
    uint32_t before = obm_Count(v->obm);
    // Store the first two objects (a path and its instance).
    Ll2List* some = ll2_create();
    ll2_append(some, v->objects->head->data);
    ll2_append(some, v->objects->head->next->data);
    FILE* f = std::tmpfile();
    ASSERT_EQ(vr_StoreObjects(f, v, some), 0);
    EXPECT_EQ(obm_Count(v->obm), before);   // everything moved back
    std::rewind(f);
    unsigned char head[16];
    ASSERT_EQ(std::fread(head, 1, 16, f), 16u);
    EXPECT_EQ(head[13], 2);
    std::rewind(f);

    // Paste into a drawing whose manager holds a different set named
    // "look": the pasted one enters as "look+".
    Vrect* target = vr_New(nullptr);
    target->obm = obm_New();
    AttrSet* mine = ob_AttrSetNewCopy(nullptr, "look");
    att_Register(target->obm, "look", mine);
    Ll2List* out = nullptr;
    ASSERT_EQ(vr_LoadStream(f, target, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->count, 2);
    EXPECT_EQ(target->objects->count, 2);
    auto* pasted = static_cast<DrawObject*>(out->head->data);
    EXPECT_EQ(pasted->manager, target->obm);
    EXPECT_NE(att_Find(target->obm, "look+"), nullptr);
    EXPECT_EQ(att_Find(target->obm, "look"), mine);
    ll2_destroy(out, nullptr, nullptr);
    std::fclose(f);

    // Storing from a drawing without an object manager needs no clean-up.
    Vrect* plain = vr_New(nullptr);
    add(plain, ob_path_New(line(0, 0, 1, 1), nullptr, nullptr));
    f = std::tmpfile();
    EXPECT_EQ(vr_StoreObjects(f, plain, plain->objects), 0);
    std::fclose(f);

    // A whole drawing stored for copying and pasted back.
    f = std::tmpfile();
    ASSERT_EQ(vr_StoreVrect(f, v), 0);
    EXPECT_EQ(obm_Count(v->obm), before);
    std::rewind(f);
    ASSERT_EQ(vr_LoadStream(f, target, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->count, v->objects->count);
    ll2_destroy(out, nullptr, nullptr);
    std::fclose(f);

    ll2_destroy(some, nullptr, nullptr);
    vr_Destroy(plain);
    vr_Destroy(target);
    vr_Destroy(v);
}

// A store that fails anywhere (memory running out at each of its
// allocations in turn, up to the first store that never reaches the
// failure) leaves every object in the drawing's object manager and leaks
// nothing; a store after them all still succeeds.  In the crowded case the
// drawing's manager keeps 13 buckets for 15 objects, so putting the
// objects back after the write needs memory whatever their addresses.
TEST_F(FileTest, FailedStoresPutEverythingBack) {
    for (bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "crowded manager" : "sample drawing");
        Vrect* v = sample_drawing();
        if (crowded) {
            for (int k = 0; k < 4; k++) add(v, ob_path_New(line(k, 0, 5, 5), nullptr, v->obm));
            v->obm->objects->flags &= ~uint32_t(HASH_AUTO_RESIZE);
            ASSERT_EQ(hash_resize(v->obm->objects, 13, nullptr), 0);
            ASSERT_GT(obm_Count(v->obm), v->obm->objects->nbuckets);
        }
        uint32_t before = obm_Count(v->obm);
        for (long n = 1;; n++) {
            ASSERT_LT(n, 5000) << "the store never ran past its last allocation";
            FILE* f = std::tmpfile();
            glx_MemFailAfter(n);
            int rc = vr_StoreObjects(f, v, v->objects);
            bool reached = glx_MemFailPending() == 0;
            glx_MemFailAfter(0);
            std::fclose(f);
            ASSERT_EQ(obm_Count(v->obm), before) << n;
            for (Ll2Node* node = v->objects->head; node; node = node->next)
                ASSERT_EQ(static_cast<DrawObject*>(node->data)->manager, v->obm) << n;
            if (!reached) {
                EXPECT_EQ(rc, 0) << n;
                break;
            }
        }
        FILE* f = std::tmpfile();
        EXPECT_EQ(vr_StoreObjects(f, v, v->objects), 0);
        EXPECT_EQ(obm_Count(v->obm), before);
        std::fclose(f);
        vr_Destroy(v);
    }
}

// Memory running out at each step of a read in turn gives a failed read
// (or a whole drawing), never a crash or a leak.
TEST_F(FileTest, ReadsSurviveMemoryRunningOut) {
    Vrect* v = sample_drawing();
    auto bytes = write_vrect(v);
    vr_Destroy(v);
    int failed = 0;
    for (long n = 1; n < 400; n += 3) {
        FILE* f = dr_TempWith(bytes);
        glx_MemFailAfter(n);
        Vrect* r = nullptr;
        GlxException caught(nullptr, "");
        bool raised = !glx_Guard([&] { r = vr_file_read(f, nullptr); }, &caught);
        glx_MemFailAfter(0);
        std::fclose(f);
        EXPECT_FALSE(raised) << n << " " << caught.message();
        if (r) vr_DestroyRead(r);
        else failed++;
    }
    EXPECT_GT(failed, 0);
}

TEST_F(FileTest, SelectionCopyDropsUnselectedParents) {
    Vrect* v = sample_drawing();
    DrawObject* g = nullptr;
    for (Ll2Node* n = v->objects->head; n; n = n->next)
        if (static_cast<DrawObject*>(n->data)->kind == OB_KIND_GROUP) g = static_cast<DrawObject*>(n->data);
    ASSERT_NE(g, nullptr);
    auto* member = static_cast<DrawObject*>(ob_Members(g)->head->data);
    Ll2List* sel = ll2_create();
    ll2_append(sel, member);
    vr_selection_copy_flag = 1;
    FILE* f = std::tmpfile();
    ASSERT_EQ(vr_StoreObjects(f, v, sel), 0);
    vr_selection_copy_flag = 0;
    std::rewind(f);
    Vrect* target = vr_New(nullptr);
    Ll2List* back = nullptr;
    vr_selection_copy_flag = 1;
    ASSERT_EQ(vr_LoadStream(f, target, &back), 0);
    vr_selection_copy_flag = 0;
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 1);
    auto* bm = static_cast<DrawObject*>(back->head->data);
    EXPECT_EQ(bm->parent, nullptr);
    EXPECT_EQ(bm->kind, member->kind);
    ll2_destroy(back, nullptr, nullptr);
    vr_Destroy(target);
    std::fclose(f);
    ll2_destroy(sel, nullptr, nullptr);
    vr_Destroy(v);
}

// A presentation whose scene holds a drawing of every kind round-trips
// through its file; the drawing serialisers are reached through the
// presentation's drawing hooks.
TEST_F(FileTest, PresentationWithDrawingsRoundTrips) {
    Presentation* p = pres_New();
    ASSERT_NE(p, nullptr);
    Scene* sc = pres_SceneNew(p, 0);
    pres_InsertScene(sc, p, 0, 0);
    sc->drawing = sample_drawing();
    Scene* plain = pres_SceneNew(p, 0);
    pres_InsertScene(plain, p, 1, 0);
    plain->drawing = vr_New(nullptr);
    add(plain->drawing, ob_circ_New(1, 2, 3, 0, 0, 0, 1, nullptr, nullptr));

    FILE* f = std::tmpfile();
    uint32_t bytes = 0;
    ASSERT_EQ(pres_WriteFile(f, p, &bytes), 0) << pres_LastError();
    std::rewind(f);
    Presentation* q = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(q, nullptr) << pres_LastError();
    ASSERT_EQ(q->scenes->count, 2);
    // Scenes come back in the presentation's order, whatever it is: each
    // original scene is matched with the one read at its place.
    auto* qs = static_cast<Scene*>(q->scenes->head->data);
    auto* qp = static_cast<Scene*>(q->scenes->head->next->data);
    if (p->scenes->head->data != sc) std::swap(qs, qp);
    ASSERT_NE(qs->drawing, nullptr);
    expect_same_drawing(sc->drawing, qs->drawing);
    ASSERT_NE(qp->drawing, nullptr);
    expect_same_drawing(plain->drawing, qp->drawing);
    // The presentation model finds the text object that shows a text.
    DrawObject* text_obj = nullptr;
    for (Ll2Node* n = qs->drawing->objects->head; n; n = n->next)
        if (static_cast<DrawObject*>(n->data)->kind == OB_KIND_TEXT) text_obj = static_cast<DrawObject*>(n->data);
    ASSERT_NE(text_obj, nullptr);
    const PresDrawingHooks* dh = pres_DrawingHooks();
    EXPECT_EQ(dh->find_text_object(qs->drawing, static_cast<DocKindData*>(text_obj->kind_data)->text), text_obj);
    float box[4];
    EXPECT_EQ(dh->object_bounds(text_obj, box), 0);
    EXPECT_EQ(box[2] - box[0], 200);
    // The drawings observe their objects again: destroying one takes it
    // out of the list.
    auto* first = static_cast<DrawObject*>(qp->drawing->objects->head->data);
    ob_Destroy(first);
    EXPECT_EQ(qp->drawing->objects->count, 0);
    pres_Destroy(q);
    pres_Destroy(p);
}

// The Stop button is polled between the objects of a drawing being read,
// and the shell's poll flushes events: whatever a timer or a message run
// by that flush does may start another read (a presentation opened, a
// file described in the open dialog, a style read).  Each read keeps its
// own state, so neither disturbs the other: the presentation read around
// the others comes back whole, and so do those read inside it.
namespace {
struct NestedReads {
    FILE* inner = nullptr;     // a presentation of one scene with a drawing
    int polls = 0, reads = 0;
    std::string failed;
};
NestedReads g_nested;

int ReadInsideARead() {
    NestedReads& n = g_nested;
    if (n.polls++ % 3 != 0 || n.reads >= 40) return 0;
    n.reads++;
    std::rewind(n.inner);
    GlxChar* description = nullptr;
    if (pres_PreviewTitle(n.inner, &description) != 0) n.failed += "a description did not read; ";
    std::rewind(n.inner);
    // Polled again inside: the read made here meets no read of its own.
    Presentation* q = pres_ReadFileAside(n.inner, nullptr);
    if (!q) n.failed += std::string("the inner read failed: ") + pres_LastError() + "; ";
    else if (q->scenes->count != 1 || !pres_FirstScene(q)->drawing) n.failed += "the inner read lost its scene; ";
    pres_Destroy(q);
    return 0;
}
}  // namespace

TEST_F(FileTest, ReadsStartedInsideAReadKeepTheirOwnState) {
    Presentation* p = pres_New();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; i++) {
        Scene* sc = pres_SceneNew(p, 0);
        pres_InsertScene(sc, p, i, 0);
        sc->drawing = sample_drawing();
    }
    Presentation* small = pres_New();
    Scene* one = pres_SceneNew(small, 0);
    pres_InsertScene(one, small, 0, 0);
    one->drawing = vr_New(nullptr);
    add(one->drawing, ob_circ_New(1, 2, 3, 0, 0, 0, 1, nullptr, nullptr));
    FILE* outer = std::tmpfile();
    g_nested = NestedReads{};
    g_nested.inner = std::tmpfile();
    ASSERT_EQ(pres_WriteFile(outer, p, nullptr), 0) << pres_LastError();
    ASSERT_EQ(pres_WriteFile(g_nested.inner, small, nullptr), 0) << pres_LastError();

    DrawingHostOps saved = *dr_HostOps();
    DrawingHostOps ops = saved;
    ops.transfer_stopped = ReadInsideARead;
    dr_SetHostOps(&ops);
    for (bool aside : {true, false}) {
        SCOPED_TRACE(aside ? "read aside" : "read as the current presentation");
        g_nested.polls = g_nested.reads = 0;
        std::rewind(outer);
        Presentation* q = aside ? pres_ReadFileAside(outer, nullptr) : pres_ReadFile(outer, nullptr);
        EXPECT_GT(g_nested.reads, 3);
        EXPECT_EQ(g_nested.failed, "");
        ASSERT_NE(q, nullptr) << pres_LastError();
        ASSERT_EQ(q->scenes->count, 3);
        Ll2Node* a = p->scenes->head;
        for (Ll2Node* b = q->scenes->head; a && b; a = a->next, b = b->next) {
            ASSERT_NE(static_cast<Scene*>(b->data)->drawing, nullptr);
            expect_same_drawing(static_cast<Scene*>(a->data)->drawing, static_cast<Scene*>(b->data)->drawing);
        }
        pres_Destroy(q);
    }
    dr_SetHostOps(&saved);
    std::fclose(g_nested.inner);
    std::fclose(outer);
    pres_Destroy(small);
    pres_Destroy(p);
}

// An object record read on its own (as a presentation's scene object is)
// gets the same load check.
TEST_F(FileTest, StandaloneObjectRecordsAreChecked) {
    Ll2List* members = ll2_create();
    ll2_append(members, ob_path_New(line(0, 0, 5, 5), nullptr, nullptr));
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    static_cast<DrawObject*>(members->head->data)->parent = g;
    auto write_obj = [](DrawObject* o) {
        FILE* f = std::tmpfile();
        QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
        EXPECT_EQ(ob_QxdrObjectRef(w, &o), 0);
        qxdr_destroy(w);
        auto bytes = dr_Contents(f);
        std::fclose(f);
        return bytes;
    };
    auto read_obj = [](const std::vector<unsigned char>& bytes, DrawObject** o) {
        FILE* f = dr_TempWith(bytes);
        QxdrStream* r = qxdr_create(QXDR_DECODE, f);
        int rc = ob_QxdrObjectRef(r, o);
        qxdr_destroy(r);
        std::fclose(f);
        return rc;
    };
    auto good = write_obj(g);
    DrawObject* back = nullptr;
    ASSERT_EQ(read_obj(good, &back), 0);
    ASSERT_NE(back, nullptr);
    expect_same_object(g, back);
    ob_Destroy(back);
    // The group's matrix made singular: refused, nothing left behind.
    auto bad = good;
    put_u32(bad, 5, 0);   // seen 1 byte, matrix count 4 bytes, then a
    put_u32(bad, 17, 0);  // and d (the fourth float) become 0
    back = nullptr;
    EXPECT_NE(read_obj(bad, &back), 0);
    EXPECT_EQ(back, nullptr);
    ob_Destroy(g);
}

// The object record's encoder writes its matrix in one block: the bytes of
// objects (a group holding a path, with their attribute sets, manager and
// parent links) are those of the record coded one primitive a value.
TEST_F(FileTest, ObjectRecordsKeepTheBytesOfTheValueByValueRoad) {
    ObjectManager* m = obm_New();
    Ll2List* members = ll2_create();
    DrawObject* path = ob_path_New(line(0, 0, 5, 5), nullptr, m);
    path->matrix[0] = 2.5f;
    path->matrix[5] = -7.25f;
    ll2_append(members, path);
    DrawObject* g = ob_group_New(members, nullptr, m);
    path->parent = g;
    g->matrix[1] = 0.5f;
    struct Ref {
        static int object(QxdrStream* s, void* v) {
            auto* o = static_cast<DrawObject*>(v);
            uint32_t kind = uint32_t(o->kind);
            int st = qxdr_matrix(s, o->matrix);
            if (!st) st = qxdr_u_int(s, &kind);
            if (!st) st = o->kind == OB_KIND_PATH ? ob_QxdrPathData(s, &o->kind_data) : group(s, o);
            if (!st) st = ob_QxdrHeldAttrSet(s, &o->attrs, o, true);
            if (!st) st = ref(s, &o->data_lender);
            if (!st) st = ref(s, &o->attr_lender);
            if (!st) st = ob_QxdrObjectManagerRef(s, &o->manager);
            int32_t flags = int32_t(o->flags);
            if (!st) st = qxdr_int(s, &flags);
            DrawObject* parent = o->parent;
            if (!st) st = ref(s, &parent);
            return st;
        }
        static int group(QxdrStream* s, DrawObject* o) { return ob_QxdrGroupData(s, &o->kind_data); }
        static int ref(QxdrStream* s, DrawObject** o) {
            return qxdr_reference(s, reinterpret_cast<void**>(o), sizeof(DrawObject), object);
        }
    };
    // An object through either road: the value-by-value reference or the
    // block road.
    auto encode = [&](DrawObject* o, bool reference) {
        FILE* f = std::tmpfile();
        QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
        EXPECT_EQ(reference ? Ref::ref(w, &o) : ob_QxdrObjectRef(w, &o), 0);
        qxdr_destroy(w);
        auto bytes = dr_Contents(f);
        std::fclose(f);
        return bytes;
    };
    // The group itself through either road; its member (coded inside the
    // group's record) always through the block road.
    EXPECT_EQ(encode(g, false), encode(g, true));
    // The path alone, both ways in full.
    EXPECT_EQ(encode(path, false), encode(path, true));
    ob_Destroy(g);
    obm_Destroy(m);
}

// A drawing written for copying carries only its own objects and comes
// back whole; the source keeps its object manager as it was.
TEST_F(FileTest, VrectWrittenForCopy) {
    Vrect* v = sample_drawing();
    // An object of the manager outside the drawing stays out of the copy.
    DrawObject* outside = ob_path_New(line(0, 0, 1, 1), nullptr, v->obm);
    uint32_t before = obm_Count(v->obm);
    FILE* f = std::tmpfile();
    QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
    w->version = QXDR_VERSION_CURRENT;
    ASSERT_EQ(vr_QxdrVrectForCopy(w, &v), 0);
    qxdr_destroy(w);
    EXPECT_EQ(obm_Count(v->obm), before);
    EXPECT_EQ(outside->manager, v->obm);
    std::rewind(f);
    QxdrStream* r = qxdr_create(QXDR_DECODE, f);
    r->version = QXDR_VERSION_CURRENT;
    Vrect* back = nullptr;
    ASSERT_EQ(vr_QxdrVrectForCopy(r, &back), 0);
    qxdr_destroy(r);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    expect_same_drawing(v, back);
    EXPECT_EQ(obm_Count(back->obm), before - 1);
    vr_DestroyRead(back);
    vr_Destroy(v);
}

// Drawings of one manager with object managers of their own end up
// sharing one.
TEST_F(FileTest, ManagerMergesItsDrawingsObjectManagers) {
    VrectManager* m = vr_mgr_New();
    Vrect* a = vr_New(m);
    Vrect* b = vr_New(m);
    a->obm = obm_New();
    b->obm = obm_New();
    add(a, ob_path_New(line(0, 0, 1, 1), nullptr, a->obm));
    add(b, ob_path_New(line(0, 0, 2, 2), nullptr, b->obm));
    ASSERT_EQ(vr_mgr_MergeObjectManagers(m), 0);
    ASSERT_NE(m->obm, nullptr);
    EXPECT_EQ(a->obm, m->obm);
    EXPECT_EQ(b->obm, m->obm);
    EXPECT_EQ(obm_Count(m->obm), 2u);
    ObjectManager* shared = m->obm;
    vr_Destroy(a);
    vr_Destroy(b);
    vr_mgr_Destroy(m);
    obm_Destroy(shared);
}

// A text shared between two text objects travels once; only one object may
// own it.
TEST_F(FileTest, SharedTextsHaveOneOwner) {
    float origin[2] = {0, 0};
    TextRecord* t = text_of("shared");
    DrawObject* owner = ob_doc_New(t, origin, rect_path(0, 0, 5, 5), nullptr, nullptr);
    DrawObject* user = ob_doc_New(t, origin, rect_path(0, 0, 6, 6), nullptr, nullptr);
    auto* ud = static_cast<DocKindData*>(user->kind_data);
    for (uint32_t flags : {0x23u, 0x3u}) {
        SCOPED_TRACE(flags);
        ud->doc_flags = flags;
        Ll2List* l = ll2_create();
        ll2_append(l, owner);
        ll2_append(l, user);
        FILE* f = std::tmpfile();
        ASSERT_EQ(ob_list_file_write(f, l, nullptr), 0);
        auto bytes = dr_Contents(f);
        std::fclose(f);
        ll2_destroy(l, nullptr, nullptr);
        Ll2List* back = read_list(bytes);
        if (flags & 0x20) {
            ASSERT_NE(back, nullptr);
            auto* a = static_cast<DocKindData*>(static_cast<DrawObject*>(back->head->data)->kind_data);
            auto* b = static_cast<DocKindData*>(static_cast<DrawObject*>(back->tail->data)->kind_data);
            EXPECT_EQ(a->text, b->text);
            EXPECT_EQ(a->doc_flags & 0x20u, 0u);
            EXPECT_EQ(b->doc_flags & 0x20u, 0x20u);
            ob_DestroyReadList(back);
        } else {
            EXPECT_EQ(back, nullptr);   // two owners of one text: refused
        }
    }
    ud->doc_flags = 0x23;
    ob_Destroy(user);
    ob_Destroy(owner);
}

// A scene's bullet chart shown by a bullet-chart object of its drawing:
// the chart record and the object find each other again after a read.
TEST_F(FileTest, PresentationBulletChartObjectRoundTrips) {
    Presentation* p = pres_New();
    Scene* sc = pres_SceneNew(p, 0);
    pres_InsertScene(sc, p, 0, 0);
    sc->drawing = vr_New(nullptr);
    SceneChart* chart = pres_ChartNew(CHART_BULLETS, 1);
    ll2_append(sc->charts, chart);
    float origin[2] = {0, 0};
    DrawObject* o = ob_bch_New(chart, origin, rect_path(0, 0, 300, 200), nullptr, nullptr);
    chart->object = o;
    add(sc->drawing, o);
    FILE* f = std::tmpfile();
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::rewind(f);
    Presentation* q = pres_ReadFile(f, nullptr);
    std::fclose(f);
    ASSERT_NE(q, nullptr) << pres_LastError();
    auto* qs = static_cast<Scene*>(q->scenes->head->data);
    ASSERT_EQ(qs->charts->count, 1);
    auto* qc = static_cast<SceneChart*>(qs->charts->head->data);
    ASSERT_EQ(qs->drawing->objects->count, 1);
    auto* qo = static_cast<DrawObject*>(qs->drawing->objects->head->data);
    EXPECT_EQ(static_cast<BchKindData*>(qo->kind_data)->chart, qc);
    EXPECT_EQ(qc->object, qo);
    pres_Destroy(q);
    pres_Destroy(p);
}

// Without the text and chart coders, text and bullet-chart objects that
// hold no record are coded as null references, in the same bytes the
// coders write; one that holds a text is refused, and so is reading a
// text record without the coder.
TEST_F(FileTest, MissingTextAndChartCodersCodeOnlyNullReferences) {
    float origin[2] = {1, 2};
    auto make = [&](bool with_text) {
        Vrect* v = vr_New(nullptr);
        v->obm = obm_New();
        add(v, ob_doc_New(with_text ? text_of("words") : nullptr, origin, rect_path(0, 0, 20, 10), nullptr,
                          v->obm));
        add(v, ob_bch_New(nullptr, origin, rect_path(0, 0, 30, 20), nullptr, v->obm));
        return v;
    };
    Vrect* plain = make(false);
    Vrect* texted = make(true);
    auto with_coders = write_vrect(plain);
    auto texted_bytes = write_vrect(texted);

    DrawingHostOps saved = *dr_HostOps();
    DrawingHostOps ops = saved;
    ops.qxdr_text_ref = nullptr;
    ops.qxdr_chart = nullptr;
    dr_SetHostOps(&ops);
    EXPECT_EQ(write_vrect(plain), with_coders);
    FILE* f = std::tmpfile();
    EXPECT_NE(vr_file_write(f, texted, nullptr), 0);
    std::fclose(f);
    Vrect* back = read_vrect(with_coders);
    ASSERT_NE(back, nullptr);
    vr_DestroyRead(back);
    EXPECT_EQ(read_vrect(texted_bytes), nullptr);
    dr_SetHostOps(&saved);

    vr_Destroy(plain);
    vr_Destroy(texted);
}

// A transfer stopped by the user ends the read of object records.
TEST_F(FileTest, StoppedTransferEndsTheRead) {
    Vrect* v = sample_drawing();
    auto bytes = write_vrect(v);
    vr_Destroy(v);
    DrawingHostOps saved = *dr_HostOps();
    DrawingHostOps ops = saved;
    ops.transfer_stopped = [] { return 1; };
    dr_SetHostOps(&ops);
    EXPECT_EQ(read_vrect(bytes), nullptr);
    dr_SetHostOps(&saved);
    Vrect* back = read_vrect(bytes);
    EXPECT_NE(back, nullptr);
    vr_DestroyRead(back);
}

// A drawing file stored with the sources reads back as the sample drawing:
// the file format stays byte-compatible.
TEST_F(FileTest, StoredSampleStillReads) {
    const char* data = std::getenv("KV_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::string path = std::string(data) + "/drawing/sample.drw";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    Vrect* back = vr_file_read(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    Vrect* v = sample_drawing();
    expect_same_drawing(v, back);
    vr_Destroy(v);
    vr_DestroyRead(back);
}

// ---- damaged files ------------------------------------------------------------

std::vector<unsigned char> object_list_file(DrawObject* o) {
    Ll2List* l = ll2_create();
    ll2_append(l, o);
    FILE* f = std::tmpfile();
    EXPECT_EQ(ob_list_file_write(f, l, nullptr), 0);
    auto bytes = dr_Contents(f);
    std::fclose(f);
    ll2_destroy(l, nullptr, nullptr);
    return bytes;
}



TEST_F(FileTest, CraftedFilesFailCleanly) {
    DrawObject* o = ob_path_New(line(1, 2, 3, 4), nullptr, nullptr);
    auto good = object_list_file(o);
    ob_Destroy(o);
    Ll2List* l = read_list(good);
    ASSERT_NE(l, nullptr);
    ob_DestroyReadList(l);

    // Layout: header 16, list seen 1 + count 4, object seen 1, matrix count
    // 4 + six floats 24, kind 4.
    const size_t list_count = 17, matrix = 22, kind = 50;
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"huge list count", list_count, 0x7fffffff},
        {"list count beyond the file", list_count, 1000},
        {"matrix count wrong", matrix, 5},
        {"NaN in the matrix", matrix + 4, 0x7fc00000},
        {"infinite translation", matrix + 20, 0x7f800000},
        {"singular matrix", matrix + 4, 0},
        {"unknown kind", kind, 5},
        {"kind of another record", kind, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = good;
        put_u32(bad, c.at, c.value);
        if (std::string(c.name) == "singular matrix") put_u32(bad, matrix + 16, 0);
        EXPECT_EQ(read_list(bad), nullptr);
    }
    // A NaN inside the path: the path's last float is the file's tail area;
    // every float position of the file made NaN must never give a crash.
    for (size_t at = 16; at + 4 <= good.size(); at++) {
        auto bad = good;
        put_u32(bad, at, 0x7fc00000);
        Ll2List* r = read_list(bad);
        if (r) ob_DestroyReadList(r);
    }
    // Every truncation fails.
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(read_list(cut), nullptr) << n;
    }
}

TEST_F(FileTest, DamagedDrawingsNeverCrashOrLeak) {
    Vrect* v = sample_drawing();
    auto good = write_vrect(v);
    vr_Destroy(v);
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(read_vrect(cut), nullptr) << n;
    }
    std::mt19937 rng(12345);
    int read_ok = 0;
    for (int i = 0; i < 300; i++) {
        auto bad = good;
        int flips = 1 + int(rng() % 3);
        for (int k = 0; k < flips; k++) {
            size_t at = 16 + rng() % (bad.size() - 16);
            bad[at] = uint8_t(rng());
        }
        Vrect* r = read_vrect(bad);
        if (r) {
            read_ok++;
            vr_DestroyRead(r);
        }
    }
    SUCCEED() << read_ok << " damaged files still read";
}

TEST_F(FileTest, SharedRecordsCannotGainASecondOwner) {
    // Two path objects whose kind data is one record in the file, though
    // neither borrows: refused, since both would free it.
    DrawObject* a = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    DrawObject* b = ob_path_New(nullptr, nullptr, nullptr);
    glx_MemFree(b->kind_data);
    b->kind_data = a->kind_data;   // forged sharing, for the writer only
    Ll2List* l = ll2_create();
    ll2_append(l, a);
    ll2_append(l, b);
    FILE* f = std::tmpfile();
    ASSERT_EQ(ob_list_file_write(f, l, nullptr), 0);
    auto bytes = dr_Contents(f);
    std::fclose(f);
    b->kind_data = nullptr;
    ob_Destroy(b);
    ob_Destroy(a);
    ll2_destroy(l, nullptr, nullptr);
    EXPECT_EQ(read_list(bytes), nullptr);

    // An object listed twice would be destroyed twice: refused.
    DrawObject* c = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    l = ll2_create();
    ll2_append(l, c);
    ll2_append(l, c);
    f = std::tmpfile();
    ASSERT_EQ(ob_list_file_write(f, l, nullptr), 0);
    bytes = dr_Contents(f);
    std::fclose(f);
    ll2_destroy(l, nullptr, nullptr);
    ob_Destroy(c);
    EXPECT_EQ(read_list(bytes), nullptr);

    // A group inside itself: refused.
    DrawObject* g = ob_group_New(ll2_create(), nullptr, nullptr);
    ll2_append(ob_Members(g), g);
    l = ll2_create();
    ll2_append(l, ob_path_New(line(0, 0, 1, 1), nullptr, nullptr));
    ll2_append(l, g);
    f = std::tmpfile();
    ASSERT_EQ(ob_list_file_write(f, l, nullptr), 0);
    bytes = dr_Contents(f);
    std::fclose(f);
    ll2_remove(ob_Members(g), ob_Members(g)->head, nullptr, nullptr);
    ob_Destroy(static_cast<DrawObject*>(l->head->data));
    ob_Destroy(g);
    ll2_destroy(l, nullptr, nullptr);
    EXPECT_EQ(read_list(bytes), nullptr);
}

// The load check marks the objects it meets in their flags: a second
// listing or a cycle through several groups is still refused, and an
// accepted read leaves no mark behind (nor in what it writes again).
TEST_F(FileTest, LoadCheckMarksRefuseAndLeaveNoTrace) {
    auto list_file = [](Ll2List* l) {
        FILE* f = std::tmpfile();
        EXPECT_EQ(ob_list_file_write(f, l, nullptr), 0);
        auto bytes = dr_Contents(f);
        std::fclose(f);
        return bytes;
    };
    // An object both on the list and a group's member.
    DrawObject* c = ob_path_New(line(0, 0, 1, 1), nullptr, nullptr);
    Ll2List* members = ll2_create();
    ll2_append(members, c);
    DrawObject* g = ob_group_New(members, nullptr, nullptr);
    Ll2List* l = ll2_create();
    ll2_append(l, c);
    ll2_append(l, g);
    auto bytes = list_file(l);
    ob_Destroy(g);   // and its member c
    ll2_destroy(l, nullptr, nullptr);
    EXPECT_EQ(read_list(bytes), nullptr);

    // Two groups inside each other, below a third.
    DrawObject* a = ob_group_New(ll2_create(), nullptr, nullptr);
    DrawObject* b = ob_group_New(ll2_create(), nullptr, nullptr);
    DrawObject* top = ob_group_New(ll2_create(), nullptr, nullptr);
    ll2_append(ob_Members(top), a);
    ll2_append(ob_Members(a), b);
    ll2_append(ob_Members(b), a);
    l = ll2_create();
    ll2_append(l, top);
    bytes = list_file(l);
    for (DrawObject* o : {top, a, b}) ll2_clear(ob_Members(o), nullptr, nullptr);
    for (DrawObject* o : {top, a, b}) ob_Destroy(o);
    ll2_destroy(l, nullptr, nullptr);
    EXPECT_EQ(read_list(bytes), nullptr);

    // An accepted drawing: no object keeps a mark, and it writes the same
    // number of bytes again.
    Vrect* v = sample_drawing();
    bytes = write_vrect(v);
    vr_Destroy(v);
    Vrect* back = read_vrect(bytes);
    ASSERT_NE(back, nullptr);
    std::vector<DrawObject*> all;
    for (Ll2Node* n = back->objects->head; n; n = n->next) all.push_back(static_cast<DrawObject*>(n->data));
    for (size_t i = 0; i < all.size(); i++)
        if (Ll2List* m = ob_Members(all[i]))
            for (Ll2Node* n = m->head; n; n = n->next) all.push_back(static_cast<DrawObject*>(n->data));
    EXPECT_GT(all.size(), 10u);
    for (DrawObject* o : all) EXPECT_EQ(o->flags & 0xf00000u, 0u) << o->kind;
    EXPECT_EQ(write_vrect(back).size(), bytes.size());
    vr_DestroyRead(back);
}

}  // namespace

// The drawing start-up fills the host table with the presentation model's
// texts and chart records.
TEST(DrawingHost, StartUpBindsTheModelsTextsAndCharts) {
    dr_TestInit();
    const DrawingHostOps* ops = dr_HostOps();
    ASSERT_TRUE(ops->text_copy && ops->text_free && ops->chart_kind && ops->chart_destroy);
    TextRecord* t = pres_TextNew(nullptr, 20);
    TextRecord* c = ops->text_copy(t);
    EXPECT_EQ(c->length, t->length);
    ops->text_free(c);
    txt_Free(t);
    SceneChart* chart = pres_ChartNew(CHART_SPIDER, 0);
    EXPECT_EQ(ops->chart_kind(chart), CHART_SPIDER);
    EXPECT_EQ(ops->chart_kind(nullptr), -1);
    ops->chart_destroy(chart);
    EXPECT_TRUE(ops->qxdr_chart && ops->qxdr_text_ref);
}

// The Stop button (the shell's stop hook) stops a drawing being read; the
// drawing is left as it was.  Without a stop the same bytes read.
TEST(DrawingHost, TheStopButtonStopsADrawingBeingRead) {
    dr_TestInit();
    Vrect* plain = vr_New(nullptr);
    ll2_append(plain->objects, ob_path_New(line(0, 0, 1, 1), nullptr, nullptr));
    FILE* f = std::tmpfile();
    ASSERT_EQ(vr_StoreObjects(f, plain, plain->objects), 0);
    for (int stop : {1, 0}) {
        static int g_stop;
        g_stop = stop;
        util_set_stop_hook([] { return g_stop; });
        // The poll is rate-limited: wait out its interval first.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        std::rewind(f);
        Vrect* target = vr_New(nullptr);
        Ll2List* out = nullptr;
        int rc = vr_LoadStream(f, target, &out);
        if (stop) {
            EXPECT_NE(rc, 0);
        } else {
            EXPECT_EQ(rc, 0);
        }
        EXPECT_EQ(target->objects->count, stop ? 0 : 1);
        if (out) ll2_destroy(out, nullptr, nullptr);
        vr_Destroy(target);
    }
    util_set_stop_hook(nullptr);
    std::fclose(f);
    vr_Destroy(plain);
}
