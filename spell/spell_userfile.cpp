// spell_userfile.cpp - user dictionary files: kind detection, reading and
// writing plain word lists (kind 3) and text dictionaries with a header
// line (kind 4).
//
// Lines end in CR LF when written; CR, LF or CR LF are read, and a last
// line without a line end is read too.  A file with more words than the
// largest store holds is refused (5107) instead of being cut on the next
// save.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "spell/spell_file.h"
#include "spell/spell_userdict.h"

namespace {

// Longest line buffer counting its terminator: a line of up to 2176 characters is kept whole, and
// from 2177 on userdict_read_text cuts it.
constexpr int kLineMax = 2177;

// Takes capital hex digits alone, the form userdict_write_text puts out with %02X; a small "a"
// gives -1, and parse_entry then leaves that byte zero.
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fields between '#' signs of a header line; 303 good, 8 bad.
int parse_header(const std::string& line, DictSlot* slot) {
    if (line.compare(0, 13, "#HEADER START") != 0) return 8;
    std::string fields[13];
    size_t at = 1;
    int n = 1;
    fields[0] = "HEADER START";
    // Field 0 is filled by hand, so the scan starts at the '#' that closes it and n stays one
    // above the last field filled.
    at = line.find('#', 1);
    while (at != std::string::npos && n < 13) {
        size_t next = line.find('#', at + 1);
        fields[n++] = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (fields[n - 1].compare(0, 10, "HEADER END") == 0) {
            // The end mark needs its own closing '#', so a header broken off right after "HEADER
            // END" is refused.
            if (next == std::string::npos) return 8;
            break;
        }
        at = next;
    }
    // The shorter layout has its end mark in field 6, which makes n 7; with fewer fields neither
    // layout can match.
    if (n < 7) return 8;
    // An empty version field, or one starting below '2', means the short layout: language, two
    // categories and marker in fields 2 to 5, end mark in 6. Otherwise five more fields follow and
    // the end mark is field 11. In "#HEADER START#2#6#0#0#+#1#0#0#5#2#HEADER END#" field 2 gives
    // language 6 and field 10 gives 2 extra bytes. Field 9, the change count, is not read back.
    bool v1 = fields[1].empty() || fields[1][0] < '2';
    int end_field = v1 ? 6 : 11;
    if (n - 1 != end_field || fields[end_field].compare(0, 10, "HEADER END") != 0) return 8;
    slot->language = spell_parse_u8(fields[2].c_str());
    slot->category_a = spell_parse_u8(fields[3].c_str());
    slot->category_b = spell_parse_u8(fields[4].c_str());
    slot->marker_char = fields[5].empty() ? SPELL_DEFAULT_MARKER : fields[5][0];
    if (v1) {
        slot->extra_length = 0;
    } else {
        slot->dict_id = spell_parse_u16(fields[6].c_str());
        slot->dict_attr = spell_parse_u8(fields[7].c_str());
        slot->dict_variant = spell_parse_u8(fields[8].c_str());
        slot->extra_length = spell_parse_u8(fields[10].c_str());
        // The extra bytes of an entry go into arrays of 12, so a larger length must stop here,
        // before parse_entry uses it as a loop bound.
        if (slot->extra_length > 12) return 8;
    }
    return 303;
}

// One entry line of a kind-4 file: 0, or 8 when it is no entry.
int parse_entry(const std::string& line, int extra_length, std::string* word, int* change,
                unsigned char* extra, std::string* repl, bool* has_repl) {
    if (line.empty() || line[0] != '#') return 8;
    size_t end = line.find('#', 1);
    *word = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (word->size() > SPELL_MAX_WORD) word->resize(SPELL_MAX_WORD);
    *change = 0;
    *has_repl = false;
    // Clears the caller's whole array, so bytes whose digits are absent or unreadable stay zero.
    std::memset(extra, 0, 12);
    // A line may end after the word, with or without the second '#'; it is still an entry, with
    // change 0 and no replacement.
    if (end == std::string::npos || end + 1 >= line.size()) return 0;
    *change = line[end + 1] == '1';
    size_t at = end + 2;
    if (at >= line.size() || line[at] != '#') return 0;
    // With two extra bytes, "#cat#1#0A1F#chat" has its third '#' at 6 and the next at 11, so
    // digits is 4, the bytes become 10 and 31, and at moves to 11, where "chat" begins after the
    // sign. Without extra bytes the replacement follows the third '#' directly.
    if (extra_length > 0) {
        // At most two digits a byte, up to the next '#'; a replacement
        // follows only when a '#' stands right after them.
        size_t hex_end = line.find('#', at + 1);
        size_t digits = (hex_end == std::string::npos ? line.size() : hex_end) - at - 1;
        if (digits > static_cast<size_t>(2 * extra_length)) digits = static_cast<size_t>(2 * extra_length);
        const std::string hex = line.substr(at + 1, digits);
        // Needs both digits of a pair, so a single digit left at the end is ignored.
        for (int i = 0; i < extra_length && 2 * i + 1 < static_cast<int>(hex.size()); ++i) {
            int a = hexval(hex[2 * i]), b = hexval(hex[2 * i + 1]);
            if (a >= 0 && b >= 0) extra[i] = static_cast<unsigned char>(a * 16 + b);
        }
        at = at + 1 + digits;
        if (at >= line.size() || line[at] != '#') return 0;
    }
    // Runs to the end of the line, so a '#' inside the replacement belongs to it.
    std::string r = line.substr(at + 1);
    if (r.size() > 2048) r.resize(2048);
    *repl = r;
    *has_repl = true;
    return 0;
}

}  // namespace

// Decides by content and not by the file name. Both marks are checked against the count read, so a
// short or empty file falls through to kind 3. On an error *kind is left as it was.
int userdict_detect_kind(const char* dir, const char* name, int* kind, SpellStatus* st) {
    int fd;
    if (spell_file_open(dir, name, &fd, SPELL_OPEN_READ) != 0) {
        spell_status_set(st, 8, 1012);
        return 8;
    }
    char buf[2001];
    size_t got = 0;
    int r = spell_file_read(fd, 2000, buf, &got);
    spell_file_close(fd);
    if (r != 0) {
        spell_status_set(st, 8, 1010);
        return 8;
    }
    if (got >= 13 && std::memcmp(buf, "#HEADER START", 13) == 0) *kind = 4;
    else if (got >= 432 && std::memcmp(buf + 414, "#HEADER COMP START", 18) == 0) *kind = 5;
    else *kind = 3;
    return 0;
}

// Returns 0 also when it sets a status of 4, which is a warning; 8 means the file was refused. A
// kind other than 3 or 4 is turned away without setting a status.
int userdict_read_text(DictSlot* slot, SpellStatus* st) {
    if (slot->kind != 3 && slot->kind != 4) return 8;
    int fd;
    if (spell_file_open(slot->dir, slot->name, &fd, SPELL_OPEN_READ) != 0) {
        spell_status_set(st, 8, 1012);
        return 8;
    }
    std::string data;
    char chunk[2000];
    for (;;) {
        size_t got = 0;
        if (spell_file_read(fd, sizeof chunk, chunk, &got) != 0) {
            spell_file_close(fd);
            spell_status_set(st, 8, 1010);
            return 8;
        }
        data.append(chunk, got);
        // A short read marks the end of the file; a file of exactly 2000 bytes takes a second read
        // that brings nothing.
        if (got < sizeof chunk) break;
    }
    spell_file_close(fd);
    const uint32_t* cls = spell_class_table(slot->language);
    if (!cls) cls = spell_class_table(0);
    bool first = true, cut = false, pair_end = false;
    int warning = 0;
    size_t at = 0;
    while (at < data.size()) {
        const size_t start = at;
        size_t end = data.find_first_of("\r\n", at);
        size_t stop = end == std::string::npos ? data.size() : end;
        std::string line = data.substr(at, stop - at);
        size_t next = stop;
        if (end != std::string::npos) {
            ++next;
            // Two different line-end characters in a row count as one end, so LF CR is paired too,
            // while LF LF is an end and an empty line. The value left by the last line end read
            // decides slot->line_end.
            pair_end = next < data.size() && (data[next] == '\r' || data[next] == '\n') && data[next] != data[end];
            if (pair_end) ++next;
        }
        at = next;
        if (static_cast<int>(line.size()) >= kLineMax) {
            // An over-long line is cut; the rest is read as a further line.
            at = start + kLineMax;
            line.resize(kLineMax - 1);
            cut = true;
        }
        // Skipped before first is looked at, so empty lines may stand ahead of the header.
        if (line.empty()) continue;
        if (first && slot->kind == 4) {
            first = false;
            if (parse_header(line, slot) != 303) {
                spell_status_set(st, 8, 5115);
                return 8;
            }
            slot->language_mask = spell_lang_mask(slot->language);
            // The header may have changed slot->language, so the class table fetched before the
            // loop is replaced before any word is classified.
            cls = spell_class_table(slot->language);
            if (!cls) cls = spell_class_table(0);
            continue;
        }
        first = false;
        std::string word, repl;
        int change = 0;
        bool has_repl = false;
        unsigned char extra[12] = {};
        if (slot->kind == 4) {
            // A line that does not start with '#' is passed over without a warning.
            if (parse_entry(line, slot->extra_length, &word, &change, extra, &repl, &has_repl) != 0) continue;
        } else {
            word = line.substr(0, SPELL_MAX_WORD);
        }
        char w[SPELL_WORD_BUF];
        // Direction 1 goes from the file's characters to the engine's, 0 in userdict_write_text
        // goes back. A failure here ends the reading with a warning and keeps the words inserted
        // so far.
        if (spell_convert_text(word.data(), word.size(), w, 1, slot->language) != 0) {
            spell_status_set(st, 4, 5111);
            return 0;
        }
        // The replacement text is kept in the engine's character set, as
        // the word is ("c\x9Cur" in the file, the engine's own code inside).
        if (has_repl && !repl.empty()) {
            // One byte more than the text for the terminator, which the resize below takes off
            // again; if the conversion fails, repl keeps the file's characters.
            std::string conv(repl.size() + 1, '\0');
            if (spell_convert_text(repl.data(), repl.size(), conv.data(), 1, slot->language) == 0) {
                conv.resize(repl.size());
                repl = conv;
            }
        }
        SpellMask markers, caps;
        int n = spell_strip_markers(w, &markers, slot->marker_char);
        if (n <= 0) continue;
        // Must come before the loop below: caps and cc record the capitals that the loop turns
        // into small letters.
        int cc = spell_case_class(w, 0, n - 1, &caps, cls);
        for (int i = 0; i < n; ++i)
            if (cls[static_cast<unsigned char>(w[i])] & SPC_UPPER) w[i] = static_cast<char>(static_cast<unsigned char>(w[i]) + 32);
        slot->user_store->changed = 0;
        // A null pointer says there is no replacement; an empty one, from a line ending in '#', is
        // passed as "" with length 0.
        int r = userdict_insert(slot, w, change, has_repl ? repl.c_str() : nullptr,
                                has_repl ? static_cast<int>(repl.size()) : 0, &markers, &caps, cc, extra);
        if (r == 5107) {
            // More words than the largest store holds: refused, so that a
            // later save cannot lose the rest of the file.
            spell_status_set(st, 8, 5107);
            return 8;
        }
        // These three codes do not stop the reading; the first one met is reported after the loop,
        // and the line still counts in entry_count.
        if (r == 5152 || r == 5156 || r == 5158) {
            if (!warning) warning = r;
        } else if (r != 0) {
            spell_status_set(st, 8, r);
            return 8;
        }
        ++slot->entry_count;
    }
    slot->line_end = pair_end ? 2 : 1;
    if (cut) spell_status_set(st, 4, 5109);
    if (warning) spell_status_set(st, 4, warning);
    slot->user_store->changed = 0;
    return 0;
}

// Builds the whole text in memory and leaves the old file untouched until the new one is complete,
// so an error on the way costs nothing already saved.
int userdict_write_text(DictSlot* slot, const char* dir, const char* name, int kind, SpellStatus* st) {
    if (kind != 3 && kind != 4) return 8;
    UserDictStore* u = slot->user_store;
    // Written to a new file beside the old one, then moved over it.
    char tmp_path[SPELL_PATH_MAX];
    int fd;
    if (spell_file_create_beside(dir, name, tmp_path, &fd) != 0) {
        spell_status_set(st, 8, 1012);
        return 8;
    }
    std::string out;
    if (kind == 4) {
        char head[160];
        // The field order must match what parse_header reads for version 2, with the end mark as
        // field 11.
        std::snprintf(head, sizeof head, "#HEADER START#2#%u#%u#%u#%c#%u#%u#%u#%u#%u#HEADER END#\r\n",
                      slot->language, slot->category_a, slot->category_b, slot->marker_char, slot->dict_id,
                      slot->dict_attr, slot->dict_variant, slot->change_count, slot->extra_length);
        out += head;
    }
    // Puts the walk of userdict_next_entry at its start; both are reset again afterwards so the
    // next walk does not begin at the end.
    u->cursor = 0;
    u->delivered = 0;
    char word[SPELL_WORD_BUF];
    int change = 0, rec = 0;
    bool ok = true;
    while (userdict_next_entry(slot, word, &change, &rec) == 0) {
        char text[SPELL_WORD_BUF];
        size_t n = std::strlen(word);
        // One word that cannot be converted fails the whole save, so no file missing that word
        // replaces the old one.
        if (spell_convert_text(word, n, text, 0, slot->language) != 0) {
            ok = false;
            break;
        }
        // A plain list has room for the word alone; the change flag, extra bytes and replacement
        // are not written.
        if (kind == 3) {
            out += text;
        } else {
            out += '#';
            out += text;
            out += '#';
            out += change ? '1' : '0';
            // The cast turns a negative index into a large number, so one comparison rejects both
            // ends of the range.
            const UserEntryRecord* r = static_cast<uint32_t>(rec) < u->record_limit ? &u->records[rec] : nullptr;
            if (slot->extra_length > 0 && r) {
                out += '#';
                for (int i = 0; i < slot->extra_length; ++i) {
                    char hx[4];
                    std::snprintf(hx, sizeof hx, "%02X", r->extra[i]);
                    out += hx;
                }
            }
            // The replacement text lies in the store's temporary file, with offset and length in
            // the record; a read shorter than that length is not written.
            if (r && (r->flags & 0x02) && u->temp_file >= 0) {
                std::string repl(r->repl_length, '\0');
                size_t got = 0;
                if (spell_file_seek(u->temp_file, static_cast<long>(r->repl_offset), 0) == 0 &&
                    spell_file_read(u->temp_file, r->repl_length, repl.data(), &got) == 0 && got == r->repl_length) {
                    std::string conv(repl.size() + 1, '\0');
                    if (spell_convert_text(repl.data(), repl.size(), conv.data(), 0, slot->language) == 0) {
                        conv.resize(repl.size());
                        repl = conv;
                    }
                    out += '#';
                    out += repl;
                }
            }
        }
        out += "\r\n";
    }
    u->cursor = 0;
    u->delivered = 0;
    if (ok && spell_file_write(fd, out.size(), out.data(), nullptr) != 0) ok = false;
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Closed even after an earlier failure, so the descriptor is released; an error from the close
    // also fails the save.
    if (spell_file_close(fd) != 0) ok = false;
    char to[SPELL_PATH_MAX];
    if (!ok || spell_join_path(dir, name, to) != 0 || std::rename(tmp_path, to) != 0) {
        ::unlink(tmp_path);
        spell_status_set(st, 8, 1011);
        return 8;
    }
    // Reached after a successful rename alone, so a failed save leaves the store marked as it was.
    u->changed = 0;
    return 0;
}
