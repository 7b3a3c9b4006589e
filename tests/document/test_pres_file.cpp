// Presentation files: round trips, the byte layout of the container, the
// version gates of older files, damaged files and unknown chunks.
#include "doc_test_util.h"
#include "core/dbg.h"

namespace {
// Compares two presentations field by field and hands each pair of scenes to ExpectSameScene. A
// failed ASSERT here leaves only this helper, so a caller goes on with its own checks afterwards.
void ExpectSamePresentation(Presentation* a, Presentation* b) {
    ASSERT_TRUE(b);
    EXPECT_EQ(glx_StringCompare(a->file_description, b->file_description), 0);
    EXPECT_EQ(glx_StringCompare(a->description, b->description), 0);
    EXPECT_EQ(glx_StringCompare(a->style->name, b->style->name), 0);
    EXPECT_EQ(a->placeholders_hidden, b->placeholders_hidden);
    EXPECT_EQ(a->show_loop, b->show_loop);
    EXPECT_EQ(a->show_start, b->show_start);
    EXPECT_EQ(a->page.width, b->page.width);
    EXPECT_EQ(a->page.height, b->page.height);
    EXPECT_EQ(a->print->copies, b->print->copies);
    EXPECT_EQ(a->print->colour, b->print->colour);
    // The counts must match before the paired walk: the loop ends at the shorter list, so surplus
    // scenes on either side would otherwise go unnoticed.
    ASSERT_EQ(a->scenes->count, b->scenes->count);
    for (Ll2Node *m = a->scenes->head, *n = b->scenes->head; m && n; m = m->next, n = n->next)
        ExpectSameScene(static_cast<Scene*>(m->data), static_cast<Scene*>(n->data));
    StyleSheet* x = a->style->sheet;
    StyleSheet* y = b->style->sheet;
    ExpectSameText(x->title_master->title, y->title_master->title);
    for (int i = 0; i < PALETTE_SCHEME; i++)
        EXPECT_TRUE(pres_ColorEqual(&x->palette->scheme[i], &y->palette->scheme[i]));
    ExpectSameChar(x->char_defaults, y->char_defaults);
    ExpectSamePara(x->para_defaults, y->para_defaults);
}
}  // namespace

// A file written and read back must match its source, and the read must also set up state that is
// not compared there: the next id, the modified mark and the current objects.
TEST(PresFile, RoundTripKeepsEveryField) {
    Presentation* p = BuildPresentation();
    int st = 1;
    uint32_t bytes = 0;
    FILE* f = WriteToTemp(p, &st, &bytes);
    ASSERT_EQ(st, 0) << pres_LastError();
    // The byte count reported by the writer has to agree with the real length of the file.
    EXPECT_EQ(long(bytes), long(FileBytes(f).size()));
    Presentation* q = pres_ReadFile(f, nullptr);
    ASSERT_TRUE(q) << pres_LastError();
    ExpectSamePresentation(p, q);
    // The three scenes of the built presentation use ids 1 to 3, so the loaded one must go on at 4
    // and not hand out an id twice.
    EXPECT_EQ(q->next_scene_id, 4);
    EXPECT_EQ(q->modified, 0);
    // Reading makes the loaded presentation the current one and its first scene the current scene,
    // with no further call by the reader's user.
    EXPECT_EQ(pres_Current(), q);
    EXPECT_EQ(pres_CurrentScene(q), pres_FirstScene(q));
    // The scene master's texts are emptied after a load.
    EXPECT_EQ(q->style->sheet->scene_master->title->length, 1);
    std::fclose(f);
    pres_Destroy(q);
    pres_Destroy(p);
}

TEST(PresFile, FirstBytesAndPatchedSizes) {
    Presentation* p = pres_New();
    FILE* f = WriteToTemp(p);
    std::vector<unsigned char> v = FileBytes(f);
    std::fclose(f);
    // Guards the fixed offsets below, the last of which reads bytes 52 to 55; a shorter file would
    // be read past its end.
    ASSERT_GT(v.size(), 60u);
    const unsigned char head[] = {'R', 'I', 'F', 'F'};
    EXPECT_EQ(0, std::memcmp(v.data(), head, 4));
    EXPECT_EQ(Be32(v, 4), v.size() - 8);                 // RIFF size: file length - 8
    EXPECT_EQ(Be32(v, 8), riff_Id("ZEBF"));
    EXPECT_EQ(Be32(v, 12), riff_Id("LIST"));
    // The "hdrl" list holds its 4 byte type, the 8 byte header of "zebh" and 8 bytes of content: 4
    // + 8 + 8 = 20. The next list therefore starts at 12 + 8 + 20 = 40.
    EXPECT_EQ(Be32(v, 16), 20u);
    EXPECT_EQ(Be32(v, 20), riff_Id("hdrl"));
    EXPECT_EQ(Be32(v, 24), riff_Id("zebh"));
    EXPECT_EQ(Be32(v, 28), 8u);
    // The version word: the top byte is major 1 and the low part 0x10 is daily 16, as the trace
    // test further down spells it out.
    EXPECT_EQ(Be32(v, 32), 0x01000010u);
    EXPECT_EQ(Be32(v, 40), riff_Id("LIST"));
    EXPECT_EQ(Be32(v, 44), v.size() - 48);               // the "pres" list runs to the end
    EXPECT_EQ(Be32(v, 48), riff_Id("pres"));
    EXPECT_EQ(Be32(v, 52), riff_Id("prsh"));
    // Walk the chunks of the "pres" list: every size leads to the next id;
    // with no scenes the last chunk is "prsd".
    std::vector<uint32_t> ids;
    // Each step is the 8 byte header plus the stored size, with no padding byte, so one wrongly
    // patched size throws off every id after it. The loop condition keeps the whole header inside
    // the vector.
    for (size_t at = 52; at + 8 <= v.size();) {
        ids.push_back(Be32(v, at));
        at += 8 + Be32(v, at + 4);
    }
    std::vector<uint32_t> expect = {riff_Id("prsh"), riff_Id("stlh"), riff_Id("stld"), riff_Id("msdh"),
                                    riff_Id("msdd"), riff_Id("mtnh"), riff_Id("mtnd"), riff_Id("tsdh"),
                                    riff_Id("tsdd"), riff_Id("ttnh"), riff_Id("ttnd"), riff_Id("prsd")};
    EXPECT_EQ(ids, expect);
    pres_Destroy(p);
}

TEST(PresFile, EmptyPresentationReadsWithoutScenes) {
    Presentation* p = pres_New();
    FILE* f = WriteToTemp(p);
    Presentation* q = pres_ReadFile(f, nullptr);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->scenes->count, 0);
    EXPECT_EQ(pres_CurrentScene(q), nullptr);
    std::fclose(f);
    pres_Destroy(q);
    pres_Destroy(p);
}

TEST(PresFile, UnknownChunkIsSkippedBySize) {
    Presentation* p = BuildPresentation();
    FILE* f = WriteToTemp(p);
    std::vector<unsigned char> v = FileBytes(f);
    std::fclose(f);
    // Insert an unknown chunk of odd size before "prsh", inside "pres".
    std::vector<unsigned char> junk = {'j', 'u', 'n', 'k', 0, 0, 0, 5, 1, 2, 3, 4, 5};
    // Offset 52 is the first chunk of the "pres" list: 12 bytes of RIFF header, 28 of the "hdrl"
    // list, 8 of list header and 4 of list type. The insert is 13 bytes, 8 of header and 5 of
    // content, without a padding byte.
    v.insert(v.begin() + 52, junk.begin(), junk.end());
    // Both enclosing sizes have to grow by the same 13 bytes; otherwise the list would end before
    // its last chunk does and the file would be damaged rather than merely unfamiliar.
    PutBe32(v, 4, uint32_t(v.size() - 8));
    PutBe32(v, 44, uint32_t(v.size() - 48));
    FILE* g = TempWith(v);
    Presentation* q = pres_ReadFile(g, nullptr);
    ASSERT_TRUE(q) << pres_LastError();
    EXPECT_EQ(q->scenes->count, 3);
    std::fclose(g);
    pres_Destroy(q);
    pres_Destroy(p);
}

// Skipping to the outer chunk or a list reads its form or list type (a
// form other than "ZEBF" is refused), and the container's steps are
// traced: the chunks and place holders written, the chunks read and
// skipped.
TEST(PresFile, SkippingToAFormOrListReadsItsTypeAndTheStepsAreTraced) {
    Presentation* p = pres_New();
    // One scene is needed so that the scene records are written and their version words turn up in
    // the trace of the read below.
    pres_InsertScene(pres_SceneNew(p, 0), p, 1, 0);
    dbg_trace_on();
    // Google Test allows one stderr capture at a time, so each capture is fetched before the next
    // one begins.
    testing::internal::CaptureStderr();
    FILE* f = WriteToTemp(p);
    std::string written = testing::internal::GetCapturedStderr();
    std::vector<unsigned char> v = FileBytes(f);
    // Sizes are written as place holders and filled in later. The 8 stored at 28 is the size field
    // of "zebh", the same offset the layout test reads.
    for (const char* line : {"RIFF inserted in file \n", "RIFF Size place holder inserted in file at 4 \n",
                             "ZEBF inserted in file \n", "hdrl inserted in file \n", "pres inserted in file \n",
                             "a size of 8 stored at 28\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    struct Case {
        uint32_t wanted;
        uint32_t form;     // the form type in the file
        int status;
        long at;           // where the stream is after the skip
    };
    // A skip to RIFF ends at 12, after id, size and form type, even when the form is refused. A
    // skip to LIST passes those 12 bytes and then its own id, size and type, ending at 24.
    const Case cases[] = {
        {riff_Id("RIFF"), riff_Id("ZEBF"), 0, 12},
        {riff_Id("RIFF"), riff_Id("AVI "), QXDR_ERR_TYPE, 12},
        {riff_Id("LIST"), riff_Id("ZEBF"), 0, 24},
    };
    for (const Case& c : cases) {
        // The form is set anew for each case, so the refused form of the second case does not
        // carry over into the third.
        PutBe32(v, 8, c.form);
        FILE* g = TempWith(v);
        QxdrStream* s = qxdr_create(QXDR_DECODE, g);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RiffSkip(s, c.wanted), c.status);
        std::string skipped = testing::internal::GetCapturedStderr();
        EXPECT_EQ(qxdr_getpos(s), c.at);
        EXPECT_NE(skipped.find("RiffSkip: pointer = 0,file_size = "), std::string::npos) << skipped;
        qxdr_destroy(s);
        std::fclose(g);
    }
    // The forms were patched only in the vector and its temporary copies, so this file is still
    // intact and can be read in full.
    std::rewind(f);
    testing::internal::CaptureStderr();
    Presentation* q = pres_ReadFile(f, nullptr);
    std::string read = testing::internal::GetCapturedStderr();
    std::fclose(f);
    // Tracing is switched off before the assertion that may leave the test, so a failed read does
    // not leave it on for later tests.
    dbg_trace_off();
    ASSERT_TRUE(q);
    EXPECT_NE(read.find("RIFF size is " + std::to_string(v.size() - 8) + " at 0\n"), std::string::npos) << read;
    EXPECT_NE(read.find("zebh size is 8 at 24\n"), std::string::npos) << read;
    // Every record's version word, as each record names it.
    for (const char* what : {" for zebh\n", " for stlh\n", " for stld\n", " for prsh\n", " sldh\n", " tbnh\n",
                             " tbnd\n", " for sldd\n", "  for prsd\n"})
        EXPECT_NE(read.find(std::string("version of Major = 1, Minor = 0, Daily = 16") + what), std::string::npos)
            << what << read;
    pres_Destroy(q);
    pres_Destroy(p);
}

// Damage to the container is refused, said to the user, and traced with
// the status at the place of the check, under the container's name.
TEST(PresFile, ContainerDamageIsTracedWhereTheCheckFired) {
    Presentation* p = pres_New();
    FILE* f = WriteToTemp(p);
    const std::vector<unsigned char> good = FileBytes(f);
    std::fclose(f);
    struct Case {
        const char* what;
        uint32_t prsh_size;          // the size field of "prsh" (at 56)
        const char* user_text;
        const char* trace;
    };
    // The first size reaches far beyond the file and fails as a chunk. The second fits the file
    // but leaves only 4 bytes for the record, so the failure comes while the record is read.
    const Case cases[] = {
        {"chunk past the end of the file", 0x7ffffff0u, "a chunk runs past the end of the file",
         "qxdr error (status = -1) in riff at line "},
        {"record past the end of its chunk", 4u, "a record runs past the end of its chunk",
         "qxdr error (status = -41) in riff at line "},
    };
    dbg_trace_on();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> v = good;
        // Makes sure offset 56 really is the size field of "prsh" before it is overwritten; after
        // a layout change the cases would damage something else.
        ASSERT_EQ(Be32(v, 52), riff_Id("prsh"));
        PutBe32(v, 56, c.prsh_size);
        FILE* g = TempWith(v);
        testing::internal::CaptureStderr();
        Presentation* q = pres_ReadFile(g, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        std::fclose(g);
        EXPECT_EQ(q, nullptr);
        // Frees a presentation that was loaded against expectation, so that a failed check does
        // not leak as well.
        if (q) pres_Destroy(q);
        EXPECT_NE(std::string(pres_LastError()).find(c.user_text), std::string::npos) << pres_LastError();
        EXPECT_NE(err.find(c.trace), std::string::npos) << err;
    }
    pres_Destroy(p);
}

TEST(PresFile, StyleFileIsNotAPresentation) {
    Presentation* p = pres_New();
    FILE* f = std::tmpfile();
    ASSERT_EQ(pres_StyleFileWrite(f, p->style), 0);
    std::rewind(f);
    // The presentation reader must refuse a style file. Reading the same file as a style
    // afterwards shows that the refusal came from its kind and not from a bad file.
    EXPECT_EQ(pres_ReadFile(f, nullptr), nullptr);
    std::rewind(f);
    Style* s = pres_StyleFileRead(f);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->sheet->scene_master && s->sheet->title_master);
    pres_StyleFree(s);
    std::fclose(f);
    pres_Destroy(p);
}

TEST(PresFile, PreviewTitleReadsOnlyTheHeader) {
    Presentation* p = BuildPresentation();
    FILE* f = WriteToTemp(p);
    std::fseek(f, 0, SEEK_SET);
    GlxChar* d = nullptr;
    ASSERT_EQ(pres_PreviewTitle(f, &d), 0);
    EXPECT_EQ(glx_StringToStd(d), "Quarterly review");
    // The preview leaves the stream at the start, so the whole file can be read next without a
    // rewind.
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
    pres_Destroy(p);
}

// Truncations, bit flips and oversized counts give null and leak nothing.
TEST(PresFile, DamagedFilesGiveNullNeverCrash) {
    Presentation* p = BuildPresentation();
    FILE* f = WriteToTemp(p);
    std::vector<unsigned char> good = FileBytes(f);
    std::fclose(f);
    // Tries every 13th length from the empty file upwards. The full length is never among them, so
    // null is the only right answer each time.
    for (size_t len = 0; len < good.size(); len += 13) {
        FILE* g = TempWith(std::vector<unsigned char>(good.begin(), good.begin() + long(len)));
        EXPECT_EQ(pres_ReadFile(g, nullptr), nullptr) << "length " << len;
        std::fclose(g);
    }
    for (size_t at = 0; at < good.size(); at += 11) {
        std::vector<unsigned char> bad = good;
        // Flips four bits of one byte. The result may or may not load, so nothing is expected of
        // it; a loaded one is destroyed, which also runs the clean-up over odd values.
        bad[at] ^= 0x5A;
        FILE* g = TempWith(bad);
        Presentation* q = pres_ReadFile(g, nullptr);
        if (q) pres_Destroy(q);          // some flips only change a value
        std::fclose(g);
    }
    // Starts after the container headers. The step of 17 is one more than a multiple of 4, so the
    // overwritten word falls on every alignment in turn, and the bound keeps all 4 bytes inside
    // the vector.
    for (size_t at = 52; at + 4 < good.size(); at += 17) {
        std::vector<unsigned char> bad = good;
        PutBe32(bad, at, 0x7FFFFFF0u);   // counts and sizes out of all bounds
        FILE* g = TempWith(bad);
        Presentation* q = pres_ReadFile(g, nullptr);
        if (q) pres_Destroy(q);
        std::fclose(g);
    }
    pres_Destroy(p);
}
