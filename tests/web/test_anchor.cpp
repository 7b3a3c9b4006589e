// Anchors: the table, children, links, and the hash that follows the
// comparison.
#include <gtest/gtest.h>

#include "web/ht_anchor.h"
#include "web/wwwlib/ht_lib.h"

#include <cstdlib>
#include <string>

namespace {

std::string Address(HTAnchor* a) {
    char* s = HTAnchor_address(a);
    std::string r = s ? s : "";
    std::free(s);
    return r;
}

TEST(Anchor, AddressesThatCompareEqualShareOneAnchor) {
    const char* pairs[][2] = {
        {"http://h.example/Doc.html", "http://h.example/doc.HTML"},
        {"http://h/d/../a", "http://h/a"},
        {"HTTP://H.EXAMPLE/X", "http://h.example/x"},
        {"http://h.example/abc", "http://H.example/ABC"},
    };
    for (auto& p : pairs) {
        EXPECT_EQ(HTAnchor_findAddress(p[0]), HTAnchor_findAddress(p[1])) << p[0];
        EXPECT_TRUE(HTAnchor_namesEqual(p[0], p[0]));
    }
    // Every pair of equal names falls into one bucket.
    EXPECT_EQ(HTAnchor_bucketOf("http://h/ABC"), HTAnchor_bucketOf("http://h/abc"));
    EXPECT_NE(HTAnchor_findAddress("http://h.example/one"), HTAnchor_findAddress("http://h.example/two"));
}

TEST(Anchor, ChildrenAndAddresses) {
    HTAnchor* c = HTAnchor_findAddress("http://h/a#x");
    EXPECT_TRUE(c->is_child);
    EXPECT_EQ(Address(c), "http://h/a#x");
    EXPECT_EQ(HTAnchor_findAddress("http://h/a#x"), c);
    EXPECT_EQ(HTAnchor_findAddress("http://h/a#X"), c);
    HTParentAnchor* p = HTAnchor_parent(c);
    EXPECT_EQ(Address(&p->base), "http://h/a");
    EXPECT_EQ(&p->base, HTAnchor_findAddress("http://h/a"));
    EXPECT_TRUE(HTAnchor_hasChildren(p));
    // An empty tag always makes a new child.
    EXPECT_NE(HTAnchor_findChild(p, ""), HTAnchor_findChild(p, ""));
    EXPECT_EQ(HTAnchor_address(nullptr), nullptr);
}

TEST(Anchor, LinksAndSources) {
    HTAnchor* src = HTAnchor_findAddress("http://links.example/src");
    HTAnchor* dst = HTAnchor_findAddress("http://links.example/dst");
    HTAtom* t = HTAtom_for("next");
    EXPECT_EQ(HTAnchor_link(src, dst, t), 1);
    EXPECT_EQ(HTAnchor_followMainLink(src), dst);
    EXPECT_EQ(HTAnchor_link(src, dst, HTAtom_for("prev")), 1);
    EXPECT_EQ(HTList_count(src->links), 1);
    EXPECT_EQ(HTList_count(HTAnchor_parent(dst)->sources), 2);
    EXPECT_EQ(HTAnchor_followTypedLink(src, HTAtom_for("prev")), dst);
    HTLink* l = static_cast<HTLink*>(HTList_firstObject(src->links));
    EXPECT_EQ(HTAnchor_makeMainLink(src, l), 1);
    EXPECT_EQ(src->mainLink.type, HTAtom_for("prev"));
    EXPECT_EQ(HTAnchor_link(nullptr, dst, t), 0);
    HTChildAnchor* ch = HTAnchor_findChildAndLink(HTAnchor_parent(src), "k", "other.html", t);
    EXPECT_EQ(Address(HTAnchor_followMainLink(&ch->base)), "http://links.example/other.html");
}

TEST(Anchor, AccessorsAndDelete) {
    HTParentAnchor* p = HTAnchor_parent(HTAnchor_findAddress("http://del.example/doc"));
    HTAnchor_setTitle(p, "A");
    HTAnchor_appendTitle(p, "B");
    EXPECT_STREQ(HTAnchor_title(p), "AB");
    HTAnchor_setPhysical(p, "http://proxy/x");
    EXPECT_STREQ(HTAnchor_physical(p), "http://proxy/x");
    HTAnchor_setPhysical(p, nullptr);
    EXPECT_STREQ(HTAnchor_physical(p), "http://proxy/x");
    HTAnchor_setIndex(p);
    EXPECT_TRUE(HTAnchor_isIndex(p));
    EXPECT_NE(HTAnchor_methods(p), nullptr);
    HTAnchor_findChild(p, "c1");
    EXPECT_EQ(HTAnchor_delete(p), 1);
    HTParentAnchor* again = HTAnchor_parent(HTAnchor_findAddress("http://del.example/doc"));
    EXPECT_EQ(HTAnchor_title(again), nullptr);
}

// With the anchor bits of the trace word set, the table, the children, the
// links and a refused physical address say what they do; other trace bits
// and a clear word leave the anchors silent.
TEST(Anchor, TracesFollowTheAnchorBits) {
    struct Run {
        int flag;
        bool traced;
    } runs[] = {{0, false}, {0x0001, false}, {0x0400, true}, {0x0800, true}};
    for (const Run& r : runs) {
        const std::string n = std::to_string(r.flag);
        WWW_TraceFlag = r.flag;
        testing::internal::CaptureStderr();
        HTAnchor* a = HTAnchor_findAddress(("http://trace.example/" + n).c_str());
        HTAnchor_findAddress(("http://trace.example/" + n).c_str());
        HTAnchor* c = HTAnchor_findAddress(("http://trace.example/" + n + "#part").c_str());
        HTAnchor_findAddress(("http://trace.example/" + n + "#part").c_str());
        HTAnchor_link(a, c, nullptr);
        HTAnchor_setPhysical(HTAnchor_parent(a), nullptr);
        HTAnchor_findChild(nullptr, "x");
        const std::string err = testing::internal::GetCapturedStderr();
        WWW_TraceFlag = 0;
        const char* lines[] = {"FindAnchor.. ", "created\n", "already exists.\n", "AnchorChild. New Anchor ",
                               "named `part' is child of", "AnchorChild. ", "with name `part' already exists.\n",
                               "LinkAnchor.. Linking anchor ", "HTAnchor.... setPhysical, called with null argument\n",
                               "HTAnchor_findChild called with NULL parent.\n"};
        for (const char* l : lines) EXPECT_EQ(err.find(l) != std::string::npos, r.traced) << r.flag << " " << l;
        if (r.traced) {
            EXPECT_NE(err.find("with address `http://trace.example/" + n + "' already exists."), std::string::npos);
        }
    }
}

}  // namespace
