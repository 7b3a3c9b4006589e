// show_launch.cpp - the run-program action of links: starting a program
// with the show's environment in a working directory of the link's
// choice, and its assignment forms that set a variable or show a text.
//
// Safety: a program starts only after the user confirmed it, once per
// presentation and program when the request came from a click, every
// time when the show itself asks (a scene's arrival or leaving action, a
// typed text); never in the browser plug-in.  It starts through
// posix_spawnp with an argument list (no shell), with the show's variables
// in its own environment, and enters its working directory in the child,
// so this program's current directory never changes.  A program named by
// an address other than a local file (something downloaded) is never run.
// The assignment forms set only variables whose names begin with "KV_".
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/dbg.h"
#include "document/ft_path.h"
#include "editor/ve_records.h"
#include "kit/glx_mem.h"
#include "show/show_state.h"
#include "web/ht_fwriter.h"
#include "web/web_prompt.h"

namespace {
// Children started and not yet reaped (process-wide: they are the process's).
std::vector<pid_t>& children() {
    static std::vector<pid_t> v;
    return v;
}
pid_t g_last_pid = 0;

std::string native(const GlxChar* s) {
    if (!s) return "";
    char* n = glx_StringTryToNative(s);
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

GlxChar* kit(const std::string& s) { return glx_StringTryFromNative(s.c_str()); }

void status(Presentation* p, const char* tag, const std::string* text, int progress) {
    const ShowAppHooks* h = show_AppHooks();
    GlxChar* t = text ? kit(*text) : (h->string ? h->string(tag) : nullptr);
    if (h->status_text) h->status_text(p, t ? t : u"");
    if (h->status_progress) h->status_progress(p, progress);
    if (h->flush) h->flush();
    glx_StringFree(t);
}

void notice(const char* tag, const std::string& arg) {
    const ShowAppHooks* h = show_AppHooks();
    if (!h->notice) return;
    GlxChar* a = arg.empty() ? nullptr : kit(arg);
    h->notice(tag, a);
    glx_StringFree(a);
}

// Expands $NAME, ${NAME} and %NAME% from the show's variables; at most
// `limit` characters of result.
std::string expand(const std::string& in, size_t limit) {
    std::string out;
    auto is_name = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    auto value = [](const std::string& name) {
        char* v = show_EnvValue(name.c_str());
        std::string s = v ? v : "";
        std::free(v);
        return s;
    };
    for (size_t i = 0; i < in.size() && out.size() < limit;) {
        char c = in[i];
        if (c == '$' && i + 1 < in.size() && in[i + 1] == '{') {
            size_t e = in.find('}', i + 2);
            if (e != std::string::npos) {
                out += value(in.substr(i + 2, e - i - 2));
                i = e + 1;
                continue;
            }
        } else if (c == '$' && i + 1 < in.size() && is_name(in[i + 1])) {
            size_t e = i + 1;
            while (e < in.size() && is_name(in[e])) e++;
            out += value(in.substr(i + 1, e - i - 1));
            i = e;
            continue;
        } else if (c == '%') {
            size_t e = in.find('%', i + 1);
            if (e != std::string::npos && e > i + 1) {
                bool name = true;
                for (size_t k = i + 1; k < e; k++) name = name && is_name(in[k]);
                if (name) {
                    out += value(in.substr(i + 1, e - i - 1));
                    i = e + 1;
                    continue;
                }
            }
        }
        out.push_back(c);
        i++;
    }
    if (out.size() > limit) out.resize(limit);
    return out;
}

bool valid_name(const std::string& n) {
    if (n.size() <= 3 || n.compare(0, 3, "KV_") != 0) return false;
    for (char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Whether a program text names something fetched: an address with a
// scheme other than file:.
bool is_remote(const std::string& prog) {
    size_t colon = prog.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; i++)
        if (!isalnum((unsigned char)prog[i]) && prog[i] != '+' && prog[i] != '-' && prog[i] != '.') return false;
    return prog.compare(0, 7, "file://") != 0;
}

void reap() {
    auto& v = children();
    for (size_t i = 0; i < v.size();) {
        int st = 0;
        if (v[i] != g_last_pid && waitpid(v[i], &st, WNOHANG) != 0) v.erase(v.begin() + long(i));
        else i++;
    }
}

// Asks the user before a program runs.  1 allowed.
int confirmed(ShowState* s, const std::string& program, int byClick) {
    if (s->pluginMode) return 0;
    if (s->confirmedFor != s->presentation) {
        for (int i = 0; i < s->confirmedCount; i++) glx_StringFree(s->confirmed[i]);
        s->confirmedCount = 0;
        s->confirmedFor = s->presentation;
    }
    if (byClick)
        for (int i = 0; i < s->confirmedCount; i++)
            if (native(s->confirmed[i]) == program) return 1;
    const ShowAppHooks* h = show_AppHooks();
    if (!h->ask) return 0;
    GlxChar* name = kit(program);
    int answer = h->ask("SHOW_LAUNCH_CONFIRM", name);
    if (answer != 1) {
        glx_StringFree(name);
        return 0;
    }
    if (byClick) {
        GlxChar** grown = static_cast<GlxChar**>(
            glx_MemTryRealloc(s->confirmed, size_t(s->confirmedCount + 1) * sizeof(GlxChar*)));
        if (grown) {
            s->confirmed = grown;
            s->confirmed[s->confirmedCount++] = name;
            name = nullptr;
        }
    }
    glx_StringFree(name);
    return 1;
}
}  // namespace

void show_ApplyEscapes(char* text) {
    std::string t = text;
    for (;;) {
        size_t b = t.find("\\b");
        if (b == std::string::npos) break;
        if (b == 0) t.erase(0, 2);
        else t.erase(b - 1, 3);
    }
    std::string out;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
            out.push_back('\n');
            i++;
        } else {
            out.push_back(t[i]);
        }
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
}

void show_SplitProgram(const char* text, char** program, char** parameters) {
    std::string t = text ? text : "";
    std::string prog, rest;
    if (!t.empty() && t[0] == '"') {
        size_t e = t.find('"', 1);
        prog = t.substr(1, e == std::string::npos ? std::string::npos : e - 1);
        rest = e == std::string::npos ? "" : t.substr(e + 1);
    } else {
        size_t e = t.find(' ');
        prog = t.substr(0, e);
        rest = e == std::string::npos ? "" : t.substr(e + 1);
    }
    rest = trim(rest);
    *program = strdup(prog.c_str());
    *parameters = rest.empty() ? nullptr : strdup(rest.c_str());
}

int show_LastPid() { return int(g_last_pid); }

int show_RunProgram(const GlxChar* program, const GlxChar* arguments, const GlxChar* directory) {
    return show_RunProgramFrom(program, arguments, directory, SHOW_BY_SHOW);
}

int show_RunProgramFrom(const GlxChar* programText, const GlxChar* argumentsText, const GlxChar* directoryText,
                        int byClick) {
    ShowState* s = show_State();
    const ShowAppHooks* h = show_AppHooks();
    Presentation* p = s->actionRunning && s->presentation ? s->presentation : pres_Current();
    Scene* scene = s->actionRunning && s->presentation ? s->current : pres_CurrentScene(p);
    // 1. The environment.
    show_ExportEnvironment();
    show_ExportInput(s->inArgText);
    show_ExportDocument(p, scene);
    std::string prog = native(programText), args = native(argumentsText), dirText = native(directoryText);
    // 2. The working directory (entered by the child only).
    std::string dir;
    if (!dirText.empty()) {
        std::string expanded = expand(dirText, 100000);
        GlxChar* e = kit(expanded);
        GlxChar* norm = e ? ft_NormalizePath(e) : nullptr;
        GlxChar* local = norm ? ft_LocalPath(norm) : nullptr;
        dir = native(local);
        glx_StringFree(e);
        glx_StringFree(norm);
        glx_StringFree(local);
        if (dir.empty()) {
            notice("FT1010", dirText);
            return 0;
        }
        struct stat st;
        const char* tag = nullptr;
        if (dir.size() >= 4096) tag = "HYPER1005";
        else if (stat(dir.c_str(), &st) != 0) tag = errno == EACCES ? "HYPER1002" : errno == ENAMETOOLONG ? "HYPER1005" : "HYPER1003";
        else if (!S_ISDIR(st.st_mode)) tag = "HYPER1004";
        else if (access(dir.c_str(), X_OK) != 0) tag = "HYPER1002";
        if (tag) {
            notice(tag, dir);
            return 0;
        }
    }
    // 3. The assignment forms.
    std::string lead = prog;
    size_t first = lead.find_first_not_of(' ');
    size_t last = lead.find_last_not_of(' ');
    bool leading = first != std::string::npos && lead[first] == '=' && first == 0 &&
                   lead.find_first_not_of(' ', 1) != std::string::npos;
    bool trailing = !leading && last != std::string::npos && lead[last] == '=';
    if (leading || trailing) {
        std::string name;
        bool show_text = leading;
        if (leading) {
            name = trim(lead.substr(1));
        } else {
            name = trim(lead.substr(0, last));
            if (name.empty()) show_text = true;
        }
        std::string text = expand(args, 100000);
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        show_ApplyEscapes(buf.data());
        text = buf.data();
        if (!name.empty()) {
            if (valid_name(name)) show_SetEnv(name.c_str(), text.c_str());
            else dbg_print("show: a presentation may set only KV_ variables, not \"%s\"\n", name.c_str());
        }
        if (show_text) {
            status(p, nullptr, &text, 0);
        }
        return 1;
    }
    // 4. The launch.
    char *program = nullptr, *own = nullptr;
    show_SplitProgram(prog.c_str(), &program, &own);
    std::string program_s = program ? program : "", params = own ? own : args;
    std::free(program);
    std::free(own);
    if (program_s.empty() || is_remote(program_s)) {
        if (!program_s.empty()) dbg_print("show: a fetched program is never run: %s\n", program_s.c_str());
        status(p, "NOT_STARTING_TITLE", nullptr, 0);
        if (h->status_revert) h->status_revert(p, 4);
        return 0;
    }
    if (program_s.compare(0, 7, "file://") == 0) {
        GlxChar* u = kit(program_s);
        GlxChar* l = u ? ft_LocalPath(u) : nullptr;
        program_s = native(l);
        glx_StringFree(u);
        glx_StringFree(l);
    }
    if (!confirmed(s, program_s, byClick)) {
        status(p, "NOT_STARTING_TITLE", nullptr, 0);
        if (h->status_revert) h->status_revert(p, 4);
        return 0;
    }
    show_SetEnv("KV_RUN_PROG", program_s.c_str());
    show_SetEnv("KV_RUN_ARGS", params.c_str());
    show_SetEnv("KV_RUN_DIR", dir.c_str());
    status(p, "STARTING_PROGRAM_TITLE", nullptr, 0);
    char* silent = show_EnvValue("KV_PLAYERS_SILENT");
    if (silent && silent[0] == '1') HTAlertSetSilent(1);
    std::free(silent);

    std::string params_expanded = expand(params, 100000);
    char** words = www_split_command(params_expanded.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_s.c_str()));
    for (char** w = words; w && *w; w++) argv.push_back(*w);
    argv.push_back(nullptr);
    char** envp = show_ChildEnvp();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = 0;
    if (h->busy_begin) h->busy_begin();
    int err = envp ? posix_spawnp(&pid, program_s.c_str(), &fa, nullptr, argv.data(), envp) : ENOMEM;
    if (h->busy_end) h->busy_end();
    posix_spawn_file_actions_destroy(&fa);
    show_FreeEnvp(envp);
    www_free_argv(words);
    HTAlertSetSilent(0);
    reap();
    if (err == 0) {
        g_last_pid = pid;
        children().push_back(pid);
    } else {
        dbg_print("show: cannot start %s: %s\n", program_s.c_str(), std::strerror(err));
    }
    status(p, err == 0 ? "STARTING_TITLE" : "NOT_STARTING_TITLE", nullptr, 0);
    if (h->status_revert) h->status_revert(p, 4);
    return err == 0 ? 1 : 0;
}
