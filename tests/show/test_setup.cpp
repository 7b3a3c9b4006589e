// The set-up and effects lists: loading, the checks of storing, the
// modified flag, slide-time texts, the list's room; the go-to label and
// dialog.
#include "show_fixture.h"

namespace {
using namespace showtest;

// googletest builds a new fixture object for each TEST_F, so what one test leaves in it does not
// reach the next; within a test the steps do build on each other.
class ShowSetup : public ShowTest {};

// The caller owns the returned string, so the tests here hand each one back to glx_StringFree.
GlxChar* K(const char* s) { return glx_StringFromNative(s); }

TEST_F(ShowSetup, StoreChecksAndMarksModified) {
    Build({5000, 5000, 5000});
    // Matches the "1" stored below as the cycle count, so that first store finds no difference and
    // leaves the modified flag at 0.
    p->show_value = 1;
    ShowSetupValues v;
    int slide = 0, cycles = 0;
    show_SetupLoad(p, &v, &slide, &cycles);
    EXPECT_EQ(v.fromBeginning, 1);
    EXPECT_EQ(slide, 1);
    p->modified = 0;
    GlxChar *one = K("1"), *four = K("4"), *bad = K("x"), *zero = K("0"), *two = K("2");
    EXPECT_EQ(show_SetupStore(p, &v, one, one), nullptr);
    EXPECT_EQ(p->modified, 0);   // nothing changed
    v.fromBeginning = 0;
    // Only three slides exist, so start slide 4 is refused and show_start keeps its 0.
    EXPECT_STREQ(show_SetupStore(p, &v, four, one), "SHOW1000");
    EXPECT_EQ(p->show_start, 0u);
    EXPECT_STREQ(show_SetupStore(p, &v, bad, one), "SHOW1001");
    v.continuous = 0;
    EXPECT_STREQ(show_SetupStore(p, &v, two, zero), "SHOW1004");
    EXPECT_EQ(p->show_start, 2u);   // stored before the failure
    EXPECT_EQ(p->modified, 1);
    EXPECT_STREQ(show_SetupStore(p, &v, two, bad), "SHOW1005");
    EXPECT_EQ(show_SetupStore(p, &v, two, two), nullptr);
    EXPECT_EQ(p->show_value, 2u);
    for (GlxChar* g : {one, four, bad, zero, two}) glx_StringFree(g);
}

TEST_F(ShowSetup, EffectsListRoomRemovalAndApply) {
    Build({1, 2, 3, 4, 5, 6, 7, 8, 9});
    ShowEffectsList l{};
    ASSERT_EQ(show_EffectsFill(&l, p), 0);
    EXPECT_EQ(l.capacity, 16);
    EXPECT_EQ(l.count, 9);
    // The slide number counts from 1: removing slide 2 drops entries[1], and times 3 to 9 each
    // move down one place.
    show_EffectsRemoved(&l, 2, 8);
    EXPECT_EQ(l.count, 8);
    EXPECT_EQ(l.entries[1].slideTime, 3);
    EXPECT_EQ(l.entries[7].slideTime, 9);
    // The removal touched only the list, so it is filled again to match the nine scenes before
    // being applied.
    show_EffectsFill(&l, p);
    p->modified = 0;
    EXPECT_EQ(show_EffectsApply(&l, p), 0);
    EXPECT_EQ(p->modified, 0);
    l.entries[0].draw = EFFECT_FADE;
    EXPECT_EQ(show_EffectsApply(&l, p), 0);
    EXPECT_EQ(scenes[0]->draw_effect, uint32_t(EFFECT_FADE));
    EXPECT_EQ(p->modified, 1);
    show_EffectsFree(&l);
}

TEST(ShowSlideTime, ByTable) {
    struct Case { const char* text; int ok; int value; const char* notice; };
    const Case cases[] = {{"", 0, 0, nullptr}, {" 2500 ", 0, 2500, nullptr}, {"12x", -1, 0, "EFFECTS1001"},
                          {"1 2", -1, 0, nullptr}, {"-5", -1, 0, "EFFECTS1000"}, {"+7", 0, 7, nullptr}};
    for (const Case& c : cases) {
        GlxChar* t = K(c.text);
        // No case expects -1, so a parse that succeeds without writing the value is caught, even
        // for the empty text, which must give 0.
        int32_t v = -1;
        // Starting from null shows when no notice was set: "1 2" fails without one.
        const char* n = nullptr;
        EXPECT_EQ(show_ParseSlideTime(t, &v, &n), c.ok) << c.text;
        if (c.ok == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_STREQ(n, c.notice) << c.text;
        glx_StringFree(t);
    }
}

TEST_F(ShowSetup, GoToLabelAndConfirm) {
    std::vector<uint32_t> t(12, 5000);
    Build(t);
    Start();
    Run(200, false);
    show_GoToNumber(s, 3);
    Run(200, false);
    char label[32];
    show_GoToLabel(s, label, sizeof label);
    EXPECT_STREQ(label, "3 / 12");
    GlxChar *forty = K("40"), *zero = K("0"), *word = K("abc");
    EXPECT_EQ(show_GoToConfirm(s, zero, 0), 1);
    Run(200, false);
    EXPECT_EQ(Number(), 3);
    // 40 is past the last of the 12 slides, so the show goes to slide 12 and the call still
    // succeeds.
    EXPECT_EQ(show_GoToConfirm(s, forty, 3), 1);
    Run(200, false);
    EXPECT_EQ(Number(), 12);
    EXPECT_EQ(show_GoToConfirm(s, word, 3), 0);
    // Stops the test here if the list is empty, since back() on an empty container is undefined.
    ASSERT_FALSE(g_rec.notices.empty());
    EXPECT_EQ(g_rec.notices.back(), "GOTO1000");
    for (GlxChar* g : {forty, zero, word}) glx_StringFree(g);
}

}  // namespace
