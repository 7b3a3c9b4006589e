// The speller in the real program, on Xvfb, for a French user: a title
// holding "j'aimme" (an elided article before a misspelt verb); Edit >
// Check Spelling..., Start: the dialog stops on the word and offers
// "j'aime" first, every offer with its article; Ignore, then "lhomme" (an
// article without its apostrophe) is offered as "l'homme" and Change puts
// that into the title.
#include <gtest/gtest.h>
#include "common/kv_test.h"
#include "common/kv_wait.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "xserver.h"
#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_ui.h"
#include "shell/app_main.h"
#include "shell/app_msg.h"
#include "shell/app_strings.h"
#include "shell/app_windows.h"
#include "text/txt_record.h"
#include "views/tool_speller.h"

namespace {

// A file that does not exist reads as an empty string. A child that ended before its first report
// therefore gives an empty log, and the searches in the parent test fail on it.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Opens, appends and closes for each line, so the line is in the file before the child leaves
// through _exit, which flushes no C++ streams. Without KV_SPELL_REPORT nothing is written.
void Report(const std::string& line) {
    if (const char* f = std::getenv("KV_SPELL_REPORT")) std::ofstream(f, std::ios::app) << line << "\n";
}

// Null while no window exists for the current view, so the first step can use it as its waiting
// condition.
GlxDialog* CurrentWindow() {
    DocWindow* w = app_ViewWindow(pres_Current(), app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

// The record's length counts one closing character that stays in place: at length 1 there is
// nothing to delete, and at length 6 the first 5 characters go.
void SetText(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    GlxChar* k = glx_StringFromNative(s.c_str());
    txt_InsertString(t, 0, k, 1, 2);
    glx_StringFree(k);
}

// Looked up afresh on each call, so a step may ask before the dialog has been made and gets null
// until then.
GlxDialogItem* Item(const char* tag) {
    GlxDialog* d = tool_SpellDialog();
    return d ? glx_DialogFindItemNamed(d, tag) : nullptr;
}

// A missing dialog, a missing item and an empty field all give "", so a waiting step need not tell
// them apart. The text fetched is a copy that is freed here.
std::string Field(const char* tag) {
    GlxDialogItem* f = Item(tag);
    if (!f) return "";
    GlxChar* s = glx_TextItemGetText(f);
    std::string out = s ? glx_StringToStd(s) : "";
    glx_StringFree(s);
    return out;
}

// Keeps the order of the list, which the parent test relies on to check the first offer. Without
// the list the result is empty.
std::vector<std::string> Offers() {
    std::vector<std::string> out;
    GlxDialogItem* l = Item("SC_SUGGESTIONS");
    for (int i = 0; l && i < glx_ListCount(l); i++) {
        GlxChar* s = glx_ListGetString(l, i);
        out.push_back(s ? glx_StringToStd(s) : "");
        glx_StringFree(s);
    }
    return out;
}

// Answers each message passed to the observer with 1.
int SayYes(const char*, const GlxChar*, int, int) { return 1; }

}  // namespace

// Does its work only in the process the other test starts; in a plain run of the suite it skips.
// Exit status 0 means the last step was reached, 60 that the menu entry could not be clicked, and
// 71 that the loop returned early.
TEST(SpellProgram, FrenchChild) {
    if (!std::getenv("KV_SPELL_CHILD")) GTEST_SKIP() << "run by TheDialogOffersTheWordWithItsArticle";
    // If a step's condition never comes true, SIGALRM ends the process, and the parent reports the
    // signal instead of waiting forever.
    alarm(kvt::ScaledSeconds(240));
    std::vector<char*> argv = {const_cast<char*>("kavaleer"), const_cast<char*>("-nobanner"), nullptr};
    static AppOptions opts;
    app_Start(2, argv.data(), &opts);
    msg_SetObserver(SayYes);
    kvt::Steps({
        {"the presentation's window", [] { return CurrentWindow() && pres_Current() && pres_FirstScene(pres_Current()); },
         [] {
             SetText(pres_FirstScene(pres_Current())->title, "Je crois que j'aimme la musique de lhomme");
             // Edit > Check Spelling...
             if (!glx_MenuClickEntry(glx_DialogGetMenuBar(CurrentWindow()), glx_InternTag("C_SPELLCHECK"))) _exit(60);
         }},
        {"the speller's dialog", [] {
             GlxDialog* d = tool_SpellDialog();
             return d && glx_WindowIsOpen(&d->window) && Item("SC_START") && glx_ItemIsEnabled(Item("SC_START"));
         },
         [] { glx_ItemClick(Item("SC_START")); }},
        {"the dialog stops on a word with its offers", [] { return !Field("SC_FINDTEXT").empty() && !Offers().empty(); },
         [] {
             // The word and its offers are reported before Ignore is clicked, because the dialog
             // then moves on and its fields change.
             Report("word: " + Field("SC_FINDTEXT"));
             for (const std::string& o : Offers()) Report("offer: " + o);
             Report("end");
             glx_ItemClick(Item("SC_IGNORE"));
         }},
        // The article written without its apostrophe: offered with it, and
        // Change puts it into the title.
        {"the dialog stops on the next word", [] { return Field("SC_FINDTEXT") == "lhomme"; },
         [] {
             // Read before the click, while the field still holds the replacement for "lhomme".
             Report("change to: " + Field("SC_REPLACETEXT"));
             glx_ItemClick(Item("SC_CHANGE"));
         }},
        {"the title changed", [] {
             TextRecord* t = pres_FirstScene(pres_Current())->title;
             const GlxChar* c = txt_GetChars(t, 0, t->length);
             std::string text;
             // Characters beyond ASCII become '?', which is enough here since the expected
             // sentence is plain ASCII.
             for (int32_t i = 0; c && i < t->length; ++i) text.push_back(c[i] < 128 ? char(c[i]) : '?');
             if (text.find("de l'homme") == std::string::npos) return false;
             // Reported from the condition itself, once the change is seen. Cutting at the newline
             // leaves the first line; with no newline, the whole text is taken.
             Report("title: " + text.substr(0, text.find('\n')));
             return true;
         },
         [] { _exit(0); }},
    });
    app_RunLoop();
    _exit(71);
}

TEST(SpellProgram, TheDialogOffersTheWordWithItsArticle) {
    xtest::Xserver x;
    if (!x.Start(97, 3, 100)) GTEST_SKIP() << "Xvfb could not be started";
    std::string dir = kvt::ScratchDir("spell-program");
    std::string report = dir + "/report.txt", config = dir + "/config";
    // Report appends, so lines left by an earlier run could otherwise satisfy the checks below.
    unlink(report.c_str());
    mkdir(config.c_str(), 0700);
    setenv("KV_SPELL_REPORT", report.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A French user: the program takes the French lexicon.
    std::string lc_all = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    std::string lc_messages = std::getenv("LC_MESSAGES") ? std::getenv("LC_MESSAGES") : "";
    // LC_ALL takes precedence over LC_MESSAGES, so the French setting would have no effect while
    // it is set.
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept and the new one joined with a colon: "a=1" becomes
    // "a=1:detect_leaks=0", and an empty value becomes just "detect_leaks=0".
    std::string asan_was = asan ? asan : "";
    // The child ends from inside its loop with its windows made: no leak
    // check there (what is checked is what it showed).
    setenv("ASAN_OPTIONS", (asan_was + (asan_was.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    int st = xtest::RunChild(x, "KV_SPELL_CHILD", "SpellProgram.FrenchChild", false);
    x.Stop();
    setenv("ASAN_OPTIONS", asan_was.c_str(), 1);
    // The environment is put back before the first ASSERT, which returns from the test on failure
    // and would leave later tests with the French settings.
    if (lc_all.empty()) unsetenv("LC_ALL");
    else setenv("LC_ALL", lc_all.c_str(), 1);
    if (lc_messages.empty()) unsetenv("LC_MESSAGES");
    else setenv("LC_MESSAGES", lc_messages.c_str(), 1);
    unsetenv("KV_SPELL_REPORT");
    unsetenv("XDG_CONFIG_HOME");
    const std::string log = ReadAll(report);
    ASSERT_TRUE(WIFEXITED(st)) << "signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(st), 0) << log;
    EXPECT_NE(log.find("word: j'aimme\n"), std::string::npos) << log;
    // The first offer is the verb with its article; every offer keeps it.
    const size_t first = log.find("offer: ");
    // Must stop here when there is no offer, since the position is used as an offset in the lines
    // that follow.
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.substr(first, log.find('\n', first) - first), "offer: j'aime") << log;
    // "offer: " is 7 characters long, so at + 7 is where the offered word starts, and the same
    // step moves the search past this match.
    for (size_t at = first; (at = log.find("offer: ", at)) != std::string::npos; at += 7)
        EXPECT_EQ(log.compare(at + 7, 2, "j'"), 0) << log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(log.find("end\n"), std::string::npos) << log;
    EXPECT_NE(log.find("change to: l'homme\n"), std::string::npos) << log;
    // The ignored "j'aimme" must still be there and only "lhomme" replaced.
    EXPECT_NE(log.find("title: Je crois que j'aimme la musique de l'homme\n"), std::string::npos) << log;
}
