// app_pref.cpp - the preference record, its table-driven reader and writer
// and the preference file.
//
// One table row per key drives everything: the key, the tag of its default
// in P_DEFAULTS, a parser (value text -> field), a default reader (resource
// value -> field) and a writer (field -> file text, or "" when the value
// equals the default).  "autosaveunit" only scales the period read before it.
#include "shell/app_pref.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drawing/dr_render.h"
#include "kit/glx.h"
#include "shell/app_config.h"
#include "shell/app_fsguard.h"
#include "shell/app_prefdlg.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "text/font_desc.h"

const char* const pref_FileName = "kavaleer.ini";
const char* const pref_FileFirstLine = "# Quorin personal preference save file\n";

static Preferences s_defaults, s_working, s_in_force;
static GlxChar* s_unit_names[6];     // full names 0..2, abbreviations 3..5

Preferences* pref_Defaults() { return &s_defaults; }
Preferences* pref_Working() { return &s_working; }
Preferences* pref_InForce() { return &s_in_force; }

void pref_InForceChanged() {
    // Image paints are written compressed when "compress" is on.
    rdr_SetImagePaintRasterType(s_in_force.compress);
}

void pref_Free(Preferences* p) {
    glx_StringFree(p->path);
    glx_StringFree(p->font.family);
    p->path = nullptr;
    p->font.family = nullptr;
}

void pref_Copy(Preferences* to, const Preferences* from) {
    if (to == from) return;
    pref_Free(to);
    *to = *from;
    to->path = glx_StringDup(from->path);
    to->font.family = glx_StringDup(from->font.family);
}

static int text_equal(const GlxChar* a, const GlxChar* b) {
    if (!a || !b) return a == b;
    return glx_StringCompare(a, b) == 0;
}

static int family_equal(const GlxChar* a, const GlxChar* b) {
    if (!a || !b) return a == b;
    return glx_StringCompareFolded(a, b) == 0;
}

int pref_Equal(const Preferences* a, const Preferences* b) {
    return a->morph == b->morph && a->backup == b->backup && a->lock == b->lock &&
           a->autosave == b->autosave && a->autosave_period == b->autosave_period &&
           a->show == b->show && a->compress == b->compress && a->thumbnails == b->thumbnails &&
           a->units == b->units && text_equal(a->path, b->path) &&
           family_equal(a->font.family, b->font.family) && a->font.size == b->font.size;
}

// ---- the table -------------------------------------------------------------

enum PrefField {
    PF_MORPH, PF_BACKUP, PF_LOCK, PF_AUTOSAVE, PF_PERIOD, PF_SHOW, PF_COMPRESS, PF_THUMBNAILS,
    PF_UNITS, PF_PATH, PF_FONT,
};

static int32_t* int_field(Preferences* p, int field) {
    switch (field) {
    case PF_MORPH: return &p->morph;
    case PF_BACKUP: return &p->backup;
    case PF_LOCK: return &p->lock;
    case PF_AUTOSAVE: return &p->autosave;
    case PF_PERIOD: return &p->autosave_period;
    case PF_SHOW: return &p->show;
    case PF_COMPRESS: return &p->compress;
    case PF_THUMBNAILS: return &p->thumbnails;
    case PF_UNITS: return &p->units;
    default: return nullptr;
    }
}

struct PrefRow {
    const char* key;
    const char* default_tag;                                   // null: none
    void (*parse)(Preferences* p, int field, const char* value);
    void (*read_default)(Preferences* p, int field, ResourceId dict, const char* tag);
    // The value's text when it differs from the default, else "".
    std::string (*write)(const Preferences* p, const Preferences* d, int field);
    int field;
};

static void parse_flag(Preferences* p, int f, const char* v) { *int_field(p, f) = (v[0] == 't' || v[0] == 'T'); }

static void parse_int(Preferences* p, int f, const char* v) {
    long long n = 0;
    const char* c = v;
    bool neg = false;
    if (*c == '-' || *c == '+') neg = (*c++ == '-');
    while (*c >= '0' && *c <= '9') {
        n = n * 10 + (*c++ - '0');
        if (n > 2147483647LL) { n = 2147483647LL; break; }
    }
    *int_field(p, f) = static_cast<int32_t>(neg ? -n : n);
}

static void parse_unit_word(Preferences* p, int, const char* v) {
    if (std::strcmp(v, "Minutes") == 0) {
        long long s = static_cast<long long>(p->autosave_period) * 60;
        p->autosave_period = static_cast<int32_t>(s > 2147483647LL ? 2147483647LL : s);
    }
}

static void parse_units(Preferences* p, int, const char* v) {
    if (v[0] >= '0' && v[0] <= '9') {
        long n = std::strtol(v, nullptr, 10);
        if (n >= 0 && n <= 2) p->units = static_cast<int32_t>(n);
    } else if (std::strcmp(v, "Inches") == 0) {
        p->units = 0;
    } else if (std::strcmp(v, "Cms") == 0) {
        p->units = 1;
    } else {
        p->units = 2;
    }
}

static void parse_path(Preferences* p, int, const char* v) {
    glx_StringFree(p->path);
    p->path = glx_StringFromNative(v);
}

static void parse_family(Preferences* p, int, const char* v) {
    glx_StringFree(p->font.family);
    p->font.family = glx_StringFromNative(v);
}

static void parse_size(Preferences* p, int, const char* v) {
    long n = std::strtol(v, nullptr, 10);
    if (n > 0 && n <= PREF_FONT_SIZE_MAX) p->font.size = static_cast<int32_t>(n);
}

static void default_flag(Preferences* p, int f, ResourceId d, const char* tag) {
    int b;
    if (app_ResBoolean(d, tag, &b)) *int_field(p, f) = b;
}

static void default_int(Preferences* p, int f, ResourceId d, const char* tag) {
    long n;
    if (app_ResInteger(d, tag, &n)) *int_field(p, f) = static_cast<int32_t>(n);
}

static void default_path(Preferences* p, int, ResourceId d, const char* tag) {
    if (GlxChar* s = app_ResString(d, tag)) {
        glx_StringFree(p->path);
        p->path = s;
    }
}

static void default_family(Preferences* p, int, ResourceId d, const char* tag) {
    if (GlxChar* s = app_ResString(d, tag)) {
        glx_StringFree(p->font.family);
        p->font.family = s;
    }
}

static void default_size(Preferences* p, int, ResourceId d, const char* tag) {
    long n;
    if (app_ResInteger(d, tag, &n) && n > 0 && n <= PREF_FONT_SIZE_MAX) p->font.size = static_cast<int32_t>(n);
}

static std::string write_flag(const Preferences* p, const Preferences* d, int f) {
    int32_t v = *int_field(const_cast<Preferences*>(p), f);
    if (v == *int_field(const_cast<Preferences*>(d), f)) return "";
    return v ? "true\n" : "false\n";
}

static std::string write_int(const Preferences* p, const Preferences* d, int f) {
    int32_t v = *int_field(const_cast<Preferences*>(p), f);
    if (v == *int_field(const_cast<Preferences*>(d), f)) return "";
    return std::to_string(v) + "\n";
}

// A path that holds a blank could not be read back (a value ends at the
// first blank), so such a path is not written.  A path is written whenever
// it differs from the default, also when the default has none.
static std::string write_path(const Preferences* p, const Preferences* d, int) {
    if (!p->path || text_equal(p->path, d->path)) return "";
    std::string s = glx_StringToStd(p->path);
    if (s.empty() || s.find_first_of("\r\n") != std::string::npos) return "";
    return s + "\n";
}

static std::string write_family(const Preferences* p, const Preferences* d, int) {
    if (!p->font.family || family_equal(p->font.family, d->font.family)) return "";
    std::string s = glx_StringToStd(p->font.family);
    // A family may hold blanks ("DejaVu Sans"): the value is the rest of
    // its line.  Line breaks cannot be kept.
    if (s.empty() || s.find_first_of("\r\n") != std::string::npos) return "";
    return s + "\n";
}

static std::string write_size(const Preferences* p, const Preferences* d, int) {
    if (p->font.size == d->font.size) return "";
    return std::to_string(p->font.size) + "\n";
}

// ORDER: the file's key order.
static const PrefRow s_rows[] = {
    {.key = "morph", .default_tag = "P_MORPH_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_MORPH},
    {.key = "backup", .default_tag = "P_BACKUP_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_BACKUP},
    {.key = "lock", .default_tag = "P_LOCK_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_LOCK},
    {.key = "autosave", .default_tag = "P_AUTOSAVE_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_AUTOSAVE},
    {.key = "autosaveperiod", .default_tag = "P_AUTOSAVE_PERIOD_DEFAULT", .parse = parse_int, .read_default = default_int, .write = write_int, .field = PF_PERIOD},
    {.key = "autosaveunit", .default_tag = nullptr, .parse = parse_unit_word, .read_default = nullptr, .write = nullptr, .field = PF_PERIOD},
    {.key = "units", .default_tag = "P_UNITS_DEFAULT", .parse = parse_units, .read_default = default_int, .write = write_int, .field = PF_UNITS},
    {.key = "show", .default_tag = "P_SHOW_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_SHOW},
    {.key = "path", .default_tag = "P_PATH_DEFAULT", .parse = parse_path, .read_default = default_path, .write = write_path, .field = PF_PATH},
    {.key = "font_family", .default_tag = "P_FONT_DEFAULT", .parse = parse_family, .read_default = default_family, .write = write_family, .field = PF_FONT},
    {.key = "font_size", .default_tag = "P_FONT_SIZE_DEFAULT", .parse = parse_size, .read_default = default_size, .write = write_size, .field = PF_FONT},
    {.key = "compress", .default_tag = "P_COMPRESS_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_COMPRESS},
    {.key = "thumbnails", .default_tag = "P_THUMBNAILS_DEFAULT", .parse = parse_flag, .read_default = default_flag, .write = write_flag, .field = PF_THUMBNAILS},
};
static_assert(sizeof s_rows / sizeof s_rows[0] == PREF_ROW_COUNT, "preference table rows");

// ---- defaults ----------------------------------------------------------------

static void builtin_defaults(Preferences* p) {
    pref_Free(p);
    *p = Preferences{};
    p->morph = 1;
    p->backup = 1;
    p->autosave = 0;
    p->autosave_period = 300;
    p->show = 1;
    p->compress = 1;
    p->thumbnails = 1;
    p->units = 0;
    p->font.family = glx_StringFromNative("Arial");
    p->font.size = 18;
}

static const char* const s_unit_tags[6] = {"P_INCHES", "P_CM", "P_POINTS", "P_A_INCHES", "P_A_CM", "P_A_POINTS"};
static const char* const s_unit_builtin[6] = {"Inches", "Centimeters", "Points", "in", "cm", "pt"};

void pref_LoadDefaults() {
    builtin_defaults(&s_defaults);
    for (int i = 0; i < 6; i++) {
        glx_StringFree(s_unit_names[i]);
        s_unit_names[i] = glx_StringFromNative(s_unit_builtin[i]);
    }
    ResourceId file = app_OpenResourceFile("pref.vr");
    if (!file) return;
    ResourceId dict = app_ResChild(file, "P_DEFAULTS");
    if (dict) {
        for (const PrefRow& r : s_rows)
            if (r.read_default) r.read_default(&s_defaults, r.field, dict, r.default_tag);
    }
    ResourceId names = app_ResChild(file, "P_UNIT_NAMES");
    for (int i = 0; names && i < 6; i++) {
        if (GlxChar* s = app_ResString(names, s_unit_tags[i])) {
            glx_StringFree(s_unit_names[i]);
            s_unit_names[i] = s;
        }
    }
    app_CloseResourceFile(file);
}

const GlxChar* pref_UnitName(int unit, int full) {
    if (unit < 0 || unit > 2) return nullptr;
    return s_unit_names[full ? unit : unit + 3];
}

// ---- the file text ---------------------------------------------------------

int pref_ParseText(const char* text, size_t length, Preferences* into) {
    // Lines apply in file order.  The reading stops at the first damaged
    // line (a NUL byte, not text, or more than PREF_LINE_MAX characters):
    // the lines before it stay applied and the caller is told.
    size_t pos = 0;
    while (pos < length) {
        size_t end = pos;
        while (end < length && text[end] != '\n' && text[end] != '\r') end++;
        if (end - pos > PREF_LINE_MAX || std::memchr(text + pos, 0, end - pos)) return -1;
        std::string l(text + pos, end - pos);
        pos = end + 1;
        // The key is the first word; the value is the rest of the line
        // without its outer blanks (a font family may hold blanks).
        std::string words[2];
        int n = 0;
        size_t i = 0;
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) i++;
        size_t s = i;
        while (i < l.size() && l[i] != ' ' && l[i] != '\t') i++;
        if (i > s) words[n++] = l.substr(s, i - s);
        while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) i++;
        size_t e = l.size();
        while (e > i && (l[e - 1] == ' ' || l[e - 1] == '\t')) e--;
        if (e > i) words[n++] = l.substr(i, e - i);
        if (n < 2 || words[0][0] == '#') continue;
        for (const PrefRow& r : s_rows)
            if (strcasecmp(words[0].c_str(), r.key) == 0) r.parse(into, r.field, words[1].c_str());
    }
    return 0;
}

std::string pref_FormatText(const Preferences* values, const Preferences* defaults) {
    std::string out = pref_FileFirstLine;
    for (const PrefRow& r : s_rows) {
        if (!r.write) continue;
        std::string v = r.write(values, defaults, r.field);
        if (!v.empty()) out += std::string(r.key) + "   " + v;
    }
    return out;
}

// ---- the file ----------------------------------------------------------------

// kavaleer.ini in the user's home folder: $HOME, else the home folder of
// the user's account.
std::string pref_UserFilePath() {
    std::string dir;
    if (const char* home = std::getenv("HOME"); home && home[0]) {
        dir = home;
    } else {
        GlxPath* h = nullptr;
        glx_Guard([&] { h = glx_HomeDirectory(); });
        if (h) dir = glx_PathToStd(h);
        glx_PathDestroy(h);
    }
    if (dir.empty()) return std::string();
    if (dir.back() != '/') dir += '/';
    return dir + pref_FileName;
}

std::string pref_StartupFilePath() {
    GlxPath* dir = glx_StartupDirectory();
    std::string p = dir ? glx_PathToStd(dir) + "/" + pref_FileName : std::string(pref_FileName);
    glx_PathDestroy(dir);
    return p;
}

// Reads a whole small file; false when it cannot be read or is too large
// to be a preference file.
static bool read_file(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out->append(buf, n);
        if (out->size() > (1u << 20)) { ok = false; break; }
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

// Where earlier versions kept the file: $XDG_CONFIG_HOME (else
// ~/.config)/kavalerion/kavaleer.ini.
static std::string earlier_file_path() {
    std::string dir;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') dir = x;
    else if (const char* home = std::getenv("HOME"); home && home[0]) dir = std::string(home) + "/.config";
    return dir.empty() ? std::string() : dir + "/kavalerion/" + pref_FileName;
}

static int read_preferences() {
    pref_LoadDefaults();
    pref_Copy(&s_working, &s_defaults);
    pref_Copy(&s_in_force, &s_defaults);
    pref_InForceChanged();
    // The file of the folder the program started in; where that folder
    // has none, the file the dialog writes in the home folder (else the
    // preferences a user saved would not be in force after a start in
    // another folder).
    std::string path = pref_StartupFilePath();
    if (access(path.c_str(), R_OK) != 0) path = pref_UserFilePath();
    // Earlier versions kept the file in the desktop's settings folder: a
    // user's saved preferences stay in force until the dialog writes them
    // to the home folder.
    if (path.empty() || access(path.c_str(), R_OK) != 0) path = earlier_file_path();
    if (path.empty() || access(path.c_str(), R_OK) != 0) return 0;
    std::string text;
    Preferences read{};
    pref_Copy(&read, &s_defaults);
    int rc = -1;
    // A file that cannot be read to its end, or a damaged line, is told
    // (PREF1003); what was read before it stays in force.
    bool whole = read_file(path, &text);
    rc = pref_ParseText(text.data(), text.size(), &read);
    if (!whole) rc = -1;
    pref_Copy(&s_in_force, &read);
    pref_Copy(&s_working, &read);
    pref_InForceChanged();
    if (rc != 0) app_ShellNotice("PREF1003", nullptr, 1);
    pref_Free(&read);
    return rc;
}

int preferences_read() {
    int rc = read_preferences();
    // A preferences dialog made before shows what was read, not the
    // values of before.
    pref_DialogReset();
    return rc;
}

bool pref_MakeFolders(const std::string& dir) {
    if (dir.empty()) return false;
    for (size_t pos = 1; pos <= dir.size(); pos++) {
        if (pos < dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        struct stat st{};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

int preferences_write() {
    std::string path = pref_UserFilePath();
    if (path.empty() || path.find("://") != std::string::npos) {
        app_ShellNotice("PREF1004", nullptr, 0);
        return -1;
    }
    bool ok = true;
    std::string text = pref_FormatText(&s_working, &s_defaults);
    // Written beside the file and renamed over it, so a failed write never
    // leaves half a file.
    std::string tmp = path + ".new";
    if (ok) {
        GlxPath* tp = glx_PathFromNative(tmp.c_str());
        GlxPath* fp = glx_PathFromNative(path.c_str());
        ok = glx_Guard([&] {
            GlxFileStream* s = glx_FileStreamOpen(tp, GLX_FILE_WRITE);
            try {
                glx_FileStreamWrite(s, text.data(), text.size());
            } catch (...) {
                try { glx_FileStreamClose(s); } catch (...) {}
                throw;
            }
            glx_FileStreamClose(s);
            GlxChar* kp = glx_PathToString(tp);
            app_SetFileMode(kp, 0600);
            glx_StringFree(kp);
            glx_FileRename(tp, fp);
        });
        if (!ok) glx_Guard([&] { glx_FileRemove(tp); });
        glx_PathDestroy(tp);
        glx_PathDestroy(fp);
    }
    if (!ok) {
        app_ShellNotice("PREF1004", nullptr, 0);
        return -1;
    }
    return 0;
}

// ---- getters -----------------------------------------------------------------

int pref_Morph() { return s_in_force.morph; }
int pref_Backup() { return s_in_force.backup; }
int pref_Lock() { return s_in_force.lock; }
int pref_Autosave() { return s_in_force.autosave; }
int pref_AutosavePeriod() { return s_in_force.autosave_period; }
int pref_Show() { return s_in_force.show; }
int pref_Compress() { return s_in_force.compress; }
int pref_Thumbnails() { return s_in_force.thumbnails; }
int pref_Units() { return s_in_force.units; }
const PrefFont* pref_Font() { return &s_in_force.font; }

const FontDesc* pref_FontDesc() {
    static FontDesc desc{};
    glx_StringFree(desc.kept_name);
    desc = FontDesc{};
    FontFace* face = font_FindFaceOrDefault(s_in_force.font.family ? s_in_force.font.family : u"Arial");
    font_DescInit(face, &desc);
    if (s_in_force.font.size > 0) font_DescSetSize(&desc, static_cast<uint32_t>(s_in_force.font.size));
    if (face == font_DefaultFace() && s_in_force.font.family) desc.kept_name = glx_StringDup(s_in_force.font.family);
    return &desc;
}

GlxChar* pref_DocumentDirFor(const GlxChar* path) {
    GlxPath* start = glx_StartupDirectory();
    GlxPath* joined = glx_PathCopy(start);
    if (path && path[0]) {
        GlxPath* tail = glx_PathFromString(path);
        glx_PathExpand(tail);
        glx_PathJoin(joined, tail);
        glx_PathDestroy(tail);
    }
    GlxFileAttributes attrs{};
    bool ok = glx_Guard([&] { glx_FileGetAttributes(joined, &attrs); }) && attrs.is_directory &&
              glx_FileAccess(joined, GLX_ACCESS_EXISTS);
    GlxChar* result;
    if (ok) {
        result = glx_PathToString(joined);
    } else {
        app_ShellNotice("PREF1002", nullptr, 1);
        result = glx_PathToString(start);
    }
    glx_PathDestroy(joined);
    glx_PathDestroy(start);
    return result;
}

GlxChar* pref_DocumentDir() { return pref_DocumentDirFor(s_in_force.path); }

GlxChar* pref_AutosaveFolder() {
    // The preferred document folder, when one is set and is a folder.
    if (s_in_force.path && s_in_force.path[0]) {
        GlxPath* joined = glx_StartupDirectory();
        GlxPath* tail = glx_PathFromString(s_in_force.path);
        glx_PathExpand(tail);
        glx_PathJoin(joined, tail);
        glx_PathDestroy(tail);
        GlxFileAttributes attrs{};
        bool ok = glx_Guard([&] { glx_FileGetAttributes(joined, &attrs); }) && attrs.is_directory;
        GlxChar* result = ok ? glx_PathToString(joined) : nullptr;
        glx_PathDestroy(joined);
        if (result) return result;
    }
    // Else the user's data folder, made for the user alone when missing.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return nullptr;
        base = std::string(home) + "/.local/share";
    }
    std::string folder = base + "/kavalerion";
    if (!pref_MakeFolders(folder)) return nullptr;
    return glx_StringFromNative(folder.c_str());
}

GlxPath* pref_DocumentDirPath() {
    GlxChar* s = pref_DocumentDir();
    GlxPath* p = nullptr;
    if (!glx_Guard([&] { p = glx_PathFromString(s); })) p = glx_StartupDirectory();
    glx_StringFree(s);
    return p;
}
