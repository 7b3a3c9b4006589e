// Transfer files (clipboard and scene copy), selection lists, palette and
// style files, and charts whose data belongs to the chart subsystem.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/dbg.h"
#include "doc_test_util.h"
#include "document/clip.h"
#include "core/qxdr_kit.h"

namespace {
// A stand-in for the chart subsystem: a datasheet and a graph of one
// number each, coded as shared records.
struct FakeSheet { int32_t value; };
struct FakeGraph { int32_t value; };

// Both fakes hold a single int32_t at offset 0, so a pointer to either one can be coded as a
// pointer to its number. A second field in either struct would need a coder of its own.
int FakeInt(QxdrStream* s, void* v) { return qxdr_int(s, static_cast<int32_t*>(v)); }

// Lambdas that capture nothing convert to the plain function pointers of the table, and h{} leaves
// the hooks not set here null.
PresChartHooks FakeCharts() {
    PresChartHooks h{};
    h.datasheet_qxdr_ref = [](QxdrStream* s, Datasheet** d) {
        return qxdr_reference(s, reinterpret_cast<void**>(d), sizeof(FakeSheet), FakeInt);
    };
    h.graph_qxdr_ref = [](QxdrStream* s, ChartGraph** g) {
        return qxdr_reference(s, reinterpret_cast<void**>(g), sizeof(FakeGraph), FakeInt);
    };
    // Sheets come from glx_MemAllocZeroed in the tests, so this hook has to give them back through
    // glx_MemFree.
    h.datasheet_free = [](Datasheet* d) { glx_MemFree(d); };
    h.graph_new = [](SceneChart*) {
        auto* g = static_cast<FakeGraph*>(glx_MemAllocZeroed(sizeof(FakeGraph)));
        // The test over all chart kinds sets no graph itself, so a 77 found after reading shows
        // that the graph was made here and went through the file.
        g->value = 77;
        return reinterpret_cast<ChartGraph*>(g);
    };
    h.graph_free = [](ChartGraph* g) { glx_MemFree(g); };
    return h;
}

// Registers the fake hooks for one test's scope. The destructor also runs when an ASSERT leaves
// the test early, so the test that needs charts without a serialiser is not upset by hooks left
// behind.
struct ChartHooksOn {
    ChartHooksOn() {
        PresChartHooks h = FakeCharts();
        pres_SetChartHooks(&h);
    }
    ~ChartHooksOn() { pres_SetChartHooks(nullptr); }
};
}  // namespace

// Spider charts (kind 7) keep their datasheet and graph like every other
// data chart.
TEST(Transfer, DataChartsOfEveryKindKeepTheirData) {
    // Declared before the presentation is built, so the hooks outlast both pres_Destroy calls,
    // which still have datasheets and graphs to give up.
    ChartHooksOn on;
    Presentation* p = BuildPresentation();
    Scene* s = pres_FirstScene(p);
    for (int kind = 1; kind <= 8; kind++) {
        SceneChart* c = pres_ChartNew(kind, 0);
        auto* sheet = static_cast<FakeSheet*>(glx_MemAllocZeroed(sizeof(FakeSheet)));
        // Each kind gets its own number, 101 for kind 1 up to 108 for kind 8, so sheets swapped
        // between charts would show.
        sheet->value = 100 + kind;
        c->content = sheet;
        // Adding after the last chart keeps the list in kind order, which lets the loop over the
        // read charts count kind up from 1.
        AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0);
    }
    FILE* f = WriteToTemp(p);
    Presentation* q = pres_ReadFile(f, nullptr);
    ASSERT_TRUE(q) << pres_LastError();
    Scene* t = pres_FirstScene(q);
    ASSERT_EQ(t->charts->count, 8);
    int kind = 1;
    for (Ll2Node* n = t->charts->head; n; n = n->next, kind++) {
        auto* c = static_cast<SceneChart*>(n->data);
        EXPECT_EQ(c->kind, kind);
        ASSERT_TRUE(c->content) << "kind " << kind;
        ASSERT_TRUE(c->body) << "kind " << kind;
        EXPECT_EQ(static_cast<FakeSheet*>(c->content)->value, 100 + kind);
        EXPECT_EQ(static_cast<FakeGraph*>(c->body)->value, 77);
        EXPECT_EQ(c->loaded, 1);
    }
    std::fclose(f);
    pres_Destroy(q);
    pres_Destroy(p);
}

TEST(Transfer, DataChartWithoutChartSerialiserIsRefusedOnSave) {
    Presentation* p = BuildPresentation();
    SceneChart* c = pres_ChartNew(CHART_SPIDER, 0);
    // The graph is a static object and not heap memory. It just has to be non-null, so that the
    // save meets a graph it has no coder for.
    static FakeGraph graph{1};
    c->body = &graph;
    AddChartToSlide(p, c, pres_FirstScene(p), nullptr, 0);
    int st = 0;
    FILE* f = WriteToTemp(p, &st);
    EXPECT_EQ(st, PRES_ERR_NO_CODER);
    EXPECT_NE(std::string(pres_LastError()).find("chart graph"), std::string::npos);
    std::fclose(f);
    // The static graph is taken out again before the presentation is destroyed, since it did not
    // come from the allocator and must not be freed.
    c->body = nullptr;
    pres_Destroy(p);
}

TEST(Transfer, SceneCopyIsDeep) {
    ChartHooksOn on;
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 2);
    SceneChart* data = pres_ChartNew(3, 0);
    auto* sheet = static_cast<FakeSheet*>(glx_MemAllocZeroed(sizeof(FakeSheet)));
    sheet->value = 9;
    data->content = sheet;
    // Placed last in the scene, so the copy's counterpart is found at the tail of its chart list.
    AddChartToSlide(p, data, s, pres_SceneLastChart(s), 0);
    Scene* c = pres_SceneCopy(p, s);
    ASSERT_TRUE(c);
    ExpectSameScene(s, c);
    EXPECT_NE(c->title, s->title);
    auto* copied = static_cast<SceneChart*>(c->charts->tail->data);
    EXPECT_NE(copied, data);
    EXPECT_EQ(static_cast<FakeSheet*>(copied->content)->value, 9);
    // The copy was not inserted into the presentation, so the test frees it separately. Anything
    // still shared between the two would be freed twice by this call and the next.
    pres_SceneDestroy(c);
    pres_Destroy(p);
}

TEST(Transfer, ClipboardFileIsPrivateAndRoundTrips) {
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 2);
    Ll2List* sel = ll2_create();
    // The entries point at items the presentation still owns. The selection adds no ownership.
    clip_SelAddScene(pres_FirstScene(p), p, sel);
    clip_SelAddChart(pres_SceneFirstChart(s), p, sel);
    ASSERT_EQ(clip_WriteClipboard(sel, CLIP_SELECTION), 0);
    void* item = nullptr;
    int32_t kind = -1;
    ASSERT_EQ(clip_ReadClipboard(&item, &kind, p), 0);
    EXPECT_EQ(kind, CLIP_SELECTION);
    auto* got = static_cast<Ll2List*>(item);
    ASSERT_EQ(got->count, 2);
    auto* e0 = static_cast<SelEntry*>(got->head->data);
    auto* e1 = static_cast<SelEntry*>(got->tail->data);
    EXPECT_EQ(e0->kind, SEL_SCENE);
    EXPECT_EQ(e1->kind, SEL_CHART);
    // The scene record carries the texts and charts; ids and labels belong
    // to the file's scene headers.
    ExpectSameText(pres_FirstScene(p)->title, static_cast<Scene*>(e0->item)->title);
    ExpectSameText(pres_FirstScene(p)->subtitle, static_cast<Scene*>(e0->item)->subtitle);
    // Freeing an entry does not free its item, so the scene and chart that were read back go
    // first. The list sel needs no such step, because its items go with the presentation.
    pres_SceneDestroy(static_cast<Scene*>(e0->item));
    pres_ChartDestroy(static_cast<SceneChart*>(e1->item));
    ll2_destroy(got, [](void* d, void*) { clip_SelEntryFree(static_cast<SelEntry*>(d)); return 0; }, nullptr);
    ll2_destroy(sel, [](void* d, void*) { clip_SelEntryFree(static_cast<SelEntry*>(d)); return 0; }, nullptr);
    pres_Destroy(p);
}

TEST(Transfer, ForeignClipboardNamesAreIgnored) {
    std::string published;
    // Static, because the bridge hooks are plain function pointers and their lambdas cannot
    // capture a local.
    static std::string g_name;
    ClipBridgeHooks bridge{};
    // Publish stores the name and fetch hands it back, which puts the test between writer and
    // reader, where it can swap the name.
    bridge.publish = [](const char* path) {
        g_name = path;
        return 0;
    };
    bridge.fetch = [](std::string* path) {
        *path = g_name;
        return 0;
    };
    clip_SetBridgeHooks(&bridge);
    Presentation* p = BuildPresentation();
    ASSERT_EQ(clip_WriteClipboard(pres_FirstScene(p), CLIP_SCENE), 0);
    struct stat st{};
    ASSERT_EQ(::stat(g_name.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(clip_IsOurTransferFile(g_name));
    // A name that is not one of ours (another folder, another name, a
    // link) is refused.
    std::string ours = g_name;
    // The third name begins with /tmp/ but climbs out to /etc, so a check of the prefix alone
    // would accept it. The second differs from a good name just by its ending.
    for (const std::string& other : {std::string("/etc/passwd"), ours + ".x", std::string("/tmp/../etc/kvclip0000.qve")}) {
        g_name = other;
        void* item = nullptr;
        int32_t kind = 0;
        EXPECT_EQ(clip_ReadClipboard(&item, &kind, p), -1) << other;
        EXPECT_EQ(item, nullptr);
    }
    // Reading succeeds again with the old name, so the refusals above came from the names and not
    // from a spoilt file.
    g_name = ours;
    void* item = nullptr;
    int32_t kind = -1;
    ASSERT_EQ(clip_ReadClipboard(&item, &kind, p), 0);
    EXPECT_EQ(kind, CLIP_SCENE);
    pres_SceneDestroy(static_cast<Scene*>(item));
    // 4 is not a kind of transfer item, and the writer answers with a type error.
    EXPECT_EQ(clip_WriteClipboard(pres_FirstScene(p), 4), QXDR_ERR_TYPE);
    clip_SetBridgeHooks(nullptr);
    ::unlink(ours.c_str());
    pres_Destroy(p);
}

TEST(Transfer, SelectionHoldsNoItemWithItsContainer) {
    Presentation* p = BuildPresentation();
    Scene* s = pres_SceneByNumber(p, 2);
    SceneChart* c = pres_SceneFirstChart(s);
    Bullet* b = pres_ChartLastBullet(c);
    // Order 0 adds the bullet first, and the scene must then push it out. Order 1 adds the scene
    // first, and the bullet and chart inside it must then be left out. Both end with the scene
    // alone.
    for (int order = 0; order < 2; order++) {
        Ll2List* sel = ll2_create();
        if (order == 0) {
            clip_SelAddBullet(b, p, sel);
            clip_SelAddScene(s, p, sel);
        } else {
            clip_SelAddScene(s, p, sel);
            clip_SelAddBullet(b, p, sel);
            clip_SelAddChart(c, p, sel);
        }
        ASSERT_EQ(sel->count, 1);
        EXPECT_EQ(clip_SelFirstKind(sel), SEL_SCENE);
        ll2_destroy(sel, [](void* d, void*) { clip_SelEntryFree(static_cast<SelEntry*>(d)); return 0; }, nullptr);
    }
    pres_Destroy(p);
}

TEST(Transfer, PaletteFileRoundTripAndCounts) {
    Palette pal{};
    pres_DefaultPalette(&pal);
    pal.name = glx_StringFromNative("Sunset");
    FILE* f = std::tmpfile();
    ASSERT_EQ(pres_PaletteFileWrite(f, &pal), 0);
    // The bytes are kept for the last part of the test, which damages a copy of them.
    std::vector<unsigned char> v = FileBytes(f);
    EXPECT_EQ(v[0], 0);                                   // the reference flag
    std::rewind(f);
    GlxChar* name = nullptr;
    ASSERT_EQ(pres_PaletteName(f, &name), 0);
    EXPECT_EQ(glx_StringToStd(name), "Sunset");
    // Looking up the name puts the file back at its start, and the full read that follows relies
    // on this, as it has no rewind of its own.
    EXPECT_EQ(std::ftell(f), 0);
    Palette* q = pres_PaletteFileRead(f);
    ASSERT_TRUE(q);
    for (int i = 0; i < PALETTE_SCHEME; i++) EXPECT_TRUE(pres_ColorEqual(&pal.scheme[i], &q->scheme[i]));
    for (int i = 0; i < PALETTE_FURTHER; i++) EXPECT_TRUE(pres_ColorEqual(&pal.further[i], &q->further[i]));
    glx_StringFree(q->name);
    glx_MemFree(q);
    std::fclose(f);
    // 20 scheme colours: 16 kept, 4 dropped; 10 further: the rest zero.
    FILE* g = std::tmpfile();
    // The second file is written item by item, because its counts differ from the sizes of the
    // palette arrays.
    QxdrStream* s = qxdr_create(QXDR_ENCODE, g);
    int32_t flag = 0, n1 = 20, n2 = 10;
    qxdr_bool(s, &flag);
    qxdr_kit_string(s, &pal.name);
    qxdr_int(s, &n1);
    for (int i = 0; i < 20; i++) {
        ColorValue c{};
        // The scheme colours carry their index in red and the further ones in green. The checks
        // below find these in bytes[1] and bytes[2].
        pres_ColorSetRGB(&c, i, 0, 0);
        pres_QxdrColor(s, &c);
    }
    qxdr_int(s, &n2);
    for (int i = 0; i < 10; i++) {
        ColorValue c{};
        pres_ColorSetRGB(&c, 0, i, 0);
        pres_QxdrColor(s, &c);
    }
    qxdr_destroy(s);
    std::rewind(g);
    Palette* r = pres_PaletteFileRead(g);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->scheme[15].c.bytes[1], 15);
    // This also shows that the 4 dropped scheme colours were read past. Had the reader stopped
    // after 16, the second count and its colours would be taken from the wrong place.
    EXPECT_EQ(r->further[9].c.bytes[2], 9);
    EXPECT_EQ(r->further[10].kind, 0);
    EXPECT_EQ(r->further[10].c.bytes[2], 0);
    glx_StringFree(r->name);
    glx_MemFree(r);
    std::fclose(g);
    // A count beyond the file is refused before anything is allocated.
    std::vector<unsigned char> big = v;
    // One byte of reference flag, then the name: a 4-byte type word, a 1-byte flag, a 4-byte
    // length and 6 characters of 2 bytes for "Sunset". The scheme count therefore starts at byte
    // 22.
    size_t count_at = 1 + 4 + 1 + 4 + 2 * 6;
    // The largest positive 32-bit count, so it passes a test for negative numbers and has to be
    // caught by its size.
    PutBe32(big, count_at, 0x7FFFFFFF);
    FILE* h = TempWith(big);
    EXPECT_EQ(pres_PaletteFileRead(h), nullptr);
    std::fclose(h);
    glx_StringFree(pal.name);
}

TEST(Transfer, StyleFilePreviewAndSizeLimit) {
    Presentation* p = pres_New();
    p->style->name = glx_StringFromNative("Blue sky");
    const std::string scratch = kvt::ScratchPath("style");
    const char* path = scratch.c_str();
    GlxChar* kp = glx_StringFromNative(path);
    FILE* f = pres_StyleFileCreate(kp, 0);
    ASSERT_TRUE(f);
    ASSERT_EQ(pres_StyleFileWrite(f, p->style), 0);
    pres_StyleFileClose(f);
    GlxChar* name = nullptr;
    // Results the caller does not want are passed as null. Here just the name is asked for.
    ASSERT_EQ(pres_StyleFilePreview(kp, &name, nullptr, nullptr), 0);
    EXPECT_EQ(glx_StringToStd(name), "Blue sky");
    glx_StringFree(name);
    struct stat st{};
    ::stat(path, &st);
    // Without this check the truncate below could lengthen a small file instead of cutting it
    // short.
    ASSERT_GE(st.st_size, 1000);
    ASSERT_EQ(::truncate(path, 1000), 0);
    // 1000 bytes is the smallest size that still opens. The same file cut to 999 is refused
    // further down.
    FILE* g = pres_StyleFileOpen(kp);
    EXPECT_TRUE(g);
    if (g) pres_StyleFileClose(g);
    // The preview of a file cut short fails without a trace line, and
    // leaves the trace switch as it found it.
    for (int tracing : {1, 0}) {
        SCOPED_TRACE(tracing);
        // Both switch states are tried, since a preview that simply turned tracing on or off at
        // its end would pass with one of them.
        if (tracing) dbg_trace_on();
        else dbg_trace_off();
        GlxImage* thumb = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_NE(pres_StyleFilePreview(kp, nullptr, &thumb, nullptr), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(thumb, nullptr);
        EXPECT_EQ(dbg_trace_is_on(), tracing);
    }
    // A file that cannot be opened is told, with why; one too short to be
    // a style file is passed over without a word.
    static std::vector<std::string> told;
    // Starts from the hooks in force and replaces the notice alone, so the other shell calls work
    // as before.
    PresShellHooks shell = *pres_ShellHooks();
    shell.notice = [](const char* tag, const GlxChar*, int) {
        told.push_back(tag);
        return 1;
    };
    // A copy by value, taken before the change, from which the test restores the hooks at its end.
    const PresShellHooks before = *pres_ShellHooks();
    pres_SetShellHooks(&shell);
    ASSERT_EQ(::truncate(path, 999), 0);
    EXPECT_EQ(pres_StyleFileOpen(kp), nullptr);
    EXPECT_TRUE(told.empty());
    // Growing the file again fills it with zero bytes and takes it past the size limit, so the
    // failure that follows comes from the permissions.
    ASSERT_EQ(::truncate(path, 1200), 0);
    if (::geteuid() != 0) {   // root reads it all
        ::chmod(path, 0);
        EXPECT_EQ(pres_StyleFileOpen(kp), nullptr);
        EXPECT_EQ(told, std::vector<std::string>{"FT1012"});
        ::chmod(path, 0600);
    }
    // Emptied so that the next comparison sees just the notice for the missing file, which has a
    // tag different from that of an unreadable one.
    told.clear();
    ::unlink(path);
    EXPECT_EQ(pres_StyleFileOpen(kp), nullptr);
    EXPECT_EQ(told, std::vector<std::string>{"FT1013"});
    pres_SetShellHooks(&before);
    glx_StringFree(kp);
    pres_Destroy(p);
}

// A selection whose entry names no item (a damaged file; the program never
// writes one) is refused and freed, never handed to a paste.
TEST(Transfer, SelectionEntryWithoutItemIsRefused) {
    Ll2List* sel = ll2_create();
    // The entry is built directly, because the clip_SelAdd calls take an existing item.
    ll2_append(sel, clip_SelEntryNew(SEL_SCENE, nullptr));
    // Writing such a list succeeds. The refusal belongs to the reader, which must also leave the
    // item pointer null.
    ASSERT_EQ(clip_WriteClipboard(sel, CLIP_SELECTION), 0);
    void* item = nullptr;
    int32_t kind = -1;
    EXPECT_NE(clip_ReadClipboard(&item, &kind, nullptr), 0);
    EXPECT_EQ(item, nullptr);
    ll2_destroy(sel, [](void* d, void*) { clip_SelEntryFree(static_cast<SelEntry*>(d)); return 0; }, nullptr);
}
