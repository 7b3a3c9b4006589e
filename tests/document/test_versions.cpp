// Records of older files, built by hand byte by byte as those versions
// wrote them, read through the version gates.
#include <gtest/gtest.h>
#include "doc_test_util.h"
#include "core/qxdr_kit.h"

namespace {
// Writes the items of older records with the serialiser's primitives.
struct OldWriter {
    FILE* f;
    QxdrStream* s;
    uint32_t v;
    explicit OldWriter(uint32_t version) : f(std::tmpfile()), s(qxdr_create(QXDR_ENCODE, f)), v(version) {}
    void Int(int32_t x) { qxdr_int(s, &x); }
    void Bool(int32_t x) { qxdr_bool(s, &x); }
    void Float(float x) { qxdr_float(s, &x); }
    void UShort(uint16_t x) { qxdr_u_short(s, &x); }
    void Null() { Bool(1); Int(0); }
    // Counted characters: 8-bit before 1.0.11, 16-bit from then on.
    void Chars(const char* t) {
        size_t n = std::strlen(t);
        Bool(1);
        if (v < 0x0100000Bu) {
            Int(int32_t(n));
            for (size_t i = 0; i < n; i++) {
                uint8_t c = uint8_t(t[i]);
                qxdr_u_char(s, &c);
            }
        } else {
            Int(int32_t(2 * n));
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
        if (v < 0x00090047u) {                       // colour and font of the whole text
            Int(0); uint8_t z = 0; for (int i = 0; i < 3; i++) qxdr_u_char(s, &z);
            Font("Arial");
        }
        Int(12);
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
        Int(int32_t(std::strlen(t) - 1));
    }
    void Scene(uint32_t slide_time) {
        Bool(0);
        Int(22);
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
    void Presentation() {
        Bool(0);
        Int(24);
        Int(int32_t(v));
        Null();                                       // no glyph table
        if (v > 0x0100000Eu) Bool(0);                 // placeholders shown
        if (v > 0x0100000Fu) KString("about");
        if (v <= 0x00090047u) Int(99);               // dropped word
        if (v > 0x00090047u) Bool(1);                 // show flag
        Bool(1); Bool(0); Bool(1); Int(3); Int(4);
        for (float x : {792.f, 612.f, 9.f, 9.f, 9.f, 9.f}) Float(x);
        Bool(0);                                      // print settings, new
        Int(1); Float(100);
        for (int i = 0; i < 9; i++) Bool(0);
        UShort(2); UShort(0); UShort(0);
        if (v > 0x0100000Du) {
            KString("out.ps");
        } else {
            Int(25); KString("out.ps");              // a kit path
        }
        Int(27); Bool(0);                             // no printer name
        Int(0); Int(0); Int(0); Int(4);
    }
    FILE* Done() {
        qxdr_destroy(s);
        std::rewind(f);
        return f;
    }
};
}  // namespace

TEST(Versions, SceneRecordGates) {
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
        EXPECT_EQ(p->placeholders_hidden, c.hidden) << std::hex << c.version;
        EXPECT_EQ(glx_StringToStd(p->description), c.description) << std::hex << c.version;
        EXPECT_EQ(p->show_flag, c.show) << std::hex << c.version;
        EXPECT_EQ(p->show_start, 3u);
        EXPECT_EQ(p->print->copies, 2);
        EXPECT_EQ(glx_StringToStd(p->print->file_name), "out.ps");
        EXPECT_EQ(p->expand_all, 1);
        glx_StringFree(p->description);
        prn_SettingsFree(p->print);
        glx_MemFree(p);
        std::fclose(f);
    }
}
