// Tests of the text form: compiling, listing, the round trip, errors, the
// two tools, and the kit's provider reading a compiled dialog.
#include <cstring>
#include <sys/wait.h>
#include "kit/glx_resource_provider.h"
#include "kit/glx_rect.h"
#include "res_test_util.h"
#include "resource/res_text.h"

namespace {

const ResourceOps* B = &res_btree_ops;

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
    std::string first = compile_list(kEveryType, &e);
    ASSERT_FALSE(first.empty()) << e;
    std::string second = compile_list(first);
    EXPECT_EQ(first, second);
    // A few values as they land in the file.
    ResourceId m = B->create_memory();
    ASSERT_TRUE(res_text_compile(kEveryType, m, "t", nullptr, &e)) << e;
    EXPECT_EQ(B->get_integer(m, T("Count")), -42);
    EXPECT_EQ(B->get_integer(m, T("Hex")), 31);
    EXPECT_EQ(B->get_fixed(m, T("Half")), 0x8000);
    EXPECT_EQ(B->get_fixed(m, T("Raw")), 0x12345);
    EXPECT_EQ(B->get_boolean(m, T("Odd")), 7);
    EXPECT_EQ(B->get_character(m, T("Euro")), u'\u20ac');
    EXPECT_EQ(B->get_tag(m, T("Spaced")), T("two words"));
    EXPECT_EQ(B->get_tag(m, T("NoTag")), nullptr);
    EXPECT_EQ(B->get_type(m, T("Later")), RES_UNTYPED);
    size_t n;
    void* b = B->get_opaque(m, T("Blob"), &n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(memcmp(b, "\x00\xff\x10\x20", 4), 0);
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
    for (const Case& c : cases) {
        std::string e;
        EXPECT_EQ(compile_list(c.text, &e), "");
        EXPECT_EQ(e, c.message) << c.text;
    }
}

TEST(ResText, NestingIsLimited) {
    std::string deep;
    for (int i = 0; i < 500; i++) deep += "A: {";
    std::string e;
    EXPECT_EQ(compile_list(deep, &e), "");
    EXPECT_NE(e.find("nested too deeply"), std::string::npos) << e;
}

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
    std::string env = "ASAN_OPTIONS=detect_leaks=0 ";
    ASSERT_EQ(run(env + build + "/vrc " + src + " -o " + vr), 0);
    ASSERT_EQ(run(env + build + "/vrclist " + vr + " > " + listed), 0);
    ASSERT_EQ(run(env + build + "/vrc " + listed + " -o " + vr2), 0);
    ASSERT_EQ(run(env + build + "/vrclist " + vr2 + " > " + listed2), 0);
    EXPECT_EQ(read_bytes(listed), read_bytes(listed2));
    EXPECT_FALSE(read_bytes(listed).empty());
    EXPECT_EQ(run(env + build + "/vrclist --dump " + vr + " > /dev/null"), 0);
    // A failing source leaves no output file behind.
    std::string bad = res_scratch("bad.vrt"), badvr = res_scratch("bad.vr");
    write_bytes(bad, {'A', ':', ' ', '['});
    EXPECT_EQ(run(env + build + "/vrc " + bad + " -o " + badvr + " 2>/dev/null"), 1);
    EXPECT_TRUE(read_bytes(badvr).empty());
    EXPECT_EQ(run(env + build + "/vrclist " + bad + " 2>/dev/null"), 1);
}

TEST(ResTools, BuildPlacesCompiledFilesInTheLocaleFolder) {
    std::string build = getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : ".";
    std::vector<uint8_t> b = read_bytes(build + "/locale/C/notices.vr");
    if (b.empty()) GTEST_SKIP() << "kv_resources not built in this tree";
    EXPECT_EQ(memcmp(b.data(), "VSX\n", 4), 0);
}

TEST(ResKitProvider, DialogCompiledFromTextReadsBackThroughTheProvider) {
    std::string dir = res_scratch_dir() + "/provider";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::string vr = dir + "/dialog.vr";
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
    B->close_file(root);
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
    EXPECT_EQ(p->dict_child_at(items, 2, &tag), 0u);
    GlxResId menu = glx_ResChild(dlg, "Menu");
    EXPECT_EQ(p->element_type(menu), GLX_RES_DICTIONARY);
    EXPECT_EQ(glx_ResTag(p->element_id(menu, 1), "Tag"), T("QUIT"));
    EXPECT_EQ(p->element_id(menu, 2), 0u);
    GlxResId data = glx_ResChild(glx_ResChild(dlg, "Icon"), "Data");
    size_t size = 0;
    ASSERT_TRUE(p->get_opaque(data, nullptr, 0, &size));
    EXPECT_EQ(size, 4u);
    double scale = 0;
    EXPECT_TRUE(p->get_float(glx_ResChild(dlg, "Scale"), &scale));
    EXPECT_EQ(scale, 1.5);
    // The tips sibling is found through the dialog's parent.
    GlxTag own = nullptr;
    GlxResId parent = p->find_parent(dlg, &own);
    EXPECT_EQ(parent, file);
    EXPECT_EQ(own, T("PREFS_DIALOG"));
    GlxChar* tip = glx_ResString(glx_ResChild(parent, "PREFS_DIALOG_TIPS"), "OK");
    EXPECT_EQ(glx_StringToStd(tip), "Keep the changes");
    glx_StringFree(tip);
    // Readers never raise: wrong types and ids answer 0 / false / null.
    long v;
    EXPECT_FALSE(p->get_integer(dlg, &v));
    EXPECT_EQ(p->get_string(items), nullptr);
    EXPECT_EQ(p->child_count(0x7E000123u), 0);
    glx_ResCloseFile(file);
    glx_SetResourceProvider(nullptr);
}

}  // namespace
