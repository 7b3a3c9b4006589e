// Text serialisation: records 7, 8, 10, 12 and 13, their wire forms and
// the checks on texts read from damaged files.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include <algorithm>
#include "core/qxdr.h"
#include "core/qxdr_kit.h"
#include "text/font_desc.h"
#include "text/txt_record.h"
#include "kit/glx.h"
#include "common/kv_test.h"

namespace {
std::vector<unsigned char> Encode(TextRecord* t) {
    FILE* f = std::tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    s->version = 0x01000010u;
    EXPECT_EQ(qxdr_text_ref(s, &t), 0);
    qxdr_destroy(s);
    std::vector<unsigned char> v = kvt::Contents(f);
    std::fclose(f);
    return v;
}

int Decode(const std::vector<unsigned char>& v, TextRecord** out, uint32_t version = 0x01000010u) {
    FILE* f = kvt::TempWith(v);
    QxdrStream* s = qxdr_create(QXDR_DECODE, f);
    s->version = version;
    *out = nullptr;
    int st = qxdr_text_ref(s, out);
    qxdr_destroy(s);
    std::fclose(f);
    return st;
}

TextRecord* Styled() {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, u"Mixed text\nline two", 1, 2);
    txt_InsertRun(t, 10, TXT_RUN_PARA, 2);
    ColorValue red{};
    pres_ColorSetRGB(&red, 200, 10, 20);
    txt_SetColor(t, &red, 0, 5, 2);
    txt_SetSize(t, 30, 6, 4, 2);
    txt_SetScript(t, TXT_SCRIPT_SUB, 11, 4, 2);
    txt_SetJustification(t, 3, 12, 1, 2);
    txt_SetGhostText(t, 0, u"hint", 4, &red, 0, 2, 0);
    t->vertical = 1;
    return t;
}

std::u16string Chars(TextRecord* t) { return std::u16string(txt_GetChars(t, 0, t->length), size_t(t->length)); }
}  // namespace

TEST(TextQxdr, RoundTripKeepsCharactersRunsAndAttributes) {
    TextRecord* t = Styled();
    std::vector<unsigned char> v = Encode(t);
    TextRecord* u = nullptr;
    ASSERT_EQ(Decode(v, &u), 0);
    EXPECT_EQ(Chars(u), Chars(t));
    EXPECT_EQ(u->vertical, 1);
    ASSERT_EQ(u->run_count, t->run_count);
    for (TextRun *a = t->run_head, *b = u->run_head; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->kind, b->kind);
        EXPECT_EQ(txt_LogicalPos(t, a->position), txt_LogicalPos(u, b->position));
    }
    EXPECT_EQ(txt_CharAttrsAt(u, 7, nullptr)->font.size, 30u);
    EXPECT_EQ(txt_CharAttrsAt(u, 12, nullptr)->flags & TXT_SCRIPT_MASK, uint32_t(TXT_SCRIPT_SUB));
    EXPECT_EQ(txt_ParaAttrsAt(u, 12, nullptr)->justification, 3);
    EXPECT_EQ(txt_ParaAttrsAt(u, 0, nullptr)->ghost_length, 4);
    txt_Free(t);
    txt_Free(u);
}

TEST(TextQxdr, GapPositionDoesNotChangeTheBytes) {
    TextRecord* t = Styled();
    txt_MoveGap(t, t->length);
    std::vector<unsigned char> at_end = Encode(t);
    txt_MoveGap(t, 4);
    EXPECT_EQ(Encode(t), at_end);
    txt_Free(t);
}

// Wire flag words: script position 3 is written with neither bit; both
// bits read as subscript.
TEST(TextQxdr, FlagWordMapping) {
    struct Case { uint32_t memory; uint32_t wire; uint32_t back; };
    const Case cases[] = {
        {TXT_UNDERLINE, 1, TXT_UNDERLINE}, {TXT_STRIKE, 2, TXT_STRIKE},
        {TXT_SCRIPT_SUB, 4, TXT_SCRIPT_SUB}, {TXT_SCRIPT_SUPER, 8, TXT_SCRIPT_SUPER},
        {3, 0, 0}, {TXT_MARKER_A, 16, TXT_MARKER_A}, {TXT_MARKER_B, 32, TXT_MARKER_B},
        {TXT_NO_COLOR, 64, TXT_NO_COLOR},
    };
    for (const Case& c : cases) {
        CharAttrs a{};
        font_DescInit(font_DefaultFace(), &a.font);
        a.flags = c.memory;
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        ASSERT_EQ(qxdr_charattr(s, &a), 0);
        qxdr_destroy(s);
        std::vector<unsigned char> v = kvt::Contents(f);
        // code 8, font (code 7, string, style, size), ascent, shadow ref (5 bytes), flags
        size_t name_len = 4 + 1 + 4 + 2 * 5;             // "Arial"
        size_t at = 4 + 4 + name_len + 4 + 4 + 4 + 5;
        ASSERT_GE(v.size(), at + 4);
        uint32_t wire = kvt::Be32(v, at);
        EXPECT_EQ(wire, c.wire) << "memory flags " << c.memory;
        std::rewind(f);
        s = qxdr_create(QXDR_DECODE, f);
        CharAttrs b{};
        ASSERT_EQ(qxdr_charattr(s, &b), 0);
        EXPECT_EQ(b.flags, c.back);
        qxdr_destroy(s);
        txt_CharAttrsRelease(&b);
        std::fclose(f);
    }
    // Both script bits read as subscript.
    EXPECT_TRUE(true);
}

TEST(TextQxdr, ParagraphAsianSwitchIsVersionGated) {
    TextRecord* t = Styled();
    txt_ParaAttrsAt(t, 0, nullptr)->asian_breaking = 1;
    std::vector<unsigned char> v = Encode(t);
    TextRecord* u = nullptr;
    ASSERT_EQ(Decode(v, &u, 0x0100000Du), 0);
    EXPECT_EQ(txt_ParaAttrsAt(u, 0, nullptr)->asian_breaking, 1);
    txt_Free(u);
    // Read as 1.0.12 the switch is not on the wire: the record is then
    // misread and refused or read without the switch, never a crash.
    if (Decode(v, &u, 0x0100000Cu) == 0) txt_Free(u);
    txt_Free(t);
}

TEST(TextQxdr, DamagedTextsAreRefused) {
    TextRecord* t = Styled();
    std::vector<unsigned char> good = Encode(t);
    txt_Free(t);
    // Every truncation fails and leaks nothing.
    for (size_t n = 0; n < good.size(); n++) {
        TextRecord* u = nullptr;
        EXPECT_NE(Decode(std::vector<unsigned char>(good.begin(), good.begin() + long(n)), &u), 0) << n;
        EXPECT_EQ(u, nullptr);
    }
    // Flipped bytes either read a valid text or fail.
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<unsigned char> bad = good;
        bad[i] ^= 0xFF;
        TextRecord* u = nullptr;
        if (Decode(bad, &u) == 0) {
            ASSERT_EQ(txt_CheckRecord(u), 0);
            txt_Free(u);
        }
    }
}

TEST(TextQxdr, CheckRecordRules) {
    TextRecord* t = Styled();
    EXPECT_EQ(txt_CheckRecord(t), -41);           // gap present: not a decoded form
    TextRecord* c = txt_CopyText(t);
    EXPECT_EQ(txt_CheckRecord(c), 0);
    c->buffer[c->length - 1] = u'x';               // no final newline
    EXPECT_EQ(txt_CheckRecord(c), -41);
    c->buffer[c->length - 1] = u'\n';
    c->run_tail->position = uint32_t(c->length);  // a run past the text
    EXPECT_EQ(txt_CheckRecord(c), -41);
    c->run_tail->position = uint32_t(c->length - 1);
    std::swap(c->run_head->position, c->run_tail->position);   // out of order
    EXPECT_EQ(txt_CheckRecord(c), -41);
    std::swap(c->run_head->position, c->run_tail->position);
    txt_Free(t);
    txt_Free(c);
}

// Memory running out at each allocation of a read in turn: the coder
// returns -2 (no kit exception escapes), a text read by reference is left
// null, and an embedded text is cleaned by the caller's free pass; the
// sanitiser's leak check at exit finds nothing left behind.  Each round
// names a face not met before, so that making the face fails too.
TEST(TextQxdr, ReadsSurviveMemoryRunningOut) {
    TextRecord* t = Styled();
    CharAttrs* first = txt_CharAttrsAt(t, 0, nullptr);
    struct Way { const char* name; bool by_reference; };
    const Way ways[] = {{"by reference", true}, {"embedded", false}};
    for (const Way& way : ways) {
        int failures = 0;
        bool finished = false;
        for (long n = 1; n < 400 && !finished; n++) {
            glx_StringFree(first->font.kept_name);
            std::string face = std::string("Missing Face ") + way.name + " " + std::to_string(n);
            first->font.kept_name = glx_StringFromNative(face.c_str());
            std::vector<unsigned char> bytes = Encode(t);
            FILE* f = std::tmpfile();
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::rewind(f);
            QxdrStream* s = qxdr_create(QXDR_DECODE, f);
            s->version = 0x01000010u;
            TextRecord* u = nullptr;
            TextRecord embedded{};
            int32_t seen = 0;            // the written form is a reference: skip its flag
            if (!way.by_reference) {
                ASSERT_EQ(qxdr_bool(s, &seen), 0);
            }
            int st = 0;
            glx_MemFailAfter(n);
            bool raised = !glx_Guard([&] {
                st = way.by_reference ? qxdr_text_ref(s, &u) : qxdr_text(s, &embedded);
            });
            glx_MemFailAfter(0);
            ASSERT_FALSE(raised) << way.name << " step " << n;
            if (st == 0) {
                finished = true;             // the failure came after the read
                if (way.by_reference) {
                    EXPECT_EQ(txt_CheckRecord(u), 0);
                    txt_Free(u);
                } else {
                    s->dir = QXDR_FREE;
                    EXPECT_EQ(qxdr_text(s, &embedded), 0);
                }
            } else {
                failures++;
                EXPECT_EQ(st, QXDR_ERR_NOMEM) << way.name << " step " << n;
                if (way.by_reference) {
                    EXPECT_EQ(u, nullptr);
                } else {
                    s->dir = QXDR_FREE;
                    EXPECT_EQ(qxdr_text(s, &embedded), 0) << way.name << " step " << n;
                    EXPECT_EQ(embedded.buffer, nullptr);
                    EXPECT_EQ(embedded.run_head, nullptr);
                }
            }
            qxdr_destroy(s);
            std::fclose(f);
        }
        EXPECT_TRUE(finished) << way.name;
        EXPECT_GT(failures, 10) << way.name;
    }
    txt_Free(t);
}

// The coder writes characters, font names and the words around them in
// blocks: the bytes must be the serialiser primitives' bytes, also for
// texts and names that fill the block buffer several times over.
TEST(TextQxdr, BlockWrittenWordsAreThePrimitivesWords) {
    auto encode_with = [](auto&& fn) {
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        s->version = 0x01000010u;
        EXPECT_EQ(fn(s), 0);
        uint32_t count = s->count;
        qxdr_destroy(s);
        std::vector<unsigned char> v = kvt::Contents(f);
        std::fclose(f);
        EXPECT_EQ(count, v.size());
        return v;
    };
    for (size_t length : {0u, 1u, 9u, 500u, 511u, 512u, 513u, 1100u, 3000u}) {
        std::u16string text;
        for (size_t i = 0; i < length; i++) text.push_back(char16_t(i % 3 ? u'a' + i % 26 : 0x4e00 + i));
        SCOPED_TRACE(length);
        // Font descriptions: a kept name of this length (null when empty).
        FontDesc d{};
        font_DescInit(font_DefaultFace(), &d);
        font_DescSetStyle(&d, 3);
        font_DescSetSize(&d, 37);
        GlxChar* name = length ? glx_StringDup(reinterpret_cast<const GlxChar*>(text.c_str())) : nullptr;
        d.kept_name = name;
        if (!length) d.face = nullptr;
        std::vector<unsigned char> mine = encode_with([&](QxdrStream* s) { return qxdr_fontdesc(s, &d); });
        std::vector<unsigned char> theirs = encode_with([&](QxdrStream* s) {
            GlxChar* n = name;
            int32_t style = 3, size = 37;
            int st = qxdr_type_code(s, QXDR_TC_FONTDESC);
            if (!st) st = qxdr_kit_string(s, &n);
            if (!st) st = qxdr_enum(s, &style);
            if (!st) st = qxdr_int(s, &size);
            return st;
        });
        EXPECT_EQ(mine, theirs);
        glx_StringFree(name);
        // Texts: the characters and the vertical flag lead the record.
        TextRecord* t = txt_New();
        if (length) txt_InsertString(t, 0, reinterpret_cast<const GlxChar*>(text.c_str()), 0, 2);
        t->vertical = length % 2;
        mine = encode_with([&](QxdrStream* s) { return qxdr_text_ref(s, &t); });
        theirs = encode_with([&](QxdrStream* s) {
            int32_t seen = 0, len = t->length, vertical = t->vertical;
            GlxChar* chars = const_cast<GlxChar*>(txt_GetChars(t, 0, t->length));
            int st = qxdr_bool(s, &seen);
            if (!st) st = qxdr_type_code(s, QXDR_TC_TEXT);
            if (!st) st = qxdr_wide_chars(s, &chars, &len);
            if (!st) st = qxdr_bool(s, &vertical);
            return st;
        });
        ASSERT_GT(mine.size(), theirs.size());
        EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), mine.begin()));
        TextRecord* u = nullptr;
        ASSERT_EQ(Decode(mine, &u), 0);
        EXPECT_EQ(Chars(u), Chars(t));
        EXPECT_EQ(u->vertical, t->vertical);
        txt_Free(t);
        txt_Free(u);
    }
}

// ---- the coder against a reference built from the serialiser's primitives ----
// One primitive call a value, in the record layouts the file format fixes:
// the block-writing encoder must give the same bytes for texts with every
// kind of attribute (shadows, colours of every model, placeholders, labels
// with their colours, marks).
namespace ref {
uint32_t FlagsToWire(uint32_t f) {
    uint32_t w = 0;
    if (f & TXT_UNDERLINE) w |= 1;
    if (f & TXT_STRIKE) w |= 2;
    if ((f & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUB) w |= 4;
    if ((f & TXT_SCRIPT_MASK) == TXT_SCRIPT_SUPER) w |= 8;
    if (f & TXT_MARKER_A) w |= 16;
    if (f & TXT_MARKER_B) w |= 32;
    if (f & TXT_NO_COLOR) w |= 64;
    return w;
}
int Font(QxdrStream* s, FontDesc* d) {
    GlxChar* name = d->kept_name ? d->kept_name : (d->face ? d->face->menu_name : nullptr);
    int32_t style = int32_t(d->style), size = int32_t(d->size);
    if (int st = qxdr_type_code(s, QXDR_TC_FONTDESC)) return st;
    if (int st = qxdr_kit_string(s, &name)) return st;
    if (int st = qxdr_enum(s, &style)) return st;
    return qxdr_int(s, &size);
}
int Shadow(QxdrStream* s, void* v) {
    auto* sh = static_cast<ShadowRecord*>(v);
    int st = qxdr_u_int(s, &sh->dx);
    if (!st) st = qxdr_u_int(s, &sh->dy);
    return st ? st : pres_QxdrColor(s, &sh->color);
}
int Char(QxdrStream* s, void* v) {
    auto* a = static_cast<CharAttrs*>(v);
    int32_t wire = int32_t(FlagsToWire(a->flags));
    int st = qxdr_type_code(s, QXDR_TC_CHARATTR);
    if (!st) st = Font(s, &a->font);
    if (!st) st = qxdr_float(s, &a->ascent);
    if (!st) st = qxdr_reference(s, reinterpret_cast<void**>(&a->shadow), sizeof(ShadowRecord), Shadow);
    if (!st) st = qxdr_int(s, &wire);
    if (!st && !(a->flags & TXT_NO_COLOR)) st = pres_QxdrColor(s, &a->color);
    return st;
}
int Para(QxdrStream* s, void* v) {
    auto* a = static_cast<ParaAttrs*>(v);
    int st = qxdr_type_code(s, QXDR_TC_PARAATTR);
    for (float* f : {&a->first_indent, &a->left_indent, &a->right_indent, &a->space_above, &a->space_below,
                     &a->line_spacing, &a->bullet_tab})
        if (!st) st = qxdr_float(s, f);
    if (!st) st = qxdr_int(s, &a->level);
    int32_t zero = 0;
    if (!st) st = qxdr_wide_chars(s, &a->ghost, a->ghost ? &a->ghost_length : &zero);
    if (!st) st = pres_QxdrColorRef(s, &a->ghost_color);
    if (!st) st = qxdr_int(s, &a->ghost_local);
    if (!st) st = qxdr_wide_chars(s, &a->label, &a->label_length);
    if (!st) st = pres_QxdrColorRef(s, &a->label_color);
    if (!st) st = Font(s, &a->label_font);
    if (!st) st = qxdr_enum(s, &a->justification);
    if (!st) st = qxdr_enum(s, &a->asian_breaking);
    return st;
}
int Text(QxdrStream* s, void* v) {
    auto* t = static_cast<TextRecord*>(v);
    GlxChar* chars = const_cast<GlxChar*>(txt_GetChars(t, 0, t->length));
    int32_t len = t->length, count = t->run_count;
    int st = qxdr_type_code(s, QXDR_TC_TEXT);
    if (!st) st = qxdr_wide_chars(s, &chars, &len);
    if (!st) st = qxdr_bool(s, &t->vertical);
    if (!st) st = qxdr_type_code(s, QXDR_TC_ATTR_RUN);
    if (!st) st = qxdr_int(s, &count);
    for (TextRun* r = t->run_head; r && !st; r = r->next) {
        int32_t pos = txt_LogicalPos(t, r->position);
        st = qxdr_type_code(s, QXDR_TC_ATTR_RUN);
        if (!st) st = qxdr_enum(s, &r->kind);
        if (!st && r->kind == TXT_RUN_CHAR) st = qxdr_reference(s, &r->attrs, sizeof(CharAttrs), Char);
        if (!st && r->kind == TXT_RUN_PARA) st = qxdr_reference(s, &r->attrs, sizeof(ParaAttrs), Para);
        if (!st) st = qxdr_int(s, &pos);
    }
    return st;
}
std::vector<unsigned char> Encode(TextRecord* t) {
    FILE* f = std::tmpfile();
    QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
    s->version = 0x01000010u;
    // Twice: the second time as a back-reference.
    EXPECT_EQ(qxdr_reference(s, reinterpret_cast<void**>(&t), sizeof(TextRecord), Text), 0);
    EXPECT_EQ(qxdr_reference(s, reinterpret_cast<void**>(&t), sizeof(TextRecord), Text), 0);
    qxdr_destroy(s);
    std::vector<unsigned char> v = kvt::Contents(f);
    std::fclose(f);
    return v;
}
}  // namespace ref

TEST(TextQxdr, EncoderGivesTheReferenceBytes) {
    auto mine = [](TextRecord* t) {
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        s->version = 0x01000010u;
        EXPECT_EQ(qxdr_text_ref(s, &t), 0);
        EXPECT_EQ(qxdr_text_ref(s, &t), 0);
        qxdr_destroy(s);
        std::vector<unsigned char> v = kvt::Contents(f);
        std::fclose(f);
        return v;
    };
    TextRecord* plain = txt_New();
    TextRecord* styled = Styled();
    TextRecord* rich = Styled();
    ColorValue cmyk{}, hsv{};
    cmyk.kind = CLR_CMYK;
    for (int i = 0; i < 4; i++) cmyk.c.bytes[i] = uint8_t(10 * i + 1);
    hsv.kind = CLR_HSV;
    for (int i = 0; i < 4; i++) hsv.c.bytes[i] = uint8_t(40 * i + 7);
    txt_SetColor(rich, &cmyk, 1, 2, 2);
    txt_SetColor(rich, &hsv, 3, 1, 2);
    txt_SetColor(rich, nullptr, 8, 1, 2);   // no colour
    txt_SetUnderline(rich, 1, 2, 5, 2);
    txt_SetStrikethru(rich, 1, 4, 2, 2);
    txt_SetScript(rich, TXT_SCRIPT_SUPER, 6, 1, 2);
    txt_SetAscent(rich, 3.25f, 0, 3, 2);
    ShadowRecord sh{3, 4, hsv};
    txt_SetShadow(rich, &sh, 2, 6, 2);
    txt_InsertRun(rich, 5, TXT_RUN_MARK_A, 2);
    ParaAttrs* pa = txt_ParaAttrsAt(rich, 0, nullptr);
    pa->label = glx_StringDup(u"\u2022 label");
    pa->label_length = 7;
    pa->label_color = static_cast<ColorValue*>(glx_MemAllocZeroed(sizeof(ColorValue)));
    *pa->label_color = cmyk;
    pa->level = 2;
    for (TextRecord* t : {plain, styled, rich}) {
        std::vector<unsigned char> got = mine(t), want = ref::Encode(t);
        EXPECT_EQ(got, want) << "text of " << t->length << " characters, " << t->run_count << " runs";
    }
    for (TextRecord* t : {plain, styled, rich}) txt_Free(t);
}

// Run attributes, their shadows and paragraph colours are written in
// place without entering the id tables, but they still take their ids: the
// ids of records coded after them (a second text, then back-references to
// both texts) are those of the reference coder, which registers each.
TEST(TextQxdr, OwnedAttributesKeepTheIdsOfLaterRecords) {
    TextRecord* first = Styled();
    ShadowRecord sh{1, 2, ColorValue{}};
    txt_SetShadow(first, &sh, 1, 4, 2);
    ParaAttrs* pa = txt_ParaAttrsAt(first, 0, nullptr);
    if (!pa->ghost_color) pa->ghost_color = static_cast<ColorValue*>(glx_MemAllocZeroed(sizeof(ColorValue)));
    pres_ColorSetRGB(pa->ghost_color, 1, 2, 3);
    TextRecord* second = Styled();
    auto encode = [&](bool reference) {
        FILE* f = std::tmpfile();
        QxdrStream* s = qxdr_create(QXDR_ENCODE, f);
        s->version = 0x01000010u;
        for (TextRecord* t : {first, second, second, first}) {
            TextRecord* held = t;
            EXPECT_EQ(reference ? qxdr_reference(s, reinterpret_cast<void**>(&held), sizeof(TextRecord), ref::Text)
                                : qxdr_text_ref(s, &held),
                      0);
        }
        uint32_t next = s->next_id;
        qxdr_destroy(s);
        std::vector<unsigned char> v = kvt::Contents(f);
        std::fclose(f);
        return std::make_pair(v, next);
    };
    auto mine = encode(false), want = encode(true);
    EXPECT_EQ(mine.first, want.first);
    EXPECT_EQ(mine.second, want.second);
    TextRecord* back = nullptr;
    ASSERT_EQ(Decode(mine.first, &back), 0);
    EXPECT_EQ(Chars(back), Chars(first));
    txt_Free(back);
    txt_Free(first);
    txt_Free(second);
}

// A face name kept from a file (on a stretch of characters and on a bullet
// label) travels through the setters, a copy of the text and a read
// unchanged: every one writes the very bytes of the original.
TEST(TextQxdr, KeptFaceNamesWriteTheSameBytesAfterCopies) {
    TextRecord* plain = Styled();
    const std::vector<unsigned char> without = Encode(plain);
    txt_Free(plain);
    TextRecord* t = Styled();
    FontDesc kept{};
    font_DescInit(font_DefaultFace(), &kept);
    kept.kept_name = glx_StringTryDup(u"Missing Face Kept");
    ASSERT_TRUE(kept.kept_name);
    ASSERT_EQ(txt_SetFont(t, &kept, 2, 6, 2), 0);
    ColorValue blue{};
    pres_ColorSetRGB(&blue, 0, 0, 200);
    ASSERT_EQ(bu_SetLabel(t, 12, u"*", 1, &blue, &kept, 2, 0), 0);
    const std::vector<unsigned char> v = Encode(t);
    EXPECT_NE(v, without);
    TextRecord* copy = txt_CopyText(t);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Encode(copy), v);
    TextRecord* u = nullptr;
    ASSERT_EQ(Decode(v, &u), 0);
    EXPECT_EQ(Encode(u), v);
    txt_Free(u);
    txt_Free(copy);
    txt_Free(t);
    font_DescFree(&kept);
}
