// ht_ftpdir.cpp - FTP server types, listings, the directory walk and the
// directory icons.
#include "web/ht_ftpdir.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "web/ht_access.h"
#include "web/ht_anchor.h"
#include "web/ht_ftp.h"
#include "web/ht_socket.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_lib.h"

namespace {
// Works out what kind of FTP server answered, turns its listing bytes into entries, hands those to
// the fetch callback and picks icons for them. HTFTP_server_type stores its verdict in the control
// connection, and that verdict decides how HTFTP_parse_line reads a line, so it has to be settled
// before the walk. HTFTPBrowseDirectory pulls entries through a reader such as HTFTP_next_entry,
// which collects a line, parses it and skips what is no entry. g_first_line is shared by all
// walks, so two listings cannot be read interleaved. The icon half keeps its own tables, filled by
// the HTAdd functions and emptied by HTIcons_reset.
bool g_first_line = true;

// The 20-character SYST signature of the Macintosh servers that list in
// the Unix long form.
const char kMacosSignature[] = "MACOS Peter's Server";
static_assert(sizeof kMacosSignature == 21, "twenty characters");

// A string shorter than the prefix simply compares unequal, so short replies need no length check
// first.
bool starts(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }
bool has(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }
}  // namespace

// The entry owns its three strings on the heap. Resetting the whole record afterwards leaves null
// pointers, so clearing the same entry twice is harmless.
void HTFTPEntry_clear(HTFTPEntry* e) {
    if (!e) return;
    std::free(e->name);
    std::free(e->owner);
    std::free(e->group);
    *e = HTFTPEntry{};
}

const char* HTFTP_type_name(int type) {
    // Indexed directly by the FTP_ constants, so the order here must follow their values, with
    // FTP_WINDOWS_NT last because it is the upper bound below.
    static const char* const names[] = {"GENERIC", "MACHTEN", "UNIX", "VMS", "CMS", "DCTS",
                                        "TCPC", "MACOS", "NCSA", "WINDOWS NT"};
    return type >= 0 && type <= FTP_WINDOWS_NT ? names[type] : "UNKNOWN";
}

// ---- server type -----------------------------------------------------------------------------
int HTFTP_server_type(HTFTPControl* con) {
    bool known = false;
    if (HTFTP_send_cmd(con, "SYST", nullptr)) return -2;
    int code = HTFTP_get_response(con, &con->reply);
    if (code >= 0 && code / 100 == 2 && con->reply && con->reply->data) {
        std::string t(con->reply->data, (size_t)con->reply->size);
        size_t nl = t.find('\n');
        if (nl != std::string::npos) t = t.substr(0, nl);
        // Drops the three-digit code and then the blanks: "215 UNIX Type: L8" becomes "UNIX Type:
        // L8". Only the first line of the reply counts.
        t = t.size() > 3 ? t.substr(3) : "";
        size_t i = t.find_first_not_of(' ');
        t = i == std::string::npos ? "" : t.substr(i);
        while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
        if (t.size() <= 1) {
            HTTrace("FTP......... No server info?\n");
        } else {
            int type = -1;
            // The order of these tests matters. The MachTen string itself contains "UNIX", so it
            // must be compared first, and "VMS" also starts with "VM", so it must be tried before
            // the CMS prefix.
            if (t == "UNIX Type: L8MAC-OSMachTen") type = FTP_MACHTEN;
            else if (has(t, "UNIX")) type = FTP_UNIX;
            else if (starts(t, "VMS")) type = FTP_VMS;
            else if (starts(t, "VM/CMS") || starts(t, "VM")) type = FTP_CMS;
            else if (starts(t, "DCTS")) type = FTP_DCTS;
            else if (has(t, "MAC-OS TCP/ConnectII")) type = FTP_TCPC;
            else if (starts(t, kMacosSignature)) type = FTP_MACOS;
            else if (starts(t, "Windows_NT")) type = FTP_WINDOWS_NT;
            if (type >= 0) {
                con->server_type = type;
                known = true;
                switch (type) {
                case FTP_MACHTEN: case FTP_UNIX: case FTP_VMS: case FTP_MACOS: case FTP_WINDOWS_NT:
                    con->use_list = 1;
                    con->unsure_type = 0;
                    break;
                case FTP_CMS: case FTP_DCTS:
                    con->unsure_type = 0;
                    break;
                // This signature alone does not settle the type. The doubt flag sends the code on
                // to PWD, which tells TCPC from NCSA.
                case FTP_TCPC:
                    con->unsure_type = 1;
                    break;
                }
            }
        }
    }
    if (!known || con->unsure_type == 1) {
        if (HTFTP_send_cmd(con, "PWD", nullptr)) return -2;
        code = HTFTP_get_response(con, &con->reply);
        if (code < 0 || code / 100 != 2) return -2;
        std::string r = con->reply && con->reply->data ? std::string(con->reply->data, (size_t)con->reply->size) : "";
        // The directory is the text between the first two double quotes, so a reply of 257 "/pub"
        // gives /pub. With fewer than two quotes the server is taken as GENERIC.
        size_t q1 = r.find('"');
        size_t q2 = q1 == std::string::npos ? q1 : r.find('"', q1 + 1);
        if (q2 == std::string::npos) {
            HTTrace("FTP......... No current directory?\n");
            con->server_type = FTP_GENERIC;
        } else {
            std::string path = r.substr(q1 + 1, q2 - q1 - 1);
            // A leading slash means NCSA for a server that announced itself as TCPC, but UNIX for
            // one that SYST did not identify. A path ending in "]" is the VMS directory notation.
            if (con->server_type == FTP_TCPC) {
                con->server_type = !path.empty() && path[0] == '/' ? FTP_NCSA : FTP_TCPC;
                con->unsure_type = 0;
            } else if (!path.empty() && path[0] == '/') {
                con->server_type = FTP_UNIX;
                con->use_list = 1;
            } else if (!path.empty() && path.back() == ']') {
                con->server_type = FTP_VMS;
            } else {
                con->server_type = FTP_GENERIC;
            }
        }
    }
    HTTrace(con->unsure_type == 1 ? "FTP......... This might be a %s server\n"
                                  : "FTP......... We are talking to a %s server\n",
            HTFTP_type_name(con->server_type));
    return 0;
}

// ---- dates -----------------------------------------------------------------------------------
int HTStrpMonth(const char* text) {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (text && std::strlen(text) >= 3)
        for (int i = 0; i < 12; i++)
            if (std::strncmp(text, months[i], 3) == 0) return i;
    HTTrace("HTStrpMonth. Couldn't resolve date.\n");
    return -1;
}

// Reads the two date forms of a Unix listing, "Jan  5 10:30" and "Jan  5  1994". Returns 0 for
// anything it cannot read, which callers treat as failure. The month is capitalised in place, so
// the text must be writable.
time_t HTStrpTime(char* text) {
    if (!text || std::strlen(text) < 3) return 0;
    time_t now = std::time(nullptr);
    tm base{};
    gmtime_r(&now, &base);
    base.tm_isdst = -1;
    for (int i = 0; i < 3; i++) text[i] = (char)std::toupper((unsigned char)text[i]);
    int month = HTStrpMonth(text);
    if (month < 0) return 0;
    tm t = base;
    t.tm_mon = month;
    char* p = text + 3;
    while (*p == ' ') p++;
    char* end = nullptr;
    long day = std::strtol(p, &end, 10);
    if (end == p || day < 1 || day > 31) return 0;
    t.tm_mday = (int)day;
    p = end;
    while (*p == ' ') p++;
    if (std::strchr(p, ':')) {
        int hour = 0, minute = 0;
        if (std::sscanf(p, "%d:%d", &hour, &minute) != 2) return 0;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = 0;
        // mktime normalises the structure it is given, so the trial runs on a copy. The form with
        // a time carries no year: the current one is assumed, and if that lies in the future the
        // date belongs to last year. Read in March 1995, "Dec 24 10:30" therefore becomes December
        // 1994.
        tm probe = t;
        time_t when = mktime(&probe);
        if (when > now) t.tm_year--;
    } else {
        long year = std::strtol(p, &end, 10);
        if (end == p || year < 1900 || year > 9999) return 0;
        t.tm_year = (int)year - 1900;
        t.tm_hour = t.tm_min = t.tm_sec = 0;
    }
    time_t r = mktime(&t);
    return r == (time_t)-1 ? 0 : r;
}

// Reads "12-JAN-1994 10:15" by cutting the text up in place, so the buffer is spoiled afterwards.
// The month must already be in capitals. Returns 0 when a part is missing or out of range.
time_t HTStrpVMSTime(char* text) {
    if (!text) return 0;
    time_t now = std::time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    t.tm_isdst = -1;
    char* save = nullptr;
    char* day = strtok_r(text, "-", &save);
    char* month = day ? strtok_r(nullptr, "-", &save) : nullptr;
    char* year = month ? strtok_r(nullptr, " ", &save) : nullptr;
    char* hour = year ? strtok_r(nullptr, ":", &save) : nullptr;
    // For "10:15:30" this token is "15:30", of which atoi takes 15, so seconds are dropped. Each
    // token is requested only if the one before it was found, so one test of the last covers them
    // all.
    char* minute = hour ? strtok_r(nullptr, " ", &save) : nullptr;
    if (!minute) return 0;
    int m = HTStrpMonth(month);
    if (m < 0) return 0;
    t.tm_mday = std::atoi(day);
    t.tm_mon = m;
    // The year needs all four digits: "94" would give -1806, which the range check below turns
    // away.
    t.tm_year = std::atoi(year) - 1900;
    t.tm_hour = std::atoi(hour);
    t.tm_min = std::atoi(minute);
    t.tm_sec = 0;
    if (t.tm_mday < 1 || t.tm_mday > 31 || t.tm_year < 0) return 0;
    time_t r = mktime(&t);
    return r < 0 ? 0 : r;
}

// ---- listing lines ---------------------------------------------------------------------------
int HTFTP_parse_unix_line(char* line, HTFTPEntry* e) {
    char* save = nullptr;
    char* perms = strtok_r(line, " ", &save);
    if (!perms) return 0;
    // Only a leading "d" makes a directory. A symbolic link is marked as a file, whatever it
    // points to.
    e->mode = perms[0] == 'd' ? 0x4000 : 0x8000;
    char* links = strtok_r(nullptr, " ", &save);
    if (!links) return 0;
    std::sscanf(links, "%d", &e->nlink);
    char* owner = strtok_r(nullptr, " ", &save);
    if (!owner) return 0;
    e->owner = strdup(owner);
    char* field = strtok_r(nullptr, " ", &save);
    if (!field) return 0;
    unsigned long number = 0;
    char* size_field = nullptr;
    // A number after the owner is either the size, when the server omits the group, or a numeric
    // group. What follows decides: in "ftp 1024 Jan 5" a letter comes next, so 1024 is the size;
    // in "0 0 1024 Jan 5" a digit comes next, so the second 0 is the group.
    if (std::sscanf(field, "%lu", &number) == 1 && std::strspn(field, "0123456789") == std::strlen(field)) {
        const char* after = save ? save : "";
        while (*after == ' ') after++;
        if (std::isdigit((unsigned char)*after)) {
            e->group = strdup(field);   // a numeric group
            size_field = strtok_r(nullptr, " ", &save);
        } else {
            e->group = strdup("");
            size_field = field;
        }
    } else {
        e->group = strdup(field);
        size_field = strtok_r(nullptr, " ", &save);
    }
    if (!size_field) return 0;
    if (std::sscanf(size_field, "%lu", &number) == 1) e->size = number;
    char* rest = save;
    if (!rest) return 0;
    while (*rest == ' ') rest++;
    // Twelve characters of date plus at least one of name. The check also keeps the fixed-size
    // copy below inside the line.
    if (std::strlen(rest) < 13) return 0;
    char date[13];
    std::memcpy(date, rest, 12);
    date[12] = 0;
    e->mtime = HTStrpTime(date);
    if (!e->mtime) return 0;
    // The name is everything after the date, not one more token, so names with blanks inside
    // survive whole.
    rest += 12;
    while (*rest == ' ') rest++;
    if (!*rest) return 0;
    // A link: "name -> target".
    if (perms[0] == 'l')
        if (char* arrow = std::strstr(rest, " -> ")) *arrow = 0;
    e->name = strdup(rest);
    return 1;
}

// Reads "NAME.EXT;version size date ..." and returns 0 for lines without a semicolon, which drops
// headings and totals. Name, date and size are searched for separately, so the size may stand
// before or after the date.
int HTFTP_parse_vms_line(char* line, HTFTPEntry* e) {
    char* semi = std::strchr(line, ';');
    if (!semi) return 0;
    std::string name(line, (size_t)(semi - line));
    // Names are shown in lower case, except that a final ".z" or "_z" gets its capital back,
    // because the capital Z marks compressed files: "DATA.TAR_Z" becomes "data.tar_Z".
    for (char& c : name) c = (char)std::tolower((unsigned char)c);
    if (name.size() > 3 && (name.compare(name.size() - 2, 2, ".z") == 0 || name.compare(name.size() - 2, 2, "_z") == 0))
        name.back() = 'Z';
    // "PUB.DIR;1" becomes the directory "pub".
    size_t dir = name.find(".dir");
    if (dir != std::string::npos) {
        name = name.substr(0, dir);
        e->mode = 0x4000;
    } else {
        e->mode = 0x8000;
    }
    // Tabs become blanks and runs of blanks shrink to one, so that the field positions used below
    // do not depend on column widths.
    std::string rest;
    for (const char* p = semi + 1; *p; p++) {
        char c = *p == '\t' ? ' ' : *p;
        if (c == ' ' && !rest.empty() && rest.back() == ' ') continue;
        rest += c;
    }
    size_t dash = rest.find('-');
    // Accepts a dash as part of a date only with a digit before it, a letter after it and a second
    // dash four places on, as in "12-JAN-1994". A line without such a date is still an entry with
    // no time set, but one whose date cannot be read is rejected.
    if (dash != std::string::npos && rest.size() - dash >= 10 && dash >= 2 &&
        std::isdigit((unsigned char)rest[dash - 1]) && std::isalpha((unsigned char)rest[dash + 1]) &&
        rest[dash + 4] == '-') {
        // Starts two characters before the dash to take in a two-digit day. For a one-digit day
        // that picks up a blank, which atoi skips.
        std::string d = rest.substr(dash - 2);
        std::vector<char> buf(d.begin(), d.end());
        buf.push_back(0);
        e->mtime = HTStrpVMSTime(buf.data());
        if (!e->mtime) return 0;
    }
    // A slash separates used from allocated blocks of 512 bytes, so "3/6" gives 1536. When the
    // first number is the larger, the pair cannot be used and allocated blocks, and the number is
    // kept as it is.
    size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        size_t a = slash;
        while (a > 0 && std::isdigit((unsigned char)rest[a - 1])) a--;
        unsigned long used = std::strtoul(rest.substr(a, slash - a).c_str(), nullptr, 10);
        unsigned long allocated = std::strtoul(rest.c_str() + slash + 1, nullptr, 10);
        e->size = used <= allocated ? used * 512 : used;
    } else {
        size_t pos = 0;
        int field = 0;
        while (pos < rest.size()) {
            size_t sp = rest.find(' ', pos);
            std::string f = rest.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
            pos = sp == std::string::npos ? rest.size() : sp + 1;
            if (f.empty()) continue;
            // Field 0 is the version number after the semicolon, so it is passed over. In "1 5
            // 12-JAN-1994" the 5 is the first later field made only of digits, giving 2560 bytes.
            if (field++ > 0 && f.find_first_not_of("0123456789") == std::string::npos) {
                e->size = std::strtoul(f.c_str(), nullptr, 10) * 512;
                break;
            }
        }
    }
    e->name = strdup(name.c_str());
    return 1;
}

// Picks the parser by server type; returns 1 when the entry is filled and 0 when the line should
// be skipped. It may change the server type on the first line, which affects how the remaining
// lines are read. The line must be writable.
int HTFTP_parse_line(HTFTPData* data, char* line, int first, HTFTPEntry* e) {
    HTFTPControl* con = data->ctrl;
    switch (con->server_type) {
    case FTP_UNIX: case FTP_MACHTEN: case FTP_MACOS:
        if (first) {
            // A doubtful Unix server that opens with a "not available" message is demoted to
            // GENERIC, so from the second line on each whole line is taken as a name.
            if (con->unsure_type == 1 && std::strncmp(line, "total ", 6) != 0 && std::strstr(line, "not available")) {
                HTTrace("FTP......... No, this isn't a UNIX server anyway :-(\n");
                con->server_type = FTP_GENERIC;
            }
            con->unsure_type = 0;
            // The first line of a long listing is its "total" line; a
            // listing without one keeps its first entry.
            if (std::strncmp(line, "total ", 6) == 0 || con->server_type == FTP_GENERIC) return 0;
        }
        return HTFTP_parse_unix_line(line, e);
    case FTP_WINDOWS_NT:
        if (first && (std::strncmp(line, "total ", 6) == 0 || std::strstr(line, "not available"))) return 0;
        return HTFTP_parse_unix_line(line, e);
    case FTP_VMS:
        return HTFTP_parse_vms_line(line, e);
    // These servers send bare names and mark a directory with a trailing slash: "pub/" becomes the
    // directory "pub".
    case FTP_TCPC: case FTP_NCSA: {
        size_t n = std::strlen(line);
        if (n && line[n - 1] == '/') {
            line[n - 1] = 0;
            e->mode = 0x4000;
        } else {
            e->mode = 0x8000;
        }
        e->name = strdup(line);
        return 1;
    }
    default:
        e->name = strdup(line);
        e->mode = 0x8000;
        return 1;
    }
}

// Returns 1 with an entry filled, 0 at the end of the listing, or the negative code of a failed
// read. Lines the parser turns down are skipped here, so the caller does not see them. The strings
// in a returned entry belong to the caller, who must clear it before the next call.
int HTFTP_next_entry(HTFTPData* data, HTFTPEntry* e) {
    std::string line;
    for (;;) {
        int ch = HTInputSocket_getCharacter(data->net.input);
        if (ch < 0) {
            // Arms the flag again for the next listing, whether this one ended normally or with an
            // error.
            g_first_line = true;
            return ch == -1 ? 0 : ch;
        }
        if (ch != '\r' && ch != '\n') {
            // Characters beyond the limit are dropped rather than split off, so an overlong line
            // still yields at most one entry.
            if (line.size() < (size_t)HTMaxLineLength) line += (char)ch;
            continue;
        }
        // CR and LF each end a line, so a CR LF pair produces an empty second line that has to be
        // ignored.
        if (line.empty()) continue;
        // VMS wraps a long name onto a second line, leaving the first to end in its version digit.
        // The text is deliberately not cleared, so the next line is appended and both are parsed
        // as one.
        if (data->ctrl->server_type == FTP_VMS && std::isdigit((unsigned char)line.back())) continue;
        // The parsers cut the line up in place and expect a closing zero, hence a writable copy.
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        int first = g_first_line;
        g_first_line = false;
        int ok = HTFTP_parse_line(data, buf.data(), first, e);
        line.clear();
        if (ok) return 1;
        HTFTPEntry_clear(e);
    }
}

// ---- the walk --------------------------------------------------------------------------------
int HTFTP_entry_name_ok(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        if (*p == '/' || *p < 0x20 || *p == 0x7f) return 0;
    return 1;
}

// Reads the listing to its end, even with no callback set. Expects req->net_info to be the
// HTFTPData of an open data connection. Returns HT_LOADED at a normal end, the reader's negative
// code on failure, or 1 when the callback asks to stop.
int HTFTPBrowseDirectory(HTRequest* req, const char* /*path*/, int (*reader)(HTFTPData*, HTFTPEntry*)) {
    HTFTPEntry e{};
    auto* data = static_cast<HTFTPData*>(req->net_info);
    int status;
    while ((status = reader(data, &e)) > 0) {
        if (!HTFTP_entry_name_ok(e.name)) {
            if (e.name && std::strcmp(e.name, ".") != 0 && std::strcmp(e.name, "..") != 0)
                HTTrace("FTP......... Listed name refused\n");
            HTFTPEntry_clear(&e);
            continue;
        }
        int directory = e.mode == 0x4000 ? 1 : 0;
        if (fetch_state.on_entry && e.name) {
            char* anchor = HTAnchor_address(&req->anchor->base);
            std::string full = anchor ? anchor : "";
            std::free(anchor);
            if (full.empty() || full.back() != '/') full += "/";
            full += e.name;
            int stop = fetch_state.on_entry(e.name, full.c_str(), directory);
            if (stop) {
                HTFTPEntry_clear(&e);
                return 1;
            }
        }
        HTFTPEntry_clear(&e);
    }
    HTFTPEntry_clear(&e);
    return status == 0 ? HT_LOADED : status;
}

// ---- directory icons -------------------------------------------------------------------------
namespace {
std::vector<HTIconNode*> g_icons;   // newest last
std::vector<HTIconNode*> g_owned;   // every icon record made (special ones are replaced, not freed)
std::vector<HTHrefNode*> g_hrefs;
HTIconNode* g_unknown = nullptr;
HTIconNode* g_blank = nullptr;
HTIconNode* g_parent = nullptr;
HTIconNode* g_directory = nullptr;
// Length of the longest ALT text registered so far. HTIcon_alt_string pads and cuts to it so that
// listing columns line up.
int g_alt_width = 0;
std::string g_alt_text;

// Copies its strings, so callers may pass temporaries. Each record goes into g_owned, the one list
// it is freed from.
HTIconNode* new_icon(const char* url, const char* alt, const char* pattern) {
    auto* n = static_cast<HTIconNode*>(std::calloc(1, sizeof(HTIconNode)));
    n->icon_src = strdup(url);
    n->icon_alt = alt ? strdup(alt) : nullptr;
    n->type_template = pattern ? strdup(pattern) : nullptr;
    if (alt && (int)std::strlen(alt) > g_alt_width) g_alt_width = (int)std::strlen(alt);
    g_owned.push_back(n);
    return n;
}

// Only the first star is a wildcard; without one the whole text must match. The length test stops
// head and tail from sharing characters: "ab*ba" needs four, so "aba" does not match.
bool template_match(const std::string& pattern, const std::string& text) {
    size_t star = pattern.find('*');
    if (star == std::string::npos) return strcasecomp(pattern.c_str(), text.c_str()) == 0;
    std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    return text.size() >= head.size() + tail.size() && strncasecomp(text.c_str(), head.c_str(), head.size()) == 0 &&
           strcasecomp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

bool type_matches(const std::string& pattern, const std::string& type) {
    size_t ps = pattern.find('/'), ts = type.find('/');
    if (ps == std::string::npos || ts == std::string::npos) return false;
    return template_match(pattern.substr(0, ps), type.substr(0, ts)) &&
           template_match(pattern.substr(ps + 1), type.substr(ts + 1));
}
}  // namespace

// The order of calls matters, because HTIcon_for searches from the newest entry back: a later
// pattern wins over an earlier one.
void HTAddIcon(const char* url, const char* alt, const char* pattern) {
    if (!url || !pattern) return;
    HTTrace("AddIcon..... %s => SRC=\"%s\" ALT=\"%s\"\n", pattern, url, alt ? alt : "");
    g_icons.push_back(new_icon(url, alt, pattern));
}

void HTAddHref(const char* url, const char* suffix) {
    if (!url || !suffix) return;
    HTTrace("AddHref..... %s => URL=\"%s\" \n", suffix, url);
    auto* n = static_cast<HTHrefNode*>(std::calloc(1, sizeof(HTHrefNode)));
    n->href_url = strdup(url);
    n->href_suffix = strdup(suffix);
    g_hrefs.push_back(n);
}

// Calling this again only moves the pointer. The earlier record stays alive in g_owned until
// HTIcons_reset, so pointers already handed out remain valid until then.
void HTAddUnknownIcon(const char* url, const char* alt) {
    HTTrace("AddIcon..... UNKNOWN => SRC=\"%s\" ALT=\"%s\"\n", url ? url : "", alt ? alt : "");
    g_unknown = new_icon(url ? url : "", alt, nullptr);
}
void HTAddBlankIcon(const char* url, const char* alt) {
    HTTrace("AddIcon..... BLANK => SRC=\"%s\" ALT=\"%s\"\n", url ? url : "", alt ? alt : "");
    g_blank = new_icon(url ? url : "", alt, nullptr);
}
void HTAddParentDirIcon(const char* url, const char* alt) {
    HTTrace("AddIcon..... PARENT => SRC=\"%s\" ALT=\"%s\"\n", url ? url : "", alt ? alt : "");
    g_parent = new_icon(url ? url : "", alt, nullptr);
}
void HTAddDirectoryIcon(const char* url, const char* alt) {
    HTTrace("AddIcon..... DIRECTORY => SRC=\"%s\" ALT=\"%s\"\n", url ? url : "", alt ? alt : "");
    g_directory = new_icon(url ? url : "", alt, nullptr);
}

void HTIcons_standard(const char* base) {
    std::string b = base ? base : "/internal-icon/";
    // Adds the slash only where it is missing, so "/icons" and "/icons/" both give
    // "/icons/blank.xbm". An empty base yields the bare file name.
    auto at = [&](const char* file) {
        if (!b.empty() && b.back() != '/') return b + "/" + file;
        return b + file;
    };
    HTAddBlankIcon(at("blank.xbm").c_str(), nullptr);
    HTAddDirectoryIcon(at("directory.xbm").c_str(), "DIR");
    HTAddParentDirIcon(at("back.xbm").c_str(), "UP");
    HTAddUnknownIcon(at("unknown.xbm").c_str(), nullptr);
    struct Row {
        const char* file;
        const char* alt;
        const char* pattern;
    } rows[] = {
        {"unknown.xbm", nullptr, "*/*"},
        {"binary.xbm", "BIN", "binary"},
        {"unknown.xbm", nullptr, "www/unknown"},
        {"text.xbm", "TXT", "text/*"},
        {"image.xbm", "IMG", "image/*"},
        {"movie.xbm", "MOV", "video/*"},
        {"sound.xbm", "AU", "audio/*"},
        {"tar.xbm", "TAR", "multipart/x-tar"},
        {"tar.xbm", "TAR", "multipart/x-gtar"},
        {"compressed.xbm", "CMP", "x-compress"},
        {"compressed.xbm", "GZP", "x-gzip"},
        {"index.xbm", "IDX", "application/x-gopher-index"},
        {"index2.xbm", "CSO", "application/x-gopher-cso"},
        {"telnet.xbm", "TEL", "application/x-gopher-telnet"},
        {"unknown.xbm", "DUP", "application/x-gopher-duplicate"},
        {"unknown.xbm", "TN", "application/x-gopher-tn3270"},
    };
    for (const Row& r : rows) HTAddIcon(at(r.file).c_str(), r.alt, r.pattern);
}

// Modes 0x8000 to 0x8FFF are files and 0x4000 to 0x4FFF directories. When type and encoding both
// match something, the later entry wins: with the standard set, "text/plain" in "x-gzip" gets the
// GZP icon. The result is null if neither an unknown nor a blank icon was set, and it remains
// owned by the tables.
HTIconNode* HTIcon_for(int mode, HTAtom* content_type, HTAtom* encoding) {
    if (!g_unknown) g_unknown = g_blank;
    if (mode >= 0x8000 && mode <= 0x8FFF) {
        std::string type = content_type ? HTAtom_name(content_type) : "";
        std::string enc = encoding ? HTAtom_name(encoding) : "";
        for (auto it = g_icons.rbegin(); it != g_icons.rend(); ++it) {
            std::string pattern = (*it)->type_template ? (*it)->type_template : "";
            bool slash = pattern.find('/') != std::string::npos;
            if (content_type && slash && type_matches(pattern, type)) return *it;
            if (encoding && !slash && template_match(pattern, enc)) return *it;
        }
        return g_unknown;
    }
    if (mode >= 0x4000 && mode <= 0x4FFF) return g_directory ? g_directory : g_unknown;
    return g_unknown;
}

HTHrefNode* HTHref_for(const char* filename) {
    // Takes the last dot and what follows, so "a.tar.gz" is looked up as ".gz". Suffixes must
    // therefore be registered with their dot, and in the same case. The newest match wins.
    const char* dot = filename ? std::strrchr(filename, '.') : nullptr;
    if (!dot) return nullptr;
    for (auto it = g_hrefs.rbegin(); it != g_hrefs.rend(); ++it)
        if (std::strcmp((*it)->href_suffix, dot) == 0) return *it;
    return nullptr;
}

// Frames the text in brackets or blanks at a constant width. With a width of 3, "AU" becomes "[AU
// ]" when selected and " AU  " when not; a null text gives blanks only. The pointer refers to a
// shared buffer and holds only until the next call.
const char* HTIcon_alt_string(const char* alt, int selected) {
    std::string t = selected ? "[" : " ";
    std::string a = alt ? alt : "";
    if ((int)a.size() > g_alt_width) a.resize((size_t)g_alt_width);
    t += a + std::string((size_t)(g_alt_width - (int)a.size()), ' ');
    t += selected ? "]" : " ";
    g_alt_text = t;
    return g_alt_text.c_str();
}

// Frees records through g_owned alone, since g_icons and the special pointers refer to the same
// records and would free them twice. Any icon or href pointer obtained earlier is dead after this
// call.
void HTIcons_reset() {
    auto free_icon = [](HTIconNode* n) {
        if (!n) return;
        std::free(n->icon_src);
        std::free(n->icon_alt);
        std::free(n->type_template);
        std::free(n);
    };
    for (HTIconNode* n : g_owned) free_icon(n);
    g_owned.clear();
    g_icons.clear();
    for (HTHrefNode* n : g_hrefs) {
        std::free(n->href_url);
        std::free(n->href_suffix);
        std::free(n);
    }
    g_hrefs.clear();
    g_unknown = g_blank = g_parent = g_directory = nullptr;
    g_alt_width = 0;
}
