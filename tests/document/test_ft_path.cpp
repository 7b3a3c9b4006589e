// File and URL helpers, file-type identification and the open road.
#include <gtest/gtest.h>
#include <fstream>
#include <filesystem>
#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>
#include <sys/stat.h>
#include "doc_test_util.h"
#include "core/dbg.h"
#include "document/ft_open.h"
#include "document/ft_path.h"

namespace {
std::string Std(GlxChar* s) {
    std::string r = glx_StringToStd(s);
    glx_StringFree(s);
    return r;
}
GlxChar* K(const char* s) { return glx_StringFromNative(s); }

std::string Join(const char* dir, const char* name) {
    GlxChar *d = K(dir), *n = K(name);
    std::string r = Std(ft_JoinPath(d, n));
    glx_StringFree(d);
    glx_StringFree(n);
    return r;
}
}  // namespace

TEST(FtPath, Tests) {
    struct Case { const char* name; int url, file_url, http, remote; };
    const Case cases[] = {
        {"http://a.com/x", 1, 0, 1, 1}, {"file:///tmp/x", 1, 1, 0, 0}, {"/tmp/x", 0, 0, 0, 0},
        {"ftp://h/f", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        GlxChar* k = K(c.name);
        EXPECT_EQ(ft_IsUrl(k), c.url) << c.name;
        EXPECT_EQ(ft_IsFileUrl(k), c.file_url) << c.name;
        EXPECT_EQ(ft_IsHttpUrl(k), c.http) << c.name;
        EXPECT_EQ(ft_IsRemoteUrl(k), c.remote) << c.name;
        glx_StringFree(k);
    }
    GlxChar* m = K("mailto:me@here");
    EXPECT_EQ(glx_StringToStd(ft_MailtoAddress(m)), "me@here");
    glx_StringFree(m);
}

TEST(FtPath, SplitJoinNormalize) {
    struct Split { const char* path; const char* name; const char* frag; const char* dir; };
    const Split splits[] = {
        {"http://www.x.com/docs/talk.zeb#intro", "talk.zeb", "intro", "http://www.x.com/docs/"},
        {"http://www.x.com", "http://www.x.com", "", ""},
        {"/home/u/talk.zeb#2", "talk.zeb", "2", "/home/u"},
        {"file:///home/u/talk.zeb", "talk.zeb", "", "file:///home/u"},
    };
    for (const Split& s : splits) {
        GlxChar *name = nullptr, *frag = nullptr, *dir = nullptr;
        GlxChar* p = K(s.path);
        EXPECT_EQ(ft_GetFileAndPath(p, &name, &frag, &dir), 1) << s.path;
        EXPECT_EQ(Std(name), s.name) << s.path;
        EXPECT_EQ(Std(frag), s.frag) << s.path;
        EXPECT_EQ(Std(dir), s.dir) << s.path;
        glx_StringFree(p);
    }
    EXPECT_EQ(Join("/home/u", "/etc/x"), "/etc/x");
    EXPECT_EQ(Join("/home/u", "docs/../talk.zeb"), "/home/u/talk.zeb");
    EXPECT_EQ(Join("http://h/a/dir", "b.zeb"), "http://h/a/dir/b.zeb");
    EXPECT_EQ(Join("/home/u", "  "), "/home/u");
    struct Norm { const char* in; const char* out; };
    const Norm norms[] = {
        {"http://h/a/b/c/..", "http://h/a/b/"}, {"http://h/a/b/c/../..", "http://h/a/"},
        {"http://h/..", "http://h/"}, {"/a/./b/../c", "/a/c"}, {"file:///a/b/../c", "file:///a/c"},
    };
    for (const Norm& n : norms) {
        GlxChar* k = K(n.in);
        EXPECT_EQ(Std(ft_NormalizePath(k)), n.out) << n.in;
        glx_StringFree(k);
    }
    GlxChar* drive = K("file:///C|/docs/a.zeb");
    EXPECT_EQ(Std(ft_LocalPath(drive)), "C:/docs/a.zeb");
    glx_StringFree(drive);
    GlxChar *p = K("/d/report.zeb"), *e = K(".bak");
    EXPECT_EQ(Std(ft_ReplaceExtension(p, e)), "/d/report.bak");
    glx_StringFree(p);
    glx_StringFree(e);
    GlxChar *a = K("/a/b/c/d"), *b = K("/a/b/x");
    EXPECT_EQ(Std(ft_RelativePath(a, b, 3)), "../c/d");
    EXPECT_EQ(Std(ft_RelativePath(a, b, 0)), "/a/b/c/d");
    glx_StringFree(a);
    glx_StringFree(b);
}

// A path made relative to a folder: local paths, files in URL form (a
// presentation's own path is kept so) and web addresses on one host; the
// most ".." levels hold for each, and anything else comes back as given.
TEST(FtPath, RelativeToAFolderInEveryForm) {
    struct Case { const char* path; const char* base; int most; const char* out; };
    const Case cases[] = {
        {"/a/b/c/d", "/a/b", 0, "c/d"},
        {"/a/b", "/a/b", 0, "."},
        {"/a/b", "/a/b/", 0, "."},
        {"/a/x/y", "/a/b", 1, "../x/y"},
        {"/a/x/y", "/a/b", 0, "/a/x/y"},
        {"file:///talks/year/b.zeb", "file:///talks/year", 0, "b.zeb"},
        {"file:///talks/year/old/c.zeb#3", "file:///talks/year", 0, "old/c.zeb#3"},
        {"file:///talks/year", "file:///talks/year", 0, "."},
        {"file:///talks/b.zeb", "file:///talks/year", 1, "../b.zeb"},
        {"file:///elsewhere/d.zeb", "file:///talks/year", 0, "file:///elsewhere/d.zeb"},
        {"file:///talks/my%20year/b.zeb", "file:///talks/my year", 0, "b.zeb"},
        {"http://h.org/d/x.html", "http://h.org/d/", 0, "x.html"},
        {"http://h.org/d/sub/", "http://h.org/d/", 0, "sub/"},
        {"HTTP://H.org/d/e/x.html", "http://h.org/d", 0, "e/x.html"},
        {"http://h.org/x.html", "http://h.org/d/", 1, "../x.html"},
        {"http://h.org/x.html", "http://h.org/d/", 0, "http://h.org/x.html"},
        {"http://other.org/d/x.html", "http://h.org/d/", 3, "http://other.org/d/x.html"},
        {"http://h.org/d/x.html", "ftp://h.org/d/", 3, "http://h.org/d/x.html"},
        {"http://h.org/d/x.html", "file:///d", 3, "http://h.org/d/x.html"},
        {"/talks/b.zeb", "file:///talks", 3, "/talks/b.zeb"},
        {"b.zeb", "/talks", 3, "b.zeb"},
    };
    for (const Case& c : cases) {
        GlxChar *p = K(c.path), *b = K(c.base);
        EXPECT_EQ(Std(ft_RelativePath(p, b, c.most)), c.out) << c.path << " from " << c.base;
        glx_StringFree(p);
        glx_StringFree(b);
    }
}

// A file address encodes a name's UTF-8 bytes: a run of escapes decodes
// as UTF-8 to the name's characters, and the file it names is found on the
// disk.  A run that is not UTF-8 keeps a character per byte; "%00" is
// never a zero.
TEST(FtPath, FileAddressEscapesAreUtf8) {
    struct Case { const char* in; std::u16string out; };
    const Case cases[] = {
        {"file:///d/%C3%A9t%C3%A9.zeb", u"/d/\u00E9t\u00E9.zeb"},
        {"file:///d/%e2%82%ac%20x", u"/d/\u20AC x"},
        {"file://localhost/%F0%9F%98%80", u"/\U0001F600"},
        {"file:///d/%E9t%E9", u"/d/\u00E9t\u00E9"},            // Latin-1 bytes: not UTF-8
        {"file:///d/%C0%AF", u"/d/\u00C0\u00AF"},              // an overlong "/"
        {"file:///d/%ED%A0%80", u"/d/\u00ED\u00A0\u0080"},    // a surrogate
        {"file:///etc/passwd%00.zeb", u"/etc/passwd%00.zeb"},
        {"file:///d/%C3", u"/d/\u00C3"},                        // cut short
    };
    for (const Case& c : cases) {
        GlxChar* k = K(c.in);
        GlxChar* local = ft_LocalPath(k);
        ASSERT_NE(local, nullptr) << c.in;
        EXPECT_EQ(std::u16string(local), c.out) << c.in;
        glx_StringFree(local);
        glx_StringFree(k);
    }
    std::string dir = testing::TempDir() + "/kv-utf8-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/\xC3\xA9t\xC3\xA9.zeb") << "x";
    GlxChar* k = K(("file://" + dir + "/%C3%A9t%C3%A9.zeb").c_str());
    EXPECT_EQ(ft_Exists(k), 1);
    glx_StringFree(k);
    std::filesystem::remove_all(dir);
}

TEST(FtPath, ExpandVariables) {
    ::setenv("KVHOME", "/home/kv", 1);
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"%KVHOME%/docs", "/home/kv/docs"}, {"${KVHOME}/docs", "/home/kv/docs"}, {"$KVHOME/x", "/home/kv/x"},
        {"$$", "$"}, {"%%", "%"}, {"${KVHOME", "${KVHOME"}, {"100% sure", "100% sure"}, {"$UNSET_KV_X/y", "/y"},
    };
    for (const Case& c : cases) {
        GlxChar* k = K(c.in);
        EXPECT_EQ(Std(ft_ExpandVariables(k)), c.out) << c.in;
        glx_StringFree(k);
    }
    // With a source registered (the program's: the show's variables over
    // the environment) its values are the ones expanded, in every form.
    ft_SetVariableSource([](const char* name) -> char* {
        if (!std::strcmp(name, "KVHOME")) return ::strdup("/shown/kv");
        if (!std::strcmp(name, "KV_ONLY_SHOWN")) return ::strdup("/only");
        return nullptr;
    });
    const Case sourced[] = {
        {"%KVHOME%/docs", "/shown/kv/docs"}, {"${KVHOME}/d", "/shown/kv/d"}, {"$KV_ONLY_SHOWN/x", "/only/x"},
        {"$UNSET_KV_X/y", "/y"},
    };
    for (const Case& c : sourced) {
        GlxChar* k = K(c.in);
        EXPECT_EQ(Std(ft_ExpandVariables(k)), c.out) << c.in;
        glx_StringFree(k);
    }
    ft_SetVariableSource(nullptr);
    // Names taken from documents are never expanded.
    GlxChar* url = K("http://h/${KVHOME}/x");
    EXPECT_EQ(Std(ft_NormalizePath(url)), "http://h/${KVHOME}/x");
    glx_StringFree(url);
    GlxChar* local = K("/tmp/$KVHOME");
    EXPECT_EQ(Std(ft_NormalizePath(local)), "/tmp/$KVHOME");
    glx_StringFree(local);
}

TEST(FtPath, ClassifyAndAccess) {
    char dir[] = "/tmp/kvclassXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string file = std::string(dir) + "/a.zeb";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("x", f);
    std::fclose(f);
    GlxChar *kd = K(dir), *kf = K(file.c_str()), *km = K("/nonexistent/kv/x");
    EXPECT_EQ(ft_Classify(kd), FT_DIR);
    EXPECT_EQ(ft_Classify(kf), FT_FILE);
    EXPECT_EQ(ft_Classify(km), FT_MISSING);
    EXPECT_EQ(ft_CheckAccess(kf, 2), 0);          // only directories and HTML pass
    EXPECT_EQ(ft_CheckAccess(kd, 2), FT_DIR);
    EXPECT_EQ(ft_RemoveFile(kf), 1);
    EXPECT_EQ(ft_Exists(kf), 0);
    glx_StringFree(kd);
    glx_StringFree(kf);
    glx_StringFree(km);
    ::rmdir(dir);
}

// The guarded file calls change only what they are asked to: a new folder
// gets its mode from the start and a name that is taken (a folder, a file,
// a link to a file) is refused with the file's mode untouched; removing
// refuses a folder, even an empty one; web addresses are refused.
TEST(FtPath, GuardedFileCallsTouchOnlyWhatTheyMay) {
    char tmp[] = "/tmp/kvguardXXXXXX";
    ASSERT_TRUE(::mkdtemp(tmp));
    const std::string dir = tmp;
    const std::string file = dir + "/plain.txt", link = dir + "/link", empty = dir + "/empty";
    std::ofstream(file) << "x";
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    auto mode = [](const std::string& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const struct {
        std::string name;
        int made;
    } folders[] = {
        {dir + "/new", 1},
        {"file://" + dir + "/newurl", 1},
        {empty, 0},
        {file, 0},
        {link, 0},
        {"http://example.org/new", 0},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(c.name);
        GlxChar* k = K(c.name.c_str());
        EXPECT_EQ(ft_MakeDirectory(k, 0700), c.made);
        glx_StringFree(k);
    }
    EXPECT_EQ(mode(dir + "/new"), 0700);
    EXPECT_EQ(mode(dir + "/newurl"), 0700);
    EXPECT_EQ(mode(empty), 0755);
    EXPECT_EQ(mode(file), 0644);

    const struct {
        std::string name;
        int removed;
    } removals[] = {
        {empty, 0},
        {dir + "/new", 0},
        {"http://example.org/plain.txt", 0},
        {dir + "/missing", 0},
        {link, 1},
        {"file://" + file, 1},
    };
    for (const auto& c : removals) {
        SCOPED_TRACE(c.name);
        GlxChar* k = K(c.name.c_str());
        EXPECT_EQ(ft_RemoveFile(k), c.removed);
        glx_StringFree(k);
    }
    EXPECT_EQ(mode(empty), 0755);
    EXPECT_EQ(mode(dir + "/new"), 0700);
    EXPECT_EQ(mode(file), -1);

    std::ofstream(file) << "y";
    GlxChar *a = K(file.c_str()), *b = K((dir + "/moved.txt").c_str()), *u = K("http://example.org/moved.txt");
    EXPECT_EQ(ft_RenameFile(a, u), 0);
    EXPECT_EQ(ft_RenameFile(u, a), 0);
    EXPECT_EQ(ft_RenameFile(a, b), 1);
    EXPECT_EQ(mode(dir + "/moved.txt") >= 0, true);
    glx_StringFree(a);
    glx_StringFree(b);
    glx_StringFree(u);
    std::filesystem::remove_all(dir);
}

// A "?" in a local file name is escaped for the web layer in the last
// element only, never twice; the reverse takes the escapes out of the last
// element and drops a final "/".
TEST(FtPath, QueryMarksInTheLastElement) {
    const struct {
        const char* in;
        const char* escaped;
    } escapes[] = {
        {"", ""},
        {"?", "\\?"},
        {"/a?b/c?d?", "/a?b/c\\?d\\?"},
        {"/dir/what\\?.zeb", "/dir/what\\?.zeb"},
        {"/dir/", "/dir/"},
        {"name", "name"},
    };
    for (const auto& c : escapes) EXPECT_EQ(ft_EscapeQuery(c.in), c.escaped) << c.in;
    const struct {
        const char* in;
        const char* plain;
    } unescapes[] = {
        {"", ""},
        {"/", ""},
        {"/a\\?b/c\\?d/", "/a\\?b/c?d"},
        {"what\\?.zeb", "what?.zeb"},
        {"/dir/a\\", "/dir/a\\"},
        {"/dir/a\\*", "/dir/a\\*"},
    };
    for (const auto& c : unescapes) EXPECT_EQ(ft_UnescapeWildcards(c.in), c.plain) << c.in;
    // The two are each other's reverse on a file name.
    EXPECT_EQ(ft_UnescapeWildcards(ft_EscapeQuery("/d?/x?y?")), "/d?/x?y?");
}

// A wildcard is looked for in the file-name part only: in a web address
// the part before the query, never the host (an IPv6 host's brackets).
TEST(FtPath, WildcardsInTheFileNamePart) {
    const struct {
        const char* path;
        int found;
    } rows[] = {
        {"/a/*.zeb", 1},
        {"/a/x\\*.zeb", 0},
        {"/a*/x.zeb", 0},
        {"/a/what?.zeb", 1},
        {"http://h.example/d/*.zeb", 1},
        {"https://h.example/d/[ab].zeb?x=1", 1},
        {"http://h.example/d/*/", 1},
        {"http://h.example/talk.zeb?a=1", 0},
        {"http://h.example/d*/talk.zeb", 0},
        {"http://h.example/talk.zeb#*", 0},
        {"http://[::1]", 0},
        {"http://[::1]/talk.zeb", 0},
        {"http://h.example/x\\*.zeb", 0},
    };
    for (const auto& r : rows) {
        GlxChar* k = K(r.path);
        EXPECT_EQ(ft_HasWildcard(k), r.found) << r.path;
        glx_StringFree(k);
    }
}

TEST(FtType, Describers) {
    struct Case { std::vector<unsigned char> bytes; const char* starts; };
    const unsigned char snd[24] = {0x2E, 0x73, 0x6E, 0x64, 0, 0, 0, 24, 0, 0, 0, 100, 0, 0, 0, 3,
                                   0, 0, 0xAC, 0x44, 0, 0, 0, 2};
    std::vector<unsigned char> audio(snd, snd + 24);
    const Case cases[] = {
        {std::vector<unsigned char>{'%', '!', 'P', 'S', '-'}, "Encapsulated Postscript"},
        {std::vector<unsigned char>{'<', '/', 't', 'i', 't', 'l', 'e', '>'}, "HTML Document"},
        {std::vector<unsigned char>{'#', '!', '/', 'b', 'i', 'n'}, "Shell Script"},
        {std::vector<unsigned char>{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, "RIFF WAVE"},
        {audio, "16-bit linear PCM, 44100 Hz, 2 channels"},
        {std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o', '\n'}, "Text"},
    };
    for (const Case& c : cases) {
        FILE* f = TempWith(c.bytes);
        GlxChar *d = nullptr, *t = nullptr;
        EXPECT_EQ(ft_DescribeFile(f, nullptr, &d, &t), 1);
        EXPECT_EQ(Std(d).rfind(c.starts, 0), 0u) << c.starts;
        glx_StringFree(t);
        EXPECT_EQ(std::ftell(f), 0);
        std::fclose(f);
    }
    // Text is judged on the first 100000 bytes, as the text import judges
    // it: a text start over a binary tail is no text.
    std::vector<unsigned char> mixed(1500, 'a');
    mixed.insert(mixed.end(), 600, 0x01);
    FILE* m = TempWith(mixed);
    GlxChar *md = nullptr, *mt = nullptr;
    EXPECT_EQ(ft_DescribeFile(m, nullptr, &md, &mt), 1);
    const std::string described = Std(md);
    EXPECT_NE(described.rfind("Text", 0), 0u) << described;
    glx_StringFree(mt);
    std::fclose(m);
    audio[15] = 8;
    FILE* f = TempWith(audio);
    GlxChar* d = nullptr;
    ASSERT_EQ(ft_DescribeAudio(f, &d), 0);
    EXPECT_EQ(Std(d).rfind("Unknown audio format", 0), 0u);
    std::fclose(f);
    // A presentation: the product name and its description as title.
    Presentation* p = BuildPresentation();
    FILE* g = WriteToTemp(p);
    GlxChar *desc = nullptr, *title = nullptr;
    ft_DescribeFile(g, nullptr, &desc, &title);
    EXPECT_EQ(Std(title), "Quarterly review");
    EXPECT_NE(Std(desc).find(" -- "), std::string::npos);
    // A presentation cut short: the probes that fail on it print nothing,
    // even with tracing on, and tracing stays on afterwards.
    std::vector<unsigned char> cut = FileBytes(g);
    cut.resize(60);
    std::fclose(g);
    FILE* h = TempWith(cut);
    dbg_trace_on();
    testing::internal::CaptureStderr();
    GlxChar *cd = nullptr, *ct = nullptr;
    EXPECT_EQ(ft_DescribeFile(h, nullptr, &cd, &ct), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dbg_trace_is_on(), 1);
    dbg_trace_off();
    EXPECT_EQ(err, "");
    glx_StringFree(cd);
    glx_StringFree(ct);
    std::fclose(h);
    pres_Destroy(p);
}

// The status line after reading a presentation: a damaged file leaves the
// failure on the line, not "complete"; a good one never shows the failure.
TEST(FtOpen, StatusLineSaysWhetherTheOpenWorked) {
    static std::vector<std::string> shown;
    static std::map<std::string, std::u16string> texts;
    PresShellHooks shell{};
    shell.string = [](const char* key) -> const GlxChar* {
        auto [it, fresh] = texts.try_emplace(key, std::u16string(key, key + std::strlen(key)));
        (void)fresh;
        return it->second.c_str();
    };
    shell.status_text = [](const GlxChar* text) { shown.push_back(text ? glx_StringToStd(text) : ""); };
    const PresShellHooks before = *pres_ShellHooks();
    pres_SetShellHooks(&shell);
    char dir[] = "/tmp/kvopenstatusXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string good = std::string(dir) + "/good.zeb", bad = std::string(dir) + "/bad.zeb";
    Presentation* p = BuildPresentation();
    FILE* f = std::fopen(good.c_str(), "wb");
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    long size = std::ftell(f);
    std::fclose(f);
    pres_Destroy(p);
    // The same file cut short, as a copy that stopped half-way.
    std::string cut = "head -c " + std::to_string(size / 3) + " '" + good + "' > '" + bad + "'";
    ASSERT_EQ(std::system(cut.c_str()), 0);

    GlxChar* kb = K(bad.c_str());
    shown.clear();
    EXPECT_EQ(ft_OpenDocument(kb, 0, 0), 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "OPEN_FAILED");

    GlxChar* kg = K(good.c_str());
    shown.clear();
    ASSERT_EQ(ft_OpenDocument(kg, 0, 0), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "OPEN_LOADING_COMPLETE"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "OPEN_FAILED"), 0);
    if (Presentation* q = pres_Current()) pres_Destroy(q);
    glx_StringFree(kg);
    glx_StringFree(kb);
    pres_SetShellHooks(&before);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

// A document's load reports every scene on the status line, but lets the
// windows take their events (each flush repaints what changed, and looks
// for a Stop) at most once a display frame: the reports of a presentation
// of 400 scenes all show, the looks for Stop come at least 1/60 s apart
// but for the one that ends the load, and the open succeeds.
TEST(FtOpen, LoadReportsEverySceneAndFlushesAtMostOnceAFrame) {
    static std::vector<std::string> shown;
    static std::map<std::string, std::u16string> texts;
    static std::vector<std::chrono::steady_clock::time_point> looks;
    PresShellHooks shell{};
    shell.string = [](const char* key) -> const GlxChar* {
        auto [it, fresh] = texts.try_emplace(key, std::u16string(key, key + std::strlen(key)));
        (void)fresh;
        return it->second.c_str();
    };
    shell.status_text = [](const GlxChar* text) { shown.push_back(text ? glx_StringToStd(text) : ""); };
    shell.stop_pressed = []() {
        looks.push_back(std::chrono::steady_clock::now());
        return 0;
    };
    const PresShellHooks before = *pres_ShellHooks();
    pres_SetShellHooks(&shell);
    char dir[] = "/tmp/kvopenreportsXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/many.zeb";
    Presentation* p = BuildPresentation();
    constexpr int kScenes = 400;
    while (pres_SceneCount(p) < kScenes) {
        Scene* s = pres_SceneNew(p, 0);
        SetText(s->title, "Another scene");
        pres_InsertScene(s, p, pres_SceneCount(p) + 1, 0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::fclose(f);
    pres_Destroy(p);

    GlxChar* k = K(path.c_str());
    shown.clear();
    looks.clear();
    ASSERT_EQ(ft_OpenDocument(k, 0, 0), 1);
    EXPECT_GE(std::count(shown.begin(), shown.end(), "OPEN_LOADED_PERCENT_FORMAT"), kScenes);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "OPEN_LOADING_COMPLETE"), 1);
    ASSERT_FALSE(looks.empty());
    EXPECT_LT(looks.size(), size_t(kScenes) / 2);
    // The load takes its own clock just before it asks the hook, so each
    // look here lags the load's by a little, and by more on a busy machine:
    // no two looks come within half a frame, and between the first and the
    // last (the end of the load forces one) they come about a frame apart
    // on average (the lag of the first and the last look aside).
    for (size_t i = 1; i + 1 < looks.size(); i++)
        EXPECT_GE(looks[i] - looks[i - 1], std::chrono::microseconds(8333)) << "look " << i << " of " << looks.size();
    if (looks.size() > 2) {
        const auto spread = looks[looks.size() - 2] - looks[0];
        EXPECT_GE(spread / long(looks.size() - 2), std::chrono::microseconds(16000)) << looks.size() << " looks";
    }
    if (Presentation* q = pres_Current()) pres_Destroy(q);
    glx_StringFree(k);
    pres_SetShellHooks(&before);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

// Each look for Stop lets the windows paint, and on a slow display a paint
// can take most of a frame: the load then reads for three times as long as
// the last look took before it looks again, so the looks (here ten
// milliseconds each, a slow repaint) take at most a quarter of the load.
TEST(FtOpen, SlowLooksForStopTakeAtMostAQuarterOfTheLoad) {
    using Clock = std::chrono::steady_clock;
    static std::vector<std::pair<Clock::time_point, Clock::time_point>> looks;
    static std::map<std::string, std::u16string> texts;
    PresShellHooks shell{};
    shell.string = [](const char* key) -> const GlxChar* {
        auto [it, fresh] = texts.try_emplace(key, std::u16string(key, key + std::strlen(key)));
        (void)fresh;
        return it->second.c_str();
    };
    shell.status_text = [](const GlxChar*) {};
    shell.stop_pressed = []() {
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(10)) {
        }
        looks.emplace_back(start, Clock::now());
        return 0;
    };
    const PresShellHooks before = *pres_ShellHooks();
    pres_SetShellHooks(&shell);
    char dir[] = "/tmp/kvopenslowXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/many.zeb";
    Presentation* p = BuildPresentation();
    constexpr int kScenes = 400;
    while (pres_SceneCount(p) < kScenes) {
        Scene* s = pres_SceneNew(p, 0);
        SetText(s->title, "Another scene");
        pres_InsertScene(s, p, pres_SceneCount(p) + 1, 0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::fclose(f);
    pres_Destroy(p);

    GlxChar* k = K(path.c_str());
    looks.clear();
    ASSERT_EQ(ft_OpenDocument(k, 0, 0), 1);
    ASSERT_GE(looks.size(), 2u);
    // The first look (the load's start) and the last ones (its end, forced)
    // aside, the looks share the time between them with the reading.
    Clock::duration looking{};
    for (size_t i = 1; i + 2 < looks.size(); i++) looking += looks[i].second - looks[i].first;
    const Clock::duration span = looks[looks.size() - 2].first - looks[0].second;
    if (span > Clock::duration::zero()) {
        EXPECT_LE(double(looking.count()) / double(span.count()), 0.3) << looks.size() << " looks";
    }
    if (Presentation* q = pres_Current()) pres_Destroy(q);
    glx_StringFree(k);
    pres_SetShellHooks(&before);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

// Stop pressed while a document is read does not break the reading off:
// the progress callback answers 1 whatever the button says, the whole
// document opens, and the line says that the Stop was seen.
TEST(FtOpen, AStopDuringADocumentLoadIsSaidAndTheDocumentStillOpens) {
    static std::vector<std::string> said;
    static std::map<std::string, std::u16string> texts;
    PresShellHooks shell{};
    shell.string = [](const char* key) -> const GlxChar* {
        auto [it, fresh] = texts.try_emplace(key, std::u16string(key, key + std::strlen(key)));
        (void)fresh;
        return it->second.c_str();
    };
    shell.status_text = [](const GlxChar* t) { said.push_back(t ? glx_StringToStd(t) : ""); };
    shell.stop_pressed = []() { return 1; };
    const PresShellHooks before = *pres_ShellHooks();
    pres_SetShellHooks(&shell);
    char dir[] = "/tmp/kvopenstopXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/stopped.zeb";
    Presentation* p = BuildPresentation();
    constexpr int kScenes = 40;
    while (pres_SceneCount(p) < kScenes) {
        Scene* s = pres_SceneNew(p, 0);
        SetText(s->title, "Another scene");
        pres_InsertScene(s, p, pres_SceneCount(p) + 1, 0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::fclose(f);
    pres_Destroy(p);
    FILE* g = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(g);
    ft_OpenProgressBegin(nullptr, 100);
    EXPECT_EQ(ft_LoadProgress(g), 1);
    ft_OpenProgressEnd(nullptr);
    std::fclose(g);
    GlxChar* k = K(path.c_str());
    said.clear();
    ASSERT_EQ(ft_OpenDocument(k, 0, 0), 1);
    Presentation* q = pres_FindByPath(k);
    ASSERT_TRUE(q);
    EXPECT_EQ(pres_SceneCount(q), kScenes);
    EXPECT_NE(std::find(said.begin(), said.end(), "OPEN_STOP_LOADING"), said.end());
    if (q) pres_Destroy(q);
    glx_StringFree(k);
    pres_SetShellHooks(&before);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

// A local file that cannot be opened gives one notice, chosen by why:
// missing or behind a name that is no folder, a folder, a pipe, a loop of
// links, a name too long, a file that may not be read.
TEST(FtOpen, LocalFilesThatCannotBeOpenedAreToldWhy) {
    static std::vector<std::string> told;
    PresShellHooks shell = *pres_ShellHooks();
    shell.notice = [](const char* tag, const GlxChar*, int) {
        told.push_back(tag);
        return 1;
    };
    const PresShellHooks before = *pres_ShellHooks();
    pres_SetShellHooks(&shell);
    char dir[] = "/tmp/kvopenwhyXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string d = dir;
    std::ofstream(d + "/plain") << "x";
    std::ofstream(d + "/secret") << "x";
    ::chmod((d + "/secret").c_str(), 0);
    ::mkfifo((d + "/pipe").c_str(), 0600);
    ::symlink((d + "/loop").c_str(), (d + "/loop").c_str());
    struct Case { std::string path; const char* tag; };
    std::vector<Case> cases = {
        {d + "/missing.zeb", "FT1013"},
        {d + "/plain/inside.zeb", "FT1013"},
        {d, "FT1013"},
        {d + "/pipe", "FT1014"},
        {d + "/loop", "FT1006"},
        {d + "/" + std::string(5000, 'n'), "FT1004"},
    };
    if (::geteuid() != 0) cases.push_back({d + "/secret", "FT1012"});   // root reads it all
    for (const Case& c : cases) {
        told.clear();
        GlxChar* k = K(c.path.c_str());
        FILE* f = ft_OpenFile(k);
        glx_StringFree(k);
        EXPECT_EQ(f, nullptr) << c.path.substr(0, 80);
        if (f) std::fclose(f);
        EXPECT_EQ(told, std::vector<std::string>{c.tag}) << c.path.substr(0, 80);
    }
    told.clear();
    GlxChar* k = K((d + "/plain").c_str());
    FILE* f = ft_OpenFile(k);
    glx_StringFree(k);
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    EXPECT_TRUE(told.empty());
    pres_SetShellHooks(&before);
    std::string cmd = "rm -rf '" + d + "'";
    (void)std::system(cmd.c_str());
}

TEST(FtOpen, OpenReusesAndRefusesRemote) {
    char dir[] = "/tmp/kvopenXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string path = std::string(dir) + "/talk.zeb";
    Presentation* p = BuildPresentation();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::fclose(f);
    pres_Destroy(p);
    std::string with_fragment = path + "#intro";
    GlxChar* k = K((path + "#label3").c_str());
    ASSERT_EQ(ft_OpenDocument(k, 0, 0), 1);
    Presentation* q = pres_Current();
    ASSERT_TRUE(q);
    EXPECT_EQ(pres_CurrentScene(q), pres_SceneByNumber(q, 3));
    EXPECT_TRUE(ft_IsFileUrl(q->path));
    EXPECT_TRUE(pres_IsOpen(q));
    // The same file again re-uses the open presentation.
    GlxChar* k2 = K((path + "#^").c_str());
    ASSERT_EQ(ft_OpenDocument(k2, 0, 0), 1);
    EXPECT_EQ(pres_Current(), q);
    EXPECT_EQ(pres_CurrentScene(q), pres_FirstScene(q));
    EXPECT_EQ(pres_OpenList()->count, 1);
    // A remote URL without web access opens nothing.
    GlxChar* url = K("http://example.com/talk.zeb");
    EXPECT_EQ(ft_OpenDocument(url, 0, 0), 0);
    EXPECT_NE(std::string(pres_LastError()).find("web"), std::string::npos);
    // A damaged file gives 0 and leaves the current presentation.
    std::string bad = std::string(dir) + "/bad.zeb";
    FILE* b = std::fopen(bad.c_str(), "wb");
    std::fputs("RIFF\0\0\0\x20ZEBF", b);
    std::fclose(b);
    GlxChar* kb = K(bad.c_str());
    EXPECT_EQ(ft_OpenDocument(kb, 0, 0), 0);
    EXPECT_EQ(pres_Current(), q);
    glx_StringFree(kb);
    glx_StringFree(url);
    glx_StringFree(k2);
    glx_StringFree(k);
    pres_Destroy(q);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

TEST(FtPath, UniqueFilesAreNewAndPrivate) {
    char dir[] = "/tmp/kvuniqXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    GlxChar *kd = K(dir), *tmpl = K("cpyXXXX.qve");
    GlxChar *a = nullptr, *b = nullptr;
    FILE* fa = ft_CreateUniqueFile(kd, tmpl, &a);
    FILE* fb = ft_CreateUniqueFile(kd, tmpl, &b);
    ASSERT_TRUE(fa && fb);
    EXPECT_NE(glx_StringCompare(a, b), 0);
    struct stat st{};
    ASSERT_EQ(::stat(glx_StringToStd(a).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::fclose(fa);
    std::fclose(fb);
    // A template with one placeholder: at most ten names, then null.
    GlxChar* one = K("oX.tmp");
    int made = 0;
    for (int i = 0; i < 30; i++) {
        GlxChar* n = nullptr;
        FILE* f = ft_CreateUniqueFile(kd, one, &n);
        if (!f) break;
        made++;
        std::fclose(f);
        glx_StringFree(n);
    }
    EXPECT_EQ(made, 10);
    glx_StringFree(one);
    glx_StringFree(a);
    glx_StringFree(b);
    glx_StringFree(kd);
    glx_StringFree(tmpl);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

namespace {
std::vector<std::string>& Asked() {
    static std::vector<std::string> v;
    return v;
}
std::string g_local_copy;
std::string g_answer_type;
std::vector<std::string>& Followed() {
    static std::vector<std::string> v;
    return v;
}
}  // namespace

// Remote documents through a stand-in web layer: the index document is
// tried first for http, the content type decides, answers are cached.
TEST(FtOpen, RemoteDocumentsThroughTheWebLayer) {
    char dir[] = "/tmp/kvwebXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    g_local_copy = std::string(dir) + "/fetched.zeb";
    Presentation* p = BuildPresentation();
    FILE* f = std::fopen(g_local_copy.c_str(), "wb");
    ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
    std::fclose(f);
    pres_Destroy(p);
    FtWebHooks web{};
    web.url_info = [](const GlxChar* url, GlxChar** type, long* size, GlxChar** address) {
        std::string u = glx_StringToStd(url);
        Asked().push_back(u);
        if (u.find("index.zeb") != std::string::npos) return 0;
        if (type) *type = glx_StringFromNative(g_answer_type.c_str());
        if (size) *size = 100;
        if (address) *address = glx_StringDup(url);
        return 1;
    };
    web.fetch = [](const GlxChar*, GlxChar** local) {
        *local = glx_StringFromNative(g_local_copy.c_str());
        return 0;
    };
    ft_SetWebHooks(&web);
    PresShellHooks shell{};
    shell.follow_link = [](const GlxChar* url, int) {
        Followed().push_back(glx_StringToStd(url));
        return 1;
    };
    pres_SetShellHooks(&shell);
    g_answer_type = "application/x-zeb-kavalerion";
    GlxChar* url = K("http://h.example/talk");
    ASSERT_EQ(ft_OpenDocument(url, 0, 0), 1);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"http://h.example/talk/index.zeb", "http://h.example/talk"}));
    Presentation* q = pres_Current();
    ASSERT_TRUE(q);
    EXPECT_EQ(glx_StringToStd(q->path), "http://h.example/talk");
    // Asking again about the same URL is answered from the cache.
    Asked().clear();
    EXPECT_EQ(ft_UrlInfo(url, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(Asked().empty());
    // Another content type is handed on and never read, even when it is RIFF.
    g_answer_type = "text/html";
    GlxChar* page = K("ftp://h.example/page");
    Asked().clear();
    EXPECT_EQ(ft_OpenDocument(page, 0, 0), 1);
    EXPECT_EQ(Asked(), std::vector<std::string>{"ftp://h.example/page"});   // no index for ftp
    EXPECT_EQ(Followed(), std::vector<std::string>{"ftp://h.example/page"});
    EXPECT_EQ(pres_Current(), q);
    // An address with a query goes to its server: its "?" is no wildcard
    // (it was refused before the server was asked).
    GlxChar* query = K("http://h.example/talk.zeb?a=1");
    Asked().clear();
    ft_OpenDocument(query, 0, 0);
    EXPECT_NE(std::find(Asked().begin(), Asked().end(), "http://h.example/talk.zeb?a=1"), Asked().end());
    for (Presentation* got = pres_Current(); got && got != q; got = pres_Current()) pres_Destroy(got);
    pres_SetCurrent(q);
    glx_StringFree(query);
    ft_SetWebHooks(nullptr);
    pres_SetShellHooks(nullptr);
    glx_StringFree(page);
    glx_StringFree(url);
    pres_Destroy(q);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

// The temporary copies of remote documents: each fetch makes a new file;
// only the copy of the last document opened is kept (the next fetch
// deletes it, and so does ft_DeleteTemporaryCopy at shut-down).  A failed
// or stopped transfer opens nothing and leaves no file; only a failure
// gives the notice.
namespace {
std::string g_copy_dir;
int g_fetch_answer = 0;
std::vector<std::string>& Notices() {
    static std::vector<std::string> v;
    return v;
}
int MakeCopy(const GlxChar*, GlxChar** local) {
    std::string name = g_copy_dir + "/copyXXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    (void)!::write(fd, "RIFF", 4);
    ::close(fd);
    *local = glx_StringFromNative(name.c_str());
    return g_fetch_answer;
}
size_t CopiesLeft() {
    size_t n = 0;
    if (DIR* d = ::opendir(g_copy_dir.c_str())) {
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}
}  // namespace

TEST(FtOpen, TemporaryCopiesOfRemoteDocuments) {
    char dir[] = "/tmp/kvcopyXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    g_copy_dir = dir;
    FtWebHooks web{};
    web.fetch = MakeCopy;
    ft_SetWebHooks(&web);
    PresShellHooks shell{};
    shell.notice = [](const char* tag, const GlxChar*, int) {
        Notices().push_back(tag);
        return 1;
    };
    pres_SetShellHooks(&shell);
    GlxChar* url = K("ftp://h.example/talk.zeb");
    struct Case {
        int answer;            // what the transfer reports
        bool opened;
        const char* notice;    // "" for none
        size_t copies_after;
    } cases[] = {
        {0, true, "", 1},
        {0, true, "", 1},            // the first copy is gone
        {-1, false, "AF1001", 0},    // the copy of the last document goes as the next fetch starts
        {0, true, "", 1},
        {1, false, "", 0},           // stopped: no notice
    };
    std::string last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Notices().clear();
        g_fetch_answer = c.answer;
        FILE* f = ft_OpenFile(url);
        EXPECT_EQ(f != nullptr, c.opened);
        if (f) std::fclose(f);
        EXPECT_EQ(Notices(), c.notice[0] ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
        EXPECT_EQ(CopiesLeft(), c.copies_after);
        GlxChar* copy = ft_TemporaryCopy();
        std::string now = copy ? glx_StringToStd(copy) : "";
        glx_StringFree(copy);
        EXPECT_EQ(!now.empty(), c.opened);
        if (c.opened) {
            EXPECT_NE(now, last);
            struct stat st{};
            EXPECT_EQ(::stat(now.c_str(), &st), 0);
        }
        last = now;
    }
    g_fetch_answer = 0;
    FILE* f = ft_OpenFile(url);
    ASSERT_TRUE(f);
    std::fclose(f);
    EXPECT_EQ(CopiesLeft(), 1u);
    ft_DeleteTemporaryCopy();                 // as at shut-down
    EXPECT_EQ(CopiesLeft(), 0u);
    ft_SetWebHooks(nullptr);
    pres_SetShellHooks(nullptr);
    glx_StringFree(url);
    ::rmdir(dir);
}

// Variables are expanded in a path the user typed into the open dialog,
// never in a document name that came from a link or a file.
TEST(FtOpen, VariablesOnlyInTypedPaths) {
    char dir[] = "/tmp/kvenvXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    Presentation* p = BuildPresentation();
    for (const char* name : {"/talk.zeb", "/$KVDOC.zeb"}) {
        FILE* f = std::fopen((std::string(dir) + name).c_str(), "wb");
        ASSERT_EQ(pres_WriteFile(f, p, nullptr), 0);
        std::fclose(f);
    }
    pres_Destroy(p);
    ::setenv("KVDOC", "talk", 1);
    GlxChar* literal = K((std::string(dir) + "/$KVDOC.zeb").c_str());
    ASSERT_EQ(ft_OpenDocument(literal, 0, 0), 1);
    Presentation* a = pres_Current();
    ASSERT_TRUE(a);
    EXPECT_NE(glx_StringToStd(a->path).find("$KVDOC.zeb"), std::string::npos);
    GlxChar* typed = K("$KVDOC.zeb");
    GlxChar* kd = K(dir);
    ASSERT_EQ(ft_OpenPath(typed, kd), 1);
    Presentation* b = pres_Current();
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);
    EXPECT_NE(glx_StringToStd(b->path).find("/talk.zeb"), std::string::npos);
    glx_StringFree(literal);
    glx_StringFree(typed);
    glx_StringFree(kd);
    pres_Destroy(a);
    pres_Destroy(b);
    std::string cmd = std::string("rm -rf '") + dir + "'";
    (void)std::system(cmd.c_str());
}

TEST(FtType, TemplatesAreFilledWithoutPrintf) {
    struct Case { const char* tmpl; const char* out; };
    const Case cases[] = {
        {"Opening %s ...", "Opening a.zeb ..."}, {"%S: %ld bytes, 100%%", "a.zeb: 42 bytes, 100%"},
        {"no directive", "no directive"}, {"%d %d %d", "a.zeb 42 "}, {"trailing %", "trailing %"},
    };
    GlxChar* a = K("a.zeb");
    GlxChar* n = K("42");
    const GlxChar* args[2] = {a, n};
    for (const Case& c : cases) {
        GlxChar* t = K(c.tmpl);
        EXPECT_EQ(Std(pres_FillTemplate(t, args, 2)), c.out) << c.tmpl;
        glx_StringFree(t);
    }
    glx_StringFree(a);
    glx_StringFree(n);
}
