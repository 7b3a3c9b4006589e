// Records of older files, built by hand byte by byte as those versions
// wrote them, read through the version gates.
#include <gtest/gtest.h>
#include "doc_test_util.h"
#include "core/qxdr_kit.h"
#include "core/dbg.h"

namespace {
// Writes the items of older records with the serialiser's primitives.
struct OldWriter {
    // The order of these members matters: they are initialised as declared, and the stream is
    // created from the file.
    FILE* f;
    QxdrStream* s;
    uint32_t v;
    // The version decides which fields the methods below write. It packs major and minor into a
    // byte each and the rest into 16 bits, so 0x00090047 is 0.9.71.
    explicit OldWriter(uint32_t version) : f(std::tmpfile()), s(qxdr_create(QXDR_ENCODE, f)), v(version) {}
    // The coders take pointers because they also decode. These wrappers take values, so that
    // constants can be written in place.
    void Int(int32_t x) { qxdr_int(s, &x); }
    void Bool(int32_t x) { qxdr_bool(s, &x); }
    void Float(float x) { qxdr_float(s, &x); }
    void UShort(uint16_t x) { qxdr_u_short(s, &x); }
    // A shared record that is absent: flag 1 and number 0. Flag 0 would announce a new record
    // whose contents follow.
    void Null() { Bool(1); Int(0); }
    // Counted characters: 8-bit before 1.0.11, 16-bit from then on.
    void Chars(const char* t) {
        size_t n = std::strlen(t);
        // Here the flag means that characters follow, the opposite sense to a record's flag, where
        // 0 brings the contents. A missing string is written as Bool(0) after its type word.
        Bool(1);
        if (v < 0x0100000Bu) {
            Int(int32_t(n));
            for (size_t i = 0; i < n; i++) {
                uint8_t c = uint8_t(t[i]);
                qxdr_u_char(s, &c);
            }
        } else {
            // The count is in bytes, not characters: "Title\n" has 6 characters and is stored with
            // 12.
            Int(int32_t(2 * n));
            // Going through uint8_t first keeps a character above 127 from being sign-extended to
            // 16 bits.
            for (size_t i = 0; i < n; i++) UShort(uint16_t(uint8_t(t[i])));
        }
    }
    void KString(const char* t) { Int(27); Chars(t); }
    void Font(const char* name) { Int(7); KString(name); Int(0); Int(18); }
    void Text(const char* t) {                      // a text record of one paragraph
        Bool(0);                                     // new record
        Int(13);
        Chars(t);
        if (v >= 0x0100000Cu) Bool(0);               // vertical writing
        // The comparison is strict, so 0.9.70 carries these fields and 0.9.71 does not.
        if (v < 0x00090047u) {                       // colour and font of the whole text
            Int(0); uint8_t z = 0; for (int i = 0; i < 3; i++) qxdr_u_char(s, &z);
            Font("Arial");
        }
        Int(12);
        // Two runs follow, one of character and one of paragraph attributes.
        Int(2);
        Int(12); Int(0);                             // character run
        Bool(0); Int(8); Font("Arial"); Float(0); Null(); Int(64);   // no colour
        Int(0);
        Int(12); Int(1);                             // paragraph run on the final newline
        Bool(0); Int(10);
        for (int i = 0; i < 7; i++) Float(float(i));
        Int(1);
        Bool(0); Null(); Int(0); Bool(0); Null(); Font("Arial"); Int(2);
        if (v >= 0x0100000Du) Int(0);
        // The index of the final newline: for "Title\n" the length is 6, so 5 is written. The text
        // must therefore not be empty and has to end in a newline.
        Int(int32_t(std::strlen(t) - 1));
    }
    // The slide time is written as given, with no conversion. Whether it counts seconds or
    // milliseconds is for the reader to settle from the version.
    void Scene(uint32_t slide_time) {
        Bool(0);
        Int(22);
        // The record carries its own version besides the one set on the stream, and the reader
        // checks it.
        Int(int32_t(v));
        Text("Title\n");
        Text("Sub\n");
        Text("Foot\n");
        Null(); Null(); Null();                       // scene object, master drawing, drawing
        Bool(0); Int(0);                              // an empty chart list
        Int(1); Int(2); Int(int32_t(slide_time));
        Bool(1);
        if (v > 0x00090047u) Bool(1);                 // object action
    }
    // Gates written with > start at the version after the one named: the placeholders flag is
    // present from 1.0.15 and the description from 1.0.16.
    void Presentation() {
        Bool(0);
        Int(24);
        Int(int32_t(v));
        Null();                                       // no glyph table
        if (v > 0x0100000Eu) Bool(0);                 // placeholders shown
        if (v > 0x0100000Fu) KString("about");
        // The reader has to consume this word although nothing keeps it. Otherwise 99 would be
        // taken for the start of the next fields.
        if (v <= 0x00090047u) Int(99);               // dropped word
        if (v > 0x00090047u) Bool(1);                 // show flag
        Bool(1); Bool(0); Bool(1); Int(3); Int(4);
        for (float x : {792.f, 612.f, 9.f, 9.f, 9.f, 9.f}) Float(x);
        Bool(0);                                      // print settings, new
        Int(1); Float(100);
        for (int i = 0; i < 9; i++) Bool(0);
        // The first number is the count of copies, which the test expects back as 2.
        UShort(2); UShort(0); UShort(0);
        // Up to 1.0.13 a type word stands before the string. The string itself is the same, so
        // both forms must read back as "out.ps".
        if (v > 0x0100000Du) {
            KString("out.ps");
        } else {
            Int(25); KString("out.ps");              // a kit path
        }
        Int(27); Bool(0);                             // no printer name
        Int(0); Int(0); Int(0); Int(4);
    }
    void Colour(int r, int g, int b) {
        Int(0);
        uint8_t c[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        for (uint8_t x : c) qxdr_u_char(s, &x);
    }
    // The same layout as the paragraph record inside Text, here for the style's defaults. A change
    // to one has to be made in the other.
    void Para() {
        Bool(0); Int(10);
        for (int i = 0; i < 7; i++) Float(float(i));
        Int(1);
        Bool(0); Null(); Int(0); Bool(0); Null(); Font("Arial"); Int(2);
        if (v >= 0x0100000Du) Int(0);
    }
    // Repeats the print settings that Presentation writes in line, so the two have to stay alike.
    void Print() {
        Bool(0);
        Int(1); Float(100);
        for (int i = 0; i < 9; i++) Bool(0);
        UShort(2); UShort(0); UShort(0);
        if (v > 0x0100000Du) KString("out.ps");
        else { Int(25); KString("out.ps"); }
        Int(27); Bool(0);
        Int(0); Int(0); Int(0); Int(4);
    }
    void Style() {
        Int(int32_t(v));                              // stld version
        Bool(0); Int(40);                             // the style
        Bool(0); Int(int32_t(v)); Int(39);            // its style sheet
        Bool(0); KString("Old palette");
        // Each colour holds its index, in red for the first group and in green for the second, so
        // a shifted read shows up as a wrong number. The file test looks for 5 in entry 5.
        Int(16); for (int i = 0; i < 16; i++) Colour(i, 0, 0);
        Int(32); for (int i = 0; i < 32; i++) Colour(0, i, 0);
        // Default paragraph and character attributes are stored from 0.9.71 on.
        if (v > 0x00090046u) {
            Para();
            Bool(0); Int(8); Font("Arial"); Float(0); Null(); Int(64);
        }
        Bool(0); for (float x : {792.f, 612.f, 9.f, 9.f, 9.f, 9.f}) Float(x);
        Print();
        // The one set written here is what the file test counts in glyph_tables.
        Bool(0); Int(1); Bool(0); Int(37);            // one bullet set
    }
    // The array reference accepts four characters and their terminator, so an id of another length
    // does not compile. The returned position must go to End, which closes that chunk.
    long Begin(const char (&id)[5]) { return riff_BeginChunk(s, riff_Id(id)); }
    void End(long at) { riff_EndChunk(s, at); }
    // Writes the four chunks of one scene in the order of ids: a header with id and label, the
    // scene record, and two short chunks that start with the version.
    void SceneChunks(const char (&ids)[4][5], int32_t id, uint32_t slide) {
        auto rid = [](const char (&n)[5]) { return riff_Id(n); };
        long a = riff_BeginChunk(s, rid(ids[0]));
        Int(int32_t(v)); Int(id);
        // Labels came with 1.0.14, so the file test expects none from 1.0.13.
        if (v >= 0x0100000Eu) KString("label");
        End(a);
        a = riff_BeginChunk(s, rid(ids[1]));
        Scene(slide);
        End(a);
        a = riff_BeginChunk(s, rid(ids[2]));
        Int(int32_t(v));
        End(a);
        a = riff_BeginChunk(s, rid(ids[3]));
        Int(int32_t(v)); Int(0); Int(0);
        End(a);
    }
    // A whole presentation file of this version: two scenes.
    void File() {
        // The list lies inside the RIFF chunk, and both stay open while the other chunks are
        // written. They are closed in reverse order at the end.
        long riff = riff_WriteHeader(s);
        long list = riff_BeginPresList(s);
        long a = Begin("prsh");
        Int(int32_t(v)); KString("quorin"); KString("sun");
        uint8_t z = 0;
        qxdr_u_char(s, &z);
        KString("An old talk");
        End(a);
        a = Begin("stlh"); Int(int32_t(v)); KString("Old style"); End(a);
        a = Begin("stld"); Style(); End(a);
        static const char m[4][5] = {"msdh", "msdd", "mtnh", "mtnd"};
        static const char t[4][5] = {"tsdh", "tsdd", "ttnh", "ttnd"};
        static const char sc[4][5] = {"sldh", "sldd", "tbnh", "tbnd"};
        SceneChunks(m, 0, 5);
        // The first two groups have ids of their own and must not be counted among the scenes, of
        // which the test expects two.
        SceneChunks(t, 0, 5);
        a = Begin("prsd"); Presentation(); End(a);
        // The higher id is written first. That lets the test tell file order from id order, and
        // the highest id from the last one read.
        SceneChunks(sc, 7, 5);
        SceneChunks(sc, 3, 6);
        End(list);
        End(riff);
    }
    // Ends the writer: the stream is destroyed and must not be used again. The file is rewound for
    // reading and passes to the caller, who closes it.
    FILE* Done() {
        qxdr_destroy(s);
        std::rewind(f);
        return f;
    }
};
}  // namespace

TEST(Versions, SceneRecordGates) {
    // stored is the number put into the record and slide_ms what must come out. Up to 0.9.71 the
    // value is in seconds, so 5 becomes 5000, while later versions give 4000 unchanged.
    struct Case { uint32_t version; uint32_t stored; uint32_t slide_ms; int32_t action; };
    const Case cases[] = {
        {0x00090046u, 5, 5000, 0},      // 0.9.70: texts carry colour and font
        {0x00090047u, 5, 5000, 0},      // 0.9.71: seconds, no object action
        {0x0100000Au, 4000, 4000, 1},   // 1.0.10: 8-bit characters
        {0x0100000Du, 4000, 4000, 1},   // 1.0.13
        {0x01000010u, 4000, 4000, 1},   // current
    };
    for (const Case& c : cases) {
        OldWriter w(c.version);
        w.Scene(c.stored);
        FILE* f = w.Done();
        QxdrStream* s = qxdr_create(QXDR_DECODE, f);
        // A bare record has no file header to supply the version, so the test sets it on the
        // stream to match the writer.
        s->version = c.version;
        Scene* sc = nullptr;
        ASSERT_EQ(qxdr_scene(s, &sc), 0) << std::hex << c.version;
        qxdr_destroy(s);
        EXPECT_EQ(sc->slide_time, c.slide_ms) << std::hex << c.version;
        EXPECT_EQ(sc->object_action, c.action) << std::hex << c.version;
        EXPECT_EQ(TextOf(sc->title), u"Title\n");
        EXPECT_EQ(sc->layer_flags, 3u);
        pres_SceneDestroy(sc);
        std::fclose(f);
    }
}

TEST(Versions, FutureSceneVersionIsRefused) {
    OldWriter w(0x01000011u);
    w.Scene(1);
    FILE* f = w.Done();
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    // The stream keeps the current version, 1.0.16, while the record says 1.0.17. The refusal must
    // therefore come from the version word inside the record.
    s->version = 0x01000010u;
    Scene* sc = nullptr;
    EXPECT_EQ(qxdr_scene(s, &sc), QXDR_ERR_TYPE);
    EXPECT_EQ(sc, nullptr);
    qxdr_destroy(s);
    std::fclose(f);
}

TEST(Versions, PresentationRecordGates) {
    struct Case { uint32_t version; int32_t hidden; const char* description; int32_t show; };
    const Case cases[] = {
        {0x00090047u, 1, "", 0},          // 0.9.71: dropped word, no show flag
        {0x0100000Du, 1, "", 1},          // 1.0.13: no placeholders flag, no description, a kit path
        {0x0100000Eu, 1, "", 1},
        {0x0100000Fu, 0, "", 1},
        {0x01000010u, 0, "about", 1},
    };
    for (const Case& c : cases) {
        OldWriter w(c.version);
        w.Presentation();
        FILE* f = w.Done();
        QxdrStream* s = qxdr_create(QXDR_DECODE, f);
        s->version = c.version;
        Presentation* p = nullptr;
        ASSERT_EQ(qxdr_presentation(s, &p), 0) << std::hex << c.version;
        qxdr_destroy(s);
        // Files without the flag count as hiding their placeholders. From 1.0.15 on the stored 0
        // is taken.
        EXPECT_EQ(p->placeholders_hidden, c.hidden) << std::hex << c.version;
        EXPECT_EQ(glx_StringToStd(p->description), c.description) << std::hex << c.version;
        EXPECT_EQ(p->show_flag, c.show) << std::hex << c.version;
        EXPECT_EQ(p->show_start, 3u);
        EXPECT_EQ(p->print->copies, 2);
        EXPECT_EQ(glx_StringToStd(p->print->file_name), "out.ps");
        EXPECT_EQ(p->expand_all, 1);
        // The test frees the pieces of this bare record by hand, the description and print
        // settings before the record that points to them.
        glx_StringFree(p->description);
        prn_SettingsFree(p->print);
        glx_MemFree(p);
        std::fclose(f);
    }
}

// Whole files as versions 0.9.71 and 1.0.13 wrote them.
TEST(Versions, OldFilesReadCorrectly) {
    // The slide time is 5 in each file: 0.9.71 means seconds and yields 5000, the later versions
    // mean milliseconds and yield 5.
    struct Case { uint32_t version; uint32_t slide_ms; int32_t hidden; bool labels; };
    const Case cases[] = {
        {0x00090047u, 5000, 1, false},
        {0x0100000Du, 5, 1, false},
        {0x01000010u, 5, 0, true},
    };
    for (const Case& c : cases) {
        OldWriter w(c.version);
        w.File();
        FILE* f = w.Done();
        // No version is set here, as the reader takes it from the file's own chunks.
        Presentation* p = pres_ReadFile(f, nullptr);
        ASSERT_TRUE(p) << std::hex << c.version << " " << pres_LastError();
        EXPECT_EQ(glx_StringToStd(p->file_description), "An old talk");
        EXPECT_EQ(glx_StringToStd(p->style->name), "Old style");
        EXPECT_EQ(glx_StringToStd(p->style->sheet->palette->name), "Old palette");
        EXPECT_EQ(p->style->sheet->palette->scheme[5].c.bytes[1], 5);
        EXPECT_EQ(p->placeholders_hidden, c.hidden);
        EXPECT_EQ(glx_StringToStd(p->print->file_name), "out.ps");
        ASSERT_EQ(p->scenes->count, 2);
        Scene* first = pres_FirstScene(p);
        EXPECT_EQ(first->id, 7);
        EXPECT_EQ(pres_LastScene(p)->id, 3);
        EXPECT_EQ(first->number, 1);
        // One above the highest id in the file, 7. Counting on from the last scene read would give
        // 4, and ids could then meet again.
        EXPECT_EQ(p->next_scene_id, 8);
        EXPECT_EQ(first->slide_time, c.slide_ms);
        EXPECT_EQ(first->label != nullptr, c.labels);
        EXPECT_EQ(TextOf(first->title), u"Title\n");
        EXPECT_EQ(p->style->glyph_tables->count, 1);
        std::fclose(f);
        pres_Destroy(p);
    }
}

// A scene that holds a drawing while no drawing serialiser is registered:
// the read fails with a clear error and frees what it built.
TEST(Versions, DrawingWithoutSerialiserFailsCleanly) {
    OldWriter w(0x01000010u);
    // Repeats the start of Scene() by hand up to the third object reference, where a new record
    // takes the place of the null one.
    w.Bool(0);
    w.Int(22);
    w.Int(0x01000010);
    w.Text("Title\n");
    w.Text("Sub\n");
    w.Text("Foot\n");
    w.Null();
    w.Null();
    w.Bool(0);                       // a new drawing record
    // The record's content does not matter, because the read has to stop before it for want of a
    // serialiser.
    w.Int(1234);
    FILE* f = w.Done();
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    s->version = 0x01000010u;
    Scene* sc = nullptr;
    EXPECT_EQ(qxdr_scene(s, &sc), PRES_ERR_NO_CODER);
    EXPECT_EQ(sc, nullptr);
    EXPECT_NE(std::string(pres_LastError()).find("drawing"), std::string::npos);
    qxdr_destroy(s);
    std::fclose(f);
}

// Damage found by a record coder is traced with the status at the line of
// the check, under the name the presentation records' coders go by.
TEST(Versions, RecordDamageIsTracedWhereTheCheckFired) {
    // Each case pairs a writer of damaged bytes with the coder that reads them. Lambdas without
    // captures fit these plain function pointers.
    struct Case {
        const char* what;
        void (*write)(OldWriter&);
        int (*read)(QxdrStream*);
        int status;
        const char* trace;
    };
    const Case cases[] = {
        {"a drawing without a serialiser",
         [](OldWriter& w) {
             w.Bool(0); w.Int(22); w.Int(0x01000010);
             w.Text("Title\n"); w.Text("Sub\n"); w.Text("Foot\n");
             w.Null(); w.Null();
             w.Bool(0); w.Int(1234);
         },
         [](QxdrStream* s) { Scene* sc = nullptr; return qxdr_scene(s, &sc); },
         PRES_ERR_NO_CODER,
         "qxdr error (status = -60) in outliner_qxdr at line "},
        {"a bullet glyph of unknown kind",
         [](OldWriter& w) { w.Bool(0); w.Int(16); w.Int(2); },
         [](QxdrStream* s) { BulletGlyph* g = nullptr; return qxdr_bullet_glyph(s, &g); },
         QXDR_ERR_TYPE,
         "qxdr error (status = -41) in outliner_qxdr at line "},
    };
    // The trace lines checked below appear on stderr, so tracing has to be on before the first
    // read.
    dbg_trace_on();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldWriter w(0x01000010u);
        c.write(w);
        FILE* f = w.Done();
        QxdrStream* s = qxdr_create(QXDR_DECODE, f);
        s->version = 0x01000010u;
        // Capturing covers the read alone and ends before the checks, so that their own messages
        // are not swallowed.
        testing::internal::CaptureStderr();
        const int st = c.read(s);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(st, c.status);
        // The expected text stops before the line number, so moving the check within its source
        // does not break the test.
        EXPECT_NE(err.find(c.trace), std::string::npos) << err;
        EXPECT_EQ(err.find("pres_records"), std::string::npos) << err;
        qxdr_destroy(s);
        std::fclose(f);
    }
}
