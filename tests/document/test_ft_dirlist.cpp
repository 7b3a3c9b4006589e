// Directory listings of the file dialogs: wildcard filters (a table of
// cases and a differential run against a plain wildcard matcher), local
// listings sorted and filtered, remote listings through the web layer's
// hook (bounded whatever the server sends) and listings that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/ft_dirlist.h"
#include "document/ft_open.h"
#include "document/ft_path.h"
#include "document/pres_hooks.h"
#include "kit/glx.h"
#include "common/kv_permissions.h"

namespace {

// Tags of the notices raised, in order. The notice hook is a plain function pointer that is passed
// no context, so the record has to be a global; SetUp empties it, which keeps one test's notices
// out of the next.
std::vector<std::string> g_notices;
int RecordNotice(const char* tag, const GlxChar*, int) {
    g_notices.push_back(tag);
    return 1;
}

// Gives each test a fresh folder under /tmp and a recorder for notices. TearDown takes out both
// the shell hooks and the list hooks, so a test may install a web layer without removing it again.
class DirListTest : public ::testing::Test {
protected:
    std::string dir_;
    void SetUp() override {
        PresShellHooks h{};
        h.notice = RecordNotice;
        pres_SetShellHooks(&h);
        g_notices.clear();
        // mkdtemp writes the generated name over the X's, so the template must be a writable array
        // and not a string literal.
        char t[] = "/tmp/kvdirlistXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        dir_ = t;
    }
    void TearDown() override {
        pres_SetShellHooks(nullptr);
        ft_SetListHooks(nullptr);
        // The owner's rights are given back before the removal because UnreadableEntriesAreFlagged
        // leaves a file and a folder with mode 0.
        std::system(("chmod -R u+rwx " + dir_ + " && rm -rf " + dir_).c_str());
    }
    // A failed ASSERT here or in Mkdir leaves only the helper, not the test that called it; the
    // test then goes on with the entry missing.
    void Touch(const std::string& name) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("x", f);
        std::fclose(f);
    }
    void Mkdir(const std::string& name) { ASSERT_EQ(::mkdir((dir_ + "/" + name).c_str(), 0700), 0); }
    // Turns each row into "marker:name", for example "D:zdir", in row order, so that one vector
    // comparison checks kind, name and sorting together.
    std::vector<std::string> Names(const FtListing* l) {
        std::vector<std::string> r;
        for (const auto& row : l->rows) r.push_back(glx_StringToStd(row.marker.c_str()) + ":" +
                                                   glx_StringToStd(row.name.c_str()));
        return r;
    }
};

// The pattern list is state shared by the ft_Pattern calls, so it is cleared before the wildcard
// goes in and again afterwards; otherwise an earlier case's pattern could match this name. A
// wildcard that ft_PatternAdd refuses (a result other than 0) counts as no match.
bool Match(const char* wildcard, const char* name) {
    GlxChar* w = glx_StringFromNative(wildcard);
    GlxChar* n = glx_StringFromNative(name);
    ft_PatternsClear();
    int added = ft_PatternAdd(w);
    int m = added == 0 && ft_PatternMatch(n);
    ft_PatternsClear();
    glx_StringFree(w);
    glx_StringFree(n);
    return m != 0;
}

TEST(DirListPatterns, WildcardsMatchNamesIgnoringCaseAndEveryOtherCharacterStandsForItself) {
    struct Case { const char* wildcard; const char* name; bool match; };
    // Backslashes are doubled for C++: "c:\\*" is the four characters c:\* and matches the three
    // characters c:*. In "back\\slash" the backslash stands before neither a star nor a question
    // mark, so it is an ordinary character.
    const Case cases[] = {
        {"*.zeb", "talk.zeb", true},
        {"*.zeb", "TALK.ZEB", true},
        {"*.ZEB", "talk.zeb", true},
        {"*.zeb", "talk.zebra", false},
        {"*.zeb", "talkzeb", false},               // the dot is a dot
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*.*", "README", false},
        {"*", "README", true},
        {"a+b(1).zeb", "a+b(1).zeb", true},        // pattern characters of expressions are plain
        {"a+b(1).zeb", "aab1.zeb", false},
        {"[x].zeb", "[x].zeb", true},
        {"[x].zeb", "x.zeb", false},
        {"c:\\*", "c:*", true},                    // an escaped star is a star
        {"c:\\*", "c:x", false},
        {"x|y", "x|y", true},
        {"x|y", "x", false},
        {"^a$", "^a$", true},
        {"back\\slash", "back\\slash", true},
        {"{1,2}", "{1,2}", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Match(c.wildcard, c.name), c.match) << c.wildcard << " ~ " << c.name;
}

// A plain wildcard matcher: "*" any run, "?" one character, "\x" x itself,
// letters compared without case.
bool Model(const std::string& w, size_t i, const std::string& n, size_t j) {
    // Folds ASCII letters only, which is enough for the random test, whose only letters are a, b,
    // A and B.
    auto low = [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    // The pattern has to use up the whole name: at its end, characters left over in the name mean
    // no match, so "a" does not match "ab".
    if (i == w.size()) return j == n.size();
    // An escape takes two pattern characters and one name character. It has to be tested before
    // the last line, which would take the backslash as itself; a backslash before another
    // character, or at the very end, does fall through to there.
    if (w[i] == '\\' && i + 1 < w.size() && (w[i + 1] == '*' || w[i + 1] == '?'))
        return j < n.size() && n[j] == w[i + 1] && Model(w, i + 2, n, j + 1);
    if (w[i] == '*') {
        // Tries each length the star can take, from nothing (k = j) to the whole rest of the name
        // (k = n.size()). The upper bound is inclusive so that "*" matches an empty name too. The
        // backtracking stays cheap because the random patterns have at most six characters.
        for (size_t k = j; k <= n.size(); k++)
            if (Model(w, i + 1, n, k)) return true;
        return false;
    }
    if (w[i] == '?') return j < n.size() && Model(w, i + 1, n, j + 1);
    return j < n.size() && low(w[i]) == low(n[j]) && Model(w, i + 1, n, j + 1);
}

TEST(DirListPatterns, RandomWildcardsAgreeWithAPlainMatcher) {
    // The standard fixes the sequence of mt19937 for a given seed, and plain remainders are used
    // in place of library distributions, whose results may differ between libraries. A failing
    // round can therefore be repeated.
    std::mt19937 rng(20261214);
    // Both strings hold the same 18 characters. Names contain stars, question marks and
    // backslashes too, so escaped wildcards have something to match, and the small set lets
    // matches come up by chance.
    const std::string alphabet = "abAB.*?\\+()[]^$|{}";
    const std::string names = "abAB.+()[]^$|{}\\*?";
    for (int round = 0; round < 3000; round++) {
        std::string w, n;
        // Lengths run from 0 to 6 for the wildcard and 0 to 7 for the name, so empty ones are
        // compared as well.
        int wl = int(rng() % 7), nl = int(rng() % 8);
        for (int i = 0; i < wl; i++) w += alphabet[rng() % alphabet.size()];
        for (int i = 0; i < nl; i++) n += names[rng() % names.size()];
        // A trailing lone backslash stands for itself in both.
        ASSERT_EQ(Match(w.c_str(), n.c_str()), Model(w, 0, n, 0)) << "'" << w << "' ~ '" << n << "'";
    }
}

TEST_F(DirListTest, LocalListingPutsDirectoriesFirstAndFiltersOnlyFiles) {
    Mkdir("zdir");
    Mkdir("adir.txt");
    ASSERT_EQ(::symlink((dir_ + "/zdir").c_str(), (dir_ + "/link").c_str()), 0);
    Touch("b.zeb");
    Touch("A.ZEB");
    Touch("notes.txt");
    Touch("page.html");
    GlxChar* path = glx_StringFromNative(dir_.c_str());
    std::vector<std::u16string> pats{u"*.zeb", u"*.html"};
    // Counts start at -1, a value no listing gives, so a count left unset fails the checks below.
    int dirs = -1, files = -1;
    GlxChar* address = nullptr;
    FtListing* l = ft_ListDirectory(path, &pats, &dirs, &files, &address, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(dirs, 3);
    EXPECT_EQ(files, 3);
    // The link to a folder sorts among the folders and is counted in dirs. "adir.txt" fits neither
    // pattern and is still listed, being a folder, while the file "notes.txt" is left out.
    EXPECT_EQ(Names(l), (std::vector<std::string>{"D:adir.txt", "E:link", "D:zdir", "F:A.ZEB", "F:b.zeb",
                                                   "U:page.html"}));
    EXPECT_EQ(glx_StringToStd(address), dir_);
    EXPECT_EQ(ft_ListRowKind(l, 0), FT_DIR);
    EXPECT_EQ(ft_ListRowKind(l, 1), FT_DIR_LINK);
    EXPECT_EQ(ft_ListRowKind(l, 3), 0);
    EXPECT_EQ(ft_ListRowKind(l, 5), FT_HTML);
    // An index past the last row gives 0, the same answer as for a plain file.
    EXPECT_EQ(ft_ListRowKind(l, 99), 0);
    EXPECT_EQ(ft_ListRowReadable(l, 4), 1);
    ft_ListFree(l);
    glx_StringFree(address);
    // A typed pattern filters when no list is given; blanks only: no filter.
    l = ft_ListDirectory(path, nullptr, &dirs, &files, nullptr, u"*.TXT");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(files, 1);
    // Files come after the folders, so the last row is the one file that passed. The upper-case
    // pattern finds the lower-case name.
    EXPECT_EQ(glx_StringToStd(l->rows.back().name.c_str()), "notes.txt");
    ft_ListFree(l);
    l = ft_ListDirectory(path, nullptr, &dirs, &files, nullptr, u"  ");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(files, 4);
    ft_ListFree(l);
    // A pattern too long for the matcher to compile filters out every
    // file: the directories are listed, nothing else, and no notice.
    g_notices.clear();
    std::u16string huge = std::u16string(40000, u'a') + u"*";
    l = ft_ListDirectory(path, nullptr, &dirs, &files, nullptr, huge.c_str());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(dirs, 3);
    EXPECT_EQ(files, 0);
    EXPECT_TRUE(g_notices.empty());
    ft_ListFree(l);
    glx_StringFree(path);
}

// A local folder with more entries than a remote listing may bring lists
// every one of them, in order.
TEST_F(DirListTest, LocalListingHoldsEveryEntry) {
    const int n = FT_LIST_MAX_ENTRIES + 37;
    for (int i = 0; i < n; i++) {
        char name[32];
        // Padding to five digits makes name order equal number order; without it "s10000" would
        // sort before "s9999".
        std::snprintf(name, sizeof name, "s%05d.zeb", i);
        int fd = ::open((dir_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    GlxChar* path = glx_StringFromNative(("file://" + dir_).c_str());
    int dirs = -1, files = -1;
    FtListing* l = ft_ListDirectory(path, nullptr, &dirs, &files, nullptr, u"*.zeb");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(dirs, 0);
    EXPECT_EQ(files, n);
    ASSERT_EQ(l->rows.size(), size_t(n));
    EXPECT_EQ(glx_StringToStd(l->rows.front().name.c_str()), "s00000.zeb");
    // The last index is n - 1 = FT_LIST_MAX_ENTRIES + 36, so this name holds only while the limit
    // is 10000; change the two together.
    EXPECT_EQ(glx_StringToStd(l->rows.back().name.c_str()), "s10036.zeb");
    ft_ListFree(l);
    glx_StringFree(path);
}

// Names that are not UTF-8 and names with a backslash are listed as
// readable files, and the path the dialog makes of a row opens that file.
TEST_F(DirListTest, NamesAreListedAndOpenedByTheirBytes) {
    // The byte E9 followed by an ASCII character is not valid UTF-8. Each hex escape ends where it
    // should because "s" and "." are not hex digits; a letter from a to f there would be drawn
    // into the escape.
    const std::string names[] = {"r\xe9sum\xe9.zeb", "back\\slash.zeb"};
    for (const std::string& n : names) Touch(n);
    GlxChar* path = glx_StringFromNative(("file://" + dir_).c_str());
    FtListing* l = ft_ListDirectory(path, nullptr, nullptr, nullptr, nullptr, u"*.zeb");
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->rows.size(), 2u);
    for (const FtListRow& row : l->rows) {
        EXPECT_EQ(glx_StringToStd(row.marker.c_str()), "F");
        EXPECT_EQ(row.readable, 1);
        std::u16string name = row.name;
        GlxChar* joined = ft_JoinPath(path, name.c_str());
        ASSERT_NE(joined, nullptr);
        FILE* f = ft_OpenFile(joined);
        EXPECT_NE(f, nullptr) << glx_StringToFileName(joined);
        if (f) std::fclose(f);
        glx_StringFree(joined);
    }
    std::vector<std::string> got;
    // glx_StringToFileName must give back the very bytes the file was created with. Both lists are
    // sorted first, so the check does not depend on the order of the rows.
    for (const FtListRow& row : l->rows) got.push_back(glx_StringToFileName(row.name.c_str()));
    std::sort(got.begin(), got.end());
    std::vector<std::string> want(std::begin(names), std::end(names));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(g_notices.empty());
    ft_ListFree(l);
    glx_StringFree(path);
}

TEST_F(DirListTest, UnreadableEntriesAreFlagged) {
    Touch("secret.zeb");
    Mkdir("closed");
    ::chmod((dir_ + "/secret.zeb").c_str(), 0);
    ::chmod((dir_ + "/closed").c_str(), 0);
    ::chmod(dir_.c_str(), 0755);
    GlxChar* path = glx_StringFromNative(("file://" + dir_).c_str());
    FtListing* l;
    {
        // The guard's scope covers just the listing call. The folder's mode was widened to 0755
        // above because mkdtemp creates it as 0700, which would keep another user from listing it.
        kvt::AsOrdinaryUser user;   // the superuser reads every file
        l = ft_ListDirectory(path, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->rows.size(), 2u);
    // Entries that cannot be read stay in the listing and are only flagged; the folder is row 0
    // because folders come first.
    EXPECT_EQ(ft_ListRowReadable(l, 0), 0) << "closed";
    EXPECT_EQ(ft_ListRowReadable(l, 1), 0) << "secret.zeb";
    ft_ListFree(l);
    glx_StringFree(path);
}

TEST_F(DirListTest, FailedListingsGiveNullAndNoRows) {
    Touch("plain");
    struct Case { std::string path; const char* notice; };
    // A missing path, a path that is no folder and a web address each have their own notice. The
    // last case needs the list hook to be unset, which TearDown sees to after the tests that
    // install one.
    const Case cases[] = {
        {dir_ + "/missing", "DT1002"},
        {dir_ + "/plain", "DT1001"},
        {"http://www.example.com/files/", "AF1001"},    // no web layer yet
    };
    for (const Case& c : cases) {
        g_notices.clear();
        GlxChar* p = glx_StringFromNative(c.path.c_str());
        // Starting from 7 shows that a failed listing sets both counts to 0 and does not merely
        // leave them alone.
        int dirs = 7, files = 7;
        EXPECT_EQ(ft_ListDirectory(p, nullptr, &dirs, &files, nullptr, nullptr), nullptr) << c.path;
        EXPECT_EQ(dirs, 0);
        EXPECT_EQ(files, 0);
        // Has to stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(g_notices.empty()) << c.path;
        EXPECT_EQ(g_notices.back(), c.notice) << c.path;
        glx_StringFree(p);
    }
}

// A web layer that answers with a fixed set of entries.
std::vector<std::pair<std::string, int>> g_remote;
// What RemoteList reports at its end: 1 for success, 0 for failure. A test that changes it must
// put it back, as SetUp does not.
int g_remote_result = 1;
// Passes the entries on one by one, the number being 1 for a folder. Each name is freed as soon as
// the callback returns, so the receiver cannot keep the pointer. The entries are sent even when
// the result is 0, so a failed listing has already received rows that it must drop.
int RemoteList(const GlxChar*, FtListEntry entry, void* context, GlxChar** address) {
    for (const auto& e : g_remote) {
        GlxChar* n = glx_StringFromNative(e.first.c_str());
        entry(context, n, e.second);
        glx_StringFree(n);
    }
    *address = nullptr;
    return g_remote_result;
}

TEST_F(DirListTest, RemoteListingsAreSortedFilteredAndBounded) {
    // Static storage keeps the table valid until TearDown resets the hook, which happens after the
    // locals of this body are gone.
    static const FtListHooks hooks = {.list = RemoteList};
    ft_SetListHooks(&hooks);
    // "img/" is sent as a file but its final slash makes it a folder. The second "talk.zeb" adds
    // no row, and the overlong name is dropped although it ends in ".zeb".
    g_remote = {{"talk.zeb", 0}, {"img/", 0}, {"sub", 1}, {"talk.zeb", 0}, {"what?.zeb", 0},
                {"notes.txt", 0}, {".", 1}, {"..", 1}, {std::string(FT_LIST_MAX_NAME + 1, 'x') + ".zeb", 0}};
    GlxChar* url = glx_StringFromNative("http://www.example.com/files/");
    int dirs = 0, files = 0;
    FtListing* l = ft_ListDirectory(url, nullptr, &dirs, &files, nullptr, u"*.zeb");
    ASSERT_NE(l, nullptr);
    // A remote file's marker holds its full address until the row is classified. In the name the
    // question mark is escaped, while the address keeps it bare.
    EXPECT_EQ(Names(l), (std::vector<std::string>{"D:.", "D:..", "D:img/", "D:sub",
                                                   "http://www.example.com/files/talk.zeb:talk.zeb",
                                                   "http://www.example.com/files/what?.zeb:what\\?.zeb"}));
    EXPECT_EQ(dirs, 4);
    EXPECT_EQ(files, 2);
    // A URL row is classified when asked; a remote file is a file.
    EXPECT_EQ(ft_ListRowKindResolve(l, 4), 0);
    EXPECT_EQ(glx_StringToStd(l->rows[4].marker.c_str()), "F");
    ft_ListFree(l);
    // A server that sends without end is cut off.
    g_remote.clear();
    // The names are all different, so dropping duplicates cannot lower the count and exactly the
    // limit remains.
    for (int i = 0; i < FT_LIST_MAX_ENTRIES + 50; i++) g_remote.push_back({"f" + std::to_string(i), 0});
    l = ft_ListDirectory(url, nullptr, &dirs, &files, nullptr, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(files, FT_LIST_MAX_ENTRIES);
    ft_ListFree(l);
    g_remote_result = 0;
    EXPECT_EQ(ft_ListDirectory(url, nullptr, &dirs, &files, nullptr, nullptr), nullptr);
    g_remote_result = 1;
    glx_StringFree(url);
}

// Whatever names the web layer passes on, a remote listing keeps to its
// own scheme: no local file, script, data or other protocol becomes a
// row, nor a name with a control character.
TEST_F(DirListTest, RemoteListingsKeepToTheirOwnScheme) {
    static const FtListHooks hooks = {.list = RemoteList};
    ft_SetListHooks(&hooks);
    g_remote = {{"good.zeb", 0},          {"file:///etc/passwd", 0}, {"javascript:alert(1)", 0},
                {"JavaScript:alert(2)", 0}, {"data:text/html,x", 0}, {"ftp://h/pub/x.zeb", 0},
                {"file:///etc/", 1},      {"bell\x07.zeb", 0}};
    GlxChar* url = glx_StringFromNative("http://www.example.com/files/");
    int dirs = 0, files = 0;
    // No pattern is given, so the missing rows were refused for their names and not filtered out.
    FtListing* l = ft_ListDirectory(url, nullptr, &dirs, &files, nullptr, nullptr);
    ASSERT_NE(l, nullptr);
    // "." and ".." appear although the web layer sent neither.
    EXPECT_EQ(Names(l), (std::vector<std::string>{"D:.", "D:..", "http://www.example.com/files/good.zeb:good.zeb"}));
    ft_ListFree(l);
    glx_StringFree(url);
}

}  // namespace
