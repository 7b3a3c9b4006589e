// show_env.cpp - the environment handed to launched programs: the
// installation variables (once per process), the input variables of the
// text the user typed, and the variables of the shown document and scene.
//
// The variables live in a table of this module, never in the process's own
// environment: a child gets the process's environment with the table's
// variables over it (show_ChildEnvp), so nothing a presentation sets can
// change this program's PATH or loader variables.  Numbered input
// variables of a longer earlier text are removed with each new text.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/ll2.h"
#include "document/ft_path.h"
#include "editor/ve_records.h"
#include "kit/glx_mem.h"
#include "show/show_state.h"
#include "text/txt_record.h"
#include "views/tool_link.h"

// Collects name/value pairs in one shared table and hands them on in two forms: substituted into
// link text, or merged into an envp array for a child. Three exporters fill the table through
// show_SetEnv: the installation values once, the typed words and the document and scene values on
// each call. The values are snapshots, so callers such as open_target run all three exporters just
// before show_ExpandShowVariables reads the table. Inherited variables stay readable through
// show_EnvValue, but link expansion sees the table alone.
extern char** environ;

namespace {
// The process's one table of exported variables (the environment is the
// process's, so is its table), in the order first set.
struct EnvTable {
    std::vector<std::pair<std::string, std::string>> vars;
    int exported = 0;           // the installation variables were exported
    int inArgCount = 0;         // KV_IN_ARG_n set by the last input export
};
// A function-local static is built on first use, so the table is ready whenever the first caller
// arrives.
EnvTable& env() {
    static EnvTable t;
    return t;
}

// Null text and a failed conversion both give an empty string, so callers can export the result
// without a check.
std::string native(const GlxChar* s) {
    if (!s) return "";
    char* n = glx_StringTryToNative(s);
    std::string out = n ? n : "";
    glx_MemFree(n);
    return out;
}

// A text record's characters without the closing paragraph end.
std::string text_of(TextRecord* t) {
    if (!t || t->length <= 0) return "";
    const GlxChar* c = txt_GetChars(t, 0, t->length);
    if (!c) return "";
    int32_t n = t->length;
    std::u16string u(c, c + n);
    // Drops the last character on the assumption that it is the paragraph end; a record of length
    // 1 therefore gives an empty string.
    if (!u.empty()) u.pop_back();
    GlxChar* z = static_cast<GlxChar*>(glx_MemTryAlloc((u.size() + 1) * sizeof(GlxChar)));
    if (!z) return "";
    std::memcpy(z, u.data(), u.size() * sizeof(GlxChar));
    z[u.size()] = 0;
    std::string out = native(z);
    glx_MemFree(z);
    return out;
}

// An empty configured value counts as not found, because found is set only when the hook reports a
// length above zero.
std::string setting(const char* name, int* found) {
    char buf[1024];
    const ShowAppHooks* h = show_AppHooks();
    int n = h->config_value ? h->config_value(name, buf, int(sizeof buf)) : 0;
    *found = n > 0;
    // The reported length may exceed the buffer, so it is cut to 1023 here rather than read past
    // the end of buf.
    return n > 0 ? std::string(buf, size_t(n < int(sizeof buf) ? n : int(sizeof buf) - 1)) : "";
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}
}  // namespace

// Replaces the value in place, or appends a new name, so each name occurs once and keeps its
// position. A null value stores an empty string; removing a variable takes show_UnsetEnv. Both
// strings are copied.
int show_SetEnv(const char* name, const char* value) {
    if (!name || !*name) return -1;
    for (auto& v : env().vars)
        if (v.first == name) {
            v.second = value ? value : "";
            return 0;
        }
    env().vars.emplace_back(name, value ? value : "");
    return 0;
}

void show_UnsetEnv(const char* name) {
    auto& vars = env().vars;
    for (size_t i = 0; i < vars.size(); i++)
        if (vars[i].first == name) {
            vars.erase(vars.begin() + long(i));
            return;
        }
}

// The table wins over the process's environment, even with an empty value. The caller frees the
// returned copy with free, and cannot tell an unset name from an empty one.
char* show_EnvValue(const char* name) {
    const char* v = nullptr;
    for (auto& e : env().vars)
        if (e.first == name) v = e.second.c_str();
    if (!v) v = std::getenv(name);
    return strdup(v ? v : "");
}

// Replaces $NAME, ${NAME} and %NAME% by table values in one pass. Inserted values are not scanned
// again, so a value that contains a $ cannot expand further. The caller frees the result with
// glx_StringFree, and must expect null.
GlxChar* show_ExpandShowVariables(const GlxChar* text) {
    if (!text) return nullptr;
    std::u16string in = text, out;
    auto isname = [](char16_t c) { return c < 128 && (std::isalnum(int(c)) || c == u'_'); };
    // The table's value of a name, or false when the table has none.
    auto value = [](const std::u16string& name, std::u16string* v) {
        // Narrowing each character is lossless here, since isname admits only ASCII.
        std::string n(name.begin(), name.end());
        for (auto& e : env().vars)
            if (e.first == n) {
                GlxChar* u = glx_StringTryFromNative(e.second.c_str());
                if (!u) return false;
                *v = u;
                glx_StringFree(u);
                return true;
            }
        return false;
    };
    size_t i = 0;
    while (i < in.size()) {
        char16_t c = in[i];
        // A doubled sign stands for one literal sign: $$KV_FILE gives $KV_FILE, unexpanded.
        if ((c == u'$' || c == u'%') && i + 1 < in.size() && in[i + 1] == c) {
            out += c;
            i += 2;
            continue;
        }
        if (c == u'$' || c == u'%') {
            size_t b = i + 1;
            bool brace = c == u'$' && b < in.size() && in[b] == u'{';
            if (brace) b++;
            size_t e = b;
            while (e < in.size() && isname(in[e])) e++;
            // The % form needs its closing sign and ${ needs its brace, while a bare $NAME ends at
            // the first character that is no name character. In a%20b the name run is 20b with no
            // closing %, so the text stays as it is.
            bool closed = c == u'%' ? e < in.size() && in[e] == u'%' : !brace || (e < in.size() && in[e] == u'}');
            std::u16string v;
            if (e > b && closed && value(in.substr(b, e - b), &v)) {
                out += v;
                i = e + ((brace || c == u'%') ? 1 : 0);
                continue;
            }
        }
        // An unknown or unclosed name copies only its sign here; the following characters then go
        // through the loop as ordinary text.
        out += c;
        i++;
    }
    return glx_StringTryCreate(out.data(), out.size());
}

// Inherited entries that the table overrides are left out first, so the child does not get two
// entries of one name. The caller releases the array with show_FreeEnvp.
char** show_ChildEnvp() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; e++) {
        const char* eq = std::strchr(*e, '=');
        std::string name = eq ? std::string(*e, size_t(eq - *e)) : *e;
        bool over = false;
        for (auto& v : env().vars)
            if (v.first == name) over = true;
        if (!over) out.emplace_back(*e);
    }
    for (auto& v : env().vars) out.push_back(v.first + "=" + v.second);
    // The extra zeroed slot is the null terminator that show_FreeEnvp stops at.
    char** envp = static_cast<char**>(std::calloc(out.size() + 1, sizeof(char*)));
    if (!envp) return nullptr;
    for (size_t i = 0; i < out.size(); i++) envp[i] = strdup(out[i].c_str());
    return envp;
}

void show_FreeEnvp(char** envp) {
    for (char** e = envp; e && *e; e++) std::free(*e);
    std::free(envp);
}

// Clearing the exported flag along with the table makes the next show_ExportEnvironment fill in
// the installation variables again.
void show_EnvReset() {
    env().vars.clear();
    env().exported = 0;
    env().inArgCount = 0;
}

void show_ExportEnvironment() {
    // Callers run this before every link or fetch; after the first time it returns here, so
    // KV_RUN_DIR keeps the directory of that first call.
    if (env().exported) return;
    env().exported = 1;
    const ShowAppHooks* h = show_AppHooks();
    char path[PATH_MAX];
    std::string app;
    // readlink writes no terminating zero, hence the byte held back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = 0;
        app = path;
        size_t slash = app.rfind('/');
        // Keeps the slash for a program in the root: /opt/kv/show gives /opt/kv, but /show gives /
        // and not an empty string.
        app = slash == std::string::npos ? "" : app.substr(0, slash ? slash : 1);
    }
    show_SetEnv("KV_APP_DIR", app.c_str());
    char cwd[PATH_MAX];
    show_SetEnv("KV_RUN_DIR", getcwd(cwd, sizeof cwd) ? cwd : "");
    const char* home = std::getenv("HOME");
    show_SetEnv("KV_HOME_DIR", home ? home : "");
    GlxChar* startup = h->document_dir ? h->document_dir() : nullptr;
    show_SetEnv("KV_STARTUP_DIR", native(startup).c_str());
    glx_StringFree(startup);
    static const char* const joined[] = {"KV_DOCS_DIR", "KV_DEMOS_DIR", "KV_TUTORIALS_DIR", "KV_LOCALE_DIR",
                                         "KV_LOCALE", "KV_STYLE_DIR", "KV_PLAYERS_DIR"};
    for (const char* name : joined) {
        int found = 0;
        std::string v = setting(name, &found);
        if (!found) continue;
        // KV_LOCALE is exported as configured; the other settings are taken as paths below the
        // program's directory.
        bool plain = std::strcmp(name, "KV_LOCALE") == 0;
        show_SetEnv(name, plain ? v.c_str() : join(app, v).c_str());
        if (std::strcmp(name, "KV_PLAYERS_DIR") == 0) {
            // The players' directory goes after the inherited search path,
            // in the children's environment only.
            const char* old = std::getenv("PATH");
            // Starts from the inherited PATH, not the table's, so exporting again after
            // show_EnvReset does not append the directory twice.
            std::string p = old && *old ? std::string(old) + ":" + join(app, v) : join(app, v);
            show_SetEnv("PATH", p.c_str());
        }
    }
    int found = 0;
    std::string silent = setting("KV_PLAYERS_SILENT", &found);
    // Neither default silences alerts in show_FetchUrl, which looks for a leading 1.
    if (!found) silent = (h->view_only && h->view_only()) ? "2" : "0";
    show_SetEnv("KV_PLAYERS_SILENT", silent.c_str());
}

// Splits the typed text at blanks. "red  blue" with two spaces gives KV_IN_ARG_1=red,
// KV_IN_ARG_2=blue and a count of 2, while KV_IN_ARGS_CGI becomes red++blue, one plus per blank.
// Null text gives a count of 0 and removes the earlier words.
void show_ExportInput(const GlxChar* inArg) {
    std::string text = native(inArg);
    show_SetEnv("KV_IN_ARGS", text.c_str());
    std::string cgi = text;
    for (char& c : cgi)
        if (c == ' ' || c == '\t' || c == '\n') c = '+';
    show_SetEnv("KV_IN_ARGS_CGI", cgi.c_str());
    int n = 0;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) i++;
        if (i >= text.size()) break;
        size_t start = i;
        while (i < text.size() && !blank(text[i])) i++;
        n++;
        std::string name = "KV_IN_ARG_" + std::to_string(n);
        show_SetEnv(name.c_str(), text.substr(start, i - start).c_str());
    }
    // The words of a longer earlier text do not linger.
    for (int m = n + 1; m <= env().inArgCount; m++) show_UnsetEnv(("KV_IN_ARG_" + std::to_string(m)).c_str());
    // Must follow the removal loop, which needs the earlier count: after five words, a text of two
    // removes numbers 3 to 5.
    env().inArgCount = n;
    show_SetEnv("KV_IN_ARG_COUNT", std::to_string(n).c_str());
}

// Every variable is set on each call, with an empty string or 0 where there is no document or
// scene, so values of the one shown before do not remain.
void show_ExportDocument(Presentation* p, Scene* scene) {
    std::string name, label, dir, file, count = "0", desc;
    if (p) {
        GlxChar* doc = tool_DocumentPath(p);
        if (doc) {
            file = native(doc);
            GlxChar *n = nullptr, *f = nullptr, *d = nullptr;
            ft_GetFileAndPath(doc, &n, &f, &d);
            name = native(n);
            label = native(f);
            if (!label.empty() && label[0] == '#') label.erase(0, 1);
            dir = native(d);
            glx_StringFree(n);
            glx_StringFree(f);
            glx_StringFree(d);
            glx_StringFree(doc);
        }
        count = std::to_string(pres_SceneCount(p));
        desc = native(p->description);
    }
    show_SetEnv("KV_FILE_NAME", name.c_str());
    show_SetEnv("KV_FILE_LABEL", label.c_str());
    show_SetEnv("KV_FILE_DIR", dir.c_str());
    show_SetEnv("KV_FILE", file.c_str());
    show_SetEnv("KV_SCENE_COUNT", count.c_str());
    show_SetEnv("KV_DESCRIPTION", desc.c_str());
    // The temporary string lives until the call ends, and show_SetEnv copies it, so passing its
    // c_str is valid.
    show_SetEnv("KV_SCENE_NUM", scene ? std::to_string(uint32_t(scene->number)).c_str() : "0");
    show_SetEnv("KV_SCENE_ID", scene ? std::to_string(uint32_t(scene->id)).c_str() : "0");
    show_SetEnv("KV_SCENE_LABEL", scene ? native(scene->label).c_str() : "");
    show_SetEnv("KV_SCENE_TITLE", scene ? text_of(scene->title).c_str() : "");
    show_SetEnv("KV_SCENE_SUBTITLE", scene ? text_of(scene->subtitle).c_str() : "");
    show_SetEnv("KV_SCENE_FOOTER", scene ? text_of(scene->footer).c_str() : "");
}

// Tells show_FollowLink whether the typed text feeds the scene's action or is itself the address
// to follow.
int show_LinkUsesInArg(const LinkRecord* link) {
    if (!link) return 0;
    // Searching for the common prefix finds $KV_IN_ARGS, $KV_IN_ARG_COUNT and the numbered words
    // alike.
    auto has = [](const GlxChar* s) { return native(s).find("$KV_IN_ARG") != std::string::npos; };
    if (link->kind == LINK_LAUNCH) return has(link->program) || has(link->arguments) || has(link->directory);
    if (link->kind == LINK_TARGET) return has(link->url);
    return 0;
}
