// Tests of the text form: compiling, listing, the round trip, errors, the
// two tools, and the kit's provider reading a compiled dialog.
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include "kit/glx_resource_provider.h"
#include "kit/glx_rect.h"
#include "res_test_util.h"
#include "resource/res_text.h"

namespace {

// The B-tree function table that the tests with no back end parameter use; the round-trip tests
// further down take their table from res_tables instead.
const ResourceOps* B = &res_btree_ops;

// A raw string, so the backslash escapes reach the text compiler unprocessed. The first test below
// looks up several of these entries by name and value, and the tool and round-trip tests reuse the
// whole text, so a change to an entry can need matching changes there.
const char* kEveryType = R"(# every type of resource
Name: "Kavalerion \"quoted\" \u00e9 \t tab"
Count: -42
Hex: 0x1F
Ratio: 0.75
Big: 1e+20
Half: fixed(0.5)
Raw: fixed(0x12345)
Flag: true
Off: false
Odd: bool(7)
Letter: 'x'
Euro: '\u20ac'
Kind: #Button
Spaced: #"two words"
NoTag: #""
Blob: bytes(hex "00ff 10" "20")
Nothing: bytes()
Later: untyped
"Key with spaces": 1
Box: rect(10 20 300 40)
FBox: frect(0.5 1 2 3)
Where: path("/usr/share/../x")
Empty: { }
Nested: {
    Inner: { Deep: [ 1 2 3 ] }
    Tags: [ #A #B ]
    Strings: [ "one" "" "three" ]
    Floats: float[ 1.5 -2.0 ]
    Chars: [ 'a' 'b' ]
    Bools: [ true false true ]
    Fixeds: [ fixed(1.0) fixed(2.25) ]
    Blobs: [ bytes(hex "01") bytes() ]
    NoInts: integer[]
    NoStrings: string[]
}
Items: [
    { Tag: #OPEN  Title: "&Open..." }
    { Separator: true }
]
)";

// Compiles into a memory file and returns its listing, or an empty string when compiling fails. A
// caller that passes error takes charge of the failure and gets the message there; without it, a
// failed compile is reported here as a test failure.
std::string compile_list(const std::string& text, std::string* error = nullptr) {
    ResourceId m = B->create_memory();
    std::string e;
    bool ok = res_text_compile(text, m, "test.vrt", nullptr, &e);
    std::string out = ok ? res_text_list(m) : "";
    B->close_file(m);
    if (error) *error = e;
    EXPECT_TRUE(ok || error) << e;
    return out;
}

TEST(ResText, EveryTypeCompilesAndListsAsAFixedPoint) {
    std::string e;
    // The first listing may differ from the source in layout and spelling, so the source itself is
    // not compared. What must hold is that compiling the listing and listing again changes
    // nothing.
    std::string first = compile_list(kEveryType, &e);
    ASSERT_FALSE(first.empty()) << e;
    std::string second = compile_list(first);
    EXPECT_EQ(first, second);
    // A few values as they land in the file.
    ResourceId m = B->create_memory();
    // compile_list closed its own memory file, so the text is compiled again to look at the stored
    // values.
    ASSERT_TRUE(res_text_compile(kEveryType, m, "t", nullptr, &e)) << e;
    EXPECT_EQ(B->get_integer(m, T("Count")), -42);
    EXPECT_EQ(B->get_integer(m, T("Hex")), 31);
    // Fixed values have 16 fraction bits: 0.5 * 65536 = 32768 = 0x8000. A hex argument, as in Raw,
    // is taken as the stored bits without scaling.
    EXPECT_EQ(B->get_fixed(m, T("Half")), 0x8000);
    EXPECT_EQ(B->get_fixed(m, T("Raw")), 0x12345);
    // A boolean keeps its number, so bool(7) reads back as 7 and not as 1.
    EXPECT_EQ(B->get_boolean(m, T("Odd")), 7);
    EXPECT_EQ(B->get_character(m, T("Euro")), u'\u20ac');
    EXPECT_EQ(B->get_tag(m, T("Spaced")), T("two words"));
    // The empty tag #"" is stored as a null tag, not as a tag with an empty name.
    EXPECT_EQ(B->get_tag(m, T("NoTag")), nullptr);
    EXPECT_EQ(B->get_type(m, T("Later")), RES_UNTYPED);
    size_t n;
    void* b = B->get_opaque(m, T("Blob"), &n);
    // The space inside the hex string is skipped and the adjacent strings are joined: "00ff 10"
    // and "20" give the four bytes 00 ff 10 20.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(memcmp(b, "\x00\xff\x10\x20", 4), 0);
    // The buffer from get_opaque belongs to the caller.
    glx_MemFree(b);
    ResRect r;
    res_load_rect(&r, B->child_id(m, T("Box")));
    EXPECT_EQ(r.w, 300);
    ResPath* p = res_load_path(B->child_id(m, T("Where")));
    EXPECT_EQ(p->count, 4u);
    res_path_free(p);
    ResourceId items = B->child_id(m, T("Items"));
    EXPECT_EQ(B->element_type(items), RES_DICTIONARY);
    EXPECT_EQ(B->get_tag(B->element_id(items, 0), T("Tag")), T("OPEN"));
    B->close_file(m);
    // The listing escapes the quotes and the tab but writes the accented letter as itself,
    // although the source spelled it as an escape.
    EXPECT_NE(first.find("Name: \"Kavalerion \\\"quoted\\\" \u00e9 \\t tab\""), std::string::npos) << first;
    EXPECT_NE(first.find("Ratio: 0.75"), std::string::npos);
    EXPECT_NE(first.find("\"Key with spaces\": 1"), std::string::npos);
}

TEST(ResText, ErrorsNameTheLineAndColumn) {
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"A: 1\nA: 2\n", "test.vrt:2:1: duplicate key \"A\""},
        {"A: \"open\n", "test.vrt:2:1: line break inside a string"},
        {"A: []\n", "test.vrt:1:4: an empty array needs its element type (string[], integer[], ...)"},
        {"A: [ 1 \"x\" ]\n", "test.vrt:1:11: array elements must all have the array's element type"},
        {"A: bytes(hex \"0g\")\n", "test.vrt:1:18: bad hex digit"},
        {"A: bytes(file \"../secret\")\n", "test.vrt:1:26: file(...) takes a relative path below the source's folder"},
        {"A: 99999999999\n", "test.vrt:1:15: integer out of range: 99999999999"},
        {"A 1\n", "test.vrt:1:3: expected ':'"},
        {"A: { B: 1\n", "test.vrt:2:1: unterminated dictionary"},
        {"A: frob\n", "test.vrt:1:8: unknown word frob"},
        {"\"a\\0b\": 1\n", "test.vrt:1:7: file names and tags cannot hold a NUL character"},
        {"A: #\"x\\0\"\n", "test.vrt:1:10: file names and tags cannot hold a NUL character"},
    };
    // A bad value is mostly reported just past its end: 99999999999 fills columns 4 to 14, so the
    // error is at column 15. A duplicate key is reported where the second key starts. The messages
    // are compared whole, so a change of wording or position fails here.
    for (const Case& c : cases) {
        std::string e;
        EXPECT_EQ(compile_list(c.text, &e), "");
        EXPECT_EQ(e, c.message) << c.text;
    }
}

TEST(ResText, NestingIsLimited) {
    std::string deep;
    // The braces are never closed, so without a depth limit this would end as an unterminated
    // dictionary. Looking for the nesting message proves that the limit stopped it first.
    for (int i = 0; i < 500; i++) deep += "A: {";
    std::string e;
    EXPECT_EQ(compile_list(deep, &e), "");
    EXPECT_NE(e.find("nested too deeply"), std::string::npos) << e;
}

// Returns the shell's exit status, or -1 if the shell itself did not exit normally. A tool killed
// by a signal can also appear as 128 plus the signal number, so callers compare with an exact 0 or
// 1 to tell an orderly failure from a crash.
int run(const std::string& cmd) {
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(ResTools, CompileListCompileRoundTrip) {
    std::string build = getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : ".";
    std::string src = res_scratch("src.vrt"), vr = res_scratch("out.vr"), listed = res_scratch("listed.vrt"),
                vr2 = res_scratch("out2.vr"), listed2 = res_scratch("listed2.vrt");
    std::string text = kEveryType;
    write_bytes(src, std::vector<uint8_t>(text.begin(), text.end()));
    // In a build with the address sanitizer, a leak report at exit would change the tool's exit
    // status and hide the result being tested.
    std::string env = "ASAN_OPTIONS=detect_leaks=0 ";
    ASSERT_EQ(run(env + build + "/vrc " + src + " -o " + vr), 0);
    ASSERT_EQ(run(env + build + "/vrclist " + vr + " > " + listed), 0);
    ASSERT_EQ(run(env + build + "/vrc " + listed + " -o " + vr2), 0);
    ASSERT_EQ(run(env + build + "/vrclist " + vr2 + " > " + listed2), 0);
    // The listings are compared, not the two binary files: the claim is equal content, not equal
    // bytes on disk.
    EXPECT_EQ(read_bytes(listed), read_bytes(listed2));
    // Two empty listings would also compare equal, so this makes sure there was something to
    // compare.
    EXPECT_FALSE(read_bytes(listed).empty());
    EXPECT_EQ(run(env + build + "/vrclist --dump " + vr + " > /dev/null"), 0);
    // A failing source leaves no output file behind.
    std::string bad = res_scratch("bad.vrt"), badvr = res_scratch("bad.vr");
    write_bytes(bad, {'A', ':', ' ', '['});
    EXPECT_EQ(run(env + build + "/vrc " + bad + " -o " + badvr + " 2>/dev/null"), 1);
    EXPECT_TRUE(read_bytes(badvr).empty());
    // Here the lister is given a text source instead of a compiled file and must refuse it with
    // status 1.
    EXPECT_EQ(run(env + build + "/vrclist " + bad + " 2>/dev/null"), 1);
}

TEST(ResTools, BuildPlacesCompiledFilesInTheLocaleFolder) {
    std::string build = getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : ".";
    std::vector<uint8_t> b = read_bytes(build + "/locale/C/notices.vr");
    // The compiled notices come from a separate build target, so a tree without them skips the
    // test instead of failing.
    if (b.empty()) GTEST_SKIP() << "kv_resources not built in this tree";
    EXPECT_EQ(memcmp(b.data(), "VSX\n", 4), 0);
}

TEST(ResKitProvider, DialogCompiledFromTextReadsBackThroughTheProvider) {
    std::string dir = res_scratch_dir() + "/provider";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string vr = dir + "/dialog.vr";
    // A file left by an earlier run must not take part in this one.
    remove(vr.c_str());
    ResourceId root = res_create_native(vr.c_str(), RES_MODE_READWRITE);
    std::string e;
    ASSERT_TRUE(res_text_compile(R"(
PREFS_DIALOG: {
    Class: #Dialog
    Title: "Preferences"
    Rect: rect(0 0 320 200)
    Items: {
        OK:     { Class: #Button  Rect: rect(230 160 80 24)  Title: "OK"  Default: true }
        Cancel: { Class: #Button  Rect: rect(140 160 80 24)  Title: "Cancel" }
    }
    Menu: [ { Tag: #OPEN Title: "Open" } { Tag: #QUIT Title: "Quit" } ]
    Icon: { Class: #Image Format: #png Data: bytes(hex "89504e47") }
    Scale: 1.5
}
PREFS_DIALOG_TIPS: { OK: "Keep the changes" }
)", root, "dialog.vrt", nullptr, &e)) << e;
    // The file is closed before the provider opens it by name, so the reads below come from the
    // finished file and not from this handle.
    B->close_file(root);
    // The provider is global state. It is installed here, pointed at the scratch folder so that
    // plain file names resolve there, and removed again at the end of the test.
    res_InstallKitProvider();
    res_SetKitResourceDir(dir.c_str());
    const GlxResourceProvider* p = glx_GetResourceProvider();
    ASSERT_NE(p, nullptr);
    GlxResId file = glx_ResOpenFile("dialog.vr");
    ASSERT_NE(file, 0u);
    EXPECT_EQ(glx_ResOpenFile("missing.vr"), 0u);
    GlxResId dlg = glx_ResChild(file, "PREFS_DIALOG");
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(p->get_type(dlg), GLX_RES_DICTIONARY);
    EXPECT_EQ(glx_ResTag(dlg, "Class"), T("Dialog"));
    GlxChar* title = glx_ResString(dlg, "Title");
    EXPECT_EQ(glx_StringToStd(title), "Preferences");
    glx_StringFree(title);
    GlxRect r;
    ASSERT_TRUE(glx_ResRect(dlg, "Rect", &r));
    EXPECT_EQ(r.w, 320);
    GlxResId items = glx_ResChild(dlg, "Items");
    EXPECT_EQ(p->child_count(items), 2);
    GlxTag tag = nullptr;
    GlxResId ok = p->dict_child_at(items, 0, &tag);
    EXPECT_EQ(tag, T("OK"));
    EXPECT_TRUE(glx_ResBoolean(ok, "Default", false));
    // Items has two children, so index 2 is the first one past the end and answers 0.
    EXPECT_EQ(p->dict_child_at(items, 2, &tag), 0u);
    GlxResId menu = glx_ResChild(dlg, "Menu");
    EXPECT_EQ(p->element_type(menu), GLX_RES_DICTIONARY);
    EXPECT_EQ(glx_ResTag(p->element_id(menu, 1), "Tag"), T("QUIT"));
    EXPECT_EQ(p->element_id(menu, 2), 0u);
    GlxResId data = glx_ResChild(glx_ResChild(dlg, "Icon"), "Data");
    size_t size = 0;
    // A null buffer with capacity 0 asks for the size alone; the eight hex digits of Data make 4
    // bytes.
    ASSERT_TRUE(p->get_opaque(data, nullptr, 0, &size));
    EXPECT_EQ(size, 4u);
    double scale = 0;
    EXPECT_TRUE(p->get_float(glx_ResChild(dlg, "Scale"), &scale));
    EXPECT_EQ(scale, 1.5);
    // The tips sibling is found through the dialog's parent.
    GlxTag own = nullptr;
    // find_parent returns the parent's id and stores the key under which the dialog sits in it.
    // For a top-level entry that parent is the very id the open call returned.
    GlxResId parent = p->find_parent(dlg, &own);
    EXPECT_EQ(parent, file);
    EXPECT_EQ(own, T("PREFS_DIALOG"));
    GlxChar* tip = glx_ResString(glx_ResChild(parent, "PREFS_DIALOG_TIPS"), "OK");
    EXPECT_EQ(glx_StringToStd(tip), "Keep the changes");
    glx_StringFree(tip);
    // Readers never raise: wrong types and ids answer 0 / false / null.
    long v;
    // The dialog is a dictionary, so reading it as an integer must fail.
    EXPECT_FALSE(p->get_integer(dlg, &v));
    EXPECT_EQ(p->get_string(items), nullptr);
    EXPECT_EQ(p->child_count(0x7E000123u), 0);
    glx_ResCloseFile(file);
    // Clears the global provider so that later tests in this process do not inherit it.
    glx_SetResourceProvider(nullptr);
}

}  // namespace

namespace {

// ---- compile and list are each other's inverse ---------------------------------
// compile -> list -> compile -> list gives the first listing again, on
// both back ends, for every text the compiler accepts: the corpus of the
// text fuzz target, texts whose dictionaries name the same keys in
// contrary orders, and random texts of every type with a fixed seed.

// A random text: dictionaries nested a few deep whose keys come from a
// small pool (so that dictionaries share keys in different orders), with
// values of every type and arrays of every element type.
struct TextMaker {
    // Every choice draws from this one generator, so adding or removing a draw anywhere changes
    // all the texts that follow for the same seed.
    Rng rng;
    explicit TextMaker(uint32_t seed) : rng(seed) {}
    const char* key() {
        static const char* keys[] = {"a", "b", "Value", "T", "LS_CAP", "\"two words\"", "Z9", "x.y", "_"};
        // The upper bound is the last index of the nine keys and must move with the list.
        return keys[pick(rng, 0, 8)];
    }
    std::string scalar() {
        switch (pick(rng, 0, 12)) {
        case 0: return std::to_string(pick(rng, -100000, 100000));
        // The decimal digits are read as hex, so a draw of 10 gives 0x10, which is 16. Any decimal
        // digits are valid hex digits.
        case 1: return "0x" + std::to_string(pick(rng, 0, 9999));
        case 2: return std::to_string(pick(rng, -50, 50)) + ".25";
        case 3: return "fixed(" + std::to_string(pick(rng, -9, 9)) + ".5)";
        case 4: return pick(rng, 0, 1) ? "true" : "bool(" + std::to_string(pick(rng, 2, 9)) + ")";
        case 5: return "'" + std::string(1, (char)pick(rng, 'a', 'z')) + "'";
        case 6: return "\"s\\\"" + std::string((size_t)pick(rng, 0, 5), 'q') + "\\u00e9\\n\"";
        case 7: return pick(rng, 0, 3) ? std::string("#") + "Tag" + std::to_string(pick(rng, 0, 5)) : "#\"\"";
        // Drawing from 10 to 99 always adds two digits, which keeps the number of hex digits even:
        // 0a57 is two bytes.
        case 8: return "bytes(hex \"0a" + std::to_string(pick(rng, 10, 99)) + "\")";
        case 9: return "bytes()";
        case 10: return "untyped";
        case 11: return "rect(" + std::to_string(pick(rng, 0, 9)) + " 1 2 3)";
        default: return "\"\"";
        }
    }
    // Only the dictionary case recurses, and it passes depth + 1, so arrays count towards the same
    // depth limit as nested dictionaries.
    std::string array(int depth) {
        switch (pick(rng, 0, 5)) {
        // An empty array has to name its element type, since the compiler rejects a bare [].
        case 0: return "integer[]";
        case 1: return "string[ \"a\" \"\" ]";
        case 2: return "[ #A #B #A ]";
        case 3: return "float[ 1.5 -2.0 ]";
        case 4: return "[ " + dict(depth + 1) + " " + dict(depth + 1) + " ]";
        default: return "[ 1 2 3 ]";
        }
    }
    // Below depth 4 an entry is a dictionary in three draws of ten, an array in one and a scalar
    // in six. At depth 4 only scalars are made, which ends the recursion.
    std::string dict(int depth) {
        std::string out = "{";
        std::set<std::string> used;
        for (int n = pick(rng, 0, 5); n > 0; n--) {
            std::string k = key();
            // The compiler rejects duplicate keys, so a repeated draw is dropped and the
            // dictionary ends up with fewer entries than n.
            if (!used.insert(k).second) continue;
            out += " " + k + ":";
            int what = pick(rng, 0, 9);
            if (what < 3 && depth < 4) out += dict(depth + 1);
            else if (what < 4 && depth < 4) out += array(depth);
            else out += scalar();
        }
        return out + " }";
    }
    std::string text() {
        std::string d = dict(0);
        // The root has no braces in the text form, so the first and last characters are cut off:
        // "{ a:1 }" becomes " a:1 ".
        return d.substr(1, d.size() - 2);   // the root's entries
    }
};

// Like compile_list, but for a given back end and with success returned through ok, so the caller
// decides whether a rejected text matters. The include folder does not exist, so a text that names
// a file cannot pull one in.
std::string list_of(const ResourceOps* ops, const std::string& text, bool* ok, std::string* error) {
    ResourceId m = ops->create_memory();
    std::string out;
    *ok = res_text_compile(text, m, "t.vrt", "/nonexistent", error);
    if (*ok) out = res_text_list(m);
    ops->close_file(m);
    return out;
}

// With must_compile false, a rejected text passes silently, which suits corpus files that may be
// malformed. Once a text has compiled, though, its listing must compile too and list the same. The
// ASSERT macros leave only this function, so a caller that wants to stop has to check for a fatal
// failure itself.
void expect_round_trip(const ResourceOps* ops, const std::string& text, bool must_compile) {
    bool ok = false;
    std::string e;
    std::string first = list_of(ops, text, &ok, &e);
    if (must_compile) {
        ASSERT_TRUE(ok) << e << "\n" << text;
    }
    if (!ok) return;
    std::string second = list_of(ops, first, &ok, &e);
    ASSERT_TRUE(ok) << "the listing does not compile: " << e << "\n" << first;
    EXPECT_EQ(second, first) << "source:\n" << text;
}

class TextRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(TextRoundTrip, ListingCompilesToTheSameListing) {
    // The test parameter is an index into the table of back ends.
    const ResourceOps* ops = res_tables[GetParam()];
    // Keys in contrary orders (found by the text fuzz target): the B-tree
    // back end lists a dictionary in the order of its keys' numbers.
    for (const char* text : {"LS_CAP:{T:{a:\"\"Value:1}LS_CAP:{Value:1}}",
                             "A: { x: 1 y: 2 } B: { y: 1 x: 2 }",
                             "p: 1 A: { q: { a: 1 } p: { b: 1 } Z: { W: { a: 1 b: 1 } } }",
                             "A: { b: 1 a: 2 } B: [ { a: 1 b: 2 } { b: 1 } ] C: { c: 1 b: 2 a: 3 }",
                             kEveryType}) {
        SCOPED_TRACE(text);
        expect_round_trip(ops, text, true);
    }
    // The text fuzz target's corpus: whatever compiles.
    const char* data = getenv("KV_TEST_DATA");
    std::string dir = std::string(data ? data : "tests/data") + "/corpus/restext";
    int files = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* ent = readdir(d)) {
            if (ent->d_name[0] == '.') continue;
            std::vector<uint8_t> b = read_bytes(dir + "/" + ent->d_name);
            SCOPED_TRACE(ent->d_name);
            // Built from the iterators so that NUL bytes inside a corpus file are kept.
            expect_round_trip(ops, std::string(b.begin(), b.end()), false);
            files++;
        }
        closedir(d);
    }
    // If the folder is missing or nearly empty, the loop above checks little or nothing without
    // failing; this count makes that visible.
    EXPECT_GT(files, 10);
    // Random texts.
    TextMaker maker(20261215u + (uint32_t)GetParam());
    for (int i = 0; i < 300; i++) {
        std::string text = maker.text();
        SCOPED_TRACE(i);
        expect_round_trip(ops, text, true);
        // A fatal failure returned only from the helper; stopping here avoids a flood of reports
        // from the remaining texts.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, TextRoundTrip, ::testing::Values(0, 1));

// The B-tree back end keeps each dictionary's keys in the order the text
// gives them wherever the dictionaries of the text agree.
TEST(ResText, KeysKeepTheSourceOrderOnTheBtreeBackEnd) {
    // C puts z before y and B puts y before x, so the one order that suits all three is z, y, x,
    // although x comes first in the text.
    std::string listed = compile_list("A: { x: 1 } B: { y: 1 x: 2 } C: { z: 1 y: 2 }");
    // The same entries split over lines must list the same, as layout carries no meaning.
    EXPECT_EQ(listed, compile_list("A: { x: 1 }\nB: { y: 1 x: 2 }\nC: { z: 1 y: 2 }"));
    // Each searched key and value pair occurs once in the text, so find cannot land in the wrong
    // dictionary.
    EXPECT_LT(listed.find("    z: 1"), listed.find("    y: 2")) << listed;
    EXPECT_LT(listed.find("    y: 1"), listed.find("    x: 2")) << listed;
}

// Included files: only regular files below the source's folder.
TEST(ResText, IncludedFilesMustBeRegularFilesBelowTheSource) {
    std::string dir = res_scratch_dir() + "/include";
    // Starts from an empty folder, because mkfifo fails if the name already exists from an earlier
    // run.
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/sub'").c_str()), 0);
    write_bytes(dir + "/data.bin", {1, 2, 3});
    // Opening a FIFO for reading normally blocks until a writer appears, so a compiler that did
    // not reject it by file type could hang here.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    // A null error means the text must compile; otherwise error is a part of the expected message.
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"A: bytes(file \"data.bin\")", nullptr},
        {"A: bytes(file \"fifo\")", "is not a file"},
        {"A: bytes(file \"sub\")", "is not a file"},
        {"A: bytes(file \"missing\")", "cannot read"},
        {"A: bytes(file \"../data.bin\")", "relative path below"},
        {"A: bytes(file \"/etc/hostname\")", "relative path below"},
    };
    for (const Case& c : cases) {
        ResourceId m = B->create_memory();
        std::string e;
        bool ok = res_text_compile(c.text, m, "t.vrt", dir.c_str(), &e);
        if (!c.error) {
            EXPECT_TRUE(ok) << e;
            // The file's bytes are stored in the resource itself, so the listing shows them as hex
            // and no longer mentions data.bin.
            EXPECT_NE(res_text_list(m).find("bytes(hex \"010203\")"), std::string::npos) << res_text_list(m);
        } else {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_NE(e.find(c.error), std::string::npos) << c.text << ": " << e;
        }
        B->close_file(m);
    }
}

}  // namespace
