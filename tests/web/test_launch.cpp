// The launch road: a real child program started with an argument list
// (never a shell), checking its arguments and environment; the user's
// confirmation before a downloaded file is opened; temporary files.
#include <gtest/gtest.h>

#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_mem.h"
#include "resource/res.h"
#include "web/ht_anchor.h"
#include "web/ht_fwriter.h"
#include "web/web_prompt.h"
#include "web_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared outside the unnamed namespace on purpose: inside it the name would have internal
// linkage, and the call below would not reach the definition elsewhere.
void www_test_remember_for(const char*, pid_t);

namespace {
using namespace webt;

std::string Dir() {
    const char* t = std::getenv("TMPDIR");
    return t ? t : "/tmp";
}

// A missing file gives an empty vector and no error, so the callers assert the number of lines
// before they index. The child writes its arguments one to a line, the program itself first, then
// "--" and the environment.
std::vector<std::string> Report(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

// Waits for the child's end, after which its report is complete and can be read. The check for a
// positive pid matters because waitpid takes 0 and negative numbers as groups of children.
void WaitChild() {
    pid_t pid = www_last_launched_pid();
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int g_answer = 1;
std::string g_question;
// Runs on each tick until a question is open, since the question appears only some time after the
// timer starts. The timer is stopped before the press, so one question gets one answer, chosen by
// g_answer.
void Answer(GlxTimer* t, void*) {
    if (!web_prompt_open_notice()) return;
    glx_TimerStop(t);
    g_question = "asked";
    glx_NoticePress(web_prompt_open_notice(), g_answer ? GLX_NOTICE_YES : GLX_NOTICE_NO);
}

TEST(Launch, ArgumentsStayWholeAndTheEnvironmentArrives) {
    std::string report = Dir() + "/child1.txt";
    // Both variables have to be set before the start, because the child receives its environment
    // at that moment.
    setenv("KV_CHILD_REPORT", report.c_str(), 1);
    setenv("KV_SCENE", "3", 1);
    std::string cmd = std::string("\"") + KV_TEST_CHILD_TEXT + "\" one 'two words' \"three;rm -rf x\"";
    // The last argument is split at blanks and added after the command's own words. Its three
    // parts arrive as they are, with no shell to run $(id) or to end a command at the semicolon.
    ASSERT_EQ(launch_with_retry(cmd.c_str(), nullptr, "$(id) `x` ;|&"), 1);
    WaitChild();
    std::vector<std::string> lines = Report(report);
    std::vector<std::string> want = {KV_TEST_CHILD_TEXT, "one", "two words", "three;rm -rf x", "$(id)", "`x`", ";|&", "--"};
    ASSERT_GE(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(lines[i], want[i]);
    // The environment follows "--" in no fixed order, so the line is searched for and not indexed.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KV_SCENE=3"), lines.end());
}

TEST(Launch, SubstitutionHappensAfterSplitting) {
    // The template is split into four words first and filled in afterwards, so blanks and
    // semicolons in the file name or the address cannot make further arguments: four words give
    // four arguments. "%%" stands for one percent sign.
    char** argv = www_expand_command("viewer --url=%u %s 100%%", "/tmp/a b.gif", "http://h/x y;rm -rf /");
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> got;
    for (char** a = argv; *a; a++) got.push_back(*a);
    www_free_argv(argv);
    EXPECT_EQ(got, (std::vector<std::string>{"viewer", "--url=http://h/x y;rm -rf /", "/tmp/a b.gif", "100%"}));
}

TEST(Launch, DownloadedFileOpensOnlyAfterConfirmation) {
    res_InstallKitProvider();
    // The copies are made in the directory named by TMP; setting it to Dir() is what lets the test
    // check the start of the temporary name.
    setenv("TMP", Dir().c_str(), 1);
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
    for (int answer : {0, 1}) {
        // Each answer has its own report name, so a report from one round cannot pass for one from
        // the other.
        std::string report = Dir() + "/child2-" + std::to_string(answer) + ".txt";
        setenv("KV_CHILD_REPORT", report.c_str(), 1);
        RequestFixture f;
        f.req->anchor = HTAnchor_parent(HTAnchor_findAddress("http://pics.example/cat.gif"));
        HTAnchor_setPhysical(f.req->anchor, "http://pics.example/cat.gif");
        std::string cmd = std::string(KV_TEST_CHILD_TEXT) + " %s";
        HTStream* w = SaveAndExecute(f.req, cmd.data(), HTAtom_for("image/gif"), HTAtom_for("www/present"), nullptr);
        ASSERT_NE(w, nullptr);
        // The name is copied now because HTStream_free ends the writer, and the name is still
        // needed afterwards to compare with the child's argument.
        std::string temp = reinterpret_cast<HTFWriter*>(w)->filename;
        EXPECT_EQ(temp.rfind(Dir() + "/kv-", 0), 0u) << temp;
        HTStream_puts(w, "GIF89a");
        g_answer = answer;
        g_question.clear();
        GlxTimer* t = glx_TimerCreate();
        glx_TimerInit(t, 0, 20 * 1000 * 1000, true, Answer, nullptr);
        // The timer has to run before HTStream_free: that call asks the question and returns only
        // once it is answered, so nothing after it could press the button.
        glx_TimerStart(t);
        HTStream_free(w);
        glx_TimerDestroy(t);
        EXPECT_EQ(g_question, "asked");
        if (answer) {
            WaitChild();
            std::vector<std::string> lines = Report(report);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[1], temp);
        } else {
            EXPECT_NE(access(report.c_str(), F_OK), 0);   // nothing started
        }
    }
    // The files go once their programs have ended.
    www_forget_temp_file();
    EXPECT_EQ(www_pending_temp_files(), 0);
}

// Documents a program gets without a copy (a local file, or an address
// through "%u"): the question names the document and the program's
// absolute path before anything starts; "no" starts nothing; while
// hand-offs are refused (the plug-in, the show's own actions) nothing is
// asked and nothing starts.
std::string g_text;
// Does the same as Answer but keeps the question's text. The text is copied before the press,
// because the press closes the notice it belongs to.
void AnswerAndKeep(GlxTimer* t, void*) {
    GlxNotice* n = web_prompt_open_notice();
    if (!n) return;
    glx_TimerStop(t);
    char* text = glx_StringToNative(n->text);
    g_text = text;
    glx_MemFree(text);
    glx_NoticePress(n, g_answer ? GLX_NOTICE_YES : GLX_NOTICE_NO);
}

TEST(Launch, DocumentsWithoutACopyAreAskedFor) {
    res_InstallKitProvider();
    setenv("TMP", Dir().c_str(), 1);
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
    std::string doc = Dir() + "/handoff.desktop";
    std::ofstream(doc) << "[Desktop Entry]\nExec=true\n";
    // A name made to mislead: line separators that would push the real
    // name below the question's edge, and an override that would show
    // "x.desktop" backwards.
    std::string crafted = Dir() + "/notes.pdf\xE2\x80\xA8\xE2\x80\xA8x\xE2\x80\xAEpot\xE2\x81\xA9ksed.desktop";
    // The hex escapes in this name end after two digits only because the letters that follow them,
    // x, p and k, are no hex digits. A letter from a to f there would be taken into the escape.
    std::ofstream(crafted) << "[Desktop Entry]\nExec=true\n";
    struct Case {
        const char* what;
        std::string address, command, named;
    } cases[] = {
        {"a local file", "file://" + doc, std::string(KV_TEST_CHILD_TEXT) + " %s", doc},
        {"a local name with separators and an override",
         "file://" + Dir() + "/notes.pdf%E2%80%A8%E2%80%A8x%E2%80%AEpot%E2%81%A9ksed.desktop",
         std::string(KV_TEST_CHILD_TEXT) + " %s",
         Dir() + "/notes.pdf\\u{2028}\\u{2028}x\\u{202E}pot\\u{2069}ksed.desktop"},
        {"an address through %u", "http://pages.example/a.html", std::string(KV_TEST_CHILD_TEXT) + " %u",
         "http://pages.example/a.html"},
    };
    for (const Case& c : cases) {
        for (int refused : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", refused" : ""));
            std::string report = Dir() + "/handoff-report.txt";
            // All rounds share one report name, so a file left by an earlier one has to go before
            // the check that nothing was started.
            unlink(report.c_str());
            setenv("KV_CHILD_REPORT", report.c_str(), 1);
            RequestFixture f;
            f.req->anchor = HTAnchor_parent(HTAnchor_findAddress(c.address.c_str()));
            HTAnchor_setPhysical(f.req->anchor, c.address.c_str());
            HTStream* w = SaveAndExecute(f.req, const_cast<char*>(c.command.c_str()), HTAtom_for("text/html"),
                                         HTAtom_for("www/present"), nullptr);
            ASSERT_NE(w, nullptr);
            www_set_handoff_refused(refused);
            g_answer = 0;
            g_text.clear();
            GlxTimer* t = glx_TimerCreate();
            glx_TimerInit(t, 0, 20 * 1000 * 1000, true, AnswerAndKeep, nullptr);
            glx_TimerStart(t);
            HTStream_free(w);
            // While hand-offs are refused no notice opens, so AnswerAndKeep never stops the timer
            // itself; it is ended here.
            glx_TimerDestroy(t);
            // The setting is global and is cleared right after the hand-off, or later rounds and
            // tests would be refused too.
            www_set_handoff_refused(0);
            if (refused) EXPECT_EQ(g_text, "");
            else EXPECT_EQ(g_text, "Open the document \"" + c.named + "\" with the program \"" + KV_TEST_CHILD_TEXT + "\"?");
            // A child started by mistake would need a moment to write its report. Without this
            // wait of 0.2 seconds the check could pass before the file appears.
            usleep(200 * 1000);
            EXPECT_NE(access(report.c_str(), F_OK), 0);   // nothing started
        }
    }
    unlink(doc.c_str());
    unlink(crafted.c_str());
}

// A downloaded copy keeps the document's own name and suffix after its
// unique part, so the question and the program can tell what it is; what
// is not a plain file-name character becomes "_".
TEST(Launch, CopiesKeepTheDocumentsName) {
    // The query and fragment are cut off, and the last non-empty part of the path is taken. A
    // given suffix is added only when the name has none: "notes.pdf" stays, "notes" becomes
    // "notes.txt". Percent codes are not decoded, so "%20" turns into "_20", and leading dots are
    // dropped.
    struct Case {
        const char* document;
        const char* suffix;
        const char* ends;
    } cases[] = {
        {"http://h.example/talks/notes.pdf?a=1#p2", ".bin", "-notes.pdf"},
        {"http://h.example/talks/notes", ".txt", "-notes.txt"},
        {"http://h.example/talks/", ".html", "-talks.html"},
        {"http://h.example/a%E2%80%AEfdp.desktop", "", "-a_E2_80_AEfdp.desktop"},
        {"http://h.example/..hidden", "", "-hidden"},
        {"http://h.example/", ".zeb", ".zeb"},
        {"file:///home/u/talk%20one.zeb", "", "-talk_20one.zeb"},
        {nullptr, ".gif", ".gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document ? c.document : "(none)");
        char* name = nullptr;
        FILE* f = www_temp_create_for(Dir().c_str(), c.document, c.suffix, &name);
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        std::string n = name;
        EXPECT_EQ(n.rfind(Dir() + "/kv-", 0), 0u) << n;
        // Needed before the subtraction below, which is unsigned and would wrap round to a huge
        // number if the name were shorter than the expected end.
        ASSERT_GE(n.size(), std::strlen(c.ends));
        EXPECT_EQ(n.substr(n.size() - std::strlen(c.ends)), c.ends) << n;
        unlink(name);
        std::free(name);
    }
}

// A local document whose program cannot be started: the retry question
// speaks of the program associated with the file (none found, or one that
// failed), not of "this program".
std::string g_retry_question;
// Answers two questions in turn. While the notice is open it presses "yes" and leaves the timer
// running, so that a later tick can find the retry dialog; there it keeps the message, stops and
// cancels. Stopping after the first press would leave the dialog without an answer.
void YesThenCancel(GlxTimer* t, void*) {
    if (GlxNotice* n = web_prompt_open_notice()) {
        glx_NoticePress(n, GLX_NOTICE_YES);
        return;
    }
    GlxDialog* d = web_prompt_open_dialog();
    if (!d) return;
    glx_TimerStop(t);
    GlxDialogItem* msg = glx_DialogFindItemNamed(d, "HT_PROMPT_MSG");
    g_retry_question = msg && msg->title ? glx_StringToStd(msg->title) : "";
    glx_ConfirmPress(reinterpret_cast<GlxConfirm*>(d), GLX_CONFIRM_CANCEL);
}

TEST(Launch, ALocalDocumentsProgramThatFailsIsAskedForByItsFile) {
    res_InstallKitProvider();
    if (!www_started()) www_init(nullptr, nullptr, nullptr);
    std::string doc = Dir() + "/retry.txt";
    std::ofstream(doc) << "text\n";
    std::string plain = Dir() + "/not-a-program";
    std::ofstream(plain) << "no program\n";
    // The execute permission gets the file past a check for a runnable program, so the failure
    // comes from the start itself. That leads to the second wording, while the missing path in the
    // first case leads to "No program".
    chmod(plain.c_str(), 0755);   // runs, but is nothing the system can start
    struct Case {
        std::string command;
        const char* question;
    } cases[] = {
        {Dir() + "/no-such-program %s", "No program associated with this file."},
        {plain + " %s", "An error with the program associated with this file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string address = "file://" + doc;
        RequestFixture f;
        f.req->anchor = HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
        HTAnchor_setPhysical(f.req->anchor, address.c_str());
        HTStream* w = SaveAndExecute(f.req, const_cast<char*>(c.command.c_str()), HTAtom_for("text/plain"),
                                     HTAtom_for("www/present"), nullptr);
        ASSERT_NE(w, nullptr);
        g_retry_question.clear();
        GlxTimer* t = glx_TimerCreate();
        glx_TimerInit(t, 0, 20 * 1000 * 1000, true, YesThenCancel, nullptr);
        glx_TimerStart(t);
        HTStream_free(w);
        glx_TimerDestroy(t);
        EXPECT_EQ(g_retry_question.rfind(c.question, 0), 0u) << g_retry_question;
        EXPECT_NE(g_retry_question.find("To retry, enter"), std::string::npos) << g_retry_question;
    }
    unlink(doc.c_str());
    unlink(plain.c_str());
}

TEST(Launch, TemporaryFilesAndNames) {
    char* name = nullptr;
    FILE* a = www_temp_create(Dir().c_str(), ".gif", &name);
    ASSERT_NE(a, nullptr);
    char* name2 = nullptr;
    FILE* b = www_temp_create(Dir().c_str(), ".gif", &name2);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(name, name2);
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::fclose(a);
    std::fclose(b);
    // A file remembered for a program still running is kept.  The program
    // runs until the test closes its pipe.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child has to close its own copy of the writing end. Otherwise its read would never
        // see the end of the pipe, and the test would hang in waitpid.
        close(hold[1]);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        // _exit leaves without the exit handlers and buffered output that the child inherited from
        // the test program.
        _exit(0);
    }
    close(hold[0]);
    www_remember_temp_file(nullptr);
    www_test_remember_for(name, pid);
    // Called while the child still blocks on the pipe, so the file must survive. The same call
    // after waitpid has collected the child removes it.
    www_forget_temp_file();
    EXPECT_EQ(access(name, F_OK), 0);
    close(hold[1]);
    int status;
    waitpid(pid, &status, 0);
    www_forget_temp_file();
    EXPECT_NE(access(name, F_OK), 0);
    std::remove(name2);
    std::free(name);
    std::free(name2);

    char* n = HTFWriter_filename(Dir().c_str(), "http://host/pics/cat.gif/", ".gif", 0);
    EXPECT_EQ(std::string(n), Dir() + "/cat.gif");
    // Creating the file makes the name taken, so the next call has to move on to ".1". That call
    // gives the suffix without its dot and still gets "cat.gif" as its base, and in neither call
    // is the suffix doubled.
    std::ofstream(n) << "x";
    char* n1 = HTFWriter_filename(Dir().c_str(), "http://host/pics/cat.gif/", "gif", 0);
    EXPECT_EQ(std::string(n1), Dir() + "/cat.gif.1");
    std::remove(n);
    std::free(n);
    std::free(n1);
    char* h = HTFWriter_filename(Dir().c_str(), "http://host/pics/cat.gif", ".gif", 1000);
    std::string hs = h;
    // With 1000 instead of 0 the name is built differently: a slash, four characters, a separator,
    // the process number and ".gif". For process 12345 that is 1 + 4 + 1 + 5 + 4 = 15 characters
    // after the directory.
    EXPECT_EQ(hs.size(), Dir().size() + 1 + 4 + 1 + std::to_string(getpid()).size() + 4);
    std::free(h);
}

TEST(Launch, FailedStartWithSilentFlagAsksNothing) {
    // No timer is running in this test, so a question would find nobody to answer it. The flag is
    // global and is cleared again for the tests that follow.
    HTAlertSetSilent(1);
    EXPECT_EQ(launch_with_retry("/no/such/program --x", nullptr, nullptr), 0);
    HTAlertSetSilent(0);
}

}  // namespace
