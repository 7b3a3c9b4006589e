// www_setup.cpp - built-in presenters and conversions, mailcap and
// MIME-type files.
#include "web/www_setup.h"

#include "web/ht_file.h"
#include "web/ht_format.h"
#include "web/ht_fwriter.h"
#include "web/ht_mime.h"
#include "web/www_fetch.h"
#include "web/wwwlib/ht_convert.h"
#include "web/wwwlib/ht_guess.h"
#include "web/wwwlib/ht_lib.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Fills the tables that decide how a fetched document is converted or shown. Two functions
// register fixed presenters and conversions. The others read configuration files line by line: a
// mailcap entry passes from read_entry_text through www_read_mailcap_entry to www_add_presenter,
// and each line of a type file becomes calls of HTSetSuffixType. Nothing is kept in this code
// between calls, so all results live in the tables behind those registration functions.
void www_default_presenters() {
    static const char* const kVerbs[] = {"view", "edit", "print"};
    // Each verb gets the same four entries. The three named types use "open %u", and the wildcard
    // uses "open %s".
    for (const char* verb : kVerbs) {
        www_add_presenter(verb, "text/html", "open %u", 1.5, 3.0, 0.0);
        www_add_presenter(verb, "text/plain", "open %u", 1.5, 3.0, 0.0);
        www_add_presenter(verb, "application/octet-stream", "open %u", 1.5, 3.0, 0.0);
        www_add_presenter(verb, "*/*", "open %s", 1.5, 3.0, 0.0);
    }
}

// For output to "www/present", SaveLocally is entered with three different first figures: 1.0 for
// plain text, 0.3 for the wildcard and 0.1 for application/octet-stream. The MIME and WAIS
// converters are entered for any output type.
void www_default_conversions(HTList* list) {
    HTSetConversion(list, "www/mime", "*/*", HTMIMEConvert, 1.0, 0.0, 0.0);
    HTSetConversion(list, "application/x-wais-source", "*/*", HTWSRCConvert, 1.0, 0.0, 0.0);
    HTSetConversion(list, "text/html", "text/x-c", HTMLToPlain, 0.5, 0.0, 0.0);
    HTSetConversion(list, "text/html", "text/plain", HTMLToPlain, 0.5, 0.0, 0.0);
    HTSetConversion(list, "text/plain", "text/html", PlainToHTML, 1.0, 0.0, 0.0);
    HTSetConversion(list, "text/plain", "www/present", SaveLocally, 1.0, 0.0, 0.0);
    HTSetConversion(list, "application/octet-stream", "www/present", SaveLocally, 0.1, 0.0, 0.0);
    HTSetConversion(list, "*/*", "www/present", SaveLocally, 0.3, 0.0, 0.0);
    HTSetConversion(list, "text/html", "text/latex", HTMLToTeX, 1.0, 0.0, 0.0);
}

// One logical line (continuations joined), or false at the end.
static bool read_entry_text(FILE* f, std::string* out) {
    out->clear();
    char line[2001];
    bool any = false;
    // fgets delivers at most 2000 characters at a time, so a longer line arrives in pieces that
    // are each handled as a line.
    while (std::fgets(line, sizeof line, f)) {
        any = true;
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        // This test comes before the one for a backslash, so a comment ending in a backslash does
        // not continue. Text already gathered in out stays.
        if (!l.empty() && l[0] == '#') continue;   // a comment, also inside a continued entry
        if (!l.empty() && l.back() == '\\') {
            l.pop_back();
            *out += l;
            continue;
        }
        *out += l;
        return true;
    }
    // True also when the file ends after a continuation or a comment, so a last entry ending in a
    // backslash is still delivered. If only comments were read, out is empty and the caller
    // rejects it as blank.
    return any;
}

// Returns 1 for an entry that was parsed and registered, and 0 at the end of the file, for a blank
// line or for one without a semicolon. The entry is zeroed first, so its pointers are null after a
// 0; after a 1 the caller must free all three. For example "image/gif Print; lp %s" gives the type
// "image/gif", the verb "print" and the command " lp %s", with its leading blank kept.
int www_read_mailcap_entry(FILE* f, WwwMailcapEntry* entry) {
    *entry = WwwMailcapEntry{};
    std::string text;
    if (!read_entry_text(f, &text)) return 0;
    if (text.find_first_not_of(" \t") == std::string::npos) return 0;
    size_t semi = text.find(';');
    if (semi == std::string::npos) return 0;
    std::string field = text.substr(0, semi);
    size_t i = 0;
    while (i < field.size() && field[i] != ' ' && field[i] != '\t') i++;
    std::string type = field.substr(0, i);
    std::string verb;
    size_t blank = field.find(' ');
    if (blank != std::string::npos) {
        verb = field.substr(blank + 1);
        while (!verb.empty() && verb.front() == ' ') verb.erase(0, 1);
        while (!verb.empty() && verb.back() == ' ') verb.pop_back();
        for (char& c : verb) c = (char)std::tolower((unsigned char)c);
    }
    // One character pushed: GCC 12 sees a false overlap (-Wrestrict) in the
    // inlined assign of a literal to an empty string.
    if (verb.empty()) verb.push_back('*');
    // The command: the first field after the type, with escapes.
    std::string command;
    // A backslash takes the next character literally, so "\;" puts a semicolon into the command
    // instead of ending it. "\%" is stored as "%%", while a bare "%" is copied as it stands.
    // Fields after the command are ignored.
    for (size_t k = semi + 1; k < text.size(); k++) {
        char c = text[k];
        if (c == '\\' && k + 1 < text.size()) {
            char n = text[++k];
            command += n == '%' ? "%%" : std::string(1, n);
        } else if (c == ';') {
            break;
        } else {
            command += c;
        }
    }
    entry->type = strdup(type.c_str());
    entry->verb = strdup(verb.c_str());
    entry->command = strdup(command.c_str());
    www_add_presenter(entry->verb, entry->type, entry->command, 1.0, 3.0, 0.0);
    return 1;
}

int www_read_mailcap_file(const char* path) {
    FILE* f = path && *path ? std::fopen(path, "r") : nullptr;
    if (!f) return -1;
    while (!std::feof(f)) {
        WwwMailcapEntry e;
        // The result does not matter here: 0 stands for a blank or malformed line as well as for
        // the end, and a bad line must not stop the ones after it.
        www_read_mailcap_entry(f, &e);
        std::free(e.type);
        std::free(e.verb);
        std::free(e.command);
    }
    std::fclose(f);
    return -1;
}

// Returns the number of suffixes registered, or -1 when the path is null or empty or the file
// cannot be opened. The line "image/jpeg jpeg JPG" registers ".jpeg" and ".jpg" and adds 2.
int www_read_type_file(const char* path) {
    FILE* f = path && *path ? std::fopen(path, "r") : nullptr;
    if (!f) return -1;
    int count = 0;
    // Lines of at most 255 characters.
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::string l = line;
        // The end-of-file test keeps a last line without a newline from counting as cut. A line of
        // exactly 255 characters does count, and the character then dropped is its newline.
        bool cut = !l.empty() && l.back() != '\n' && !std::feof(f);
        // A longer line is cut after 255 characters: the 256th is lost and
        // what follows it is read as the next line.
        if (cut) std::fgetc(f);
        // A carriage return gives way to the character after it.
        l.erase(std::remove(l.begin(), l.end(), '\r'), l.end());
        while (!l.empty() && l.back() == '\n') l.pop_back();
        std::vector<std::string> words;
        std::string w;
        for (char c : l) {
            if (c == ' ' || c == '\t') {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else {
                w += c;
            }
        }
        if (!w.empty()) words.push_back(w);
        // The size is tested first, so words[0] exists; words are never empty, so it has a first
        // character. A type without suffixes registers nothing.
        if (words.size() < 2 || words[0][0] == '#') continue;
        for (size_t i = 1; i < words.size(); i++) {
            std::string sfx = "." + words[i];
            for (char& c : sfx) c = (char)std::tolower((unsigned char)c);
            HTSetSuffixType(sfx.c_str(), words[0].c_str(), "binary", 1.0);
            count++;
        }
    }
    std::fclose(f);
    return count;
}
