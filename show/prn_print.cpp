// prn_print.cpp - the print settings copy, the printers of this host, the
// print options dialog and its checks, and the hand-over to `lp`.
#include "show/prn_print.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/evt.h"
#include "document/ft_filedlg.h"
#include "document/ft_path.h"
#include "document/ft_save.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_except.h"
#include "kit/glx_host.h"
#include "kit/glx_mem.h"
#include "kit/glx_object.h"
#include "kit/glx_resource_provider.h"
#include "kit/glx_window.h"
#include "kit/glx_window_owner.h"
#include "show/prn_job.h"
#include "show/show_state.h"
#include "text/txt_color.h"
#include "views/tool_link.h"

// Takes print and export choices from a dialog into a presentation's PrintSettings, then runs the
// PostScript job into a file or through lp. A PrnOptionsForm of plain values stands between the
// two: it is filled from the settings, shown, read back on each toggle, and checked into the
// settings by OK or Apply. An accepted form closes the dialog and posts an event that starts the
// job. The dialogs, their targets and the printer list live in g_dlg, indexed by mode (0 print, 1
// export). prn_OutputMode and prn_PrintTarget are process-wide, so commands of an open dialog set
// them again for their own mode.
extern char** environ;

namespace {

// The sources of printer names and the program that takes a job. Program names without a slash are
// looked up on PATH by posix_spawnp.
std::string g_printcap = "/etc/printcap";
std::string g_lpstat = "lpstat";
std::string g_lp = "lp";

// Null and a text that cannot be converted both give an empty string, so callers treat "no name"
// and "unusable name" alike.
std::string native(const GlxChar* s) {
    char* n = s ? glx_StringTryToNative(s) : nullptr;
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

// The result belongs to the caller, who frees it with glx_StringFree; it may be null when the
// conversion fails.
GlxChar* kit(const std::string& s) { return glx_StringTryFromNative(s.c_str()); }

// Drops blanks and tabs at both ends but keeps line feeds. A text of blanks alone becomes empty,
// which the callers read as no entry.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
    return s.substr(a, b - a);
}

// A whole text as an integer; false when it is not one.
bool parse_int(const std::string& text, long* out) {
    std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    // " 12 " gives 12, while "12a" and "1.5" are refused because text remains after the digits.
    // errno catches a number too large for a long, which strtol would otherwise return as its
    // limit.
    if (errno || !end || *end) return false;
    *out = v;
    return true;
}

bool parse_float(const std::string& text, double* out) {
    std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    // The test v != v refuses NaN. An infinite value typed as "inf" passes here and is refused by
    // the upper limit in prn_OptionsRead.
    if (errno || !end || *end || v != v) return false;
    *out = v;
    return true;
}

// Keeps a scene number within 0..32767: 40000 becomes 32767 and -5 becomes 0.
int16_t clamp16(long v) { return int16_t(v < 0 ? 0 : v > 32767 ? 32767 : v); }

}  // namespace

// ---- the settings record -------------------------------------------------------------

PrintSettings* prn_SettingsCopy(const PrintSettings* src, PrintSettings* dst) {
    if (!src || !dst) return nullptr;
    // Both texts are duplicated before dst is touched, so a failed allocation returns null and
    // leaves dst whole. It also lets src and dst be the same record.
    GlxChar* file = src->file_name ? glx_StringTryDup(src->file_name) : nullptr;
    GlxChar* printer = src->printer_name ? glx_StringTryDup(src->printer_name) : nullptr;
    if ((src->file_name && !file) || (src->printer_name && !printer)) {
        glx_StringFree(file);
        glx_StringFree(printer);
        return nullptr;
    }
    glx_StringFree(dst->file_name);
    glx_StringFree(dst->printer_name);
    // The struct assignment below overwrites every field, so the running job's pointers are set
    // aside and put back afterwards.
    void* stream = dst->stream;
    void* fstream = dst->file_stream;
    void* attrs = dst->current_attrs;
    void* colour = dst->last_colour;
    void* fonts = dst->font_list;
    void* mark = dst->download_mark;
    *dst = *src;
    // After the assignment both records hold the pointers of src; without these replacements two
    // records would free the same text.
    dst->file_name = file;
    dst->printer_name = printer;
    // The run-time fields belong to a running job of the destination.
    dst->stream = stream;
    dst->file_stream = fstream;
    dst->current_attrs = attrs;
    dst->last_colour = colour;
    dst->font_list = fonts;
    dst->download_mark = mark;
    return dst;
}

// ---- printers --------------------------------------------------------------------------

std::vector<std::string> prn_ReadPrintcapEntry(PrintcapReader* r) {
    // Collects the names of one printcap entry, separated by "|" and closed by ":", then skips the
    // entry's capabilities. An entry "lp|laser:sh:" gives lp and laser. The reader's file position
    // carries over to the next call, and at_end tells the caller to stop.
    std::vector<std::string> names;
    if (!r || !r->file || r->at_end) return names;
    int c;
    // Comment lines and white space before the entry.
    bool line_start = true;
    for (;;) {
        c = std::fgetc(r->file);
        if (c == EOF) {
            r->at_end = 1;
            r->last = EOF;
            return names;
        }
        // A "#" counts as a comment at the start of a line. line_start is still true after the
        // comment's line feed, so several comment lines in a row are skipped.
        if (line_start && c == '#') {
            while (c != EOF && c != '\n') c = std::fgetc(r->file);
            if (c == EOF) {
                r->at_end = 1;
                return names;
            }
            continue;
        }
        line_start = c == '\n';
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        break;
    }
    std::string cur;
    bool too_long = false;
    // A name longer than PRN_NAME_MAX is dropped whole, because a shortened one would name another
    // queue or none. Empty names, as in "lp||laser", are dropped too.
    auto end_name = [&] {
        std::string n = trim(cur);
        if (!too_long && !n.empty()) names.push_back(n);
        cur.clear();
        too_long = false;
    };
    for (; c != EOF; c = std::fgetc(r->file)) {
        r->last = c;
        if (c == '\\') {
            // A backslash before a line feed joins the two lines. Before another character it
            // stays part of the name, and that character goes back to be read in the next round.
            int d = std::fgetc(r->file);
            if (d == '\n') continue;          // line continuation
            if (d != EOF) std::ungetc(d, r->file);
        }
        if (c == '\n' || c == '\r') continue;
        if (c == '|' || c == ':') {
            end_name();
            if (c == ':') {
                // The rest of the entry: up to a line feed not after a backslash.
                int prev = c;
                // Capabilities may run over several lines, so prev is kept to tell a continued
                // line feed from the one that ends the entry.
                for (int e = std::fgetc(r->file); e != EOF; prev = e, e = std::fgetc(r->file))
                    if (e == '\n' && prev != '\\') return names;
                r->at_end = 1;
                return names;
            }
            continue;
        }
        // Leading blanks are skipped here so that they do not count towards the length limit.
        // Trailing ones are trimmed in end_name.
        if (cur.empty() && (c == ' ' || c == '\t')) continue;
        // A name of exactly PRN_NAME_MAX characters still fits; the next character marks it as too
        // long.
        if (cur.size() < PRN_NAME_MAX) cur.push_back(char(c));
        else too_long = true;                 // dropped, never overflowing
    }
    // The file ended before a colon: names already closed by "|" are returned.
    r->at_end = 1;
    r->last = EOF;
    return names;
}

std::vector<std::string> prn_ReadPrintcapFile(const char* path) {
    std::vector<std::string> all;
    FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return all;
    // Each call reads at least one character or sets at_end, so the loop below comes to an end
    // even for entries that yield no name. A file that cannot be opened gives an empty list.
    PrintcapReader r{f, 0, 0};
    // An entry whose every name was dropped does not end the file.
    while (!r.at_end)
        for (std::string& n : prn_ReadPrintcapEntry(&r)) all.push_back(n);
    std::fclose(f);
    return all;
}

// Null puts a source back to its default.
void prn_SetPrinterSources(const char* printcap_path, const char* lpstat_program) {
    g_printcap = printcap_path ? printcap_path : "/etc/printcap";
    g_lpstat = lpstat_program ? lpstat_program : "lpstat";
}

void prn_SetLpProgram(const char* program) { g_lp = program ? program : "lp"; }

// Runs a program without a shell, so blanks and quotes in the arguments need no escaping, and
// waits for it to end. Gives its exit code, or -1 when it could not be started or was ended by a
// signal. Its standard output is appended to *out, so a reused string must be cleared first.
int prn_RunProgram(const std::vector<std::string>& args, std::string* out) {
    if (args.empty()) return -1;
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child first gets the pipe's write end as its standard output and then closes both
    // original descriptors; the actions run in the order in which they are added.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    // Messages of the program are dropped, and reading its input meets the end of file at once, so
    // it cannot wait for the terminal.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Messages in the plain locale, so that their forms can be read.
    std::vector<std::string> env_store;
    // The inherited LC_ALL and LANG are left out so that the LC_ALL=C added below is the one
    // setting the child sees. prn_ReadPrinters looks for English words in the output.
    for (char** e = environ; e && *e; e++)
        if (std::strncmp(*e, "LC_ALL=", 7) && std::strncmp(*e, "LANG=", 5)) env_store.push_back(*e);
    env_store.push_back("LC_ALL=C");
    std::vector<char*> env;
    // Pointers are taken only once env_store is complete, because a later push_back could move its
    // strings.
    for (std::string& e : env_store) env.push_back(&e[0]);
    env.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number directly instead of through errno.
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its own write end, otherwise read would not report the end of the
    // output and the loop would hang.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        // A signal can interrupt the read before data arrives; that is no end of output.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Beyond about 1 MiB the output is still read but thrown away. Stopping the reads would
        // leave the child blocked on a full pipe.
        if (out && out->size() < (1u << 20)) out->append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // The child is collected here so that it does not remain as a zombie; an interrupted wait is
    // repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        // 127 is the status a child conventionally gives when its program could not be executed,
        // so it counts as a failed start.
        return code == 127 ? -1 : code;
    }
    return -1;
}

// Lists the default printer first, then the queues lpstat reports, then those of the printcap
// file. The order matters: default_printer() takes the first entry. A name met again is skipped,
// so the default does not appear twice.
std::vector<std::string> prn_ReadPrinters(const char* default_name) {
    std::vector<std::string> list;
    auto add = [&](const std::string& n) {
        if (n.empty() || n.size() > PRN_NAME_MAX) return;
        for (const std::string& k : list)
            if (k == n) return;
        list.push_back(n);
    };
    std::string out;
    std::string def;
    if (prn_RunProgram({g_lpstat, "-d"}, &out) == 0) {
        size_t k = out.find("destination: ");
        if (k != std::string::npos) {
            // 13 is the length of "destination: ". The line "system default destination: office"
            // leaves "office", cut at the first blank or line end.
            def = out.substr(k + 13);
            size_t e = def.find_first_of("\r\n ");
            if (e != std::string::npos) def.resize(e);
        }
    }
    // Without a default from lpstat the caller's text takes the first place; an empty one is not
    // added.
    add(def.empty() ? std::string(default_name ? default_name : "") : def);
    // prn_RunProgram appends, so the answer to the first query must go before the second.
    out.clear();
    if (prn_RunProgram({g_lpstat, "-v"}, &out) == 0) {
        size_t pos = 0;
        while (pos < out.size()) {
            size_t e = out.find('\n', pos);
            std::string line = out.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
            pos = e == std::string::npos ? out.size() : e + 1;
            char name[PRN_NAME_MAX + 1];
            if (std::sscanf(line.c_str(), "device for %100[^: ]", name) == 1) add(name);
        }
    }
    for (const std::string& n : prn_ReadPrintcapFile(g_printcap.c_str())) add(n);
    return list;
}

int prn_SubmitFile(const char* printer, const char* path) {
    if (!path) return -1;
    std::vector<std::string> args{g_lp};
    // Without a printer name "-d" is left out and lp picks its own default queue.
    if (printer && printer[0]) {
        args.push_back("-d");
        args.push_back(printer);
    }
    args.push_back(path);
    int rc = prn_RunProgram(args, nullptr);
    // A program that could not be started and one that reported an error are treated alike: the
    // notice is shown here, so callers need not show another.
    if (rc != 0) {
        pres_Notice("PRINT1001", nullptr, 1);
        return -1;
    }
    return 0;
}

// ---- the options dialog, as values -----------------------------------------------------

void prn_FormRange(Presentation* p, const char* command, PrnOptionsForm* f) {
    if (!f || !command) return;
    // Changes the form alone, not the settings. For 12 scenes "PRT_R_ALL" gives 1 to 12; a missing
    // presentation counts as 0 scenes. An unknown command leaves the form as it was.
    int32_t n = p ? pres_SceneCount(p) : 0;
    if (!std::strcmp(command, "PRT_R_ALL")) {
        f->range = 0;
        f->from = "1";
        f->to = std::to_string(n);
    } else if (!std::strcmp(command, "PRT_R_CURRENT")) {
        Scene* cur = p ? pres_CurrentScene(p) : nullptr;
        // The current scene gives the same number for both ends, or 0 when there is none.
        f->range = 1;
        f->from = f->to = std::to_string(cur ? cur->number : 0);
    } else if (!std::strcmp(command, "PRT_R_RANGE")) {
        f->range = 2;
        f->from = "1";
        f->to = std::to_string(n);
    }
}

void prn_FormFill(Presentation* p, int export_mode, const char* default_printer, const char* default_file,
                  PrnOptionsForm* f) {
    if (!p || !p->print || !f) return;
    PrintSettings* s = p->print;
    // Stored bounds are shown just for an explicit range. The other kinds are worked out anew,
    // because scenes may have been added or the current one changed since the last print.
    if (s->range_kind == 1) {
        prn_FormRange(p, "PRT_R_CURRENT", f);
    } else if (s->range_kind == 2) {
        f->range = 2;
        f->from = std::to_string(s->range_from);
        f->to = std::to_string(s->range_to);
    } else {
        prn_FormRange(p, "PRT_R_ALL", f);
    }
    // An export goes to a file whatever the settings say about printing.
    f->to_file = export_mode || s->to_file ? 1 : 0;
    // A name kept in the settings wins over the default passed in.
    f->printer = s->printer_name ? native(s->printer_name) : (default_printer ? default_printer : "");
    f->file = s->file_name ? native(s->file_name) : (default_file ? default_file : "");
    f->quality = s->quality;
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(s->scale_percent));
    f->scale = b;
    f->copies = std::to_string(s->copies);
}

const char* prn_OptionsRead(const PrnOptionsForm* f, PrintSettings* s) {
    if (!f || !s) return "PRINT1004";
    double scale = 0;
    long copies = 0;
    // Both numbers are checked before either is stored, so a refused entry leaves the settings
    // unchanged. PRINT1004 and PRINT1006 mean no number, PRINT1005 and PRINT1007 a number out of
    // range.
    if (!parse_float(f->scale, &scale)) return "PRINT1004";
    if (!(scale > 0) || scale > 1e6) return "PRINT1005";
    if (!parse_int(f->copies, &copies)) return "PRINT1006";
    if (copies <= 0 || copies > 32767) return "PRINT1007";
    s->scale_percent = float(scale);
    s->copies = uint16_t(copies);
    // quality and draft are set together: form value 0 gives draft 1, while 1 and 2 give draft 0.
    // A value outside 0..2 is stored as quality 0 without draft.
    if (f->quality == 1) {
        s->quality = 1;
        s->draft = 0;
    } else {
        s->quality = 0;
        s->draft = f->quality == 0 ? 1 : 0;
        if (f->quality == 2) {
            s->quality = 2;
            s->draft = 0;
        }
    }
    return nullptr;
}

// Gives null when the name can be used, else the tag of the refusal. The name is resolved against
// the document and turned into a local path, its folder is tested, and the question about
// overwriting comes last, so the user is not asked about a file that could not be written there
// anyway.
const char* prn_CheckOutputFile(Presentation* p, const char* name) {
    if (!name || !trim(name)[0]) return "PRINT1000";
    GlxChar* k = kit(name);
    GlxChar* resolved = k ? tool_LinkResolvePath(p, k) : nullptr;
    glx_StringFree(k);
    GlxChar* local = resolved ? ft_LocalPath(resolved) : nullptr;
    glx_StringFree(resolved);
    if (!local) return "FT1002";
    GlxChar* dir = nullptr;
    ft_GetFileAndPath(local, nullptr, nullptr, &dir);
    // The folder is tested rather than the file, which may not exist yet. A bare name has no
    // folder part and is tested in ".".
    int access = ft_CheckAccess(dir && dir[0] ? dir : u".", 2);
    const char* tag = nullptr;
    if (access == FT_DIR || access == FT_DIR_LINK) {
        // FT1000 stands for the user's own refusal to overwrite; apply_options shows no notice for
        // it.
        if (!ft_ConfirmOverwrite(local)) tag = "FT1000";
    } else {
        tag = "FT1002";
    }
    glx_StringFree(dir);
    glx_StringFree(local);
    return tag;
}

const char* prn_OptionsApply(Presentation* p, int export_mode, const char* default_printer, PrnOptionsForm* f) {
    if (!p || !p->print || !f) return "PRINT1000";
    PrintSettings* s = p->print;
    // Scale, copies and quality come first, so a bad number returns before the range and the
    // destination are touched.
    if (const char* bad = prn_OptionsRead(f, s)) return bad;
    s->output_kind = 0;
    s->range_kind = f->range == 1 ? 1 : f->range == 2 ? 2 : 0;
    if (s->range_kind == 2) {
        // The stored bounds serve as fallback: a field that holds no number keeps its earlier
        // value.
        long from = s->range_from, to = s->range_to, v;
        if (parse_int(f->from, &v)) from = v;
        if (parse_int(f->to, &v)) to = v;
        // The swap comes before the limits, so that the lower limit meets the smaller number. With
        // 5 scenes, "9" to "3" becomes 3 to 9 and then 3 to 5.
        if (to < from) std::swap(from, to);
        if (from < 1) from = 1;
        long n = pres_SceneCount(p);
        if (to > n) to = n;
        s->range_from = uint16_t(clamp16(from));
        s->range_to = uint16_t(clamp16(to));
        // The corrected bounds go back into the form, which apply_options writes to the dialog, so
        // the user sees what will be printed.
        f->from = std::to_string(s->range_from);
        f->to = std::to_string(s->range_to);
    }
    if (!export_mode && !f->to_file) {
        s->to_file = 0;
        std::string name = trim(f->printer);
        glx_StringFree(s->printer_name);
        s->printer_name = nullptr;
        // The default printer's name is stored as a flag without a name. A later print then
        // follows the default of that time instead of a queue fixed today.
        if (name.empty() || (default_printer && name == default_printer)) {
            s->default_printer = 1;
        } else {
            s->default_printer = 0;
            s->printer_name = kit(name);
        }
        return nullptr;
    }
    // An export leaves to_file alone, so it does not change where the next print goes.
    if (!export_mode) s->to_file = 1;
    GlxChar* file = kit(f->file);
    glx_StringFree(s->file_name);
    // The name is kept in the settings even when the check below refuses it, so the dialog can
    // show it again.
    s->file_name = file;
    return prn_CheckOutputFile(p, f->file.c_str());
}

// Runs the job with the settings as they stand: 0 when done, -3 when no output file could be made,
// -2 when the job failed, -1 when lp refused it. prn_OutputMode and prn_PrintTarget are set before
// the job starts because the job's functions read them.
int prn_RunPrint(Presentation* p, int export_mode) {
    if (!p || !p->print) return -2;
    PrintSettings* s = p->print;
    // Printed in the presentation's own colours, whichever is current.
    PresDrawingPaletteScope palette(pres_PaletteOf(p));
    prn_OutputMode = export_mode ? 1 : 0;
    prn_PrintTarget = p;
    // A file destination goes to the file unless the settings send every
    // print to the printer; an export always writes its file.
    if (export_mode || (s->to_file == 1 && !s->via_platform)) {
        int rc = prn_PrintToFile();
        prn_OutputMode = export_mode ? 1 : 0;
        return rc;
    }
    // To a printer: the job goes into a private temporary file that lp
    // copies into its queue; the file is removed afterwards.
    std::string path;
    int fd = glx_TempFileCreate(nullptr, "kvprintXXXXXX.ps", &path);
    if (fd < 0) {
        pres_Notice("PRINT1003", nullptr, 1);
        return -3;
    }
    FILE* f = fdopen(fd, "w");
    if (!f) {
        // Without a stream the descriptor still belongs to this function. After a successful
        // fdopen, fclose closes it too.
        close(fd);
        unlink(path.c_str());
        return -3;
    }
    int rc = prn_PrintToStream(p, f);
    // The last buffered bytes are written by fclose, so a full disk may show up only here. A job
    // that looked complete then counts as failed and is not submitted, while an earlier error code
    // is kept.
    if (std::fclose(f) != 0 && rc == 0) rc = -2;
    if (rc == 0) {
        std::string printer = s->default_printer || !s->printer_name ? "" : native(s->printer_name);
        rc = prn_SubmitFile(printer.empty() ? nullptr : printer.c_str(), path.c_str());
    }
    // Removed on success and on failure alike. prn_RunProgram has waited for lp to end by this
    // point.
    unlink(path.c_str());
    return rc;
}

// ---- the dialog ---------------------------------------------------------------------------

namespace {

// The state of both dialogs, with arrays indexed by mode. Dialogs are built when first needed and
// kept until prn_DialogsDestroy. The targets are not owned, so prn_DialogsForget must clear them
// before a presentation goes. The printer list is shared and read again at each opening.
struct PrnDialogs {
    GlxConfirm* options[2] = {nullptr, nullptr};   // print, export
    GlxConfirm* select[2] = {nullptr, nullptr};
    // The open dialog's answer to Browse... (a name chosen, category 26).
    EventHandler chosen[1] = {};
    std::vector<std::string> printers;
    // What each dialog works on: the Print dialog and the Export as
    // PostScript dialog may be open together, each with its own
    // presentation.
    Presentation* target[2] = {nullptr, nullptr};
    int browse_mode = 0;        // the dialog whose Browse... is open
};
PrnDialogs g_dlg;

GlxConfirm* load(const char* file, const char* tag) {
    GlxObject* o = nullptr;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile(file);
        if (!root) return;
        // The inner guard keeps a failed load from skipping the close of the resource file; o then
        // stays null and the caller gets null.
        glx_Guard([&] { o = glx_ObjectLoad(root, glx_InternTag(tag)); });
        glx_ResCloseFile(root);
    });
    return reinterpret_cast<GlxConfirm*>(o);
}

std::string prt_string(const char* tag, const char* fallback) {
    // The fallback stands unless the file, its dictionary and the string are all found.
    std::string out = fallback;
    glx_Guard([&] {
        GlxResId root = glx_ResOpenFile("print.vr");
        if (!root) return;
        GlxResId dict = glx_ResChild(root, "PRT_STRINGS");
        GlxChar* s = dict ? glx_ResString(dict, tag) : nullptr;
        if (s) out = native(s);
        glx_StringFree(s);
        glx_ResCloseFile(root);
    });
    return out;
}

int mode_now() { return prn_OutputMode ? 1 : 0; }

// The mode of the dialog a window belongs to (the options dialog or its
// printer list); the last opened for any other.
int mode_of(const GlxDialog* d) {
    for (int m = 0; m < 2; m++)
        if (d && ((g_dlg.options[m] && d == &g_dlg.options[m]->dialog) ||
                  (g_dlg.select[m] && d == &g_dlg.select[m]->dialog)))
            return m;
    return mode_now();
}

// Declared ahead because the handlers below call them, while their bodies need the dialog
// functions that follow.
int command_in(int mode, const char* command);
bool apply_options(int mode);

// Null when the dialog is not built or lacks the item. text_of, set_text, set_on and enable accept
// null, so a dialog without one of the items still works.
GlxDialogItem* item(int mode, const char* tag) {
    GlxConfirm* c = g_dlg.options[mode];
    return c ? glx_DialogFindItemNamed(&c->dialog, tag) : nullptr;
}

std::string text_of(GlxDialogItem* it) {
    if (!it) return "";
    GlxChar* t = nullptr;
    glx_Guard([&] { t = glx_TextItemGetText(it); });
    std::string s = native(t);
    glx_StringFree(t);
    return s;
}

void set_text(GlxDialogItem* it, const std::string& s) {
    if (it) glx_Guard([&] { glx_TextItemSetTextNative(it, s.c_str()); });
}

void set_on(GlxDialogItem* it, bool on) {
    if (it) glx_ToggleSetValue(it, on ? 1 : 0);
}

void enable(GlxDialogItem* it, bool on) {
    if (!it) return;
    if (on) glx_ItemEnable(it);
    else glx_ItemDisable(it);
}

// The default output file: its name in the preferences' document folder,
// as a local path (the bare name when there is no folder).
std::string default_file() {
    std::string name = prt_string("PRT_DEF_FILE_NAME", "presentation.ps");
    const ShowAppHooks* h = show_AppHooks();
    GlxChar* dir = h && h->document_dir ? h->document_dir() : nullptr;
    // Each step yields null when the one before it did, so the name is replaced only when the
    // whole chain from folder to local path succeeds. The folder text belongs to this function and
    // is freed below.
    GlxChar* n = dir && dir[0] ? kit(name) : nullptr;
    GlxChar* joined = n ? ft_JoinPath(dir, n) : nullptr;
    GlxChar* local = joined ? ft_LocalPath(joined) : nullptr;
    if (local && local[0]) name = native(local);
    glx_StringFree(local);
    glx_StringFree(joined);
    glx_StringFree(n);
    glx_StringFree(dir);
    return name;
}

// The list starts with the default printer, as prn_ReadPrinters builds it. The name fills an empty
// setting and is compared at apply, so both uses must see the same list.
std::string default_printer() {
    if (!g_dlg.printers.empty()) return g_dlg.printers[0];
    return prt_string("PRT_DEF_PRINTER", "default printer");
}

void toggle_notify(GlxDialogItem* it, GlxInputEvent*) {
    // A toggle's own tag serves as the command, sent to the dialog that holds the toggle rather
    // than to the one opened last.
    if (it && it->dialog) command_in(mode_of(it->dialog), glx_TagName(it->object.tag));
}

// OK and Apply: a refused entry keeps the dialog open (its notice shown)
// so that the user can mend it; an accepted one has closed the dialog and
// run the job.
int options_applied(GlxDialog* d, GlxDialogItem*, void*) {
    return apply_options(mode_of(d)) ? 1 : 0;
}

int dialog_command(GlxObject*, GlxTag command, void*, void* mode) {
    // The mode travels in the hook's context pointer, as build() stored it, so two open dialogs do
    // not mix up their commands.
    return command_in(int(reinterpret_cast<intptr_t>(mode)), glx_TagName(command));
}

void printer_chosen_notify(GlxDialogItem* list, GlxInputEvent*) {
    int mode = mode_of(list ? list->dialog : nullptr);
    int row = glx_ListGetSelection(list);
    // The rows were filled from g_dlg.printers in order, so the row is its index. No selection, or
    // a row beyond a list that has since shrunk, is ignored.
    if (row >= 0 && row < int(g_dlg.printers.size())) set_text(item(mode, "PRT_PRINTERNAME"), g_dlg.printers[size_t(row)]);
}

// The name chosen in the open dialog for Browse... becomes the file field's
// text of the dialog in use.
int file_chosen(EventRecord* e) {
    // Events of this category may answer other users of the open dialog, so the subject is
    // compared, and an answer without a name is ignored.
    if (static_cast<GlxTag>(e->subject) != glx_InternTag("PRT_FILESELECT") || !e->context) return 1;
    if (GlxDialogItem* f = item(g_dlg.browse_mode, "PRT_FILENAME"))
        glx_Guard([&] { glx_TextItemSetText(f, static_cast<const GlxChar*>(e->context)); });
    return 1;
}

// Browse...: the open dialog in its name-only mode, starting at the file
// field's name resolved against the document.
void browse_file(int mode) {
    GlxDialogItem* f = item(mode, "PRT_FILENAME");
    GlxChar* typed = nullptr;
    if (f) glx_Guard([&] { typed = glx_TextItemGetText(f); });
    GlxChar* start = typed && typed[0] ? tool_LinkResolvePath(g_dlg.target[mode], typed) : nullptr;
    // Must be set before the open dialog appears, because file_chosen reads it to find the field
    // that gets the answer.
    g_dlg.browse_mode = mode;
    ft_OpenDialogForCommand("PRT_FILESELECT", start);
    glx_StringFree(start);
    glx_StringFree(typed);
}

GlxConfirm* build(int mode) {
    if (g_dlg.options[mode]) return g_dlg.options[mode];
    // One handler serves both dialogs, so it is registered at the first build and not again for
    // the second.
    if (!g_dlg.chosen[0].registered) {
        g_dlg.chosen[0] = EventHandler{};
        g_dlg.chosen[0].category = 26;
        evt_register(g_dlg.chosen, 1, file_chosen);
    }
    GlxConfirm* c = load("print.vr", "PRT_CONFIRM");
    if (!c) return nullptr;
    // Stored before the loop below, since item() finds the dialog through this slot.
    g_dlg.options[mode] = c;
    glx_ConfirmShowApply(c);
    glx_ConfirmSetApply(c, options_applied);
    glx_DialogSetCommandHook(&c->dialog, dialog_command, reinterpret_cast<void*>(intptr_t(mode)));
    for (const char* t : {"PRT_R_ALL", "PRT_R_CURRENT", "PRT_R_RANGE", "PRT_TOPRINTER", "PRT_TOFILE",
                          "PRT_OPT_DRAFT", "PRT_OPT_FINAL", "PRT_OPT_CUSTOM"})
        if (GlxDialogItem* it = item(mode, t)) glx_ItemSetNotify(it, toggle_notify);
    return c;
}

}  // namespace

GlxConfirm* prn_OptionsDialog(int export_mode) { return g_dlg.options[export_mode ? 1 : 0]; }

// Writes the whole form and derives which fields can be used: the bounds for an explicit range,
// and either the file fields or the printer fields. Writing everything each time keeps toggles
// that exclude one another consistent after a single change.
void prn_FormToDialog(int mode, const PrnOptionsForm* f) {
    mode = mode ? 1 : 0;
    if (!g_dlg.options[mode] || !f) return;
    set_on(item(mode, "PRT_R_ALL"), f->range == 0);
    set_on(item(mode, "PRT_R_CURRENT"), f->range == 1);
    set_on(item(mode, "PRT_R_RANGE"), f->range == 2);
    set_text(item(mode, "PRT_FROM"), f->from);
    set_text(item(mode, "PRT_TO"), f->to);
    enable(item(mode, "PRT_FROM"), f->range == 2);
    enable(item(mode, "PRT_TO"), f->range == 2);
    // An export is locked to the file: its toggle is on and the printer toggle is disabled.
    bool file = f->to_file || mode;
    set_on(item(mode, "PRT_TOFILE"), file);
    set_on(item(mode, "PRT_TOPRINTER"), !file);
    enable(item(mode, "PRT_TOPRINTER"), !mode);
    enable(item(mode, "PRT_FILENAME"), file);
    enable(item(mode, "PRT_FILESELECT"), file);
    enable(item(mode, "PRT_PRINTERNAME"), !file);
    enable(item(mode, "PRT_PRTRSELECT"), !file);
    set_text(item(mode, "PRT_PRINTERNAME"), f->printer);
    set_text(item(mode, "PRT_FILENAME"), f->file);
    set_on(item(mode, "PRT_OPT_DRAFT"), f->quality == 0);
    set_on(item(mode, "PRT_OPT_FINAL"), f->quality == 1);
    set_on(item(mode, "PRT_OPT_CUSTOM"), f->quality == 2);
    set_text(item(mode, "PRT_SCALE"), f->scale);
    set_text(item(mode, "PRT_COPIES"), f->copies);
}

// Reads the dialog as it stands without checking the texts; prn_OptionsApply does that.
void prn_DialogToForm(int mode, PrnOptionsForm* f) {
    mode = mode ? 1 : 0;
    if (!g_dlg.options[mode] || !f) return;
    auto on = [&](const char* t) {
        GlxDialogItem* it = item(mode, t);
        return it && glx_ToggleGetValue(it);
    };
    // With neither toggle on the range falls back to all scenes. The quality below falls back to 1
    // in the same way.
    f->range = on("PRT_R_CURRENT") ? 1 : on("PRT_R_RANGE") ? 2 : 0;
    f->from = text_of(item(mode, "PRT_FROM"));
    f->to = text_of(item(mode, "PRT_TO"));
    f->to_file = mode || on("PRT_TOFILE") ? 1 : 0;
    f->printer = text_of(item(mode, "PRT_PRINTERNAME"));
    f->file = text_of(item(mode, "PRT_FILENAME"));
    f->quality = on("PRT_OPT_DRAFT") ? 0 : on("PRT_OPT_CUSTOM") ? 2 : 1;
    f->scale = text_of(item(mode, "PRT_SCALE"));
    f->copies = text_of(item(mode, "PRT_COPIES"));
}

static void open_options(int mode) {
    prn_OutputMode = mode;
    prn_PrintTarget = pres_Current();
    // Recorded even when null, so a dialog still open from before does not go on working for an
    // earlier presentation.
    g_dlg.target[mode] = prn_PrintTarget;
    if (!prn_PrintTarget) return;
    GlxConfirm* c = build(mode);
    if (!c) return;
    // Read before prn_FormFill because default_printer() uses the list. This waits for two lpstat
    // runs, so the opening takes as long as they do.
    g_dlg.printers = prn_ReadPrinters(prt_string("PRT_DEF_PRINTER", "default printer").c_str());
    PrnOptionsForm f{};
    // The form is filled from the settings at each opening, so entries typed earlier but not
    // applied are dropped.
    prn_FormFill(prn_PrintTarget, mode, default_printer().c_str(), default_file().c_str(), &f);
    prn_FormToDialog(mode, &f);
    glx_WindowOpenAboveTopmost(&c->dialog.window);
}

// A command that comes without its dialog is taken for the mode used last.
int prn_DialogCommand(const char* command) { return command_in(mode_now(), command); }

namespace {
// Gives 1 when the command is known, even if nothing could be done, and 0 so that the caller may
// offer it elsewhere. Opening commands come first because they choose the target themselves; the
// rest work on the target recorded for their mode.
int command_in(int mode, const char* command) {
    if (!command) return 0;
    mode = mode ? 1 : 0;
    std::string cmd = command;
    if (cmd == "C_SC_PRINT" || cmd == "C_MB_FIL_PRNT" || cmd == "VIEWER_FIL_PRNT") {
        open_options(0);
        return 1;
    }
    if (cmd == "C_MB_FIL_EXPT_PS") {
        open_options(1);
        return 1;
    }
    if (cmd == "C_MB_FIL_PRST" || cmd == "PRT_CONFIRM_DEFAULTS") {
        // The printer set-up of this host is CUPS's own: the options
        // dialog's printer field and its list choose the queue.
        open_options(0);
        return 1;
    }
    if (cmd == "PRT_CONFIRM_HELP") {
        std::fputs("help not yet implemented for print\n", stderr);
        return 1;
    }
    // The presentation this dialog was opened for, and the output it
    // makes, whichever dialog opened last.
    Presentation* p = g_dlg.target[mode];
    prn_OutputMode = mode;
    prn_PrintTarget = p;
    PrnOptionsForm f{};
    if (cmd == "PRT_CONFIRM_RESET") {
        if (p) {
            prn_FormFill(p, mode, default_printer().c_str(), default_file().c_str(), &f);
            prn_FormToDialog(mode, &f);
        }
        return 1;
    }
    if (cmd == "PRT_R_ALL" || cmd == "PRT_R_CURRENT" || cmd == "PRT_R_RANGE" || cmd == "PRT_R_SELECTED") {
        if (cmd == "PRT_R_SELECTED") return 1;
        // The dialog is read first so that texts typed in other fields survive. prn_FormRange then
        // replaces the range and its bounds, and writing the form back updates which fields are
        // enabled. The destination and quality toggles below work the same way.
        prn_DialogToForm(mode, &f);
        prn_FormRange(p, command, &f);
        prn_FormToDialog(mode, &f);
        return 1;
    }
    if (cmd == "PRT_TOPRINTER" || cmd == "PRT_TOFILE") {
        prn_DialogToForm(mode, &f);
        f.to_file = cmd == "PRT_TOFILE" ? 1 : 0;
        prn_FormToDialog(mode, &f);
        return 1;
    }
    if (cmd == "PRT_OPT_DRAFT" || cmd == "PRT_OPT_FINAL" || cmd == "PRT_OPT_CUSTOM") {
        prn_DialogToForm(mode, &f);
        f.quality = cmd == "PRT_OPT_DRAFT" ? 0 : cmd == "PRT_OPT_FINAL" ? 1 : 2;
        prn_FormToDialog(mode, &f);
        return 1;
    }
    if (cmd == "PRT_FILESELECT") {
        browse_file(mode);
        return 1;
    }
    if (cmd == "PRT_PRTRSELECT") {
        // The printer is chosen for the presentation now current: the
        // dialog's apply goes to it.
        prn_PrintTarget = pres_Current();
        g_dlg.target[mode] = prn_PrintTarget;
        // The printer list is a dialog of its own, built once for each mode; its rows are filled
        // again below at each use.
        if (!g_dlg.select[mode]) {
            g_dlg.select[mode] = load("print.vr", "PRT_PRTRSELECT_CONFIRM");
            if (g_dlg.select[mode]) {
                glx_ConfirmShowApply(g_dlg.select[mode]);
                if (GlxDialogItem* l = glx_DialogFindItemNamed(&g_dlg.select[mode]->dialog, "PRT_PRINTERNAME_LIST")) {
                    glx_ListViewSetSelectionMode(l, 1);
                    glx_ItemSetNotify(l, printer_chosen_notify);
                }
            }
        }
        if (!g_dlg.select[mode]) return 1;
        if (GlxDialogItem* l = glx_DialogFindItemNamed(&g_dlg.select[mode]->dialog, "PRT_PRINTERNAME_LIST")) {
            std::vector<GlxChar*> rows;
            // The rows keep the order of g_dlg.printers, because printer_chosen_notify uses the
            // row number as an index into it.
            for (const std::string& n : g_dlg.printers) rows.push_back(kit(n));
            glx_ListSetStrings(l, rows.data(), int(rows.size()));
            for (GlxChar* r : rows) glx_StringFree(r);
        }
        glx_WindowOpenAboveTopmost(&g_dlg.select[mode]->dialog.window);
        return 1;
    }
    if (cmd == "PRT_CONFIRM_APPLY") {
        apply_options(mode);
        return 1;
    }
    return 0;
}

// The dialog's entries go to the presentation's settings; accepted, the
// dialog closes and the job runs; refused, its notice is shown (the
// overwrite question has been asked already) and the dialog stays open.
bool apply_options(int mode) {
    mode = mode ? 1 : 0;
    Presentation* p = g_dlg.target[mode];
    prn_OutputMode = mode;
    prn_PrintTarget = p;
    // Without a presentation there is nothing to print, and true lets the dialog close.
    if (!p) return true;
    PrnOptionsForm f{};
    prn_DialogToForm(mode, &f);
    const char* bad = prn_OptionsApply(p, mode, default_printer().c_str(), &f);
    // Written back whether accepted or refused, since prn_OptionsApply may have corrected the
    // range.
    prn_FormToDialog(mode, &f);
    if (bad) {
        // The user has just answered the overwrite question, so a notice saying the same would be
        // redundant.
        if (std::strcmp(bad, "FT1000")) pres_Notice(bad, nullptr, 1);
        if (g_dlg.options[mode]) glx_WindowOpenAboveTopmost(&g_dlg.options[mode]->dialog.window);
        return false;
    }
    if (g_dlg.options[mode]) glx_DialogClose(&g_dlg.options[mode]->dialog);
    // The job runs from the event loop once the dialog's handler has
    // returned, on the presentation the dialog then serves (none when it
    // was closed meanwhile).
    GlxEvent* e = glx_EventCreate();
    // The event carries the mode, not the presentation. The target is looked up when the event
    // runs, so a presentation forgotten in between gives null and no job starts.
    glx_EventSetData(e, reinterpret_cast<void*>(intptr_t(mode)));
    glx_EventSetHandler(e, [](GlxEvent* ev) {
        int m = int(reinterpret_cast<intptr_t>(glx_EventGetData(ev)));
        if (Presentation* target = g_dlg.target[m]) prn_RunPrint(target, m);
        return 1;
    });
    glx_EventPost(e);
    return true;
}
}  // namespace

// To be called while p is being destroyed. Both dialogs may work for the same presentation, so
// both slots are tested; the dialogs themselves stay and their commands then find no target.
void prn_DialogsForget(Presentation* p) {
    for (Presentation*& t : g_dlg.target)
        if (t == p) t = nullptr;
    if (prn_PrintTarget == p) prn_PrintTarget = nullptr;
}

void prn_DialogsDestroy() {
    // The handler goes before the dialogs it writes into, so a late answer from Browse... finds no
    // receiver.
    if (g_dlg.chosen[0].registered) evt_unregister(g_dlg.chosen, 1);
    for (int m = 0; m < 2; m++) {
        if (g_dlg.options[m]) glx_ObjectDestroy(&g_dlg.options[m]->dialog.window.object);
        if (g_dlg.select[m]) glx_ObjectDestroy(&g_dlg.select[m]->dialog.window.object);
        // Cleared so that a later command builds the dialogs anew instead of using destroyed ones.
        g_dlg.options[m] = g_dlg.select[m] = nullptr;
    }
    g_dlg.printers.clear();
    g_dlg.target[0] = g_dlg.target[1] = nullptr;
}
