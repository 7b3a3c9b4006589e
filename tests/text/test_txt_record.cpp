// The text record: gap buffer, runs, editing, attribute setters, events
// and undo snapshots.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/evt.h"
#include "core/undo.h"
#include "core/ll2.h"
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include "text/txt_record.h"
#include "kit/glx.h"

namespace {
std::u16string Chars(TextRecord* t) { return std::u16string(txt_GetChars(t, 0, t->length), size_t(t->length)); }

TextRecord* Make(const char16_t* s) {
    TextRecord* t = txt_New();
    txt_InsertString(t, 0, s, 1, 2);
    return t;
}

std::vector<std::pair<int, int>> Runs(TextRecord* t) {
    std::vector<std::pair<int, int>> v;
    for (TextRun* r = t->run_head; r; r = r->next) v.push_back({r->kind, txt_LogicalPos(t, r->position)});
    return v;
}

struct Recorder {
    static std::vector<std::pair<int, TextChange>>& Log() {
        static std::vector<std::pair<int, TextChange>> log;
        return log;
    }
    EventHandler h[2]{};
    Recorder() {
        h[0].category = TXT_EVT_CHANGE_CATEGORY;
        h[1].category = TXT_EVT_SELECT_CATEGORY;
        Log().clear();
        evt_register(h, 2, [](EventRecord* e) {
            TextChange c{};
            if (e->category == TXT_EVT_CHANGE_CATEGORY && e->context) c = *static_cast<TextChange*>(e->context);
            Log().push_back({e->code, c});
            return 1;
        });
    }
    ~Recorder() { evt_unregister(h, 2); }
};
}  // namespace

TEST(TextRecord, NewRecordLayout) {
    TextRecord* t = txt_New();
    EXPECT_EQ(t->length, 1);
    EXPECT_EQ(t->capacity, 32);
    EXPECT_EQ(Chars(t), u"\n");
    EXPECT_EQ(Runs(t), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(t->modified, 1);
    EXPECT_EQ(t->sel_anchor, -1);
    txt_Free(t);
}

TEST(TextRecord, DeleteKeepsTheFinalNewline) {
    TextRecord* t = Make(u"hello");
    Recorder rec;
    EXPECT_EQ(txt_Delete(t, 0, t->length, 0), 5);
    EXPECT_EQ(Chars(t), u"\n");
    EXPECT_EQ(txt_Delete(t, t->length - 1, 1, 0), 0);
    EXPECT_EQ(txt_Delete(t, t->length, 1, 0), -1);
    ASSERT_EQ(rec.Log().size(), 1u);         // only the real deletion announced
    EXPECT_EQ(rec.Log()[0].second.delta, -5);
    txt_Free(t);
}

TEST(TextRecord, InsertGrowsTheGapByRequestPlus32) {
    TextRecord* t = txt_New();
    std::u16string s(size_t(t->gap_length), u'x');
    int32_t gap = t->gap_length;
    txt_Insert(t, 0, s.data(), gap, 1, 2);
    EXPECT_EQ(t->capacity, 1 + gap + 32);
    EXPECT_EQ(t->length, gap + 1);
    txt_Free(t);
}

TEST(TextRecord, GapMovesKeepRunPositions) {
    TextRecord* t = Make(u"abcdef");
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 2, 2, 2);
    auto before = Runs(t);
    txt_MoveGap(t, 0);
    EXPECT_EQ(Runs(t), before);
    txt_MoveGap(t, 5);
    EXPECT_EQ(Runs(t), before);
    EXPECT_EQ(Chars(t), u"abcdef\n");
    txt_Free(t);
}

TEST(TextRecord, InheritingInsertTakesTheRunAfter) {
    TextRecord* t = Make(u"abcd");
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 2, 2, 2);                       // "cd" red
    txt_Insert(t, 2, u"XY", 2, 1, 2);                     // inherit: XY red
    EXPECT_EQ(txt_CharAttrsAt(t, 2, nullptr)->color.c.bytes[1], 255);
    txt_Insert(t, 2, u"Z", 1, 0, 2);                      // no inherit: Z takes "ab"
    EXPECT_NE(txt_CharAttrsAt(t, 2, nullptr)->color.c.bytes[1], 255);
    txt_Free(t);
}

TEST(TextRecord, MarkedRunIsCopiedNotMoved) {
    TextRecord* t = Make(u"ab cd");
    CharAttrs* a = txt_InsertRun(t, 2, TXT_RUN_CHAR, 2)->attrs ? txt_CharAttrsAt(t, 2, nullptr) : nullptr;
    ASSERT_TRUE(a);
    a->flags |= TXT_MARKER_B;
    txt_Insert(t, 2, u"Q", 1, 1, 2);
    CharAttrs* q = txt_CharAttrsAt(t, 2, nullptr);
    EXPECT_EQ(q->flags & TXT_MARKER_B, 0u);
    EXPECT_NE(txt_CharAttrsAt(t, 3, nullptr)->flags & TXT_MARKER_B, 0u);
    txt_Free(t);
}

TEST(TextRecord, JoiningParagraphsKeepsTheFirstParagraphsAttributes) {
    TextRecord* t = Make(u"one\ntwo");
    txt_InsertRun(t, 3, TXT_RUN_PARA, 2);
    txt_SetJustification(t, 1, 0, 1, 2);                  // first paragraph right
    txt_SetJustification(t, 3, 4, 1, 2);                  // second full
    txt_Delete(t, 3, 1, 2);                               // delete the newline between
    EXPECT_EQ(Chars(t), u"onetwo\n");
    EXPECT_EQ(txt_ParaAttrsAt(t, 0, nullptr)->justification, 1);
    int paras = 0;
    for (TextRun* r = t->run_head; r; r = r->next) paras += r->kind == TXT_RUN_PARA;
    EXPECT_EQ(paras, 1);
    txt_Free(t);
}

TEST(TextRecord, SettingAColourMergesEqualRuns) {
    TextRecord* t = Make(u"abcdefgh");
    ColorValue red{}, blue{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    pres_ColorSetRGB(&blue, 0, 0, 255);
    txt_SetColor(t, &red, 2, 2, 2);
    txt_SetColor(t, &blue, 4, 2, 2);
    txt_SetColor(t, &red, 0, 8, 2);                        // over the range: one run
    int chars = 0;
    for (TextRun* r = t->run_head; r; r = r->next)
        chars += r->kind == TXT_RUN_CHAR && txt_LogicalPos(t, r->position) < 8;
    EXPECT_EQ(chars, 1);
    // A range ending inside a run splits it.
    txt_SetUnderline(t, 1, 1, 3, 2);
    EXPECT_EQ(txt_NextCharRunStart(t, 2), 4);
    EXPECT_NE(txt_CharAttrsAt(t, 1, nullptr)->flags & TXT_UNDERLINE, 0u);
    EXPECT_EQ(txt_CharAttrsAt(t, 4, nullptr)->flags & TXT_UNDERLINE, 0u);
    txt_Free(t);
}

TEST(TextRecord, NullColourSetsNoColourAndKeepsTheField) {
    TextRecord* t = Make(u"abc");
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 0, 3, 2);
    txt_SetColor(t, nullptr, 0, 3, 2);
    CharAttrs* a = txt_CharAttrsAt(t, 0, nullptr);
    EXPECT_NE(a->flags & TXT_NO_COLOR, 0u);
    EXPECT_EQ(a->color.c.bytes[1], 255);
    txt_Free(t);
}

TEST(TextRecord, PlaceholderWithLocalFlagIsNotCopiedIntoSplits) {
    TextRecord* t = Make(u"ab");
    txt_SetGhostText(t, 0, u"ghost", 5, nullptr, 1, 2, 0);
    txt_Insert(t, 1, u"\n", 1, 1, 2);
    TextRun* r = txt_InsertRun(t, 1, TXT_RUN_PARA, 2);
    EXPECT_EQ(static_cast<ParaAttrs*>(r->attrs)->ghost, nullptr);
    txt_SetGhostText(t, 0, nullptr, 0, nullptr, 0, 2, 0);  // removes the text only
    EXPECT_EQ(txt_ParaAttrsAt(t, 2, nullptr)->ghost_length, 5);
    txt_Free(t);
}

TEST(TextRecord, ParagraphAndWordBounds) {
    TextRecord* t = Make(u"one two\nthree");
    txt_InsertRun(t, 7, TXT_RUN_PARA, 2);
    EXPECT_EQ(txt_ParagraphStart(t, 0), 0);
    EXPECT_EQ(txt_ParagraphStart(t, 10), 8);
    EXPECT_EQ(txt_ParagraphEnd(t, 2), 7);
    EXPECT_EQ(txt_WordStart(t, 5), 4);
    EXPECT_EQ(txt_WordEnd(t, 4), 6);
    EXPECT_EQ(txt_WordEnd(t, t->length - 1), t->length - 1);
    txt_Free(t);
}

TEST(TextRecord, SelectionEvents) {
    TextRecord* t = txt_New();
    Recorder rec;
    txt_SetSelection(t, 5, 2);
    EXPECT_EQ(t->sel_anchor, 5);
    EXPECT_EQ(t->sel_end, 2);
    txt_ClearSelection(t);
    txt_ClearSelection(t);                                  // empty: no event
    ASSERT_EQ(rec.Log().size(), 2u);
    EXPECT_EQ(rec.Log()[0].first, TXT_EVT_SELECTION_SET);
    EXPECT_EQ(rec.Log()[1].first, TXT_EVT_SELECTION_CLEARED);
    txt_Free(t);
}

TEST(TextRecord, UndoAndRedoOfASnapshotRestoreTextAndRuns) {
    UndoJournal* j = undo_create(16);
    TextRecord* t = Make(u"before");
    auto runs = Runs(t);
    txt_UndoSnapshot(t, j, 1);
    EXPECT_EQ(t->modified, 0);
    txt_UndoSnapshot(t, j, 1);                              // unmodified: nothing recorded
    EXPECT_EQ(j->total, 1);
    txt_Delete(t, 0, 6, 0);
    txt_InsertString(t, 0, u"after!", 1, 0);
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 1, 2, 0);
    auto after_runs = Runs(t);
    undo_undo(j);
    EXPECT_EQ(Chars(t), u"before\n");
    EXPECT_EQ(Runs(t), runs);
    undo_redo(j);
    EXPECT_EQ(Chars(t), u"after!\n");
    EXPECT_EQ(Runs(t), after_runs);
    undo_destroy(j);
    txt_Free(t);
}

// A journal may hold snapshots of a text that is freed before them (a
// text of another presentation, closed since): undoing and redoing them
// then does nothing, and the journal frees them later; the snapshots of
// the texts that live on still swap, a new text at the freed one's
// address included.
TEST(TextRecord, SnapshotsOfAFreedTextSwapNothing) {
    UndoJournal* j = undo_create(16);
    TextRecord* gone = Make(u"gone");
    TextRecord* kept = Make(u"kept");
    txt_UndoSnapshot(gone, j, 1);
    txt_UndoSnapshot(kept, j, 1);
    txt_InsertString(kept, 0, u"still ", 1, 0);
    txt_Free(gone);
    TextRecord* later = Make(u"later");   // may take the freed memory
    for (int round = 0; round < 3; round++) {
        undo_undo(j);
        EXPECT_EQ(Chars(kept), u"kept\n") << round;
        undo_undo(j);
        undo_redo(j);
        undo_redo(j);
        EXPECT_EQ(Chars(kept), u"still kept\n") << round;
        EXPECT_EQ(Chars(later), u"later\n") << round;
    }
    undo_destroy(j);
    txt_Free(kept);
    txt_Free(later);
}

TEST(TextRecord, CopyIsDeepAndGapFree) {
    TextRecord* t = Make(u"copy me");
    txt_MoveGap(t, 3);
    TextRecord* c = txt_CopyText(t);
    EXPECT_EQ(Chars(c), Chars(t));
    EXPECT_EQ(c->gap_length, 0);
    EXPECT_EQ(Runs(c), Runs(t));
    EXPECT_NE(c->run_head->attrs, t->run_head->attrs);
    txt_Free(t);
    txt_Free(c);
}

TEST(TextRecord, ParagraphFormatAnnouncesByLevelChange) {
    TextRecord* t = Make(u"one\ntwo");
    txt_InsertRun(t, 3, TXT_RUN_PARA, 2);
    ParaAttrs v = *txt_ParaAttrsAt(t, 0, nullptr);
    Recorder rec;
    txt_SetParaFormat(t, &v, 0, 1, 0);                     // same level
    ASSERT_EQ(rec.Log().size(), 1u);
    EXPECT_EQ(rec.Log()[0].second.kind, 1);
    v.level = 3;
    txt_SetParaFormat(t, &v, 5, 1, 0);                     // a level changes
    ASSERT_EQ(rec.Log().size(), 2u);
    EXPECT_EQ(rec.Log()[1].second.kind, 2);
    EXPECT_EQ(rec.Log()[1].second.from, 4);
    EXPECT_EQ(txt_ParaAttrsAt(t, 5, nullptr)->level, 3);
    EXPECT_NE(txt_ParaAttrsAt(t, 0, nullptr)->level, 3);
    txt_Free(t);
}

TEST(TextRecord, FilesInAndOut) {
    FILE* f = std::tmpfile();
    std::fputs("from a file", f);
    std::fflush(f);
    std::rewind(f);
    TextRecord* t = Make(u"[]");
    EXPECT_EQ(txt_InsertFile(t, 1, fileno(f), 1), 11);
    EXPECT_EQ(Chars(t), u"[from a file]\n");
    FILE* g = std::tmpfile();
    EXPECT_EQ(txt_WriteRange(t, 1, 4, fileno(g)), 4);
    EXPECT_EQ(txt_WriteRange(t, 10, 100, fileno(g)), 4);  // clipped to the text
    std::rewind(g);
    unsigned char b[16] = {};
    EXPECT_EQ(std::fread(b, 1, 16, g), 16u);
    EXPECT_EQ(b[0], 'f');
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(txt_InsertFile(t, 0, -1, 1), -1);
    std::fclose(f);
    std::fclose(g);
    txt_Free(t);
}

TEST(TextRecord, CollectFontsOnce) {
    TextRecord* t = Make(u"abcdef");
    txt_SetSize(t, 30, 2, 2, 2);
    Ll2List* l = ll2_create();
    txt_CollectFonts(t, l, [](const FontDesc* a, const FontDesc* b) { return font_DescEqual(a, b) ? 0 : 1; });
    EXPECT_EQ(l->count, 2);                                 // 18 and 30 points
    ll2_destroy(l, nullptr, nullptr);
    txt_Free(t);
}

// Positions outside the text change nothing and touch no memory outside
// the record (the sanitizers watch); counts reaching past the text are
// shortened.
TEST(TextRecord, PositionsOutsideTheTextAreRefused) {
    struct Case {
        const char* name;
        void (*op)(TextRecord* t);
        bool changes;           // the text or its runs change
    };
    static const ColorValue red = [] {
        ColorValue c{};
        pres_ColorSetRGB(&c, 255, 0, 0);
        return c;
    }();
    const Case cases[] = {
        {"insert far beyond", [](TextRecord* t) { EXPECT_EQ(txt_Insert(t, 1000, u"xyz", 3, 1, 2), -1); }, false},
        {"insert after the final newline", [](TextRecord* t) { EXPECT_EQ(txt_Insert(t, t->length, u"x", 1, 0, 2), -1); }, false},
        {"insert before the start", [](TextRecord* t) { EXPECT_EQ(txt_Insert(t, -1, u"x", 1, 0, 2), -1); }, false},
        {"insert before the final newline", [](TextRecord* t) { EXPECT_EQ(txt_Insert(t, t->length - 1, u"x", 1, 0, 2), 1); }, true},
        {"delete beyond", [](TextRecord* t) { EXPECT_EQ(txt_Delete(t, 1000, 2, 2), -1); }, false},
        {"colour beyond", [](TextRecord* t) { txt_SetColor(t, &red, 1000, 5, 2); }, false},
        {"colour before the start", [](TextRecord* t) { txt_SetColor(t, &red, -3, 5, 2); }, false},
        {"colour past the end", [](TextRecord* t) { txt_SetColor(t, &red, 2, 1000, 2); }, true},
        {"size with a negative count", [](TextRecord* t) { txt_SetSize(t, 40, 1, -7, 2); }, true},
        {"justification beyond", [](TextRecord* t) { txt_SetJustification(t, 2, 1000, 1, 2); }, false},
        {"paragraph format beyond", [](TextRecord* t) {
            ParaAttrs v = *txt_ParaAttrsAt(t, 0, nullptr);
            v.level = 4;
            txt_SetParaFormat(t, &v, 1000, 1, 2);
        }, false},
        {"ghost text beyond", [](TextRecord* t) { txt_SetGhostText(t, 1000, u"g", 1, nullptr, 0, 2, 0); }, false},
        {"label beyond", [](TextRecord* t) { bu_SetLabel(t, 1000, u"*", 1, nullptr, nullptr, 2, 0); }, false},
        {"run beyond is put at the last place", [](TextRecord* t) { txt_InsertRun(t, 1000, TXT_RUN_CHAR, 2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextRecord* t = Make(u"abc");
        std::u16string chars = Chars(t);
        auto runs = Runs(t);
        c.op(t);
        if (!c.changes) {
            EXPECT_EQ(Chars(t), chars);
            EXPECT_EQ(Runs(t), runs);
        }
        EXPECT_EQ(t->buffer != nullptr && t->length == int32_t(Chars(t).size()), true);
        EXPECT_EQ(Chars(t).back(), u'\n');
        txt_Free(t);
    }
}

// The attributes at a position are those of the run in effect there, the
// same record wherever in the run one asks, and different runs give
// different records.
TEST(TextRecord, AttributesAtAPositionAreTheRunsOwn) {
    TextRecord* t = Make(u"abcdefgh");
    ColorValue red{};
    pres_ColorSetRGB(&red, 255, 0, 0);
    txt_SetColor(t, &red, 4, 3, 2);                       // "efg" red
    TextRun* r1 = nullptr;
    TextRun* r2 = nullptr;
    CharAttrs* a = txt_CharAttrsAt(t, 1, &r1);           // inside the first run
    CharAttrs* b = txt_CharAttrsAt(t, 5, &r2);           // inside the red run
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(a, r1->attrs);
    EXPECT_EQ(b, r2->attrs);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->color.c.bytes[1], 255);
    EXPECT_NE(a->color.c.bytes[1], 255);
    EXPECT_EQ(txt_CharAttrsAt(t, 4, nullptr), b);         // the run's start gives the same record
    EXPECT_EQ(txt_CharAttrsAt(t, 1000, nullptr), txt_CharAttrsAt(t, t->length - 1, nullptr));
    // A run made inside a marked run does not take its marker.
    b->flags |= TXT_MARKER_A;
    TextRun* inner = txt_InsertRun(t, 6, TXT_RUN_CHAR, 2);
    EXPECT_EQ(static_cast<CharAttrs*>(inner->attrs)->flags & TXT_MARKER_A, 0u);
    EXPECT_NE(b->flags & TXT_MARKER_A, 0u);
    txt_Free(t);
}

// A write that fails is reported, never counted as written.
TEST(TextRecord, WriteRangeReportsFailedWrites) {
    TextRecord* t = Make(u"hello");
    FILE* f = std::tmpfile();
    EXPECT_EQ(txt_WriteRange(t, 0, 5, fileno(f)), 5);
    EXPECT_EQ(txt_WriteRange(t, 1000, 5, fileno(f)), -1);
    std::fclose(f);
    int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_EQ(txt_WriteRange(t, 0, 5, full), -1);     // no space left on the device
        ::close(full);
    }
    EXPECT_EQ(txt_WriteRange(t, 0, 5, -1), -1);            // no file
    txt_Free(t);
}

// The set of live texts against a plain model: a long random sequence of
// remembering and forgetting (with repeats, and addresses never seen) over
// enough addresses to make the table grow several times and its probe runs
// wrap and close up.  The addresses are slots of a buffer that is no text,
// which the set never reads.
TEST(TextRecord, LiveSetMatchesAModel) {
    constexpr size_t kSlots = 6000;
    std::vector<unsigned char> buffer(kSlots * 16);
    auto at = [&](size_t i) { return reinterpret_cast<const TextRecord*>(buffer.data() + i * 16); };
    std::vector<char> model(kSlots, 0);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % kSlots; };
    for (int step = 0; step < 60000; step++) {
        size_t i = next();
        // Remember more than forget at first, then the other way round.
        bool remember = (step < 30000) ? (seed >> 4) % 3 != 0 : (seed >> 4) % 3 == 0;
        if (remember) {
            txt_Remember(at(i));
            model[i] = 1;
        } else {
            txt_Forget(at(i));
            model[i] = 0;
        }
        if (step % 5000 != 4999) continue;
        for (size_t k = 0; k < kSlots; k++) {
            ASSERT_EQ(txt_IsLive(at(k)), model[k]) << "slot " << k << " step " << step;
        }
    }
    for (size_t k = 0; k < kSlots; k++) txt_Forget(at(k));
    for (size_t k = 0; k < kSlots; k++) ASSERT_EQ(txt_IsLive(at(k)), 0);
    // Real texts are still found after the churn.
    TextRecord* t = txt_New();
    EXPECT_EQ(txt_IsLive(t), 1);
    txt_Free(t);
    EXPECT_EQ(txt_IsLive(nullptr), 0);
}
