// Command-line options and the mode word, from a table of command lines;
// "-help" and "-d" through the real program.
#include <gtest/gtest.h>
#include "common/kv_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/glx.h"
#include "shell/app_options.h"

namespace {

// One command line and what the parse must make of it. docs may list fewer names than count, since
// the test compares just the names given here.
struct OptionCase {
    const char* name;
    std::vector<const char*> args;     // after the program name
    int count;                         // documents kept
    int ignored;
    int no_banner, view_only, help;
    const char* debug;                 // "-d" value or null
    std::vector<const char*> docs;     // the first names kept
};

// Some rows pin down order and limits: after "-help" neither b.zeb nor "-view" has any effect, so
// count stays 1 and view_only 0. Twelve names give count 10 and ignored 12 - 10 = 2.
const OptionCase kCases[] = {
    {"none", {}, 0, 0, 0, 0, 0, nullptr, {}},
    {"two documents", {"a.zeb", "b.zeb"}, 2, 0, 0, 0, 0, nullptr, {"a.zeb", "b.zeb"}},
    {"flags", {"-nobanner", "-view"}, 0, 0, 1, 1, 0, nullptr, {}},
    {"-d takes its value", {"-d", "x.zeb", "y.zeb"}, 1, 0, 0, 0, 0, "x.zeb", {"y.zeb"}},
    {"-d stderr", {"-d", "stderr"}, 0, 0, 0, 0, 0, "stderr", {}},
    {"-laf and -display skip a value", {"-laf", "motif", "-display", ":0", "z.zeb"}, 1, 0, 0, 0, 0, nullptr, {"z.zeb"}},
    {"-help stops reading", {"a.zeb", "-help", "b.zeb", "-view"}, 1, 0, 0, 0, 1, nullptr, {"a.zeb"}},
    {"case matters", {"-VIEW", "-Help"}, 2, 0, 0, 0, 0, nullptr, {"-VIEW", "-Help"}},
    {"twelve documents keep ten",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, 10, 2, 0, 0, 0, nullptr,
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    {"-d at the end has no value", {"a", "-d"}, 1, 0, 0, 0, 0, nullptr, {"a"}},
};

// GoogleTest finds this by its name and argument type, and prints the row's name in a failure
// instead of raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, Parses) {
    const OptionCase& c = GetParam();
    // The array has no closing null pointer, so the parser has to go by the count passed. The
    // casts only fit the char** parameter: the strings are literals and must not be written to.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("kavaleer"));
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    AppOptions o;
    app_ParseOptions(static_cast<int>(argv.size()), argv.data(), &o);
    EXPECT_EQ(o.count, c.count);
    EXPECT_EQ(o.ignored, c.ignored);
    EXPECT_EQ(o.no_banner, c.no_banner);
    EXPECT_EQ(o.view_only, c.view_only);
    EXPECT_EQ(o.help, c.help);
    // EXPECT_STREQ compares the characters, not the pointers; a row without a value needs a true
    // null.
    if (c.debug) EXPECT_STREQ(o.debug_output, c.debug);
    else EXPECT_EQ(o.debug_output, nullptr);
    for (size_t i = 0; i < c.docs.size(); i++) EXPECT_EQ(glx_StringToStd(o.documents[i]), c.docs[i]);
    // Comes last, because the checks above still read the strings held in o.
    app_FreeOptions(&o);
}

INSTANTIATE_TEST_SUITE_P(Shell, OptionTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OptionCase>& i) {
                             std::string n;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "-d stderr" becomes "_d_stderr". Names must stay different after
                             // this change. The cast keeps isalnum defined for negative chars.
                             for (const char* p = i.param.name; *p; p++) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(ShellMode, ViewerNameAndViewOption) {
    AppOptions none{};
    // No option is set, so the program name alone makes this view-only.
    EXPECT_EQ(app_ModeFor("/opt/kv/KAVAVIEW.EXE", &none), APP_MODE_VIEW_ONLY);
    EXPECT_EQ(app_ModeFor("/opt/kv/kavaleer", &none), 0);
    AppOptions view{};
    view.view_only = 1;
    view.count = 1;
    EXPECT_EQ(app_ModeFor("kavaleer", &view), APP_MODE_VIEW_ONLY | APP_MODE_DOCUMENTS);
    // The mode outlasts the call, so it is set back to 0 below and later tests in this process do
    // not inherit it.
    app_SetMode(APP_MODE_VIEW_ONLY);
    EXPECT_NE(app_IsViewOnly(), 0);
    app_SetMode(0);
    EXPECT_EQ(app_IsViewOnly(), 0);
}

// Runs the built program with arguments; returns its exit status and
// output (stdout and stderr together).
int run_program(const std::string& args, std::string* output, const std::string& env = "") {
    const char* build = std::getenv("KV_BUILD_DIR");
    // -1000 means the program could not be run at all. It cannot be mistaken for an exit status, 0
    // to 255, or for the -1 returned when the program did not exit normally.
    if (!build) return -1000;
    // env stands in front of the program's path, so the shell applies it to this one command and
    // the test's own environment is unchanged.
    std::string cmd = env + " " + std::string(build) + "/kavaleer " + args + " 2>&1";
    int status = kvt::RunCommand(cmd, output);
    if (status == -1) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The usage needs no display: asked for on a terminal without one (or
// after the kit's own options), it is printed all the same.
TEST(ShellProgram, HelpPrintsUsageAndEndsWithZero) {
    struct Case {
        const char* args;
        const char* env;
    } const cases[] = {
        {"-help", ""},
        {"-help", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"},
        {"-display :99 -nobanner -help", "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"},
    };
    for (const Case& c : cases) {
        // Adds the environment and arguments to any failure in this round of the loop.
        SCOPED_TRACE(std::string(c.env) + " " + c.args);
        std::string out;
        int rc = run_program(c.args, &out, c.env);
        // Stops the test here, as the checks on the output mean nothing if the program never ran.
        ASSERT_NE(rc, -1000) << "KV_BUILD_DIR not set";
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("Zentrope Inc: Kavalerion 2.0 : 1.0.16 05/09/96.\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  Usage: kavaleer [-nobanner] [-view] [<file_name> ...]\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Cannot start"), std::string::npos) << out;
    }
}

}  // namespace
