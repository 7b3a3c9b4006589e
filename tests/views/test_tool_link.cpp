// Link records copied with what they own, and link targets resolved
// against a presentation's document by a table of cases.
#include <gtest/gtest.h>

#include <string>

#include "document/ft_filedlg.h"
#include "document/pres_model.h"
#include "editor/qve_link.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_mem.h"
#include "kit/glx_string.h"
#include "views/tool_link.h"

namespace {
// Narrows each kit character to one char, so the result is faithful only for ASCII text. A null
// string gives the same empty result as an empty one.
std::string Text(const GlxChar* s) {
    std::string out;
    for (; s && *s; s++) out.push_back(char(*s));
    return out;
}

GlxChar* Kit(const char* s) { return glx_StringFromNative(s); }

// Consumes its argument: the text is copied out before the string is freed, so a returned kit
// string can be checked in one expression without a leak. Null reads as "(null)", which keeps it
// distinct from an empty string.
std::string Take(GlxChar* s) {
    std::string out = s ? Text(s) : "(null)";
    glx_StringFree(s);
    return out;
}

// Gives unsaved presentations a known directory to resolve against; each call makes a new string.
GlxChar* FixedDocumentDir() { return glx_StringFromNative("/home/ann/talks"); }

TEST(LinkCopies, EachKindCopiesWhatItCarries) {
    EXPECT_EQ(tool_LinkCopy(nullptr), nullptr);
    tool_LinkFree(nullptr);

    LinkRecord* go = link_New(LINK_GOTO);
    go->scene_id = 42;
    GlxChar* ignored = Kit("ignored");
    // A goto link carries its scene number and not a url, so this one is set only to show that the
    // copy drops it.
    link_SetString(&go->url, ignored);
    glx_StringFree(ignored);
    LinkRecord* c = tool_LinkCopy(go);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, LINK_GOTO);
    EXPECT_EQ(c->scene_id, 42);
    // Text maps null to "" as well, so the copy may hold either a null or an empty url here.
    EXPECT_EQ(Text(c->url), "");
    EXPECT_EQ(c->holders, 0);
    tool_LinkFree(c);
    link_Free(go);

    LinkRecord* run = link_New(LINK_LAUNCH);
    GlxChar* prog = Kit("/usr/bin/env");
    GlxChar* args = Kit("-i A=1");
    GlxChar* dir = Kit("/tmp");
    link_SetString(&run->program, prog);
    link_SetString(&run->arguments, args);
    link_SetString(&run->directory, dir);
    c = tool_LinkCopy(run);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Text(c->program), "/usr/bin/env");
    EXPECT_EQ(Text(c->arguments), "-i A=1");
    EXPECT_EQ(Text(c->directory), "/tmp");
    EXPECT_NE(c->program, run->program);   // its own strings
    link_Free(run);                        // the copy outlives its source
    EXPECT_EQ(Text(c->program), "/usr/bin/env");
    tool_LinkFree(c);
    glx_StringFree(prog);
    glx_StringFree(args);
    glx_StringFree(dir);

    LinkRecord* to = link_New(LINK_TARGET);
    GlxChar* url = Kit("http://example.org/a.zeb#2");
    GlxChar* desc = Kit("the talk");
    link_SetString(&to->url, url);
    link_SetString(&to->description, desc);
    to->image = glx_ImageCreate(4, 3, 32);
    c = tool_LinkCopy(to);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Text(c->url), "http://example.org/a.zeb#2");
    EXPECT_EQ(Text(c->description), "the talk");
    ASSERT_NE(c->image, nullptr);
    // Compared by address: the copy needs an image of its own, because the source is freed first.
    EXPECT_NE(c->image, to->image);
    link_Free(to);
    tool_LinkFree(c);
    glx_StringFree(url);
    glx_StringFree(desc);
}

struct Case {
    const char* path;     // the presentation's document, or null (never saved)
    const char* base;     // its base text, or null
    const char* target;   // the link target, or null
    const char* want;
};

TEST(LinkPaths, TargetsResolveAgainstTheDocument) {
    // Static storage keeps the table valid for as long as the hooks stay installed.
    static const FtDialogHooks hooks = {FixedDocumentDir, nullptr, nullptr, nullptr};
    ft_SetDialogHooks(&hooks);
    // A base replaces the document's directory but keeps its file name: "/talks/a.zeb" with base
    // "/mirror/www" and target "#2" gives "/mirror/www/a.zeb#2". An empty base counts as none, and
    // absolute paths and URLs pass through unchanged.
    const Case cases[] = {
        {"/talks/a.zeb", nullptr, "#3", "/talks/a.zeb#3"},
        {"/talks/a.zeb", nullptr, "b.zeb", "/talks/b.zeb"},
        {"/talks/a.zeb", nullptr, "", "/talks/a.zeb"},
        {"/talks/a.zeb", nullptr, nullptr, "/talks/a.zeb"},
        {"/talks/a.zeb", nullptr, "old/b.zeb#Intro", "/talks/old/b.zeb#Intro"},
        {"/talks/a.zeb", nullptr, "/srv/c.zeb", "/srv/c.zeb"},
        {"/talks/a.zeb", nullptr, "http://example.org/x.html", "http://example.org/x.html"},
        {"/talks/a.zeb", "/mirror/www", "b.zeb", "/mirror/www/b.zeb"},
        {"/talks/a.zeb", "/mirror/www", "#2", "/mirror/www/a.zeb#2"},
        {"/talks/a.zeb", "", "b.zeb", "/talks/b.zeb"},
        {nullptr, nullptr, "b.zeb", "/home/ann/talks/b.zeb"},
        {nullptr, "/mirror", "b.zeb", "/home/ann/talks/b.zeb"},   // no document: no base
    };
    for (const Case& k : cases) {
        // Null fields are replaced first, since building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(k.path ? k.path : "(unsaved)") + " + " + (k.target ? k.target : "(null)"));
        Presentation* p = pres_New();
        ASSERT_NE(p, nullptr);
        // Releases whatever path the new presentation came with before the pointer is overwritten.
        glx_StringFree(p->path);
        p->path = k.path ? Kit(k.path) : nullptr;
        p->base_text = k.base ? Kit(k.base) : nullptr;
        GlxChar* target = k.target ? Kit(k.target) : nullptr;
        EXPECT_EQ(Take(tool_LinkResolvePath(p, target)), k.want);
        glx_StringFree(target);
        pres_Destroy(p);
    }
    // The directory hook is still installed here, yet a null presentation gives null and not the
    // fixed directory.
    EXPECT_EQ(Take(tool_DocumentPath(nullptr)), "(null)");
    // Uninstalls the hooks so that later tests do not see the fixed directory.
    ft_SetDialogHooks(nullptr);
}

TEST(LinkPaths, DocumentPathTakesTheBaseAsItsDirectory) {
    Presentation* p = pres_New();
    ASSERT_NE(p, nullptr);
    glx_StringFree(p->path);
    p->path = nullptr;
    EXPECT_EQ(Take(tool_DocumentPath(p)), "(null)");
    p->path = Kit("/talks/a.zeb");
    // Take frees the result while p->path is used again below, so the returned path must be a
    // separate string even when no base changes it.
    EXPECT_EQ(Take(tool_DocumentPath(p)), "/talks/a.zeb");
    p->base_text = Kit("http://example.org/talks");
    // Only "a.zeb" survives from the path; the base, here a URL, takes the place of "/talks" and
    // is joined with a slash.
    EXPECT_EQ(Take(tool_DocumentPath(p)), "http://example.org/talks/a.zeb");
    pres_Destroy(p);
}
}  // namespace
