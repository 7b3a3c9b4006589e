// The print options and page set-up against tables of valid and invalid
// entries, the printers of the host (printcap, lpstat) and the hand-over
// of a job to lp with an argument list.
#include "print_fixture.h"
#include "common/kv_wait.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_window.h"
#include "show/prn_job.h"
#include "show/prn_pagesetup.h"
#include "show/prn_print.h"

using namespace showtest;

namespace {

std::string WriteScript(const std::string& name, const std::string& body) {
    std::string path = kvt::ScratchPath(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0700);
    return path;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

// The printcap reader by a table of files: comments, bars and colons,
// continued lines, names over the limit dropped without overflow (also
// when an entry has no other name), the end of the file inside the names.
TEST(Printers, PrintcapEntries) {
    std::string n100(100, 'a'), n101(101, 'b'), n120(120, 'c');
    struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"# comment line\nlp|local printer:\\\n\t:sd=/var/spool/lp:\n" + n120 + ":\n", {"lp", "local printer"}},
        {"a:\n" + n120 + "|x:\n", {"a", "x"}},
        {"lp|" + n120 + ":\n", {"lp"}},
        {n100 + "|" + n101 + ":\nnext:\n", {n100, "next"}},
        {n120 + ":\nafter:\n", {"after"}},
        {"  spaced  |  name  :\n", {"spaced", "name"}},
        {"half|done", {"half"}},
        {"", {}},
        {"#only a comment", {}},
    };
    for (auto& c : cases) {
        std::string path = kvt::ScratchPath("printcap");
        std::ofstream(path) << c.text;
        EXPECT_EQ(prn_ReadPrintcapFile(path.c_str()), c.names) << c.text.substr(0, 60);
    }
}

// The printer list: the default printer first (lpstat -d), the CUPS
// queues (lpstat -v), then the printcap names, without repeats.
TEST(Printers, ListFromLpstatAndPrintcap) {
    std::string lpstat = WriteScript("lpstat", "case \"$1\" in\n"
                                               "-d) echo 'system default destination: office';;\n"
                                               "-v) echo 'device for office: ipp://h/printers/office'\n"
                                               "    echo 'device for lab-2: socket://10.0.0.2'\n;;\n"
                                               "esac\n");
    std::string cap = kvt::ScratchPath("printcap");
    std::ofstream(cap) << "lab-2|old:\nbasement:\n";
    prn_SetPrinterSources(cap.c_str(), lpstat.c_str());
    std::vector<std::string> want{"office", "lab-2", "old", "basement"};
    EXPECT_EQ(prn_ReadPrinters("Default printer"), want);
    // No lpstat: the default name of the resources, then printcap.
    prn_SetPrinterSources(cap.c_str(), "/nonexistent/lpstat");
    want = {"Default printer", "lab-2", "old", "basement"};
    EXPECT_EQ(prn_ReadPrinters("Default printer"), want);
    prn_SetPrinterSources(nullptr, nullptr);
}

// A job for a printer goes to lp as an argument list: a printer name
// with shell characters stays one argument and runs nothing; the private
// temporary file is gone afterwards.
TEST(Printers, LpGetsAnArgumentListNeverAShell) {
    std::string log = kvt::ScratchPath("lp.log");
    std::string marker = kvt::ScratchPath("marker");
    std::string lp = WriteScript("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                                           "'; done\nlast=\"\"\nfor a in \"$@\"; do last=\"$a\"; done\n"
                                           "stat -c %a \"$last\" >> '" + log + "'\nhead -c 14 \"$last\" >> '" + log +
                                           "'\n");
    prn_SetLpProgram(lp.c_str());
    Presentation* p = MakePresentation(1, 792, 612, false);
    std::string evil = "q; touch " + marker + " $(touch " + marker + ")";
    p->print->to_file = 0;
    p->print->default_printer = 0;
    p->print->printer_name = glx_StringFromNative(evil.c_str());
    EXPECT_EQ(prn_RunPrint(p, 0), 0);
    std::string got = ReadAll(log);
    std::vector<std::string> lines;
    std::stringstream ss(got);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 4u) << got;
    EXPECT_EQ(lines[0], "-d");
    EXPECT_EQ(lines[1], evil);
    EXPECT_EQ(lines[3], "600");                      // the job file is the owner's alone
    EXPECT_EQ(lines[4], "%!PS-Adobe-1.0");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);      // nothing ran
    EXPECT_NE(access(lines[2].c_str(), F_OK), 0);    // the job file is gone
    // A refusing lp is reported, not taken for success.
    prn_SetLpProgram("/bin/false");
    EXPECT_EQ(prn_RunPrint(p, 0), -1);
    // Settings that send every print to the printer: a file destination
    // goes to lp too, and only an export writes the file.
    prn_SetLpProgram(lp.c_str());
    std::remove(log.c_str());
    std::string file = kvt::ScratchDir("via-printer") + "/deck.ps";
    p->print->to_file = 1;
    p->print->via_platform = 1;
    p->print->file_name = glx_StringFromNative(file.c_str());
    EXPECT_EQ(prn_RunPrint(p, 0), 0);
    EXPECT_NE(ReadAll(log).find("%!PS-Adobe-1.0"), std::string::npos) << "the printer got no job";
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "the file was written";
    EXPECT_EQ(prn_RunPrint(p, 1), 0);
    EXPECT_EQ(access(file.c_str(), F_OK), 0) << "the export wrote no file";
    prn_SetLpProgram(nullptr);
    pres_Destroy(p);
}

// A real CUPS queue, where one is set up on this machine (CUPS with its
// PDF back end); elsewhere the test says why it cannot run.
TEST(Printers, RealCupsQueue) {
    std::string out;
    if (prn_RunProgram({"lpstat", "-r"}, &out) != 0 || out.find("is running") == std::string::npos)
        GTEST_SKIP() << "no CUPS scheduler runs here (install cups and printer-driver-cups-pdf and start cupsd)";
    out.clear();
    prn_RunProgram({"lpstat", "-v"}, &out);
    std::string queue;
    for (const char* q : {"PDF", "cups-pdf", "Virtual_PDF_Printer"})
        if (out.find(std::string("device for ") + q + ":") != std::string::npos) queue = q;
    if (queue.empty()) GTEST_SKIP() << "CUPS runs but has no PDF queue";
    Presentation* p = MakePresentation(1, 792, 612);
    p->print->to_file = 0;
    p->print->default_printer = 0;
    p->print->printer_name = glx_StringFromNative(queue.c_str());
    out.clear();
    prn_RunProgram({"lpstat", "-W", "completed", "-o", queue}, &out);
    size_t before = std::count(out.begin(), out.end(), '\n');
    EXPECT_EQ(prn_RunPrint(p, 0), 0);
    // The queue takes the job and finishes it.
    size_t after = before;
    kvt::WaitUntil("the queue " + queue + " to finish the job", [&] {
        out.clear();
        prn_RunProgram({"lpstat", "-W", "completed", "-o", queue}, &out);
        after = std::count(out.begin(), out.end(), '\n');
        return after != before;
    });
    EXPECT_EQ(after, before + 1) << out;
    pres_Destroy(p);
}

// The options dialog's apply by a table of entries: bad scales and copies
// are refused with their notices and change nothing; a backward range is
// turned round and kept inside the presentation; an empty printer field
// chooses the default printer; file names are checked.
TEST(PrintOptions, ApplyByTableOfEntries) {
    std::string dir = kvt::ScratchDir("opts");
    struct Case {
        const char* what;
        PrnOptionsForm form;
        const char* refusal;
    };
    auto form = [&](int range, const char* from, const char* to, int to_file, const char* printer, std::string file,
                    const char* scale, const char* copies) {
        PrnOptionsForm f{};
        f.range = range;
        f.from = from;
        f.to = to;
        f.to_file = to_file;
        f.printer = printer;
        f.file = file;
        f.quality = 1;
        f.scale = scale;
        f.copies = copies;
        return f;
    };
    const Case cases[] = {
        {"scale not a number", form(0, "1", "5", 1, "", dir + "/a.ps", "abc", "1"), "PRINT1004"},
        {"scale zero", form(0, "1", "5", 1, "", dir + "/a.ps", "0", "1"), "PRINT1005"},
        {"scale negative", form(0, "1", "5", 1, "", dir + "/a.ps", "-5", "1"), "PRINT1005"},
        {"copies not whole", form(0, "1", "5", 1, "", dir + "/a.ps", "100", "1.5"), "PRINT1006"},
        {"copies zero", form(0, "1", "5", 1, "", dir + "/a.ps", "100", "0"), "PRINT1007"},
        {"empty file name", form(0, "1", "5", 1, "", "", "100", "1"), "PRINT1000"},
        {"folder not writable", form(0, "1", "5", 1, "", "/proc/none/x.ps", "100", "1"), "FT1002"},
        {"good file", form(2, "7", "3", 1, "", dir + "/b.ps", " 50 ", "2"), nullptr},
        {"printer by name", form(1, "", "", 0, "office", "", "100", "1"), nullptr},
        {"default printer", form(0, "", "", 0, "", "", "100", "1"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Presentation* p = MakePresentation(5, 792, 612, false);
        PrintSettings before = *p->print;
        PrnOptionsForm f = c.form;
        const char* got = prn_OptionsApply(p, 0, "Default printer", &f);
        if (c.refusal) {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.refusal);
            if (std::strncmp(c.refusal, "PRINT100", 8) == 0 && std::strcmp(c.refusal, "PRINT1000")) {
                EXPECT_EQ(p->print->scale_percent, before.scale_percent);
                EXPECT_EQ(p->print->copies, before.copies);
            }
        } else {
            EXPECT_EQ(got, nullptr);
        }
        if (!std::strcmp(c.what, "good file")) {
            EXPECT_EQ(p->print->range_kind, 2);
            EXPECT_EQ(p->print->range_from, 3);
            EXPECT_EQ(p->print->range_to, 5);
            EXPECT_EQ(f.from, "3");
            EXPECT_EQ(f.to, "5");
            EXPECT_FLOAT_EQ(p->print->scale_percent, 50);
            EXPECT_EQ(p->print->copies, 2);
            EXPECT_EQ(p->print->to_file, 1);
        }
        if (!std::strcmp(c.what, "printer by name")) {
            EXPECT_EQ(p->print->default_printer, 0);
            EXPECT_EQ(std::u16string(p->print->printer_name), u"office");
            EXPECT_EQ(p->print->range_kind, 1);
        }
        if (!std::strcmp(c.what, "default printer")) {
            EXPECT_EQ(p->print->default_printer, 1);
            EXPECT_EQ(p->print->printer_name, nullptr);
        }
        pres_Destroy(p);
    }
}

// Filling the dialog: the range buttons and the destination by mode.
TEST(PrintOptions, FillAndRangeButtons) {
    Presentation* p = MakePresentation(5, 792, 612, false);
    p->current_scene = pres_SceneByNumber(p, 4);
    PrnOptionsForm f{};
    prn_FormFill(p, 1, "Default printer", "/tmp/x.ps", &f);
    EXPECT_EQ(f.range, 0);
    EXPECT_EQ(f.from, "1");
    EXPECT_EQ(f.to, "5");
    EXPECT_EQ(f.to_file, 1);
    EXPECT_EQ(f.printer, "Default printer");
    EXPECT_EQ(f.file, "/tmp/x.ps");
    EXPECT_EQ(f.scale, "100");
    EXPECT_EQ(f.copies, "1");
    prn_FormRange(p, "PRT_R_CURRENT", &f);
    EXPECT_EQ(f.range, 1);
    EXPECT_EQ(f.from, "4");
    EXPECT_EQ(f.to, "4");
    prn_FormRange(p, "PRT_R_RANGE", &f);
    EXPECT_EQ(f.range, 2);
    EXPECT_EQ(f.from, "1");
    EXPECT_EQ(f.to, "5");
    prn_FormFill(p, 0, "Default printer", "x.ps", &f);
    EXPECT_EQ(f.to_file, 0);
    pres_Destroy(p);
}

// The export command opens the options dialog from "print.vr" in file
// mode; its apply writes the job to the typed file.
TEST(PrintOptions, ExportDialogWritesTheFile) {
    Presentation* p = MakePresentation(2, 792, 612, false);
    pres_SetCurrent(p);
    ASSERT_EQ(prn_DialogCommand("C_MB_FIL_EXPT_PS"), 1);
    GlxConfirm* c = prn_OptionsDialog(1);
    ASSERT_NE(c, nullptr);
    PrnOptionsForm f{};
    prn_DialogToForm(1, &f);
    EXPECT_EQ(f.to_file, 1);
    EXPECT_EQ(f.range, 0);
    std::string out = kvt::ScratchDir("export") + "/deck.ps";
    f.file = out;
    prn_FormToDialog(1, &f);
    ASSERT_EQ(prn_DialogCommand("PRT_CONFIRM_APPLY"), 1);
    // The job runs once the dialog's handler has returned.
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "written inside the dialog's handler";
    glx_EventProcessPending();
    std::string ps = ReadAll(out);
    EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos);
    // Choosing a printer makes the presentation now current the one the
    // dialog prints.
    Presentation* q = MakePresentation(3, 792, 612, false);
    pres_SetCurrent(q);
    ASSERT_EQ(prn_DialogCommand("PRT_PRTRSELECT"), 1);
    EXPECT_EQ(prn_PrintTarget, q);
    std::string out3 = kvt::ScratchDir("export") + "/deck3.ps";
    prn_DialogToForm(1, &f);
    f.file = out3;
    prn_FormToDialog(1, &f);
    ASSERT_EQ(prn_DialogCommand("PRT_CONFIRM_APPLY"), 1);
    glx_EventProcessPending();
    EXPECT_NE(ReadAll(out3).find("%%Pages: 3\n"), std::string::npos) << "not the current presentation's job";
    prn_DialogsDestroy();
    pres_SetCurrent(nullptr);
    pres_Destroy(q);
    pres_Destroy(p);
}

// OK in the Export dialog with an entry it refuses shows the notice and
// leaves the dialog open with what was typed, so the user can mend it; a
// good entry then closes it and writes the file.
namespace {
std::vector<std::string> g_refusals;
}  // namespace

TEST(PrintOptions, ARefusedOkKeepsTheDialogOpen) {
    const PresShellHooks* saved = pres_ShellHooks();
    PresShellHooks hooks = saved ? *saved : PresShellHooks{};
    hooks.notice = [](const char* tag, const GlxChar*, int) {
        g_refusals.push_back(tag);
        return 1;
    };
    pres_SetShellHooks(&hooks);
    Presentation* p = MakePresentation(2, 792, 612, false);
    pres_SetCurrent(p);
    std::string dir = kvt::ScratchDir("refused-ok");
    struct Row {
        const char* what;
        std::string file;
        const char* scale;
        const char* notice;
    };
    const Row rows[] = {
        {"empty file name", "", "100", "PRINT1000"},
        {"scale not a number", dir + "/a.ps", "abc", "PRINT1004"},
        {"folder not writable", "/proc/none/x.ps", "100", "FT1002"},
        {"good entry", dir + "/deck.ps", "100", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_refusals.clear();
        ASSERT_EQ(prn_DialogCommand("C_MB_FIL_EXPT_PS"), 1);
        GlxConfirm* c = prn_OptionsDialog(1);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(glx_WindowIsOpen(&c->dialog.window));
        PrnOptionsForm f{};
        prn_DialogToForm(1, &f);
        f.file = r.file;
        f.scale = r.scale;
        prn_FormToDialog(1, &f);
        glx_ItemClick(glx_DialogFindItemNamed(&c->dialog, "OK"));
        glx_EventProcessPending();
        if (r.notice) {
            ASSERT_EQ(g_refusals.size(), 1u);
            EXPECT_EQ(g_refusals[0], r.notice);
            EXPECT_TRUE(glx_WindowIsOpen(&c->dialog.window));
            prn_DialogToForm(1, &f);
            EXPECT_EQ(f.file, r.file);
            glx_DialogClose(&c->dialog);
        } else {
            EXPECT_TRUE(g_refusals.empty());
            EXPECT_FALSE(glx_WindowIsOpen(&c->dialog.window));
            EXPECT_NE(ReadAll(r.file).find("%%Pages: 2\n"), std::string::npos);
        }
    }
    prn_DialogsDestroy();
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
    pres_SetShellHooks(saved);
}

// Printing to a file in a shared folder (sticky, world-writable) where
// another user has put links and a file: the export dialog's apply
// refuses those names (FT1016) and nothing is written through them; the
// user's own link is followed only after a question naming its target.
// The files the links lead to are neither made nor changed, nor given
// another mode.
namespace {
std::vector<std::string> g_print_notices;
int g_print_answer = 1;
}  // namespace

TEST(PrintOptions, PrintToFileInASharedFolderNeverWritesThroughAnotherUsersLink) {
    std::string dir = kvt::ScratchDir("shared-print");
    std::string shared = dir + "/shared";
    ::mkdir(shared.c_str(), 0777);
    ::chmod(shared.c_str(), 01777);
    std::string victim = dir + "/victim", created = dir + "/created", mine = dir + "/mine.ps";
    std::ofstream(victim) << "precious";
    ::chmod(victim.c_str(), 0644);
    ASSERT_EQ(::symlink(victim.c_str(), (shared + "/deck.ps").c_str()), 0);
    ASSERT_EQ(::symlink(created.c_str(), (shared + "/fresh.ps").c_str()), 0);
    ASSERT_EQ(::symlink(mine.c_str(), (shared + "/own.ps").c_str()), 0);
    ::lchown((shared + "/deck.ps").c_str(), 65534, 65534);
    ::lchown((shared + "/fresh.ps").c_str(), 65534, 65534);
    std::ofstream(shared + "/theirs.ps") << "theirs";
    ::chown((shared + "/theirs.ps").c_str(), 65534, 65534);
    ::chmod((shared + "/theirs.ps").c_str(), 0666);

    const PresShellHooks* saved = pres_ShellHooks();
    PresShellHooks hooks = saved ? *saved : PresShellHooks{};
    hooks.notice = [](const char* tag, const GlxChar* text, int) {
        g_print_notices.push_back(std::string(tag) + ":" + glx_StringToStd(text));
        return g_print_answer;
    };
    pres_SetShellHooks(&hooks);
    Presentation* p = MakePresentation(2, 792, 612, false);
    pres_SetCurrent(p);
    auto export_to = [&](const std::string& out) {
        g_print_notices.clear();
        EXPECT_EQ(prn_DialogCommand("C_MB_FIL_EXPT_PS"), 1);
        PrnOptionsForm f{};
        prn_DialogToForm(1, &f);
        f.file = out;
        prn_FormToDialog(1, &f);
        EXPECT_EQ(prn_DialogCommand("PRT_CONFIRM_APPLY"), 1);
        glx_EventProcessPending();   // the job the apply posted
    };
    for (const char* name : {"deck.ps", "fresh.ps", "theirs.ps"}) {
        SCOPED_TRACE(name);
        export_to(shared + "/" + name);
        ASSERT_EQ(g_print_notices.size(), 1u);
        EXPECT_EQ(g_print_notices[0].rfind("FT1016:", 0), 0u) << g_print_notices[0];
    }
    struct stat st{};
    EXPECT_EQ(ReadAll(victim), "precious");
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_NE(::lstat(created.c_str(), &st), 0);
    EXPECT_EQ(ReadAll(shared + "/theirs.ps"), "theirs");
    // The user's own link: asked, naming the target; No writes nothing,
    // Yes writes the job there.
    g_print_answer = 2;
    export_to(shared + "/own.ps");
    ASSERT_EQ(g_print_notices.size(), 1u);
    EXPECT_EQ(g_print_notices[0], "FT1015:" + mine);
    EXPECT_NE(::lstat(mine.c_str(), &st), 0);
    g_print_answer = 1;
    export_to(shared + "/own.ps");
    EXPECT_NE(ReadAll(mine).find("%%Pages: 2\n"), std::string::npos);
    ASSERT_EQ(::lstat((shared + "/own.ps").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // A file of the user's own is replaced after the usual question.
    export_to(dir + "/plain.ps");
    EXPECT_TRUE(g_print_notices.empty());
    export_to(dir + "/plain.ps");
    ASSERT_EQ(g_print_notices.size(), 1u);
    EXPECT_EQ(g_print_notices[0].rfind("FT1000:", 0), 0u);
    EXPECT_NE(ReadAll(dir + "/plain.ps").find("%%Pages: 2\n"), std::string::npos);
    prn_DialogsDestroy();
    pres_SetCurrent(nullptr);
    pres_Destroy(p);
    pres_SetShellHooks(saved);
}

// Page set-up: standard sizes either way round, dimensions and margins by
// a table of entries in each unit, the orientation swap and the apply.
TEST(PageSetup, SizesEntriesAndApply) {
    struct {
        float w, h;
        int size;
    } sizes[] = {{612, 792, PRN_SIZE_LETTER}, {792, 612, PRN_SIZE_LETTER},     {595.2756f, 841.8898f, PRN_SIZE_A4},
                 {841.8898f, 595.2756f, PRN_SIZE_A4}, {596, 842, PRN_SIZE_CUSTOM}, {612, 1008, PRN_SIZE_LEGAL}};
    for (auto& s : sizes) EXPECT_EQ(prn_PaperSizeType(s.w, s.h), s.size) << s.w << "x" << s.h;

    float v = 0;
    EXPECT_EQ(prn_ReadDimension("21", 1, &v), nullptr);
    EXPECT_NEAR(v, 595.27559, 1e-3);
    for (const char* bad : {"0", "-3", "abc", "", "1e400"}) EXPECT_STREQ(prn_ReadDimension(bad, 0, &v), "LAYOUT1000") << bad;
    struct {
        const char *m, *o, *d;
        const char* tag;
    } margins[] = {{"306", "306", "612", "LAYOUT1002"}, {"300", "300", "612", nullptr}, {"-1", "0", "612", "LAYOUT1001"}, {"x", "0", "612", "LAYOUT1004"},
                   {"10", "y", "612", "LAYOUT1002"},    {"10", "20", "612", nullptr}};
    for (auto& m : margins) {
        const char* got = prn_ReadMargin(m.m, m.o, m.d, 2, &v);
        if (m.tag) {
            EXPECT_STREQ(got, m.tag) << m.m;
        } else {
            EXPECT_EQ(got, nullptr) << m.m;
        }
    }
    PrnPageRecord r{};
    r.width = 612;
    r.height = 792;
    prn_PageOrientation(&r, 0);
    EXPECT_EQ(r.width, 792);
    EXPECT_EQ(r.height, 612);
    prn_PageSize(&r, PRN_SIZE_A4);
    EXPECT_FLOAT_EQ(r.width, 841.8898f);

    Presentation* p = MakePresentation(1, 792, 612, false);
    PrnPageForm f{};
    prn_PageSetupFill(p, 0, &f);
    EXPECT_EQ(f.width, "11");
    EXPECT_EQ(f.height, "8.5");
    EXPECT_EQ(f.portrait, 0);
    f.portrait = 1;            // portrait: the two dimensions swap
    f.top = "1";
    f.bottom = "1";
    f.left = "0.5";
    f.right = "0.5";
    f.no_background = 1;
    EXPECT_EQ(prn_PageSetupApply(p, &f, 0), nullptr);
    EXPECT_FLOAT_EQ(PageOf(p)->width, 612);
    EXPECT_FLOAT_EQ(PageOf(p)->height, 792);
    EXPECT_FLOAT_EQ(PageOf(p)->top, 72);
    EXPECT_FLOAT_EQ(PageOf(p)->left, 36);
    EXPECT_EQ(p->print->no_background, 1);
    f.top = "5";
    f.bottom = "6";
    EXPECT_STREQ(prn_PageSetupApply(p, &f, 0), "LAYOUT1002");
    EXPECT_FLOAT_EQ(PageOf(p)->top, 72);
    pres_Destroy(p);
}

// The record copy: names copied, a running job's fields left alone.
TEST(PrintSettingsRecord, CopyOwnsItsNames) {
    PrintSettings* a = prn_SettingsNew();
    PrintSettings* b = prn_SettingsNew();
    a->file_name = glx_StringFromNative("out.ps");
    a->copies = 4;
    ASSERT_EQ(prn_SettingsCopy(a, b), b);
    EXPECT_NE(b->file_name, a->file_name);
    EXPECT_EQ(std::u16string(b->file_name), u"out.ps");
    EXPECT_EQ(b->printer_name, nullptr);
    EXPECT_EQ(b->copies, 4);
    prn_SettingsFree(a);
    prn_SettingsFree(b);
}

// Random printcap files (fixed seed) of the reader's special characters
// and long runs: every name is non-empty, at most the limit and free of
// separators, and the reader always reaches the end of the file.
TEST(Printers, RandomPrintcapFiles) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = "|:\\\n# \tabcXYZ09-_.";
    for (int round = 0; round < 400; round++) {
        std::string text;
        int len = int(next() % 400);
        for (int i = 0; i < len; i++) {
            if (next() % 50 == 0) text += std::string(90 + next() % 30, 'n');
            else text += alphabet[next() % (sizeof alphabet - 1)];
        }
        FILE* f = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r");
        if (!f) f = std::tmpfile();
        PrintcapReader r{f, 0, 0};
        int entries = 0;
        while (!r.at_end && entries <= len + 1) {
            for (const std::string& n : prn_ReadPrintcapEntry(&r)) {
                EXPECT_FALSE(n.empty());
                EXPECT_LE(n.size(), size_t(PRN_NAME_MAX));
                EXPECT_EQ(n.find_first_of("|:\n"), std::string::npos) << n;
            }
            entries++;
        }
        EXPECT_TRUE(r.at_end) << text;
        std::fclose(f);
    }
}

namespace {
// The page set-up dialog works for the current presentation: opened for
// one, it follows another made current (its values shown), and its Apply
// changes that one only.  A refused Apply changes nothing.
TEST(PageSetup, ApplyGoesToTheCurrentPresentation) {
    Presentation* a = MakePresentation(1, 792, 612, false);
    Presentation* b = MakePresentation(1, 612, 792, false);
    pres_SetCurrent(a);
    ASSERT_EQ(prn_PageSetupCommand("C_MB_FIL_PGST"), 1);
    GlxConfirm* c = prn_PageSetupDialog();
    ASSERT_NE(c, nullptr);
    GlxDialogItem* portrait = glx_DialogFindItemNamed(&c->dialog, "PS_PORTRAIT");
    GlxDialogItem* top = glx_DialogFindItemNamed(&c->dialog, "PS_TOP");
    ASSERT_NE(portrait, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(glx_ToggleGetValue(portrait), 0);
    pres_SetCurrent(b);
    EXPECT_EQ(glx_ToggleGetValue(portrait), 1) << "the dialog shows the presentation made current";
    glx_TextItemSetTextNative(top, "x");
    EXPECT_EQ(glx_ConfirmPress(c, GLX_CONFIRM_APPLY), 0);
    EXPECT_FLOAT_EQ(PageOf(b)->top, 9);
    glx_TextItemSetTextNative(top, "72");
    EXPECT_EQ(glx_ConfirmPress(c, GLX_CONFIRM_APPLY), 1);
    EXPECT_FLOAT_EQ(PageOf(b)->top, 72);
    EXPECT_FLOAT_EQ(PageOf(a)->top, 9) << "the presentation it was opened for keeps its page";
    glx_DialogClose(&c->dialog);
    pres_SetCurrent(nullptr);
    pres_Destroy(a);
    pres_Destroy(b);
}
}  // namespace
