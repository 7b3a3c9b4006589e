// The command table: its rows, bindings of repeated tags, dispatch from a
// menu to the handler, suspension.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/dbg.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_cmd.h"

namespace {

// The table has no stored length: a row with a null tag ends it, so that row is not counted. The
// set compares tag text rather than pointers, so a tag repeated on several rows counts once in
// tags but each time in rows.
TEST(ShellCommandTable, RowsAndDistinctTags) {
    int rows = 0;
    std::set<std::string> tags;
    while (command_table[rows].tag) tags.insert(command_table[rows++].tag);
    EXPECT_EQ(rows, CMD_TABLE_ROWS);
    EXPECT_EQ(static_cast<int>(tags.size()), CMD_DISTINCT_TAGS);
}

TEST(ShellCommandTable, RepeatedTagsKeepTheirLastRow) {
    command_table_register();
    for (const char* tag : {"C_SC4", "C_MB_CHR_ADDC", "C_SC_IMPT", "C_MB_FIL_IMPT"}) {
        // first is set once and last moves on with each match. A tag on one row only leaves them
        // equal, and an absent tag leaves both at -1, so EXPECT_NE proves that the tag really
        // repeats before its binding is compared with the last row.
        int last = -1, first = -1;
        for (int r = 0; command_table[r].tag; r++)
            if (std::string(command_table[r].tag) == tag) {
                if (first < 0) first = r;
                last = r;
            }
        EXPECT_NE(first, last) << tag;
        EXPECT_EQ(cmd_Selector(glx_InternTag(tag)), last) << tag;
    }
    // The import commands' first rows do nothing; the binding that counts
    // is the open dialog's.
    int first_impt = -1;
    for (int r = 0; command_table[r].tag; r++)
        if (std::string(command_table[r].tag) == "C_SC_IMPT") { first_impt = r; break; }
    EXPECT_EQ(command_table[first_impt].handler, cmd_Nothing);
}

// The handler is a plain function with no captured state, so it reports through these globals. A
// test that reads g_calls must zero it first, because the count carries over from one test to the
// next.
int g_calls = 0;
GlxTag g_seen = nullptr;
void counting_handler(CommandContext* c) {
    g_calls++;
    g_seen = c->command;
}

TEST(ShellCommandTable, MenuCommandReachesItsHandlerUnlessSuspended) {
    command_table_register();
    // ADD_TABLE belongs to a subsystem that has not joined: unavailable.
    EXPECT_EQ(cmd_IsAvailable("ADD_TABLE"), 0);
    // The previous handler comes back from the call and is kept, so that the end of the test can
    // put it back and the counting handler does not stay bound for later tests.
    CommandHandler old = cmd_SetHandler("ADD_TABLE", counting_handler);
    EXPECT_EQ(cmd_IsAvailable("ADD_TABLE"), 1);
    GlxMenu* menu = glx_MenuCreate("Chart");
    GlxTag tag = glx_InternTag("ADD_TABLE");
    glx_MenuAddEntry(menu, "Table", tag, false);
    g_calls = 0;
    EXPECT_TRUE(glx_MenuChoose(menu, tag));
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen, tag);

    cmd_Suspend();
    // While suspended, a direct dispatch returns 1 without running the handler, so g_calls is
    // still 1 after this call and the menu choice that follows.
    EXPECT_EQ(command_dispatch(nullptr, tag, nullptr, nullptr), 1) << "suspended still counts as handled";
    glx_MenuChoose(menu, tag);
    EXPECT_EQ(g_calls, 1);
    // One resume balances the one suspend and brings the count back to 0; the next choice then
    // raises g_calls from 1 to 2.
    cmd_Resume();
    EXPECT_EQ(cmd_SuspendCount(), 0);
    glx_MenuChoose(menu, tag);
    EXPECT_EQ(g_calls, 2);

    cmd_SetHandler("ADD_TABLE", old);
    glx_MenuDestroy(menu);
}

TEST(ShellCommandTable, UnavailableCommandsShowDisabled) {
    command_table_register();
    GlxMenu* menu = glx_MenuCreate("File");
    GlxMenu* output = glx_MenuCreate("Output");   // a nested menu is reached too
    glx_MenuAddEntry(output, "Print", glx_InternTag("C_MB_FIL_PRNT"), false);
    glx_MenuAddSubmenu(menu, output);
    glx_MenuAddEntry(menu, "New", glx_InternTag("C_MB_FIL_NEW"), false);
    // Applied to the outer menu only, after the entries and the submenu are in place; Print, one
    // level down, must still end up disabled.
    cmd_ApplyToMenu(menu);
    EXPECT_EQ(cmd_IsAvailable("C_MB_FIL_PRNT"), 0);
    EXPECT_EQ(cmd_IsAvailable("C_MB_FIL_NEW"), 1);
    EXPECT_FALSE(glx_MenuChoose(menu, glx_InternTag("C_MB_FIL_PRNT"))) << "shown disabled";
    g_calls = 0;
    CommandHandler old = cmd_SetHandler("C_MB_FIL_NEW", counting_handler);
    cmd_SetState(CMD_ATTR_STATE, "C_MB_FIL_NEW", 1);
    EXPECT_EQ(cmd_GetState(CMD_ATTR_STATE, "C_MB_FIL_NEW"), 1);
    EXPECT_EQ(cmd_GetState(CMD_ATTR_STATE, "NO_SUCH_COMMAND"), -1);
    cmd_SetHandler("C_MB_FIL_NEW", old);
    glx_MenuDestroy(menu);
}

// The palette and options commands of no built window are available
// (their entries show enabled) and chosen from a menu do nothing but
// write their trace line to the "-d" output, if any.
TEST(ShellCommandTable, UnbuiltPalettesTraceAndOptionCommandsDoNothing) {
    command_table_register();
    struct Case {
        const char* tag;
        // The exact text expected in the file, down to the space before the newline in the first
        // two rows. An empty string means that the command must write nothing.
        const char* trace;
    };
    const Case cases[] = {
        {"C_MB_VIE_PALT_STYLS", "palette Styles not yet implemented \n"},
        {"C_MB_VIE_PALT_BGRND", "palette background not yet implemented \n"},
        {"C_MB_VIE_PALT_SLIDE", "palette slide not yet implemented\n"},
        {"C_MB_VIE_OPTS_GENRL", ""}, {"C_MB_VIE_OPTS_SLIDE", ""}, {"C_MB_VIE_OPTS_OUTLN", ""},
        {"C_MB_VIE_OPTS_HANDO", ""}, {"C_MB_VIE_OPTS_SSORT", ""}, {"C_MB_VIE_IMAG", ""},
        {"C_MB_PRE_SETF", ""},       {"C_MB_CHR_CHRT", ""},       {"C_SC_STYLEMASTERS", ""},
    };
    // A writable array, since mkstemp replaces the X characters in place with the name it picked.
    char path[] = "/tmp/kvcmdtraceXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    GlxMenu* menu = glx_MenuCreate("View");
    for (const Case& c : cases) glx_MenuAddEntry(menu, c.tag, glx_InternTag(c.tag), false);
    cmd_ApplyToMenu(menu);
    for (const Case& c : cases) {
        EXPECT_EQ(cmd_IsAvailable(c.tag), 1) << c.tag;
        // The trace is opened and closed around each single choice, so the file can be compared
        // with one command's text alone. Closing comes before reading, so that output still
        // buffered has reached the file.
        dbg_open(path);
        EXPECT_TRUE(glx_MenuChoose(menu, glx_InternTag(c.tag))) << c.tag << " shown disabled";
        dbg_close();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream got;
        // For an empty file this inserts nothing and sets the stream's fail bit, but str() still
        // gives "", which matches the silent commands.
        got << in.rdbuf();
        EXPECT_EQ(got.str(), c.trace) << c.tag;
    }
    glx_MenuDestroy(menu);
    std::remove(path);
}

}  // namespace
