// Paths, files, streams and directory listings on a temporary folder.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/glx.h"

namespace {
// Uses up the path: it is destroyed once its text is taken, so a caller must not touch or destroy
// it again.
std::string path_text(GlxPath* p) {
    std::string s = glx_PathToStd(p);
    glx_PathDestroy(p);
    return s;
}
// The caller owns the new path and must destroy it, directly or through path_text.
GlxPath* P(const char* s) { return glx_PathFromNative(s); }

// A fresh folder that goes away with its contents at the end of the test, also when a failed
// ASSERT returns early.
struct TempDir {
    std::string dir;
    TempDir() {
        dir = kvt::ScratchDir("kvtest");
    }
    ~TempDir() { std::system(("rm -rf '" + dir + "'").c_str()); }
};
}  // namespace

TEST(KitPath, ElementOperations) {
    // Splits into the root, usr, local and lib; the slash at the end adds no element.
    GlxPath* p = P("/usr/local/lib/");
    EXPECT_TRUE(glx_PathIsAbsolute(p));
    EXPECT_EQ(glx_PathElementCount(p), 4u);   // the root counts as one
    EXPECT_EQ(glx_StringToStd(glx_PathLastElement(p)), "lib");
    // The parent is a new path of its own and leaves p as it was, which is why the last element is
    // removed from p separately.
    GlxPath* parent = glx_PathParentElement(p);
    EXPECT_EQ(path_text(parent), "/usr/local");
    glx_PathRemoveLast(p);
    GlxPath* tail = P("share/doc");
    glx_PathJoin(p, tail);
    glx_PathDestroy(tail);
    EXPECT_EQ(glx_PathToStd(p), "/usr/local/share/doc");
    // A backslash is a character of a name here, not a separator.
    GlxPath* named = P("/tmp/a\\b.zeb");
    // The root, tmp and one file name; a separator at the backslash would make four.
    EXPECT_EQ(glx_PathElementCount(named), 3u);
    EXPECT_EQ(glx_StringToStd(glx_PathLastElement(named)), "a\\b.zeb");
    EXPECT_EQ(path_text(named), "/tmp/a\\b.zeb");
    GlxPath* abs_tail = P("/etc");
    glx_PathJoin(p, abs_tail);   // an absolute tail replaces the head
    glx_PathDestroy(abs_tail);
    EXPECT_EQ(path_text(p), "/etc");
    GlxPath* root = P("/");
    // The root has no parent, and removing its last element leaves it as it is.
    EXPECT_EQ(glx_PathParentElement(root), nullptr);
    glx_PathRemoveLast(root);
    EXPECT_EQ(path_text(root), "/");
    EXPECT_EQ(glx_PathSeparator(), u'/');
}

TEST(KitPath, ResolveAndExpand) {
    struct Case { const char* in; const char* out; };
    setenv("KV_T_DIR", "/data/x", 1);
    unsetenv("KV_T_UNSET");
    setenv("HOME", "/home/u", 1);
    // An unset variable becomes nothing and the doubled slash left behind closes up, so
    // /a/$KV_T_UNSET/b gives /a/b. A single percent sign has no partner to form a name with and
    // stays.
    const Case expand[] = {
        {"$KV_T_DIR/file", "/data/x/file"},
        {"${KV_T_DIR}/f", "/data/x/f"},
        {"%KV_T_DIR%/g", "/data/x/g"},
        {"/a/$KV_T_UNSET/b", "/a/b"},
        {"~/docs", "/home/u/docs"},
        {"/plain/100%", "/plain/100%"},
    };
    for (const Case& c : expand) {
        GlxPath* p = P(c.in);
        glx_PathExpand(p);
        EXPECT_EQ(path_text(p), c.out) << c.in;
    }
    // A ".." drops the element before it and a "." drops out. At the root there is nothing more to
    // drop, so "/../.." ends as "/".
    const Case resolve[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/../..", "/"},
        {"/a/b/..", "/a"},
    };
    for (const Case& c : resolve) {
        GlxPath* p = P(c.in);
        glx_PathResolve(p);
        EXPECT_EQ(path_text(p), c.out) << c.in;
    }
    GlxPath* rel = P("x/../y");
    // A relative path is put under the current directory as well: x/../y shrinks to y and gains
    // the directory in front.
    glx_PathResolve(rel);
    GlxPath* cwd = glx_CurrentDirectory();
    EXPECT_EQ(path_text(rel), path_text(cwd) + "/y");
}

TEST(KitFile, StreamsAttributesAndListing) {
    TempDir t;
    GlxPath* dir = P(t.dir.c_str());
    std::u16string name = u"a.txt";
    GlxPath* file = glx_PathMakeFrom(dir, name.c_str());
    GlxFileStream* s = glx_FileStreamOpen(file, GLX_FILE_WRITE);
    // The count is 10 bytes for the first line with its \r\n and 9 for the second with its \n; the
    // 4 of "tail" bring the file to the 23 checked below.
    glx_FileStreamWrite(s, "line one\r\nline two\n", 19);
    glx_FileStreamWriteScribe(s, glx_ScribeNative("tail"));
    glx_FileStreamClose(s);

    GlxFileAttributes a{};
    glx_FileGetAttributes(file, &a);
    EXPECT_TRUE(a.is_regular);
    EXPECT_EQ(a.size, 23u);
    EXPECT_TRUE(glx_FileAccess(file, GLX_ACCESS_READ | GLX_ACCESS_WRITE));

    s = glx_FileStreamOpen(file, GLX_FILE_READ);
    std::vector<std::string> lines;
    // Each line is allocated for the caller and freed once copied; null marks the end. Both kinds
    // of line ending are stripped, and the last line is returned though it has none.
    while (char* l = glx_FileStreamReadLine(s)) {
        lines.push_back(l);
        glx_MemFree(l);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"line one", "line two", "tail"}));
    // Offset 5 is just past "line ", so three bytes read "one" and leave the position at 8.
    glx_FileStreamSeek(s, 5, GLX_SEEK_SET);
    char buf[3];
    EXPECT_EQ(glx_FileStreamRead(s, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "one");
    EXPECT_EQ(glx_FileStreamTell(s), 8);
    glx_FileStreamSeek(s, 0, GLX_SEEK_END);
    // Reading at the end gives 0 bytes and does not raise.
    EXPECT_EQ(glx_FileStreamRead(s, buf, 3), 0u);
    glx_FileStreamClose(s);

    GlxPath* sub = glx_PathMakeFrom(dir, u"sub");
    glx_DirectoryCreate(sub);
    glx_FileSetPermissions(file, 0600);
    glx_FileGetAttributes(file, &a);
    EXPECT_EQ(a.permissions, 0600u);

    GlxDir* d = glx_DirOpen(dir);
    std::vector<std::string> names;
    while (const GlxChar* n = glx_DirNext(d)) names.push_back(glx_StringToStd(n));
    glx_DirClose(d);
    // A directory lists its names in no fixed order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // The entries "." and ".." are not part of the listing.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));

    GlxPath* renamed = glx_PathMakeFrom(dir, u"b.txt");
    glx_FileRename(file, renamed);
    // Renaming moves the file on disk, not the path object: file still holds the old name, which
    // no longer exists.
    EXPECT_FALSE(glx_FileAccess(file, GLX_ACCESS_EXISTS));
    glx_FileRemove(renamed);
    glx_PathDestroy(renamed);
    glx_PathDestroy(sub);
    glx_PathDestroy(file);
    glx_PathDestroy(dir);
}

// Names the file system holds come back to it unchanged: one with bytes
// that are not UTF-8 and one with a backslash are listed, found and
// opened by the names the listing gave.
TEST(KitFile, NativeNamesKeepTheirBytes) {
    TempDir t;
    // The bytes e9, ff and fe cannot be read as UTF-8 here, yet a Linux file name may hold them.
    const std::string names[] = {"caf\xe9 \xff\xfe.zeb", "a\\b.zeb", "plain.zeb"};
    for (const std::string& n : names) {
        FILE* f = std::fopen((t.dir + "/" + n).c_str(), "w");
        ASSERT_NE(f, nullptr) << n;
        std::fputs("x", f);
        std::fclose(f);
    }
    GlxPath* dir = glx_PathFromNative(t.dir.c_str());
    GlxDir* d = glx_DirOpen(dir);
    std::vector<std::string> seen;
    while (const GlxChar* e = glx_DirNext(d)) {
        // Built from the listed name and not from the array above, so opening it shows that the
        // name converts back to the very bytes on disk.
        GlxPath* file = glx_PathMakeFrom(dir, e);
        EXPECT_TRUE(glx_FileAccess(file, GLX_ACCESS_READ)) << glx_PathToStd(file);
        GlxFileStream* s = glx_FileStreamQueryOpen(file, GLX_FILE_READ);
        EXPECT_NE(s, nullptr) << glx_PathToStd(file);
        if (s) glx_FileStreamClose(s);
        // Cuts off the folder and the slash after it, leaving the bare name.
        seen.push_back(glx_PathToStd(file).substr(t.dir.size() + 1));
        glx_PathDestroy(file);
    }
    glx_DirClose(d);
    glx_PathDestroy(dir);
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> want(std::begin(names), std::end(names));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
    // The escapes round-trip; valid UTF-8 converts as before.
    std::u16string u = glx_StringFromFileName("x\xc3(\xe9");
    // The byte c3 would need a continuation byte, but "(" follows, so it is escaped by itself as
    // DC00 plus the byte, giving DCC3; the lone e9 becomes DCE9 in the same way.
    EXPECT_EQ(u, std::u16string(u"x\xDCC3(\xDCE9"));
    EXPECT_EQ(glx_StringToFileName(u.c_str()), "x\xc3(\xe9");
    // Here c3 a9 is a complete sequence and becomes one character, with no escape.
    EXPECT_EQ(glx_StringFromFileName("d\xc3\xa9j\xc3\xa0"), u"d\u00e9j\u00e0");
}

TEST(KitFile, FailuresRaiseByCause) {
    // cls may be an ancestor of the class raised, as the check goes through glx_ExceptionIsA. The
    // last row walks through a regular file as if it were a folder, and is expected to raise the
    // same kind as opening a folder for reading.
    struct Case { const char* path; int mode; const GlxExceptionClass* cls; };
    const Case cases[] = {
        {"/nonexistent-dir/x", GLX_FILE_READ, &glx_ExAccess},
        {"/tmp", GLX_FILE_READ, &glx_ExDirectoryName},
        {"/etc/passwd/x", GLX_FILE_READ, &glx_ExDirectoryName},
    };
    for (const Case& c : cases) {
        GlxPath* p = P(c.path);
        try {
            // The close runs only if the open wrongly succeeds, so that no stream is left open
            // when the test reports it.
            glx_FileStreamClose(glx_FileStreamOpen(p, c.mode));
            ADD_FAILURE() << c.path;
        } catch (const GlxException& e) {
            EXPECT_TRUE(glx_ExceptionIsA(e, c.cls)) << c.path << ": " << e.cls()->name;
        }
        // The query form gives null for the same failure and raises nothing.
        EXPECT_EQ(glx_FileStreamQueryOpen(p, c.mode), nullptr);
        glx_PathDestroy(p);
    }
    GlxPath* missing = P("/nonexistent-dir");
    EXPECT_THROW(glx_DirOpen(missing), GlxException);
    GlxFileAttributes a{};
    EXPECT_THROW(glx_FileGetAttributes(missing, &a), GlxException);
    glx_PathDestroy(missing);
}

TEST(KitFile, FullDiskIsNoSpace) {
    // Linux offers this device to imitate a full disk: each write to it fails with ENOSPC.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    GlxPath* p = P("/dev/full");
    // A large write fails at once.
    GlxFileStream* s = glx_FileStreamOpen(p, GLX_FILE_APPEND);
    std::string big(1 << 16, 'x');
    try {
        // The failure may come from the write or from the flush, depending on buffering; either
        // satisfies the test.
        glx_FileStreamWrite(s, big.data(), big.size());
        glx_FileStreamFlush(s);
        ADD_FAILURE();
    } catch (const GlxException& e) {
        EXPECT_EQ(e.cls(), &glx_ExNoSpace);
    }
    // Stands outside any try: once the failure has been raised, closing must not raise it again,
    // or the test would fail here.
    glx_FileStreamClose(s);
    // A small write sits in the buffer: the close reports the failure.
    s = glx_FileStreamOpen(p, GLX_FILE_APPEND);
    // Not expected to raise, which is why it stands before the try.
    glx_FileStreamWrite(s, "abc", 3);
    try {
        // The close writes out what is still buffered, so a caller that ignored its exception
        // could lose data without knowing.
        glx_FileStreamClose(s);
        ADD_FAILURE();
    } catch (const GlxException& e) {
        EXPECT_EQ(e.cls(), &glx_ExNoSpace);
    }
    glx_PathDestroy(p);
}
