// The suffix table, local names, rule files and the capability files.
#include <gtest/gtest.h>

#include "web/ht_file.h"
#include "web/ht_tcp.h"
#include "web/ht_format.h"
#include "web/ht_rules.h"
#include "web/www_fetch.h"
#include "web/www_setup.h"
#include "web/wwwlib/ht_lib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Copies the C string into a std::string and frees it, so the tests can compare by value. A null
// result becomes "(null)", which lets a refusal be checked with the same EXPECT_EQ as a path.
std::string Local(const char* url) {
    char* s = HTLocalName(url);
    std::string r = s ? s : "(null)";
    std::free(s);
    return r;
}

TEST(Suffix, FileFormatTable) {
    www_default_suffixes();
    struct C {
        const char* name;
        const char* type;
        const char* encoding;
    } cases[] = {
        {"report.PS", "application/postscript", "8bit"},
        {"REPORT.TXT", "text/plain", "7bit"},
        {"archive.tar.Z", "application/x-compressed", "binary"},
        {"README", "text/plain", "7bit"},
        {"data.xyzzy", "www/unknown", "binary"},
        {"pack.xyz.tar", "application/x-tar", "binary"},
        {"my_file.html", "text/html", "8bit"},
        {"deck.zeb", "application/x-zeb-kavalerion", "binary"},
    };
    // With several suffixes the last one decides: "pack.xyz.tar" is a tar although ".xyz" comes
    // first. A name with no suffix counts as 7bit plain text, while an unrecognised suffix gives
    // www/unknown and binary.
    for (const C& c : cases) {
        HTAtom* enc = nullptr;
        HTAtom* type = HTFileFormat(c.name, &enc, nullptr);
        EXPECT_STREQ(HTAtom_name(type), c.type) << c.name;
        EXPECT_STREQ(HTAtom_name(enc), c.encoding) << c.name;
    }
    EXPECT_STREQ(HTAtom_name(HTFileFormat(nullptr, nullptr, nullptr)), "application/octet-stream");
    // The reverse lookup gives an empty string, not null, for a type with no suffix.
    EXPECT_STREQ(HTFileSuffix(HTAtom_for("image/jpeg")), ".jpeg");
    EXPECT_STREQ(HTFileSuffix(HTAtom_for("no/such")), "");
}

TEST(Suffix, SplitAndDescribe) {
    // Starts out null because the loop near the end frees each slot, including slots no split has
    // filled. The same array serves the splits in between.
    char* parts[HT_MAX_NAME_PARTS + 1] = {};
    // Each piece keeps its leading separator, so "a.tar.Z" becomes "a", ".tar" and ".Z".
    EXPECT_EQ(HTSplitFileName("a.tar.Z", parts), 3);
    EXPECT_STREQ(parts[1], ".tar");
    EXPECT_STREQ(parts[2], ".Z");
    HTFileDescription* d = HTContentDescription(parts, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->quality, 1.0, 1e-6);
    std::free(d);
    // An underscore separates pieces just as a dot does: "my", "_file", ".html".
    EXPECT_EQ(HTSplitFileName("my_file.html", parts), 3);
    EXPECT_STREQ(parts[1], "_file");
    std::string many = "x";
    for (int i = 0; i < 20; i++) many += ".p";
    // The name has 21 pieces, "x" and twenty ".p", but the count stops at 15.
    EXPECT_EQ(HTSplitFileName(many.c_str(), parts), 15);
    // The quality is the product of the qualities of the matched suffixes;
    // the type comes from the rightmost one.
    struct Q {
        const char* name;
        int count;
        const char* type;
        double quality;
    } qualities[] = {
        {"report.PS", 2, "application/postscript", 0.8},
        {"main.c.Z", 3, "application/x-compressed", 0.5},
        {"slides.ai.ps", 3, "application/postscript", 0.4},
        {"x.tex.src", 3, "application/x-wais-source", 1.0},
    };
    for (const Q& q : qualities) {
        // ASSERT rather than EXPECT, because the count is next used to read that many pieces. For
        // "slides.ai.ps", ".ps" gives 0.8 as in "report.PS", so ".ai" contributes 0.5 and the
        // product is 0.4.
        ASSERT_EQ(HTSplitFileName(q.name, parts), q.count) << q.name;
        HTFileDescription* qd = HTContentDescription(parts, q.count);
        ASSERT_NE(qd, nullptr) << q.name;
        EXPECT_STREQ(HTAtom_name(qd->type), q.type) << q.name;
        EXPECT_NEAR(qd->quality, q.quality, 1e-6) << q.name;
        std::free(qd);
    }
    for (char*& p : parts) std::free(p);
    // Registration compares exactly; lookups ignore case.
    HTSuffix* lower = HTSetSuffix(".qz", "text/x-lower", nullptr, nullptr, 1.0);
    // Setting an identical suffix again returns the existing entry, whereas ".QZ" gets its own.
    // Both then match "a.qz", and the later one wins.
    EXPECT_EQ(HTSetSuffix(".qz", "text/x-lower", nullptr, nullptr, 1.0), lower);
    EXPECT_NE(HTSetSuffix(".QZ", "text/x-upper", nullptr, nullptr, 1.0), lower);
    EXPECT_STREQ(HTAtom_name(HTFileFormat("a.qz", nullptr, nullptr)), "text/x-upper");   // the newest
}

TEST(LocalName, FileAddressesNameThisMachineOnly) {
    EXPECT_EQ(Local("file:///home/u/a.zeb"), "/home/u/a.zeb");
    EXPECT_EQ(Local("file://localhost/tmp/a%20b.zeb"), "/tmp/a b.zeb");
    // The slash before a drive letter is dropped, unlike the leading slash of the paths above.
    EXPECT_EQ(Local("file:///C:/docs/a.zeb"), "C:/docs/a.zeb");
    // Another host is no local file (the loader tries it by FTP).
    EXPECT_EQ(Local("file://otherhost.example/x.zeb"), "(null)");
    // Decoding cannot climb out, nor produce a NUL.
    EXPECT_EQ(Local("file:///srv/docs/..%2F..%2Fetc/passwd"), "(null)");
    // "%2E%2E" is ".." once decoded, so the check has to see the decoded path and not the address
    // as written.
    EXPECT_EQ(Local("file:///srv/docs/%2E%2E/x"), "(null)");
    EXPECT_EQ(Local("file:///srv/a%00.zeb"), "(null)");
    // The host name may be unavailable, and then this case is skipped.
    const char* me = HTHostName();
    if (me) {
        std::string u = std::string("file://") + me + "/tmp/x";
        EXPECT_EQ(Local(u.c_str()), "/tmp/x");
    }
    EXPECT_TRUE(HTIsFileScheme("file:///x"));
    EXPECT_FALSE(HTIsFileScheme("FILE:///x"));
}

TEST(Rules, TranslateTable) {
    // The rules are shared by the whole program, so the table is emptied here and again at the end
    // to keep tests from affecting each other.
    HTClearRules();
    HTSetConfiguration("map /a/* /b/*");
    HTSetConfiguration("pass /b/*");
    HTSetConfiguration("Pass /doc/* /usr/doc/*   # a comment");
    HTSetConfiguration("fail /usr/*");
    HTSetConfiguration("FAIL /secret/*");
    HTSetConfiguration("MAP /old /new");
    struct C {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/x", "/b/x"}, {"/doc/y", "/usr/doc/y"}, {"/secret/z", nullptr}, {"/old", "/new"},
        {"/old/x", "/old/x"}, {"/A/x", "/A/x"}, {"/usr/z", nullptr},
    };
    for (const C& c : cases) {
        char* r = HTTranslate(c.in);
        if (c.out) {
            EXPECT_STREQ(r, c.out) << c.in;
        } else {
            EXPECT_EQ(r, nullptr) << c.in;
        }
        std::free(r);
    }
    EXPECT_EQ(HTSetConfiguration("map"), -2);
    HTClearRules();
}

TEST(Rules, SuffixAndPresentationLines) {
    HTSetConfiguration("suffix .gz application/x-gzip binary 0.5");
    HTSetConfiguration("addtype .txq text/plain");
    HTAtom* enc = nullptr;
    EXPECT_STREQ(HTAtom_name(HTFileFormat("f.gz", &enc, nullptr)), "application/x-gzip");
    EXPECT_STREQ(HTAtom_name(HTFileFormat("f.txq", &enc, nullptr)), "text/plain");
    EXPECT_STREQ(HTAtom_name(enc), "binary");
    HTSetConfiguration("presentation image/gif viewer 0.8 2");
    // A new presentation goes to the end of the list, so the last element is the one just set. Its
    // line stops after the seconds, which leaves secs_per_byte at 0.
    HTPresentation* p = static_cast<HTPresentation*>(HTList_objectAt(HTConversions, HTList_count(HTConversions) - 1));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->command, "viewer");
    EXPECT_FLOAT_EQ(p->quality, 0.8f);
    EXPECT_FLOAT_EQ(p->secs, 2.0f);
    EXPECT_FLOAT_EQ(p->secs_per_byte, 0.0f);
}

// The set-up's type files are read when the suffix table is first wanted,
// with the same result as at set-up: their suffixes are known to the first
// lookup, and a suffix set after the set-up wins over the files' entry.
TEST(Capability, TypeFilesOfTheSetUpHoldAtTheFirstLookup) {
    std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string types = dir + "/late.mime.types";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(types) << "image/x-late ltq\ntext/x-from-file ovq\n";
    // The missing second file in the list does not make the set-up fail.
    ASSERT_EQ(www_init(nullptr, (types + ";" + dir + "/missing.types").c_str(), nullptr), 1);
    HTSetSuffix(".ovq", "text/x-set-later", "8bit", nullptr, 1.0);
    EXPECT_STREQ(HTAtom_name(HTFileFormat("a.ltq", nullptr, nullptr)), "image/x-late");
    EXPECT_STREQ(HTAtom_name(HTFileFormat("a.ovq", nullptr, nullptr)), "text/x-set-later");
    EXPECT_STREQ(HTFileSuffix(HTAtom_for("image/x-late")), ".ltq");
    // The file may go only after the lookups, since it is not read until the first of them.
    std::remove(types.c_str());
}

TEST(Capability, MailcapAndTypeFiles) {
    std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string mc = dir + "/mailcap", types = dir + "/mime.types";
    std::ofstream(mc) << "# comment\nimage/gif;viewer %s\nimage/x-p print;printer %s\n"
                         "Image/GIF VIEW;x\nimage/x-a; two \\\n# a comment inside the entry\n lines %s; needsterminal\nbroken line\n;untyped %s\n";
    // A carriage return inside a line gives way to what follows it; a line
    // over 255 characters is cut there: its 256th character is lost and
    // the rest is read as the next line.
    const std::string longest = std::string(242, 'l');
    // "image/x-long " is 13 characters and the suffix 242, together 255. The "Q" is therefore the
    // lost 256th, and "image/x-more mm" becomes a line of its own.
    std::ofstream(types) << "image/x-foo FOO fo\n# x y\nimage/x-only\nimage/x-cr c\rr\r\n"
                         << "image/x-long " << longest << "Q image/x-more mm\n";
    // The three lists are global, so they are saved here and replaced by empty ones to make the
    // counts below exact.
    HTList* before[3] = {www_view_list, www_edit_list, www_print_list};
    www_view_list = HTList_new();
    www_edit_list = HTList_new();
    www_print_list = HTList_new();
    www_read_mailcap_file(mc.c_str());
    EXPECT_EQ(HTList_count(www_view_list), 4);   // gif (*), Image/GIF view, x-a (*), the empty type (*)
    EXPECT_EQ(HTList_count(www_print_list), 4);  // gif, x-p, x-a, the empty type
    HTPresentation* untyped = static_cast<HTPresentation*>(HTList_objectAt(www_view_list, 3));
    EXPECT_STREQ(HTAtom_name(untyped->rep), "");
    EXPECT_STREQ(untyped->command, "untyped %s");
    HTPresentation* last = static_cast<HTPresentation*>(HTList_objectAt(www_view_list, 2));
    EXPECT_STREQ(HTAtom_name(last->rep), "image/x-a");
    // The backslash joins the lines and the comment between them is skipped. Spaces on both sides
    // of the join survive, as does the one after the first semicolon; the field after the next
    // semicolon is not part of the command.
    EXPECT_STREQ(last->command, " two  lines %s");
    HTPresentation* view = static_cast<HTPresentation*>(HTList_objectAt(www_view_list, 1));
    EXPECT_STREQ(HTAtom_name(view->rep), "Image/GIF");
    // Five types are counted: foo, only, cr, long and more. A type without suffixes counts, a
    // comment does not.
    EXPECT_EQ(www_read_type_file(types.c_str()), 5);
    EXPECT_STREQ(HTAtom_name(HTFileFormat("a.fo", nullptr, nullptr)), "image/x-foo");
    EXPECT_STREQ(HTAtom_name(HTFileFormat("a.cr", nullptr, nullptr)), "image/x-cr");
    EXPECT_STREQ(HTAtom_name(HTFileFormat(("a." + longest).c_str(), nullptr, nullptr)), "image/x-long");
    EXPECT_STREQ(HTAtom_name(HTFileFormat("a.mm", nullptr, nullptr)), "image/x-more");
    EXPECT_EQ(www_read_type_file((dir + "/missing").c_str()), -1);
    // The test's own lists must be deleted before the saved pointers are put back, or the
    // program's lists would be destroyed instead.
    HTPresentation_deleteAll(www_view_list);
    HTPresentation_deleteAll(www_edit_list);
    HTPresentation_deleteAll(www_print_list);
    www_view_list = before[0];
    www_edit_list = before[1];
    www_print_list = before[2];

    // The search lists: the user's files first, never an empty piece.
    std::vector<std::string> seen;
    // The lambda has no captures, so it cannot use the local vector directly; a static pointer can
    // be reached without capturing.
    static std::vector<std::string>* out = nullptr;
    out = &seen;
    // Empty and blank pieces are skipped and the tab before "b" is trimmed.
    www_walk_list("a;;  ;\tb;c", [](const char* n) { out->push_back(n); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    char* m = nullptr;
    char* t = nullptr;
    www_capability_lists(&m, &t);
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        // rfind from position 0 matches only at the start, so this tests for a prefix.
        EXPECT_EQ(std::string(m).rfind(home + "/.mailcap", 0), 0u);
    }
    // A leading semicolon would mean an empty first piece; this must hold without HOME too.
    EXPECT_NE(std::string(m)[0], ';');
    std::free(m);
    std::free(t);
}

}  // namespace
