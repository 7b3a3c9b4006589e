// Link records: counted holds shared by objects, their coder inside
// object records (every kind, the stored-only kinds 5 and 10, pictures and
// a stated picture size refused before anything is made for it), and a
// placed link that keeps its record through a presentation file.
#include "editor_fixture.h"

#include <cstring>
#include <string>

#include "core/qxdr.h"
#include "core/qxdr_kit.h"
#include "document/pres_drawings.h"
#include "document/pres_file.h"

namespace {
using namespace edtest;

std::string Text(const GlxChar* s) {
    std::string out;
    for (; s && *s; s++) out.push_back(char(*s));
    return out;
}

GlxChar* Kit(const char* s) { return glx_StringFromNative(s); }

struct LinkCoder : ::testing::Test {
    void SetUp() override { StartOnce(); }

    // Decodes one record from bytes written by `write`.
    template <typename W>
    int DecodeFrom(W write, LinkRecord* out) {
        FILE* f = std::tmpfile();
        QxdrStream* w = qxdr_create(QXDR_ENCODE, f);
        w->version = QXDR_VERSION_CURRENT;
        write(w);
        qxdr_destroy(w);
        std::rewind(f);
        QxdrStream* r = qxdr_create(QXDR_DECODE, f);
        r->version = QXDR_VERSION_CURRENT;
        int rc = link_qxdr(r, out);
        qxdr_destroy(r);
        std::fclose(f);
        return rc;
    }
};

TEST_F(LinkCoder, StoredKindsFiveAndTenReadAsNineAndEleven) {
    struct Case {
        const char* line;
        const char* program;
        const char* arguments;
    } cases[] = {{"notepad -a -b", "notepad", "-a -b"}, {"calc", "calc", ""}};
    for (const Case& c : cases) {
        LinkRecord r{};
        int rc = DecodeFrom(
            [&](QxdrStream* s) {
                int32_t kind = LINK_OLD_LAUNCH;
                qxdr_int(s, &kind);
                GlxChar* line = Kit(c.line);
                qxdr_wide_string(s, &line);
                glx_StringFree(line);
            },
            &r);
        ASSERT_EQ(rc, 0) << c.line;
        EXPECT_EQ(r.kind, LINK_LAUNCH);
        EXPECT_EQ(Text(r.program), c.program);
        EXPECT_EQ(Text(r.arguments), c.arguments);
        EXPECT_EQ(Text(r.directory), "");
        LinkRecord* heap = link_Copy(&r);
        link_Free(heap);
        glx_StringFree(r.program);
        glx_StringFree(r.arguments);
        glx_StringFree(r.directory);
    }
    LinkRecord r{};
    ASSERT_EQ(DecodeFrom(
                  [&](QxdrStream* s) {
                      int32_t kind = LINK_OLD_TARGET;
                      qxdr_int(s, &kind);
                      GlxChar* t = Kit("http://example.org/");
                      qxdr_wide_string(s, &t);
                      glx_StringFree(t);
                  },
                  &r),
              0);
    EXPECT_EQ(r.kind, LINK_TARGET);
    EXPECT_EQ(Text(r.url), "http://example.org/");
    EXPECT_EQ(Text(r.description), "");
    EXPECT_EQ(r.image, nullptr);
    glx_StringFree(r.url);
    glx_StringFree(r.description);
}

TEST_F(LinkCoder, PictureSizeIsCheckedBeforeAnythingIsMade) {
    // Sizes a file may state: refused ones fail before any image is made.
    struct Case {
        int32_t w, h;
        int status;
        bool picture;
    } cases[] = {
        {0, 0, 0, false},         {0, 7, 0, false},          {-1, 5, QXDR_ERR_BOUND, false},
        {5, -1, QXDR_ERR_BOUND, false}, {100000, 2, QXDR_ERR_BOUND, false},
        {8192, 8192, QXDR_ERR_BOUND, false},   // area above the limit
        {0x7fffffff, 0x7fffffff, QXDR_ERR_BOUND, false},
    };
    for (const Case& c : cases) {
        LinkRecord r{};
        int rc = DecodeFrom(
            [&](QxdrStream* s) {
                int32_t kind = LINK_TARGET, w = c.w, h = c.h;
                qxdr_int(s, &kind);
                GlxChar* a = Kit("target");
                GlxChar* b = Kit("about");
                qxdr_kit_string(s, &a);
                qxdr_kit_string(s, &b);
                glx_StringFree(a);
                glx_StringFree(b);
                qxdr_int(s, &w);
                qxdr_int(s, &h);
            },
            &r);
        EXPECT_EQ(rc, c.status) << c.w << "x" << c.h;
        EXPECT_EQ(r.image != nullptr, c.picture) << c.w << "x" << c.h;
        glx_StringFree(r.url);
        glx_StringFree(r.description);
        if (r.image) glx_ImageDestroy(r.image);
    }
}

class Links : public EditorTest {};

TEST_F(Links, ObjectsHoldRecordsByCount) {
    DrawObject* a = Rect(0, 0, 10, 10);
    DrawObject* b = Rect(20, 0, 30, 10);
    LinkRecord* r = link_New(LINK_NEXT);
    ve_SelectObject(v, a, 0, 0);
    ve_SelectObject(v, b, 0, 0);
    ASSERT_EQ(ve_SetSelectionLink(v, r), 0);
    EXPECT_EQ(r->holders, 2);
    EXPECT_EQ(ve_SelectedObjectLink(v), nullptr);   // two selected
    // Replacing a's record lets go of the old one; a's new record is its own.
    LinkRecord* other = link_New(LINK_TARGET);
    ob_SetHostData(a, other);
    EXPECT_EQ(r->holders, 1);
    EXPECT_EQ(other->holders, 1);
    // Destroying b frees the record it held last (the sanitizers check).
    ve_RemoveObject(v, b, 0);
    ob_Destroy(b);
    sel_list_update(v, 0);
    ve_SelectObject(v, a, 0, 0);
    EXPECT_EQ(ve_SelectedObjectLink(v), other);
    ob_SetHostData(a, nullptr);   // frees `other`
}

TEST_F(Links, EveryKindRoundTripsThroughADrawingFile) {
    LinkRecord* recs[6];
    recs[0] = link_New(LINK_GOTO);
    recs[0]->scene_id = -42;
    recs[1] = link_New(LINK_LAUNCH);
    link_SetString(&recs[1]->program, u"/bin/true");
    link_SetString(&recs[1]->arguments, u"-x y");
    link_SetString(&recs[1]->directory, u"/tmp");
    recs[2] = link_New(LINK_TARGET);
    link_SetString(&recs[2]->url, u"file:///doc.zeb#3");
    link_SetString(&recs[2]->description, u"The third scene");
    recs[2]->image = glx_ImageCreate(3, 2, 24);
    recs[3] = link_New(LINK_TARGET);
    link_SetString(&recs[3]->url, u"mailto:someone@example.org");
    recs[4] = link_New(LINK_STOP);
    recs[5] = link_New(99);   // outside the table: a bare code
    for (LinkRecord* r : recs) ob_SetHostData(Rect(0, 0, 5, 5), r);
    // One record shared by two objects stays one record.
    ob_SetHostData(Rect(10, 10, 20, 20), recs[4]);
    Rect(30, 30, 40, 40);   // an object without a link
    FILE* f = std::tmpfile();
    ASSERT_EQ(ob_list_file_write(f, v->objects, nullptr), 0);
    std::rewind(f);
    Ll2List* back = ob_list_file_read(f, nullptr);
    std::fclose(f);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 8);
    std::vector<LinkRecord*> got;
    for (Ll2Node* n = back->head; n; n = n->next) got.push_back(ob_HostData(static_cast<DrawObject*>(n->data)));
    EXPECT_EQ(got[0]->kind, LINK_GOTO);
    EXPECT_EQ(got[0]->scene_id, -42);
    EXPECT_EQ(got[1]->kind, LINK_LAUNCH);
    EXPECT_EQ(Text(got[1]->program), "/bin/true");
    EXPECT_EQ(Text(got[1]->arguments), "-x y");
    EXPECT_EQ(Text(got[1]->directory), "/tmp");
    EXPECT_EQ(got[2]->kind, LINK_TARGET);
    EXPECT_EQ(Text(got[2]->url), "file:///doc.zeb#3");
    EXPECT_EQ(Text(got[2]->description), "The third scene");
    ASSERT_NE(got[2]->image, nullptr);
    EXPECT_EQ(got[2]->image->width, 3);
    EXPECT_EQ(got[2]->image->height, 2);
    EXPECT_EQ(got[3]->image, nullptr);
    EXPECT_EQ(got[4]->kind, LINK_STOP);
    EXPECT_EQ(got[5]->kind, 99);
    EXPECT_EQ(got[6], got[4]);
    EXPECT_EQ(got[4]->holders, 2);
    EXPECT_EQ(got[7], nullptr);
    ob_DestroyReadList(back);
}

TEST(PlacedLink, KeepsItsRecordThroughAPresentationFile) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 1);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    float r[4] = {72, 72, 108, 108};
    DrawObject* o = ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm);
    LinkRecord* link = link_New(LINK_TARGET);
    link_SetString(&link->url, u"/home/user/data.bin");
    ob_SetHostData(o, link);
    presdraw::Add(s->drawing, o);
    std::vector<unsigned char> bytes = presdraw::Write(p);
    pres_Destroy(p);
    Presentation* q = presdraw::Read(bytes);
    ASSERT_NE(q, nullptr);
    Scene* t = pres_SceneByNumber(q, 1);
    ASSERT_NE(t->drawing, nullptr);
    LinkRecord* found = nullptr;
    for (Ll2Node* n = t->drawing->objects->head; n; n = n->next)
        if (LinkRecord* l = ob_HostData(static_cast<DrawObject*>(n->data))) found = l;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, LINK_TARGET);
    EXPECT_EQ(Text(found->url), "/home/user/data.bin");
    EXPECT_EQ(found->holders, 1);
    // And it writes the same bytes again.
    EXPECT_EQ(presdraw::Write(q), presdraw::Write(q));
    pres_Destroy(q);
}


// Files of earlier builds wrote object records without the link reference.
// They still open: the read falls back to that form, and what it reads is
// saved in today's form, which then reads on the first try.
TEST(PlacedLink, FilesOfEarlierBuildsWithoutLinkReferencesStillOpen) {
    StartOnce();
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 1);
    ASSERT_EQ(qve_EnsureSceneDrawing(p, s), 0);
    for (int i = 0; i < 3; i++) {
        float r[4] = {72.0f + 40 * i, 72, 100.0f + 40 * i, 108};
        presdraw::Add(s->drawing, ob_path_New(path_NewRect(r), s->drawing->attrs, s->drawing->obm));
    }
    std::vector<unsigned char> today = presdraw::Write(p);
    ob_SetHostDataSkipped(1);
    std::vector<unsigned char> earlier = presdraw::Write(p);
    ob_SetHostDataSkipped(0);
    pres_Destroy(p);
    ASSERT_NE(earlier, today);
    Presentation* q = presdraw::Read(earlier);
    ASSERT_NE(q, nullptr) << pres_LastError();
    int objects = 0;
    for (Ll2Node* n = pres_SceneByNumber(q, 1)->drawing->objects->head; n; n = n->next) objects++;
    EXPECT_GE(objects, 3);
    std::vector<unsigned char> saved = presdraw::Write(q);
    pres_Destroy(q);
    // Saved in today's form: the link reference is there, so the form of
    // earlier builds no longer matches it, and it reads back as it was.
    Presentation* r = presdraw::Read(saved);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(presdraw::Write(r), saved);
    ob_SetHostDataSkipped(1);
    EXPECT_NE(presdraw::Write(r), saved);
    ob_SetHostDataSkipped(0);
    pres_Destroy(r);
    // A damaged file is still refused after both tries.
    std::vector<unsigned char> cut(today.begin(), today.begin() + long(today.size()) * 2 / 3);
    EXPECT_EQ(presdraw::Read(cut), nullptr);
}

}  // namespace
