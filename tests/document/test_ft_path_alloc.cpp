// Allocation sweep of the file and URL helpers: each helper runs with the
// k-th kit allocation failing, k = 1, 2, ... until a run meets no failure.
// A failed run must answer the failure (null, or QXDR_ERR_NOMEM), raise
// nothing and leave nothing behind (the leak checker runs over the whole
// program); the run without a failure must give the right result.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>
#include "common/kv_test.h"
#include "core/status.h"
#include "document/ft_dirlist.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "document/pres_try.h"
#include "kit/glx_mem.h"

namespace {
// A helper's answer as text, or "<fail>" when it reported no memory.
const std::string kFail = "<fail>";

// Takes over `s`: its text is copied out and the kit string freed here, so a caller must not use
// or free it afterwards. A null becomes kFail, which lets the sweep compare a failed helper as
// plain text.
std::string Take(GlxChar* s) {
    if (!s) return kFail;
    std::string r = glx_StringToStd(s);
    glx_StringFree(s);
    return r;
}

// The inputs of a run: made with the set failure held back, so that only
// the helper's own allocations count.
struct Strings {
    // Owns the input strings until the run's Strings object is destroyed, so a helper may read its
    // arguments during the whole run. Growth of the vector moves only the pointers, so addresses
    // handed out earlier stay good.
    std::vector<GlxChar*> held;
    const GlxChar* operator()(const char* s) {
        // The pending count is put aside, failures are switched off with 0, and the count is set
        // again once the string is made. Otherwise an input would use up the count and the sweep
        // would hit the test's own allocations instead of the helper's.
        long pending = glx_MemFailPending();
        glx_MemFailAfter(0);
        held.push_back(glx_StringFromNative(s));
        glx_MemFailAfter(pending);
        return held.back();
    }
    ~Strings() {
        for (GlxChar* s : held) glx_StringFree(s);
    }
};

// Puts the four results of a split into one text, in the order result|folder|name|fragment, which
// is not the order of the output arguments. "/a/b/c.prs#s2" gives "1|/a/b|c.prs|s2".
std::string Split(const GlxChar* path) {
    GlxChar *name = nullptr, *frag = nullptr, *dir = nullptr;
    int r = ft_TryGetFileAndPath(path, &name, &frag, &dir);
    if (r == QXDR_ERR_NOMEM) {
        // On no memory all three outputs must still be null; one that was set would be a half
        // result that nobody here frees.
        EXPECT_TRUE(!name && !frag && !dir) << "outputs left after a failed split";
        return kFail;
    }
    // A null output shows as "-" and an empty one as nothing, so "#f" gives "0|-|-|-" but the
    // empty path gives "1|||". Calling Take directly would turn a null output into kFail.
    auto part = [](GlxChar* s) { return s ? Take(s) : std::string("-"); };
    return std::to_string(r) + "|" + part(dir) + "|" + part(name) + "|" + part(frag);
}

// One row of the sweep. `run` makes its inputs through the Strings it is given and answers as
// text; a null `expected` marks a result that depends on the environment, such as HOME, and is
// found by a first run without failures.
struct Case {
    const char* what;
    std::function<std::string(Strings&)> run;
    const char* expected;
};
}  // namespace

// A new helper is covered by adding a row: its lambda must answer kFail for a reported failure and
// free whatever it received, since the same lambda runs again for each failing allocation.
TEST(FtPathAlloc, EveryHelperFailsCleanlyThenSucceeds) {
    const Case cases[] = {
        {"join local", [](Strings& k) { return Take(ft_JoinPath(k("/a/b"), k("../c/./d"))); }, "/a/c/d"},
        {"join file URL", [](Strings& k) { return Take(ft_JoinPath(k("file:///a/b"), k("c"))); }, "file:///a/b/c"},
        {"join remote", [](Strings& k) { return Take(ft_JoinPath(k("http://h/a/"), k("../b?q#f"))); },
         "http://h/b?q#f"},
        {"join blank name", [](Strings& k) { return Take(ft_JoinPath(k("/a"), k("  "))); }, "/a"},
        {"join absolute name", [](Strings& k) { return Take(ft_JoinPath(k("/a"), k("/b/../c"))); }, "/c"},
        {"file URL", [](Strings& k) { return Take(ft_FileUrl(k("/tmp/x y"))); }, "file:///tmp/x y"},
        {"file URL of a URL", [](Strings& k) { return Take(ft_FileUrl(k("http://h/x"))); }, "http://h/x"},
        {"local path", [](Strings& k) { return Take(ft_LocalPath(k("file://localhost/a%20b/C"))); }, "/a b/C"},
        {"local of a path", [](Strings& k) { return Take(ft_LocalPath(k("/a/b"))); }, "/a/b"},
        {"copy", [](Strings& k) { return Take(ft_CopyString(k("abc"))); }, "abc"},
        {"normalize file URL", [](Strings& k) { return Take(ft_NormalizePath(k("file:///a/./b/../c"))); },
         "file:///a/c"},
        {"normalize remote", [](Strings& k) { return Take(ft_NormalizePath(k("http://h/a/b/../c"))); }, "http://h/a/"},
        {"relative", [](Strings& k) { return Take(ft_RelativePath(k("/a/b/c"), k("/a/d"), 3)); }, "../b/c"},
        {"relative same", [](Strings& k) { return Take(ft_RelativePath(k("/a/b"), k("/a/b"), 3)); }, "."},
        {"relative too far", [](Strings& k) { return Take(ft_RelativePath(k("/a/b"), k("/c/d/e"), 1)); }, "/a/b"},
        {"relative not absolute", [](Strings& k) { return Take(ft_RelativePath(k("a/b"), k("/c"), 3)); }, "a/b"},
        {"replace extension", [](Strings& k) { return Take(ft_ReplaceExtension(k("/d/f.prs"), k("*.bak"))); },
         "/d/f.bak"},
        {"replace extension URL", [](Strings& k) { return Take(ft_ReplaceExtension(k("file:///d/f"), k("bak"))); },
         "file:///d/f.bak"},
        {"expand", [](Strings& k) { return Take(ft_ExpandVariables(k("${HOME}/x"))); }, nullptr},
        {"split local", [](Strings& k) { return Split(k("/a/b/c.prs#s2")); }, "1|/a/b|c.prs|s2"},
        {"split file URL", [](Strings& k) { return Split(k("file:///a/b")); }, "1|file:///a|b|"},
        {"split remote", [](Strings& k) { return Split(k("http://h/a/b#f")); }, "1|http://h/a/|b|f"},
        {"split remote root", [](Strings& k) { return Split(k("http://h")); }, "1||http://h|"},
        {"split fragment only", [](Strings& k) { return Split(k("#f")); }, "0|-|-|-"},
        {"split empty", [](Strings& k) { return Split(k("")); }, "1|||"},
        {"wildcard",
         [](Strings& k) {
             // Starting at -1 makes an answer that was never written show up as "-1" instead of
             // passing for 0 or 1.
             int found = -1;
             if (ft_TryHasWildcard(k("/a/*.prs"), &found) == QXDR_ERR_NOMEM) return kFail;
             return std::to_string(found);
         },
         "1"},
        {"classify",
         [](Strings& k) {
             // Here too -1 stands for "not written", so a class left unset cannot match the
             // expected "4".
             int cls = -1;
             if (ft_TryClassify(k("file:///"), &cls) == QXDR_ERR_NOMEM) return kFail;
             return std::to_string(cls);
         },
         "4"},
        {"temporary directory", [](Strings&) { return Take(ft_TempDir()); }, nullptr},
        {"presentation path",
         [](Strings& k) {
             Presentation p{};
             // This copy is made inside the run, so it counts in the sweep: when it is the
             // allocation that fails, the case ends here with kFail before the helper is reached.
             p.path = glx_StringTryDup(k("file:///old"));
             if (!p.path) return kFail;
             int r = ft_SetPresentationPath(&p, k("/new"));
             // The path is taken before the result is looked at, because it has to be freed on
             // both ways out. After a failure it must still be the old URL, after a success the
             // new one.
             std::string path = Take(p.path);
             if (r == QXDR_ERR_NOMEM) {
                 EXPECT_EQ(path, "file:///old") << "the path changed on a failure";
                 return kFail;
             }
             return path;
         },
         "file:///new"},
        {"unique file",
         [](Strings& k) {
             GlxChar* dir = ft_TempDir();
             if (!dir) return kFail;
             GlxChar* name = nullptr;
             // Cleared so that an ENOMEM left from an earlier round cannot satisfy the check
             // below; the helper itself has to set it.
             errno = 0;
             FILE* f = ft_CreateUniqueFile(dir, k("ftallocXXXXXX"), &name);
             glx_StringFree(dir);
             if (!f) {
                 EXPECT_EQ(errno, ENOMEM);
                 EXPECT_EQ(name, nullptr);
                 return kFail;
             }
             std::fclose(f);
             std::string n = Take(name);
             ::unlink(n.c_str());
             // The last six characters of the name differ from run to run, so a good name is
             // reduced to "made". A wrong one is returned as it is and appears in the failure
             // message.
             return std::string(n.find("ftalloc") != std::string::npos ? "made" : n);
         },
         "made"},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected ? c.expected : "";
        if (!c.expected) {
            // Makes the reference result with failures switched off. It must not be kFail itself,
            // or the failing rounds would be measured against a helper that never works.
            glx_MemFailAfter(0);
            Strings k;
            expected = c.run(k);
            ASSERT_NE(expected, kFail) << c.what;
        }
        int failed_runs = 0;
        // With n = 1, 2, ... the n-th allocation fails. A helper that makes two allocations fails
        // in rounds 1 and 2, meets no failure in round 3, is compared with `expected` there and
        // ends the loop.
        for (long n = 1;; n++) {
            // Bounds the loop for a helper that meets a failure in each round, which would
            // otherwise run for ever.
            ASSERT_LT(n, 1000) << c.what << ": never succeeds";
            // Fresh inputs and an empty answer for each round. If the helper raises, `got` stays
            // empty and so differs from kFail as well.
            Strings k;
            std::string got;
            bool raised = false;
            bool failed_inside = kvt::RunWithAllocFailing(n, [&] { got = c.run(k); }, &raised);
            EXPECT_FALSE(raised) << c.what << ": raised with allocation " << n << " failing";
            if (!failed_inside) {
                EXPECT_EQ(got, expected) << c.what;
                break;
            }
            failed_runs++;
            // A kit path call inside a guard may be what failed (the
            // temporary directory): it still reads as a plain failure.
            EXPECT_EQ(got, kFail) << c.what << ": allocation " << n << " failed unnoticed";
        }
        // With no failed round the sweep would have proved nothing about the helper's handling of
        // a failure.
        EXPECT_GT(failed_runs, 0) << c.what << ": allocates nothing";
    }
}

// The open-by-path lookup reads a path and the URL form kept by the
// presentation alike, and copies nothing: with every allocation failing
// it still finds the open document (no memory never reads as "not open").
TEST(FtPathAlloc, FindByPathComparesUrlFormsWithoutACopy) {
    Presentation* p = pres_New();
    ASSERT_NE(p, nullptr);
    GlxChar* kept = glx_StringFromNative("/tmp/a b/x.zeb");
    ASSERT_EQ(ft_SetPresentationPath(p, kept), 0);
    // The string can go at once because the presentation keeps its own URL form, which the next
    // check reads after the free.
    glx_StringFree(kept);
    ASSERT_EQ(glx_StringToStd(p->path), "file:///tmp/a b/x.zeb");
    pres_OpenListAdd(p);
    const struct {
        // The misses are close on purpose: one character short, one character too many, and the
        // same path on a remote host. They catch a comparison that stops at a common prefix or
        // ignores the scheme.
        const char* path;
        bool found;
    } cases[] = {
        {"/tmp/a b/x.zeb", true},          {"file:///tmp/a b/x.zeb", true}, {"//tmp/a b/x.zeb", true},
        {"/tmp/a b/x.ze", false},          {"file:///tmp/a b/x.zebX", false}, {"http://h/tmp/a b/x.zeb", false},
        {"tmp/a b/x.zeb", true},           {"", false},
    };
    for (const auto& c : cases) {
        // The key is made before the failure is set, so that the lookup alone could use it up.
        GlxChar* k = glx_StringFromNative(c.path);
        EXPECT_EQ(pres_FindByPath(k) == p, c.found) << c.path;
        glx_MemFailAfter(1);
        EXPECT_EQ(pres_FindByPath(k) == p, c.found) << c.path << " (allocations failing)";
        // A count still pending proves that the lookup asked for no memory; finding the right
        // document would not show that by itself.
        EXPECT_NE(glx_MemFailPending(), 0) << c.path << ": the lookup allocated";
        // Switched off before the next round makes its key, which would otherwise be the
        // allocation that fails.
        glx_MemFailAfter(0);
        glx_StringFree(k);
    }
    pres_Destroy(p);
}

namespace {
// Tags of the notices raised, in order; cleared before each round so that a round is judged by its
// own notices only.
std::vector<std::string> g_told;
int Told(const char* tag, const GlxChar*, int) {
    g_told.push_back(tag);
    return 1;
}
}  // namespace

// Roads that start from a name the user gave: the typed open road (with a
// variable to expand and a folder to join) and the folder listing.  With
// each allocation failing in turn they fail, raise nothing, open or list
// nothing and say so (MEM1000, or the open road's own notice for a file
// it could not read); then they succeed.
TEST(FtPathAlloc, TypedOpenAndListingFailCleanlyThenSucceed) {
    char dir[] = "/tmp/kvftallocXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string file = std::string(dir) + "/talk.zeb";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The content is no presentation, yet the run without a failure must answer 1: in
    // OPEN_NAME_ONLY mode the road is judged on finding the file, not on reading it.
    std::fputs("not a presentation", f);
    std::fclose(f);
    PresShellHooks hooks{};
    hooks.notice = Told;
    pres_SetShellHooks(&hooks);
    ::setenv("KVFTALLOC", "talk", 1);
    // Expands to "talk.zeb" and, joined with the folder `kd`, names the file made above. Both
    // strings are made once, outside the sweep, so they do not count in it.
    GlxChar* typed = glx_StringFromNative("${KVFTALLOC}.zeb");
    GlxChar* kd = glx_StringFromNative(dir);
    ft_SetOpenMode(OPEN_NAME_ONLY);
    int failed_runs = 0;
    for (long n = 1;; n++) {
        ASSERT_LT(n, 1000);
        g_told.clear();
        int r = -1;
        bool raised = false;
        bool failed_inside = kvt::RunWithAllocFailing(n, [&] { r = ft_OpenPath(typed, kd); }, &raised);
        EXPECT_FALSE(raised) << "open road, allocation " << n;
        if (!failed_inside) {
            EXPECT_EQ(r, 1);
            break;
        }
        failed_runs++;
        EXPECT_EQ(r, 0) << "open road, allocation " << n;
        // Exactly one notice is wanted: a second one, or none, fails the round just as a wrong tag
        // does.
        EXPECT_EQ(g_told, std::vector<std::string>{"MEM1000"}) << "open road, allocation " << n;
    }
    EXPECT_GT(failed_runs, 0);
    // The open mode outlives this test, so it is set back for the code that runs later.
    ft_SetOpenMode(OPEN_DOCUMENT);

    failed_runs = 0;
    for (long n = 1;; n++) {
        ASSERT_LT(n, 1000);
        g_told.clear();
        FtListing* l = nullptr;
        bool raised = false;
        // Counts start at -1 so that a listing which leaves them unset cannot pass for an empty
        // folder; the successful round must find the one file made above.
        int dirs = -1, files = -1;
        GlxChar* address = nullptr;
        bool failed_inside = kvt::RunWithAllocFailing(
            n, [&] { l = ft_ListDirectory(kd, nullptr, &dirs, &files, &address, nullptr); }, &raised);
        EXPECT_FALSE(raised) << "listing, allocation " << n;
        if (!failed_inside) {
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(files, 1);
            EXPECT_EQ(glx_StringToStd(address), dir);
            ft_ListFree(l);
            glx_StringFree(address);
            break;
        }
        failed_runs++;
        EXPECT_EQ(l, nullptr) << "listing, allocation " << n;
        EXPECT_EQ(address, nullptr);
        // In a good round both are null here. The checks above do not stop the test, so these
        // calls free a result that was wrongly handed out.
        ft_ListFree(l);
        glx_StringFree(address);
    }
    EXPECT_GT(failed_runs, 0);
    glx_StringFree(typed);
    glx_StringFree(kd);
    // Taken out before the test returns, since `hooks` lives on its stack and later tests must not
    // report into g_told.
    pres_SetShellHooks(nullptr);
    ::unlink(file.c_str());
    ::rmdir(dir);
}
