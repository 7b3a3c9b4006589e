// ht_fwriter.cpp - file writers, save and execute, temporary files and the
// program starter.
#include "web/ht_fwriter.h"
#include "core/shown.h"

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_dircache.h"
#include "web/ht_file.h"
#include "web/ht_parse.h"
#include "web/web_prompt.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// ---- the black hole ---------------------------------------------------------------------
static int bh_free(HTStream*) { return 0; }
static int bh_abort(HTStream*, void*) { return 0; }
static int bh_putc(HTStream*, char) { return 0; }
static int bh_puts(HTStream*, const char*) { return 0; }
static int bh_block(HTStream*, const char*, int) { return 0; }
static const HTStreamClass kBlackHole = {
    .name = "BlackHole", ._free = bh_free, .abort = bh_abort,
    .put_character = bh_putc, .put_string = bh_puts, .put_block = bh_block,
};
static HTStream g_black_hole = {&kBlackHole};
HTStream* HTBlackHole() { return &g_black_hole; }

// ---- commands -------------------------------------------------------------------------------
char** www_split_command(const char* command) {
    std::vector<std::string> words;
    const char* p = command ? command : "";
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
        if (!*p) break;
        std::string w;
        char quote = 0;
        for (; *p; p++) {
            if (quote) {
                if (*p == quote) quote = 0;
                else if (*p == '\\' && quote == '"' && p[1]) w += *++p;
                else w += *p;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '\\' && p[1]) {
                w += *++p;
            } else if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
                break;
            } else {
                w += *p;
            }
        }
        words.push_back(w);
    }
    char** argv = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
    if (!argv) HT_outOfMemory("MyHTFWriter.c", "SaveAndExecute");
    for (size_t i = 0; i < words.size(); i++) argv[i] = strdup(words[i].c_str());
    return argv;
}

void www_free_argv(char** argv) {
    if (!argv) return;
    for (char** a = argv; *a; a++) std::free(*a);
    std::free(argv);
}

char** www_expand_command(const char* command, const char* file, const char* url) {
    char** argv = www_split_command(command);
    for (char** a = argv; *a; a++) {
        std::string w = *a, out;
        for (size_t i = 0; i < w.size(); i++) {
            if (w[i] == '%' && i + 1 < w.size() && (w[i + 1] == 's' || w[i + 1] == 'u')) {
                out += w[i + 1] == 's' ? (file ? file : "") : (url ? url : "");
                i++;
            } else if (w[i] == '%' && i + 1 < w.size() && w[i + 1] == '%') {
                out += '%';
                i++;
            } else {
                out += w[i];
            }
        }
        std::free(*a);
        *a = strdup(out.c_str());
    }
    return argv;
}

static bool has_placeholder(const char* command, char which) {
    for (const char* p = command ? command : ""; *p; p++) {
        if (p[0] == '%' && p[1] == '%') {
            p++;
            continue;
        }
        if (p[0] == '%' && p[1] == which) return true;
    }
    return false;
}

// ---- temporary files ------------------------------------------------------------------------
// Files handed to started programs: deleted once their program has ended.
// Process-wide, like the programs themselves.
struct PendingTemp {
    std::string name;
    pid_t       pid;
};
static std::vector<PendingTemp>& pending() {
    static std::vector<PendingTemp> v;
    return v;
}
static pid_t g_last_pid = 0;

pid_t www_last_launched_pid() { return g_last_pid; }

static bool program_ended(pid_t pid) {
    if (pid <= 0) return true;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == ECHILD) return true;
    return false;
}

static void sweep_temp_files() {
    auto& v = pending();
    for (size_t i = 0; i < v.size();) {
        if (program_ended(v[i].pid)) {
            std::remove(v[i].name.c_str());
            v.erase(v.begin() + (long)i);
        } else {
            i++;
        }
    }
}

static void remember(const char* name, pid_t pid) {
    sweep_temp_files();
    if (name) pending().push_back({name, pid});
}

void www_remember_temp_file(const char* name) { remember(name, 0); }
void www_keep_until_ended(const char* name, pid_t pid) { remember(name, pid); }

// Files a writer is filling now (a transfer under way): a partial copy
// each, known by name so that a program ending at once can delete them.
static std::vector<std::string>& writing() {
    static std::vector<std::string> v;
    return v;
}
void www_writing_begin(const char* name) {
    if (name) writing().push_back(name);
}
void www_writing_end(const char* name) {
    auto& v = writing();
    for (size_t i = 0; name && i < v.size(); i++)
        if (v[i] == name) {
            v.erase(v.begin() + (long)i);
            return;
        }
}
void www_remove_partial_files() {
    for (const std::string& n : writing()) std::remove(n.c_str());
    writing().clear();
}
// Test seam: remember a file as the one a running program was given.
void www_test_remember_for(const char* name, pid_t pid) { remember(name, pid); }
void www_forget_temp_file() { sweep_temp_files(); }
int www_pending_temp_files() { return (int)pending().size(); }

char* HTFWriter_filename(const char* directory, const char* url, const char* suffix, unsigned limit) {
    std::string u = url ? url : "";
    while (!u.empty() && u.back() == '/') u.pop_back();
    size_t slash = u.rfind('/');
    std::string name = slash == std::string::npos ? u : u.substr(slash + 1);
    std::string base = directory ? directory : "";
    if (base.empty() || base.back() != '/') base += '/';
    std::string sfx = suffix ? suffix : "";
    std::string dot_sfx = (!sfx.empty() && sfx[0] == '.') ? sfx : "." + sfx;
    static const unsigned kMultipliers[] = {31, 37, 41, 43};
    int digits = 0;
    for (unsigned l = limit; l; l /= 10) digits++;
    std::string candidate;
    for (int attempt = 0; attempt < 4; attempt++) {
        if (limit) {
            unsigned h = 0;
            for (char c : name) h = h * kMultipliers[attempt] + (unsigned)(int)(signed char)c;
            std::string num = std::to_string(h % limit);
            if ((int)num.size() < digits) num.insert(0, (size_t)(digits - (int)num.size()), '0');
            candidate = base + num + "-" + std::to_string((long)getpid()) + dot_sfx;
        } else {
            size_t dot = name.rfind('.');
            std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
            candidate = base + stem + dot_sfx;
            if (attempt > 0) candidate += "." + std::to_string(attempt);
        }
        // A name taken by anything, a dangling link included, is not offered.
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return strdup(candidate.c_str());
    }
    return nullptr;
}

// The last part of an address's path (without its query and fragment),
// as a file name: letters, digits, ".", "-" and "_" kept, every other
// byte "_", at most 64 bytes; "" when nothing is left.
static std::string document_file_name(const char* url) {
    std::string u = url ? url : "";
    size_t end = u.find_first_of("?#");
    if (end != std::string::npos) u.erase(end);
    size_t authority = u.find("://");
    if (authority != std::string::npos) {
        size_t path = u.find('/', authority + 3);
        u = path == std::string::npos ? "" : u.substr(path);   // a host alone names no document
    }
    while (!u.empty() && u.back() == '/') u.pop_back();
    size_t slash = u.rfind('/');
    std::string base = slash == std::string::npos ? u : u.substr(slash + 1);
    std::string out;
    for (char c : base) out += std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_' ? c : '_';
    while (!out.empty() && out[0] == '.') out.erase(0, 1);                             // never a hidden file
    if (out.size() > 64) out.erase(0, out.size() - 64);                               // the end holds the suffix
    return out == "_" ? "" : out;
}

FILE* www_temp_create(const char* directory, const char* suffix, char** name) {
    return www_temp_create_for(directory, nullptr, suffix, name);
}

FILE* www_temp_create_for(const char* directory, const char* document, const char* suffix, char** name) {
    *name = nullptr;
    std::string dir = directory && *directory ? directory : "/tmp/";
    if (dir.back() != '/') dir += '/';
    std::string sfx = suffix ? suffix : "";
    if (!sfx.empty() && sfx[0] != '.') sfx = "." + sfx;
    // Only the characters of a plain suffix go into the name.
    for (char c : sfx)
        if (!std::isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_') {
            sfx.clear();
            break;
        }
    // A copy of a document keeps the document's own name after the unique
    // part, so that the question and the program see what kind of file it
    // is; the type's suffix is added only when the name has none.
    std::string own = document_file_name(document);
    if (!own.empty()) {
        bool has_suffix = own.rfind('.') != std::string::npos && own.rfind('.') + 1 < own.size();
        sfx = "-" + own + (has_suffix ? "" : sfx);
    }
    std::string tmpl = dir + "kv-XXXXXX" + sfx;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    int fd = mkstemps(buf.data(), (int)sfx.size());
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(buf.data());
        return nullptr;
    }
    *name = strdup(buf.data());
    return fp;
}

// ---- starting programs ------------------------------------------------------------------------
static std::string shown_command(char** argv) {
    std::string s;
    for (char** a = argv; a && *a; a++) {
        if (!s.empty()) s += ' ';
        char* hidden = HTHideCredentials(*a);
        s += hidden;
        std::free(hidden);
    }
    return s;
}

// The program a command's first word names: "open" stands for the
// desktop's opener; a name without "/" is looked for on the search path
// (absolute entries only).  Its absolute path, or "" when not found.
std::string www_search_path(const std::string& name, const char* path) {
    std::string list = path ? path : "";
    size_t at = 0;
    while (at <= list.size()) {
        size_t colon = list.find(':', at);
        std::string dir = list.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        at = colon == std::string::npos ? list.size() + 1 : colon + 1;
        if (dir.empty() || dir[0] != '/') continue;
        std::string full = dir.back() == '/' ? dir + name : dir + "/" + name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

std::string www_program_path(const char* word) {
    std::string name = word && std::strcmp(word, "open") == 0 ? "xdg-open" : (word ? word : "");
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) {
        struct stat st;
        return name[0] == '/' && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(name.c_str(), X_OK) == 0
                   ? name
                   : "";
    }
    return www_search_path(name, std::getenv("PATH"));
}

// Starts argv (with "open" standing for the desktop's opener) by the
// program's absolute path; 0 on success, else the errno of the failure.
static int spawn(char** argv, const char* file, pid_t* pid) {
    std::vector<char*> args;
    std::string program = www_program_path(argv[0]);
    if (program.empty()) return ENOENT;
    args.push_back(program.data());
    if (argv[0] && std::strcmp(argv[0], "open") == 0 && !argv[1] && file) args.push_back(const_cast<char*>(file));
    for (char** a = argv + 1; *a; a++) args.push_back(*a);
    args.push_back(nullptr);
    return posix_spawn(pid, program.c_str(), nullptr, nullptr, args.data(), environ);
}

// The hand-off policy (process-wide, like the programs themselves).
static int g_handoff_refused = 0;
void www_set_handoff_refused(int refused) { g_handoff_refused = refused ? 1 : 0; }
int  www_handoff_refused() { return g_handoff_refused; }

// Asks before a document goes to a program: the question names the
// document and the program's absolute path.  1 allowed.
static int confirm_handoff(char** argv, const char* document, bool downloaded) {
    std::string program = www_program_path(argv[0]);
    if (program.empty()) program = argv[0] ? argv[0] : "";
    if (g_handoff_refused) {
        // Nobody is there to ask (the plug-in) or the request did not come
        // from the user (a show's own action): refused.
        char* hidden = HTHideCredentials(document);
        std::fprintf(stderr, "kavaleer: not opening \"%s\" with %s: not asked for by the user\n", hidden,
                     program.c_str());
        std::free(hidden);
        return 0;
    }
    // Names from a file, a link or a server: nothing in them may hide or
    // reorder the question (separators, direction overrides, invisible
    // characters show as escapes).
    char* hidden = HTHideCredentials(document);
    std::string q = std::string(downloaded ? "Open the downloaded file \"" : "Open the document \"") +
                    util_ShownUtf8(hidden ? hidden : "") + "\" with the program \"" + util_ShownUtf8(program) + "\"?";
    std::free(hidden);
    return web_prompt_confirm(q.c_str()) ? 1 : 0;
}

static const char* const kNoProgram =
    "No program associated with this file.\n\nTo retry, enter a program name and press Ok, or press Cancel to cancel.";
static const char* const kProgramError =
    "An error with the program associated with this file.\n\nTo retry, enter a new program name and press Ok, or press Cancel to cancel.";
static const char* const kThisProgram =
    "An error with this program.\n\nTo retry, enter a new program name and press Ok, or press Cancel to cancel.";

static int launch_core(char** argv_in, const char* file, const char* document, const char* retry_file);

int launch_argv_with_retry(char** argv_in, const char* file) { return launch_core(argv_in, file, file, file); }

int launch_document_with_retry(char** argv, const char* document) {
    return launch_core(argv, nullptr, document, document);
}

// `file`: a downloaded copy (handed to "open" alone); `document`: what the
// question names (the file, a local document or an address), without one
// no question is asked (a program the user typed or confirmed elsewhere);
// `retry_file`: the document a failed start was for: the retry questions
// speak of the program associated with it, and a program the user names
// is started on it.  Without one the question is about the program alone.
static int launch_core(char** argv_in, const char* file, const char* document, const char* retry_file) {
    char** argv = nullptr;
    {
        // A private copy that retries can replace.
        std::vector<std::string> words;
        for (char** a = argv_in; a && *a; a++) words.push_back(*a);
        argv = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
        for (size_t i = 0; i < words.size(); i++) argv[i] = strdup(words[i].c_str());
    }
    const WebAppHooks* hooks = web_prompt_app_hooks();
    for (;;) {
        std::string shown = shown_command(argv);
        web_prompt_progress(shown.c_str());
        if (document && !confirm_handoff(argv, document, file != nullptr)) {
            // A document goes to another program only when the user says so.
            www_free_argv(argv);
            return 0;
        }
        if (hooks->busy_begin) hooks->busy_begin();
        pid_t pid = 0;
        int err = argv[0] ? spawn(argv, file, &pid) : ENOENT;
        if (hooks->busy_end) hooks->busy_end();
        if (err == 0) {
            g_last_pid = pid;
            www_free_argv(argv);
            return 1;
        }
        if (HTAlertIsSilent()) {
            www_free_argv(argv);
            return 0;
        }
        char* answer = retry_file ? web_prompt_text(err == ENOENT ? kNoProgram : kProgramError, "")
                                  : web_prompt_text(kThisProgram, shown.c_str());
        if (!answer) {
            www_free_argv(argv);
            return 0;
        }
        // The program entered is started on the same document: its file
        // becomes the last argument.
        std::string next = answer;
        std::free(answer);
        www_free_argv(argv);
        argv = www_split_command(next.c_str());
        if (retry_file && argv[0]) {
            size_t n = 0;
            while (argv[n]) n++;
            argv = static_cast<char**>(std::realloc(argv, (n + 2) * sizeof(char*)));
            argv[n] = strdup(retry_file);
            argv[n + 1] = nullptr;
        }
    }
}

int launch_with_retry(const char* command, const char* file, const char* arguments) {
    std::string full = command ? command : "";
    char** argv = www_split_command(full.c_str());
    if (arguments && *arguments) {
        char** extra = www_split_command(arguments);
        size_t n = 0, m = 0;
        while (argv[n]) n++;
        while (extra[m]) m++;
        argv = static_cast<char**>(std::realloc(argv, (n + m + 1) * sizeof(char*)));
        for (size_t i = 0; i < m; i++) argv[n + i] = extra[i];
        argv[n + m] = nullptr;
        std::free(extra);
    }
    int r = launch_argv_with_retry(argv, file);
    www_free_argv(argv);
    return r;
}

// ---- the writers ----------------------------------------------------------------------------------
static HTFWriter* new_writer(const char* op) {
    HTFWriter* w = static_cast<HTFWriter*>(std::calloc(1, sizeof(HTFWriter)));
    if (!w) HT_outOfMemory("MyHTFWriter.c", op);
    return w;
}

static void release(HTFWriter* me) {
    www_free_argv(me->end_argv);
    std::free(me->filename);
    std::free(me);
}

static int fw_putc(HTStream* s, char c) {
    HTFWriter* me = reinterpret_cast<HTFWriter*>(s);
    std::fputc(c, me->fp);
    return 0;
}
static int fw_puts(HTStream* s, const char* t) {
    HTFWriter* me = reinterpret_cast<HTFWriter*>(s);
    if (*t) std::fputs(t, me->fp);
    return 0;
}
static int fw_block(HTStream* s, const char* d, int n) {
    HTFWriter* me = reinterpret_cast<HTFWriter*>(s);
    if (n > 0) std::fwrite(d, 1, (size_t)n, me->fp);
    return 0;
}

static int fw_free(HTStream* s) {
    HTFWriter* me = reinterpret_cast<HTFWriter*>(s);
    if (!me->end_argv) www_writing_end(me->filename);
    if (me->cache_entry) {
        std::fflush(me->fp);
        www_cache_finished(me->cache_entry, std::ftell(me->fp));
    }
    if (!me->leave_open) std::fclose(me->fp);
    if (me->end_argv) {
        // The copy stays among the files being written while the user is
        // asked and the program starts (a program ended meanwhile, as at
        // logout, deletes it), and leaves them only once it is among the
        // files deleted when their program has ended: it is on one list at
        // every moment.
        g_last_pid = 0;
        int started = launch_argv_with_retry(me->end_argv, me->filename);
        if (me->remove_on_close && me->filename) remember(me->filename, started ? g_last_pid : 0);
        www_writing_end(me->filename);
    }
    if (me->callback) me->callback(me->request, me->filename);
    release(me);
    return 0;
}

static int fw_abort(HTStream* s, void*) {
    HTFWriter* me = reinterpret_cast<HTFWriter*>(s);
    www_writing_end(me->filename);
    if (!me->leave_open) std::fclose(me->fp);
    // A document cut short is no document: its partial copy goes.
    if (me->discard_on_abort && me->filename) std::remove(me->filename);
    if (me->cache_entry) www_cache_abandoned(me->cache_entry);
    if (me->end_argv && me->remove_on_close && me->filename) remember(me->filename, 0);
    release(me);
    return 0;
}

static int le_free(HTStream* s) {
    HTFWriter* me = reinterpret_cast<HTFWriter*>(s);
    // The program gets a local document or an address: asked like a file.
    if (me->end_argv) launch_document_with_retry(me->end_argv, me->filename);
    release(me);
    return 0;
}
static int le_abort(HTStream* s, void*) {
    release(reinterpret_cast<HTFWriter*>(s));
    return 0;
}

static const HTStreamClass kFileWriter = {
    .name = "FileWriter", ._free = fw_free, .abort = fw_abort,
    .put_character = fw_putc, .put_string = fw_puts, .put_block = fw_block,
};
static const HTStreamClass kLocalExec = {
    .name = "LocalExec", ._free = le_free, .abort = le_abort,
    .put_character = bh_putc, .put_string = bh_puts, .put_block = bh_block,
};
const HTStreamClass* HTFWriter_fileClass() { return &kFileWriter; }

HTStream* HTFWriter_new(FILE* fp, int leave_open) {
    if (!fp) return nullptr;
    HTFWriter* w = new_writer("HTFWriter_new");
    w->isa = &kFileWriter;
    w->fp = fp;
    w->leave_open = leave_open != 0;
    return reinterpret_cast<HTStream*>(w);
}

HTStream* SaveAndExecute(HTRequest* request, void* param, HTAtom* input_format, HTAtom*, HTStream*) {
    const char* command = static_cast<const char*>(param);
    HTParentAnchor* anchor = request->anchor;
    HTAnchor* full_anchor = request->child_anchor ? &request->child_anchor->base : &anchor->base;
    // Listings and probes only look at the document: no program starts.
    if (input_format == HTAtom_for("text/html")) {
        if (fetch_state.probe) {
            uintptr_t marks = reinterpret_cast<uintptr_t>(request->context);
            if (marks & 4) {
                request->context = nullptr;
                return nullptr;
            }
            if (marks & 2) {
                request->context = (marks & 8) ? nullptr : reinterpret_cast<void*>(1);
                return nullptr;
            }
            return HTDirList_new(request);
        }
        if (fetch_state.list_only) return HTDirList_new(request);
    } else {
        if (fetch_state.probe) {
            request->context = reinterpret_cast<void*>(1);
            return nullptr;
        }
        if (fetch_state.list_only) return nullptr;
    }
    if (HTIsFileScheme(HTAnchor_physical(anchor))) {
        // A local document: the program gets the file itself.
        char* local = HTLocalName(HTAnchor_physical(anchor));
        if (!local) return nullptr;
        HTFWriter* w = new_writer("Save and execute");
        w->isa = &kLocalExec;
        w->request = request;
        w->filename = local;
        w->end_argv = www_expand_command(command, local, local);
        return reinterpret_cast<HTStream*>(w);
    }
    char* url = HTAnchor_address(full_anchor);
    HTFWriter* w = new_writer("Save and execute");
    w->request = request;
    if (!has_placeholder(command, 's')) {
        w->isa = &kLocalExec;
        fetch_state.stop = true;
        w->end_argv = www_expand_command(command, nullptr, url);
        w->filename = strdup(url);   // the document the question names
    } else {
        w->isa = &kFileWriter;
        char* name = nullptr;
        w->fp = www_temp_create_for(www_temp_dir, url, HTFileSuffix(input_format), &name);
        if (!w->fp) {
            web_prompt_alert("Can't open temporary file!");
            std::free(url);
            std::free(w);
            return nullptr;
        }
        w->filename = name;
        www_writing_begin(name);
        w->end_argv = www_expand_command(command, name, url);
        w->remove_on_close = true;
    }
    std::free(url);
    return reinterpret_cast<HTStream*>(w);
}

// A local copy under a name the user chose: a new file, made without
// following a link at the name.  A name already taken is used only when
// it is an ordinary file of the user's own and the user agrees to replace
// it; a link or another user's file is refused.
static FILE* open_local_copy(const char* name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        struct stat st;
        if (lstat(name, &st) != 0) return nullptr;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            std::string msg = std::string("\"") + name +
                              "\" is a link or a file of another user, so it was not used and nothing was saved.";
            web_prompt_alert(msg.c_str());
            return nullptr;
        }
        std::string question = std::string("\"") + name + "\" already exists.  Replace it?";
        if (!web_prompt_confirm(question.c_str())) return nullptr;
        fd = open(name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat now;
        if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev ||
                        ftruncate(fd, 0) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        web_prompt_alert("Can't open local file to write into.");
        return nullptr;
    }
    FILE* fp = fdopen(fd, "wb");
    if (!fp) close(fd);
    return fp;
}

HTStream* SaveLocally(HTRequest* request, void*, HTAtom* input_format, HTAtom*, HTStream*) {
    if (fetch_state.list_only) return nullptr;
    if (fetch_state.probe) {
        request->context = reinterpret_cast<void*>(1);
        return nullptr;
    }
    const char* suffix = HTFileSuffix(input_format);
    FILE* fp = nullptr;
    char* name = nullptr;
    if (fetch_state.save_to_file) {
        if (fetch_state.local_file) {
            name = strdup(fetch_state.local_file);
            fp = std::fopen(name, "wb");
        } else {
            // The copy keeps the document's own name and suffix, which
            // the question and the program it goes to then see.
            char* address = request->anchor ? HTAnchor_address(&request->anchor->base) : nullptr;
            fp = www_temp_create_for(www_temp_dir, address, suffix, &name);
            std::free(address);
        }
    } else {
        std::string msg = std::string("No application available for type \"") + HTAtom_name(input_format) +
                          "\".\n\nEdit and press Ok to make a local copy for\nlater use, or press Cancel to cancel";
        char* deflt = HTFWriter_filename(www_temp_dir, HTAnchor_physical(request->anchor), suffix, 0);
        name = web_prompt_text(msg.c_str(), deflt ? deflt : "");
        std::free(deflt);
        if (!name) return HTBlackHole();
        fp = open_local_copy(name);
        if (!fp) {
            std::free(name);
            return HTBlackHole();
        }
    }
    if (!fp) {
        web_prompt_alert("Can't open local file to write into.");
        std::free(name);
        return HTBlackHole();
    }
    if (fetch_state.save_to_file && !fetch_state.local_file) fetch_state.local_file = strdup(name);
    HTFWriter* w = new_writer("SaveLocally");
    w->isa = &kFileWriter;
    w->fp = fp;
    w->filename = name;
    www_writing_begin(name);
    w->discard_on_abort = true;
    w->request = request;
    return reinterpret_cast<HTStream*>(w);
}

int www_send_mail(const char*, const char*) {
    web_prompt_alert("Mail service not available.");
    return 0;
}
