// show_launch.cpp - the run-program action of links: starting a program
// with the show's environment in a working directory of the link's
// choice, and its assignment forms that set a variable or show a text.
//
// Safety: what will run is resolved before anyone is asked (the launch
// plan: the program's absolute path, found on the children's search path
// when the link names it without a "/"; its arguments after expansion; the
// absolute directory it runs in), and the question shows all three.  A
// program starts only after the user confirmed its plan, once per
// presentation and plan when the request came from a click (forgotten when
// the show ends or the presentation goes), every time when the show itself
// asks (a scene's arrival or leaving action, a typed text); never in the
// browser plug-in.  It starts through posix_spawn with that absolute path
// and an argument list (no shell, no second search), with the show's
// variables in its own environment, and enters its working directory in
// the child, so this program's current directory never changes.  A program
// named by an address other than a local file (something downloaded), or
// by a relative path with a "/" (which would be looked for in the link's
// directory), is never run.  The assignment forms set only variables whose
// names begin with "KV_".
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/dbg.h"
#include "core/evt.h"
#include "core/shown.h"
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

// A program named by a file address ("file:/p", "file:///p",
// "file://localhost/p"): its path with %-escapes decoded; "" when the
// address names another host.  False when the text is no file address.
bool file_address(const std::string& prog, std::string* path) {
    if (strncasecmp(prog.c_str(), "file:", 5) != 0) return false;
    std::string rest = prog.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) {
            path->clear();
            return true;
        }
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    std::string out;
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] == '%' && i + 2 < rest.size() && isxdigit((unsigned char)rest[i + 1]) &&
            isxdigit((unsigned char)rest[i + 2])) {
            out.push_back(char(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    *path = out;
    return true;
}

bool runnable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program name without "/" on the search path the children get (with
// the players' directory): the first runnable file of an absolute entry.
// Empty and relative entries would be looked up in the link's directory:
// they are skipped.  "" when not found.
std::string search_path(const std::string& name) {
    char* path = show_EnvValue("PATH");
    std::string found = www_search_path(name, path);
    std::free(path);
    return found;
}

// The longest question (program, arguments and folder as shown) put to
// the user: about thirty lines of a notice on a small screen.
const size_t kLongestQuestion = 2000;

// An argument as the question shows it: quoted when it is empty or holds
// blanks, quotes, backslashes or control characters (inside the quotes a
// quote or backslash gets a backslash, so a shown "\t" is always a tab);
// every character that would hide or reorder the command on the screen
// (controls, separators, direction marks, invisible format characters)
// as its escape (core/shown.h).
std::string shown_word(const char* w) {
    std::string t = w ? w : "";
    bool quote = t.empty() || t.find_first_of(" \"'\\") != std::string::npos;
    for (unsigned char c : t) quote = quote || c < 0x20 || c == 0x7F;
    if (!quote) return util_ShownUtf8(t);
    std::string marked;
    for (char c : t) {
        if (c == '"' || c == '\\') marked += '\\';
        marked += c;
    }
    return "\"" + util_ShownUtf8(marked) + "\"";
}

// The presentation a remembered answer belongs to went: its answers go.
int forget_on_destroy(EventRecord* e) {
    ShowState* s = show_State();
    if (e && e->code == 43 && e->subject && e->subject == s->confirmedFor) show_ForgetLaunches(s);
    return 1;
}

void watch_destroy() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    static EventHandler destroyed[1] = {{0, 0, 15, 43, nullptr, nullptr}};
    evt_register(destroyed, 1, forget_on_destroy);
}
}  // namespace

void show_LaunchPlanFree(ShowLaunchPlan* plan) {
    if (!plan) return;
    std::free(plan->program);
    www_free_argv(plan->argv);
    std::free(plan->directory);
    *plan = ShowLaunchPlan{};
}

const char* show_LaunchResolve(const char* programText, const char* arguments, const char* directory,
                               ShowLaunchPlan* plan) {
    *plan = ShowLaunchPlan{};
    std::string prog = programText ? programText : "";
    if (prog.empty()) return "SHOW_LAUNCH_MISSING";
    std::string local;
    if (file_address(prog, &local)) {
        if (local.empty()) return "SHOW_LAUNCH_REMOTE";
        prog = local;
    } else if (is_remote(prog)) {
        return "SHOW_LAUNCH_REMOTE";
    }
    std::string path;
    if (prog[0] == '/') {
        if (!runnable(prog)) return "SHOW_LAUNCH_MISSING";
        path = prog;
    } else if (prog.find('/') != std::string::npos) {
        // Relative to what?  The link's directory is the presentation's
        // to choose: such a name is never looked up.
        return "SHOW_LAUNCH_RELATIVE";
    } else {
        path = search_path(prog);
        if (path.empty()) return "SHOW_LAUNCH_MISSING";
    }
    std::string dir = directory ? directory : "";
    if (dir.empty()) {
        char cwd[PATH_MAX];
        dir = getcwd(cwd, sizeof cwd) ? cwd : "";
    }
    std::string expanded = expand(arguments ? arguments : "", 100000);
    char** words = www_split_command(expanded.c_str());
    size_t n = 0;
    while (words && words[n]) n++;
    char** argv = static_cast<char**>(std::calloc(n + 2, sizeof(char*)));
    if (!argv) {
        www_free_argv(words);
        return "MEM1000";
    }
    argv[0] = strdup(path.c_str());
    for (size_t i = 0; i < n; i++) argv[i + 1] = words[i];
    std::free(words);
    plan->program = strdup(path.c_str());
    plan->argv = argv;
    plan->directory = strdup(dir.c_str());
    return nullptr;
}

char* show_LaunchQuestion(const ShowLaunchPlan* plan) {
    std::string q = shown_word(plan->program);
    q += "\nArguments:";
    if (!plan->argv || !plan->argv[0] || !plan->argv[1]) q += " (none)";
    for (char** a = plan->argv ? plan->argv + 1 : nullptr; a && *a; a++) q += " " + shown_word(*a);
    q += "\nFolder: " + shown_word(plan->directory);
    return strdup(q.c_str());
}

void show_ForgetLaunches(ShowState* s) {
    for (int i = 0; i < s->confirmedCount; i++) glx_StringFree(s->confirmed[i]);
    glx_MemFree(s->confirmed);
    s->confirmed = nullptr;
    s->confirmedCount = 0;
    s->confirmedFor = nullptr;
}

int show_LaunchAsk(ShowState* s, Presentation* p, const ShowLaunchPlan* plan, int byClick) {
    if (s->pluginMode || !plan || !plan->program) return 0;
    const ShowAppHooks* h = show_AppHooks();
    if (h->plugin_mode && h->plugin_mode()) return 0;
    if (s->confirmedFor != p) {
        show_ForgetLaunches(s);
        s->confirmedFor = p;
    }
    char* text = show_LaunchQuestion(plan);
    // A command longer than a notice can show whole is never asked about:
    // the user could not read what a "yes" would run.
    if (text && std::strlen(text) > kLongestQuestion) {
        std::free(text);
        notice("SHOW_LAUNCH_TOO_LONG", shown_word(plan->program));
        return 0;
    }
    GlxChar* question = text ? kit(text) : nullptr;
    std::free(text);
    if (!question) return 0;
    if (byClick)
        for (int i = 0; i < s->confirmedCount; i++)
            if (glx_StringCompare(s->confirmed[i], question) == 0) {
                glx_StringFree(question);
                return 1;
            }
    int answer = h->ask ? h->ask("SHOW_LAUNCH_CONFIRM", question) : 0;
    if (answer != 1) {
        glx_StringFree(question);
        return 0;
    }
    if (byClick && p) {
        GlxChar** grown = static_cast<GlxChar**>(
            glx_MemTryRealloc(s->confirmed, size_t(s->confirmedCount + 1) * sizeof(GlxChar*)));
        if (grown) {
            watch_destroy();
            s->confirmed = grown;
            s->confirmed[s->confirmedCount++] = question;
            question = nullptr;
        }
    }
    glx_StringFree(question);
    return 1;
}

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
        // The question names the directory the child will enter.
        char real[PATH_MAX];
        if (realpath(dir.c_str(), real)) dir = real;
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
    ShowLaunchPlan plan{};
    const char* refused = show_LaunchResolve(program_s.c_str(), params.c_str(), dir.c_str(), &plan);
    if (refused) {
        dbg_print("show: %s refused (%s)\n", program_s.c_str(), refused);
        notice(refused, program_s);
        status(p, "NOT_STARTING_TITLE", nullptr, 0);
        if (h->status_revert) h->status_revert(p, 4);
        return 0;
    }
    if (!show_LaunchAsk(s, p, &plan, byClick)) {
        show_LaunchPlanFree(&plan);
        status(p, "NOT_STARTING_TITLE", nullptr, 0);
        if (h->status_revert) h->status_revert(p, 4);
        return 0;
    }
    show_SetEnv("KV_RUN_PROG", plan.program);
    show_SetEnv("KV_RUN_ARGS", params.c_str());
    show_SetEnv("KV_RUN_DIR", dir.c_str());
    status(p, "STARTING_PROGRAM_TITLE", nullptr, 0);
    char* silent = show_EnvValue("KV_PLAYERS_SILENT");
    if (silent && silent[0] == '1') HTAlertSetSilent(1);
    std::free(silent);

    // The very program the user allowed: its absolute path, no second search.
    char** envp = show_ChildEnvp();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = 0;
    if (h->busy_begin) h->busy_begin();
    int err = envp ? posix_spawn(&pid, plan.program, &fa, nullptr, plan.argv, envp) : ENOMEM;
    if (h->busy_end) h->busy_end();
    posix_spawn_file_actions_destroy(&fa);
    show_FreeEnvp(envp);
    HTAlertSetSilent(0);
    reap();
    if (err == 0) {
        g_last_pid = pid;
        children().push_back(pid);
    } else {
        dbg_print("show: cannot start %s: %s\n", plan.program, std::strerror(err));
    }
    show_LaunchPlanFree(&plan);
    status(p, err == 0 ? "STARTING_TITLE" : "NOT_STARTING_TITLE", nullptr, 0);
    if (h->status_revert) h->status_revert(p, 4);
    return err == 0 ? 1 : 0;
}
