// spell_glue.cpp - starting the engine lazily, checking a word for the
// speller dialog, keeping the user dictionary, shutting down at exit.
#include "spell/spell_glue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/exit.h"
#include "core/util_str.h"
#include "kit/glx.h"
#include "kit/glx_dialog.h"
#include "kit/glx_window_owner.h"
#include "spell/spell_engine.h"
#include "spell/spell_file.h"
#include "spell/spell_userdict.h"

namespace {

constexpr const char* kUserDictName = "quorin_dict";

// The glue's state: one per process, like the program's one speller.
struct SpellGlue {
    int started;
    int dict_changed;
    ManagerBlock* client_block;
    ManagerBlock* user_dict_block;
    const char* lexicon_file;
    int language;
    uint32_t variants;
    uint16_t client;
    int reported;            // the lexicon failure was reported
    int registered;          // the shut-down callback is registered
    CheckerBlock checker;
    std::string lexicon_dir;
    std::string work_dir;
    bool lexicon_dir_known, work_dir_known;
    SpellGlueHooks hooks;
    // The suggestions made for words the lexicon does not hold, by the word
    // as checked: a word met again (a name, a term) is verified again but
    // its suggestions are not made twice.  Emptied when the user
    // dictionary changes and at shut-down.
    struct Unknown {
        char word[SPELL_WORD_BUF];
        int status;
        std::string text;
    } unknown[512];
};
SpellGlue g_glue;

// The word's entry, or the place for it: eight places from the word's hash
// on, the word's own or the first free one, else the first of them.
SpellGlue::Unknown& unknown_slot(const char* word) {
    uint32_t h = 2166136261u;
    for (const char* p = word; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    const uint32_t start = (h ^ (h >> 9)) & 511;
    for (uint32_t i = 0; i < 8; ++i) {
        SpellGlue::Unknown& u = g_glue.unknown[(start + i) & 511];
        if (!u.word[0] || std::strcmp(u.word, word) == 0) return u;
    }
    return g_glue.unknown[start];
}

void forget_unknown_words() {
    for (SpellGlue::Unknown& u : g_glue.unknown) {
        u.word[0] = '\0';
        u.text.clear();
    }
}

int default_config_value(const char* name, char* buf, size_t size) {
    std::string value;
    if (std::strcmp(name, "KV_LOCALE") == 0) {
        std::string lang = glx_UserLanguage();
        value = (lang == "fr" || lang == "de" || lang == "ja") ? lang : "C";
    } else if (std::strcmp(name, "KV_LOCALE_DIR") == 0) {
        std::string base;
        if (!glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", "KV_LOCALE_DIR", &base)) base = "./locale";
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        char loc[16] = "C";
        default_config_value("KV_LOCALE", loc, sizeof loc);
        value = base + "/" + loc;
    } else if (!glx_SettingsQueryCurrent("Software\\Zentrope\\Kavalerion", name, &value)) {
        return 0;
    }
    if (value.size() + 1 > size) return 0;
    std::memcpy(buf, value.c_str(), value.size() + 1);
    return static_cast<int>(value.size() + 1);
}

void default_notify(const char* message) {
    GlxNotice* n = glx_NoticeCreate();
    GlxChar* text = glx_StringFromNative(message);
    glx_NoticeSetText(n, text);
    glx_StringFree(text);
    glx_WindowFollowTopmost(&n->dialog.window);
    glx_NoticeOpen(n);
    // A message of the shut-down comes after the last window: the log keeps it.
    std::fprintf(stderr, "kavaleer: %s\n", message);
}

int config_value(const char* name, char* buf, size_t size) {
    return (g_glue.hooks.config_value ? g_glue.hooks.config_value : default_config_value)(name, buf, size);
}

void notify(const char* message) { (g_glue.hooks.notify ? g_glue.hooks.notify : default_notify)(message); }

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void release_block(ManagerBlock*& b) {
    std::free(b);
    b = nullptr;
}

void shutdown_callback(void*) { spl_Shutdown(); }

// Program text (UTF-8) to the engine's character set; false when it does
// not fit the buffer or has characters the engine cannot hold.
bool to_engine(const std::string& utf8, char* out, size_t cap, int language) {
    if (utf8.size() >= cap) return false;
    GlxChar* s = glx_StringTryFromNative(utf8.c_str());
    if (!s) return false;
    size_t len = 0;
    char* cp = nullptr;
    try {
        cp = glx_StringToCharset(s, GLX_CHARSET_WINDOWS1252, &len);
    } catch (...) {
        cp = nullptr;
    }
    glx_StringFree(s);
    if (!cp) return false;
    bool ok = len < cap && spell_convert_text(cp, len, out, 1, language) == 0;
    glx_MemFree(cp);
    return ok;
}

// The code points of Windows-1252's bytes 0x80..0x9F (0: unassigned).
const uint16_t kHigh1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// A kit string straight into the engine's character set (Windows-1252,
// then the engine's table); false when a character has no byte there or
// the word does not fit.
bool kit_to_engine(const GlxChar* word, char* out, size_t cap, int language) {
    size_t n = 0;
    for (const GlxChar* p = word; *p; ++p) {
        if (n + 1 >= cap) return false;
        char16_t c = *p;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out[n++] = static_cast<char>(c);
            continue;
        }
        int b = -1;
        for (int i = 0; i < 32; ++i)
            if (kHigh1252[i] == c) b = 0x80 + i;
        if (b < 0) return false;
        out[n++] = static_cast<char>(b);
    }
    out[n] = '\0';
    return spell_convert_text(out, n, out, 1, language) == 0;
}

std::string from_engine(const char* text, int language) {
    char buf[512];
    size_t n = std::strlen(text);
    if (n >= sizeof buf || spell_convert_text(text, n, buf, 0, language) != 0) return std::string();
    GlxChar* s = glx_StringFromCharset(buf, n, GLX_CHARSET_WINDOWS1252);
    std::string out = glx_StringToStd(s);
    glx_StringFree(s);
    return out;
}

void open_user_dictionary() {
    ManagerBlock* b = g_glue.user_dict_block;
    const char* work = tool_SpellWorkDir();
    if (!work) {
        release_block(g_glue.user_dict_block);
        return;
    }
    b->command = SPELL_DM_OPEN;
    b->size = 4;
    b->language = g_glue.checker.language;
    b->client = g_glue.client;
    std::snprintf(b->work_dir, sizeof b->work_dir, "%s", work);
    std::snprintf(b->dir, sizeof b->dir, "%s", work);
    std::snprintf(b->name, sizeof b->name, "%s", kUserDictName);
    int fd;
    if (spell_file_open(b->dir, b->name, &fd, SPELL_OPEN_READ) == 0) {
        b->kind = 3;
        spell_file_close(fd);
    } else {
        b->kind = 2;
    }
    if (spell_dict_request(b, &g_glue.checker) == 8) {
        release_block(g_glue.user_dict_block);
        return;
    }
    g_glue.dict_changed = 0;
}

// Why a save failed, for the user: from the detail the save left.
const char* save_failure_reason(const SpellStatus& st) {
    switch (st.detail) {
        case 1012: return "the file could not be made there (is the folder writable?)";
        case 1011: return "the file could not be written (is the disk full?)";
        case 1030: return "there was not enough memory";
        default: return "the dictionary could not be written";
    }
}

// A private folder of its own under the system's temporary folder for a
// dictionary that could not be saved where it belongs; false when none
// can be made.
bool make_rescue_dir(std::string* dir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string templ = base + "/kavalerion-words-XXXXXX";
    if (templ.size() + 2 + std::strlen(kUserDictName) >= SPELL_PATH_MAX) return false;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return false;
    *dir = std::string(buf.data()) + "/";
    return true;
}

// Saves a changed user dictionary and closes it.  A save that fails where
// the dictionary belongs (the folder no longer writable, the disk full) is
// made again in a private folder under the temporary folder, and the user
// is told where the words went; only when that fails too are the session's
// changes given up, and the user is told that as well.
void close_user_dictionary() {
    ManagerBlock* b = g_glue.user_dict_block;
    b->client = g_glue.client;
    if (g_glue.dict_changed) {
        b->command = SPELL_DM_SAVE_SORTED;
        std::memcpy(b->save_dir, b->dir, sizeof b->save_dir);
        std::memcpy(b->save_name, b->name, sizeof b->save_name);
        b->format = 3;
        if (spell_dict_request(b, &g_glue.checker) != 0) {
            const std::string where = std::string(b->dir) + b->name;
            const std::string reason = save_failure_reason(b->status);
            std::string rescue;
            bool rescued = false;
            if (make_rescue_dir(&rescue)) {
                b->command = SPELL_DM_SAVE_SORTED;
                std::snprintf(b->save_dir, sizeof b->save_dir, "%s", rescue.c_str());
                std::snprintf(b->save_name, sizeof b->save_name, "%s", kUserDictName);
                b->format = 3;
                rescued = spell_dict_request(b, &g_glue.checker) == 0;
                if (!rescued) ::rmdir(rescue.c_str());
            }
            std::string msg = "Your spelling dictionary could not be saved to \"" + where + "\": " + reason + ". ";
            if (rescued)
                msg += "Its words were saved to \"" + rescue + kUserDictName + "\" instead: move that file to \"" +
                       where + "\" to keep them.";
            else
                msg += "No other place could be found for it: the words added or removed since the program "
                       "started are lost.";
            notify(msg.c_str());
        }
    }
    b->command = SPELL_DM_CLOSE;
    if (spell_dict_request(b, &g_glue.checker) != 0) {
        // Saved nowhere (and reported): close without the changes.
        b->command = SPELL_DM_CLOSE_DISCARD;
        spell_dict_request(b, &g_glue.checker);
    }
}

// A French, Italian or Catalan word whose elided article was written
// without its apostrophe ("lhomme") is answered with the word after the
// article ("homme") and the article kept apart; the dialog replaces the
// whole word, so the offer carries the article back, with the capitals the
// word was written with ("LHOMME": "L'HOMME").  Empty when the reply was
// not such a word.
std::string with_restored_article(const CheckerBlock& c, const char* alt) {
    if (!(c.word_flags & 0x2000) || !c.context || !c.context->record || !c.context->state) return std::string();
    const size_t p = strnlen(c.prefix_text, sizeof c.prefix_text);
    if (p != 2 || c.prefix_text[1] != '\'') return std::string();
    const size_t n = std::strlen(alt);
    if (n == 0 || p + n > SPELL_MAX_WORD || std::strncmp(alt, c.prefix_text, p) == 0) return std::string();
    char out[SPELL_WORD_BUF];
    std::memcpy(out, c.prefix_text, p);
    std::memcpy(out + p, alt, n + 1);
    // The word's capitals, counted without the apostrophe: those after its
    // first letter move one place on.
    const WordRecord* wr = c.context->record;
    SpellMask mask{};
    for (int i = 0; i < SPELL_MAX_WORD - 1; ++i)
        if (spell_mask_test(&wr->word_case_mask, i)) spell_mask_set(&mask, i == 0 ? 0 : i + 1);
    spell_apply_case(out, static_cast<int>(p + n), wr->word_case, &mask, 0, c.context->state->class_table);
    return out;
}

void append_alternatives(std::string* text, int language) {
    const CheckerBlock& c = g_glue.checker;
    for (int i = 0; i < c.alt_count && i < SPELL_ALT_MAX; ++i) {
        int off = c.alt_offsets[i];
        if (off < 0 || off >= SPELL_ALT_SIZE) continue;
        std::string alt = from_engine(c.alt_text + off, language);
        if (alt.empty()) continue;
        if (text->size() + alt.size() + 2 < 2048) {
            *text += alt;
            *text += ' ';
        }
    }
}

}  // namespace

void spl_SetHooks(const SpellGlueHooks* hooks) {
    if (hooks) g_glue.hooks = *hooks;
    else g_glue.hooks = SpellGlueHooks{};
}

void spl_SelectLexicon() {
    if (g_glue.lexicon_file) return;
    char locale[64] = "";
    config_value("KV_LOCALE", locale, sizeof locale);
    if (util_strcasecmp(locale, "fr") == 0) {
        g_glue.lexicon_file = "ifrf9531.dat", g_glue.language = 5, g_glue.variants = 0xA0;
    } else if (util_strcasecmp(locale, "de") == 0) {
        g_glue.lexicon_file = "igrf9521.dat", g_glue.language = 6, g_glue.variants = 0xC0;
    } else {
        g_glue.lexicon_file = "ienm9522.dat", g_glue.language = 16, g_glue.variants = 0x80;
    }
}

const char* tool_SpellLexiconDir() {
    if (g_glue.lexicon_dir_known) return g_glue.lexicon_dir.c_str();
    char buf[256];
    if (config_value("KV_LOCALE_DIR", buf, sizeof buf) <= 0) return nullptr;
    std::string dir = buf;
    if (!dir.empty() && dir[0] != '/') {
        GlxPath* prog = glx_ProgramDirectory();
        GlxChar* s = glx_PathToString(prog);
        dir = glx_StringToFileName(s) + "/" + dir;
        glx_StringFree(s);
        glx_PathDestroy(prog);
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    spl_SelectLexicon();
    // A locale folder without lexicons uses the neutral folder beside it.
    if (!file_exists(dir + "/" + g_glue.lexicon_file)) {
        size_t cut = dir.rfind('/');
        std::string neutral = (cut == std::string::npos ? std::string(".") : dir.substr(0, cut)) + "/C";
        if (file_exists(neutral + "/" + g_glue.lexicon_file)) dir = neutral;
    }
    g_glue.lexicon_dir = dir + "/";
    g_glue.lexicon_dir_known = true;
    return g_glue.lexicon_dir.c_str();
}

const char* tool_SpellWorkDir() {
    if (g_glue.work_dir_known) return g_glue.work_dir.c_str();
    GlxPath* p = glx_ConfigDirectory();
    GlxChar* s = glx_PathToString(p);
    std::string dir = glx_StringToFileName(s);
    glx_StringFree(s);
    glx_PathDestroy(p);
    if (dir.empty()) return nullptr;
    // The folder holds the user's words and the work files: private to the user.
    std::string partial;
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
    (void)partial;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    if (dir.size() + 2 > SPELL_PATH_MAX - 20) return nullptr;
    g_glue.work_dir = dir + "/";
    g_glue.work_dir_known = true;
    return g_glue.work_dir.c_str();
}

int spl_Start() {
    if (g_glue.started) return 1;
    spl_SelectLexicon();
    CheckerBlock& c = g_glue.checker;
    if (c.context) {
        c.command = SPELL_CMD_TERMINATE;
        spell_check_request("", &c);
    }
    std::memset(&c, 0, sizeof c);
    c.command = SPELL_CMD_INIT;
    c.language = static_cast<uint8_t>(g_glue.language);
    c.variants = g_glue.variants;
    c.trim_words = 1;
    c.cache_size = 8192;
    const char* dir = tool_SpellLexiconDir();
    bool dir_ok = dir && std::strlen(dir) < sizeof c.lexicon_dir;
    if (dir_ok) std::snprintf(c.lexicon_dir, sizeof c.lexicon_dir, "%s", dir);
    std::snprintf(c.lexicon_name, sizeof c.lexicon_name, "%s", g_glue.lexicon_file);
    if (!dir_ok || spell_check_request("", &c) != 0) {
        g_glue.started = 0;
        if (!g_glue.reported) {
            g_glue.reported = 1;
            char msg[600];
            std::snprintf(msg, sizeof msg,
                          "The spelling checker cannot check: the lexicon \"%s\" in \"%s\" is missing, "
                          "unreadable or not a lexicon of this language.",
                          g_glue.lexicon_file, dir ? dir : "");
            notify(msg);
        }
        return 0;
    }
    g_glue.client_block = static_cast<ManagerBlock*>(std::calloc(1, sizeof(ManagerBlock)));
    if (!g_glue.client_block) return 0;
    g_glue.user_dict_block = static_cast<ManagerBlock*>(std::calloc(1, sizeof(ManagerBlock)));
    g_glue.client_block->command = SPELL_DM_OPEN_CLIENT;
    if (spell_dict_request(g_glue.client_block, nullptr) == 8) {
        release_block(g_glue.client_block);
        release_block(g_glue.user_dict_block);
        return 0;
    }
    g_glue.client = g_glue.client_block->client;
    c.client = g_glue.client;
    if (g_glue.user_dict_block) open_user_dictionary();
    g_glue.started = 1;
    if (!g_glue.registered) {
        g_glue.registered = 1;
        exit_register(shutdown_callback, nullptr);
    }
    return 1;
}

int spl_Available() { return g_glue.started; }

void spl_CheckWord(const GlxChar* word, SpellCheckResult* result) {
    if (!result) return;
    result->status = SPELL_STATUS_OK;
    result->suggestions = nullptr;
    if (!g_glue.started && !spl_Start()) {
        result->status = SPELL_STATUS_UNAVAILABLE;
        return;
    }
    if (!word) return;
    char engine_word[512];
    // Longer than the engine takes, or not in its character set: accepted
    // without a look-up (the engine holds words of at most 64 characters).
    if (!kit_to_engine(word, engine_word, sizeof engine_word, g_glue.checker.language)) return;
    if (std::strlen(engine_word) > SPELL_MAX_WORD) return;
    CheckerBlock& c = g_glue.checker;
    c.command = SPELL_CMD_VERIFY;
    c.language = static_cast<uint8_t>(g_glue.language);
    c.variants = g_glue.variants;
    c.trim_words = 1;
    c.verify_option = 0;
    c.suggest_no_pause = 1;   // every pass in one request, the whole list ranked together
    c.suggest_pause_each = 0;
    int reply = spell_check_request(engine_word, &c);
    SpellGlue::Unknown* unknown = nullptr;
    if (reply == 11) {
        unknown = &unknown_slot(engine_word);
        if (std::strcmp(unknown->word, engine_word) == 0) {
            result->status = unknown->status;
            if (!unknown->text.empty()) result->suggestions = glx_StringFromNative(unknown->text.c_str());
            return;
        }
    }
    std::string text;
    // The user's own words close to an unknown one come first ("zebrafisk":
    // "zebrafish" of the user dictionary), then the lexicon's.
    std::string user_text;
    if (reply == 11 && g_glue.client) {
        c.command = SPELL_CMD_USER_SUGGEST;
        int r = spell_check_request("", &c);
        for (int guard = 0; r == 20 && guard < 8; ++guard) {
            c.command = SPELL_CMD_CONTINUE;
            r = spell_check_request("", &c);
        }
        append_alternatives(&user_text, g_glue.language);
    }
    for (int guard = 0; guard < 64; ++guard) {
        if (reply == 2) {
            if (c.alt_count > 0) {
                const std::string whole = with_restored_article(c, c.alt_text + c.alt_offsets[0]);
                std::string alt = from_engine(whole.empty() ? c.alt_text + c.alt_offsets[0] : whole.c_str(),
                                              g_glue.language);
                if (!alt.empty()) text = alt + " ";
            }
            result->status = SPELL_STATUS_SUGGEST;
            break;
        }
        if (reply == 3) {
            result->status = SPELL_STATUS_WRONG;
            break;
        }
        if (reply == 11) {
            c.command = SPELL_CMD_SUGGEST;
            reply = spell_check_request("", &c);
            continue;
        }
        if (reply == 20) {
            // The list grows from call to call: it is read once at the end.
            c.command = SPELL_CMD_CONTINUE;
            reply = spell_check_request("", &c);
            continue;
        }
        if (reply == 21 || reply == 22) {
            text = user_text;
            std::string lexicon_text;
            append_alternatives(&lexicon_text, g_glue.language);
            // A group of words joined by hyphens or slashes with one wrong
            // part: the offers for that part joined with the others first
            // ("norht-south": "north-south").
            if (std::strchr(c.word, '-') || std::strchr(c.word, '/')) {
                c.command = SPELL_CMD_MULTIPART;
                spell_check_request("", &c);
                std::string group_text;
                append_alternatives(&group_text, g_glue.language);
                lexicon_text = group_text + lexicon_text;
            }
            // The lexicon's words after the user's, each once.
            size_t at = 0;
            while (at < lexicon_text.size()) {
                size_t end = lexicon_text.find(' ', at);
                if (end == std::string::npos) end = lexicon_text.size();
                const std::string w = lexicon_text.substr(at, end - at);
                if (!w.empty() && (" " + text).find(" " + w + " ") == std::string::npos) text += w + " ";
                at = end + 1;
            }
            result->status = !text.empty() ? SPELL_STATUS_SUGGEST : SPELL_STATUS_WRONG;
            break;
        }
        break;   // 4, 10 and anything else: accepted
    }
    if (result->status == SPELL_STATUS_SUGGEST && text.empty()) result->status = SPELL_STATUS_WRONG;
    if (unknown && (result->status == SPELL_STATUS_SUGGEST || result->status == SPELL_STATUS_WRONG)) {
        std::memcpy(unknown->word, engine_word, std::strlen(engine_word) + 1);
        unknown->status = result->status;
        unknown->text = result->status == SPELL_STATUS_SUGGEST ? text : std::string();
    }
    if (!text.empty() && result->status == SPELL_STATUS_SUGGEST) result->suggestions = glx_StringFromNative(text.c_str());
}

static void user_word(const char* word, int command) {
    if (!g_glue.started) spl_Start();
    if (!g_glue.user_dict_block || !word) return;
    spl_SelectLexicon();
    char engine_word[512];
    if (!to_engine(word, engine_word, sizeof engine_word, g_glue.language)) return;
    if (std::strlen(engine_word) > SPELL_MAX_WORD) return;   // never copied past the block's word
    ManagerBlock* b = g_glue.user_dict_block;
    std::memcpy(b->word, engine_word, std::strlen(engine_word) + 1);
    b->command = command;
    b->client = g_glue.client;
    b->entry_flag = 0;
    b->extra_length = 0;
    int r = spell_dict_request(b, &g_glue.checker);
    forget_unknown_words();   // the user's words take part in the suggestions
    // Only a change that happened is saved at exit; a removal is saved too.
    // (4: the word trimmed to nothing, nothing changed.)
    if (r == 0) g_glue.dict_changed = 1;
}

void spl_AddUserWord(const char* word) { user_word(word, SPELL_DM_ADD); }
void spl_RemoveUserWord(const char* word) { user_word(word, SPELL_DM_REMOVE); }

void spl_Shutdown() {
    forget_unknown_words();
    if (g_glue.user_dict_block) {
        close_user_dictionary();
        release_block(g_glue.user_dict_block);
    }
    if (g_glue.client_block) {
        g_glue.client_block->client = g_glue.client;
        g_glue.client_block->command = SPELL_DM_CLOSE_CLIENT;
        spell_dict_request(g_glue.client_block, nullptr);
        release_block(g_glue.client_block);
    }
    if (g_glue.checker.context) {
        g_glue.checker.command = SPELL_CMD_TERMINATE;
        spell_check_request("", &g_glue.checker);
    }
    g_glue.started = 0;
}

void spl_ResetForTests() {
    spl_Shutdown();
    g_glue.lexicon_file = nullptr;
    g_glue.lexicon_dir_known = g_glue.work_dir_known = false;
    g_glue.lexicon_dir.clear();
    g_glue.work_dir.clear();
    g_glue.reported = 0;
}
