// spell_dictset.cpp - the engine's tables of clients and open dictionaries,
// the dictionary-manager entry and the user-dictionary lookup query.
//
// The tables are process-wide (the engine serves every checker of the
// process): at most 5 clients and 25 dictionaries, numbers reused lowest
// first once the counts have reached their limits.  They exist from the
// first client's open to the last client's close.
#include <cstdlib>
#include <cstring>

#include "spell/spell_engine.h"
#include "spell/spell_file.h"
#include "spell/spell_userdict.h"
#include "spell/spell_packdict.h"

namespace {

// Hands out numbers for clients and dictionaries, and routes manager commands to whatever stands
// behind each number. A client is opened first, dictionaries are opened under it, and each later
// command is checked against the tables before a slot is touched. A slot holds either a compressed
// dictionary, which is only read, or a user store with a work file, which can be changed, listed
// and saved. Outcomes go two ways: the return value tells success from refusal, and the block's
// status area carries the detail code. Word lookups bypass the command path and gather hits
// straight from the client's slots.
constexpr uint16_t kInUse = 9090;
constexpr int kMaxDicts = 25;
constexpr int kMaxClients = 5;

// Entry 0 of each array stays unused, so number 0 can mean none. A mark equal to kInUse says the
// number is taken. Between calls the entry at a non-zero top is in use, while numbers below it may
// be free.
struct EngineTables {
    DictSlot* dict_slots[kMaxDicts + 1];
    uint16_t dict_top;
    uint16_t dict_marks[kMaxDicts + 1];
    uint16_t client_top;
    uint16_t client_marks[kMaxClients + 1];
};

// Process-wide: the engine's one set of tables.
EngineTables* g_tables = nullptr;

// Tolerates absent tables and number 0, so callers may pass a block's number unchecked.
bool client_valid(uint16_t c) {
    return g_tables && c >= 1 && c <= g_tables->client_top && g_tables->client_marks[c] == kInUse;
}

// The slot must also carry its own number: a slot still being set up, before self is filled in,
// does not count as valid.
bool dict_valid(uint16_t d) {
    return g_tables && d >= 1 && d <= g_tables->dict_top && g_tables->dict_marks[d] == kInUse &&
           g_tables->dict_slots[d] && g_tables->dict_slots[d]->self == d;
}

// Drops each top past free numbers at the end, but leaves gaps lower down. With 1, 2 and 3 open,
// closing 2 leaves the top at 3; closing 3 then takes it to 1. Taking top + 1 in the open paths
// relies on this.
void lower_tops() {
    while (g_tables->dict_top > 0 && g_tables->dict_marks[g_tables->dict_top] != kInUse) --g_tables->dict_top;
    while (g_tables->client_top > 0 && g_tables->client_marks[g_tables->client_top] != kInUse)
        --g_tables->client_top;
}

// Serves both a normal close and a failed open, so it must cope with a slot at any stage of setup:
// no store yet, no work file yet, or no packed data. The unsaved-changes check belongs to
// close_dict; here everything goes.
void free_slot(uint16_t d) {
    DictSlot* s = g_tables->dict_slots[d];
    if (s) {
        if (s->user_store) {
            // The work file is closed before it is deleted, and both happen before userdict_free,
            // because the handle and the name live in the store.
            if (s->user_store->temp_file >= 0) {
                spell_file_close(s->user_store->temp_file);
                spell_file_delete(s->work_dir, s->user_store->temp_name);
            }
            userdict_free(s);
        }
        packdict_close(s);
        std::free(s);
    }
    g_tables->dict_slots[d] = nullptr;
    g_tables->dict_marks[d] = 0;
    lower_tops();
}

// Makes the replacement work file: a new file with an unpredictable name,
// created exclusively in the dictionary's work folder.
int make_work_file(DictSlot* s) {
    UserDictStore* u = s->user_store;
    // Only a name collision leads to another try. Any other failure to create the file ends at
    // once with 1012, while 1019 means that no name could be made or that all 64 tries collided.
    for (int attempt = 0; attempt < 64; ++attempt) {
        u->temp_name[0] = '\0';
        if (spell_temp_name(s->work_dir, u->temp_name) != 0) return 1019;
        int exists = 0;
        if (spell_file_create_new(s->work_dir, u->temp_name, &u->temp_file, &exists) == 0) return 0;
        if (!exists) return 1012;
    }
    return 1019;
}

// What the block gets back after an open, a save or a close: the
// dictionary's kind, format, language and marker.
void give_back(ManagerBlock* mb, const DictSlot* s) {
    mb->kind = s->kind;
    mb->format = s->format;
    mb->language = s->language;
    mb->marker_char = s->marker_char;
}

// Reserves a number, fills a slot from the block, then loads by kind. Every failure after the slot
// is stored goes through free_slot, which gives the number back; *number is written only on
// success.
int open_dict(ManagerBlock* mb, uint16_t* number, bool read_only) {
    SpellStatus* st = &mb->status;
    uint16_t d = 0;
    // While the top is below the limit the next higher number is taken, even if a lower one is
    // free. Only with the top at 25 are gaps searched, from 1 up; d stays 0 when there are none.
    if (g_tables->dict_top < kMaxDicts) {
        d = ++g_tables->dict_top;
    } else {
        for (uint16_t i = 1; i <= g_tables->dict_top; ++i)
            if (g_tables->dict_marks[i] != kInUse) {
                d = i;
                break;
            }
    }
    if (!d) {
        spell_status_set(st, 8, 5108);
        return 8;
    }
    // The number is marked before the slot exists, so a failed allocation has to clear the mark by
    // hand. Other code reads the slot of a marked number without a null test.
    g_tables->dict_marks[d] = kInUse;
    DictSlot* s = static_cast<DictSlot*>(std::calloc(1, sizeof(DictSlot)));
    if (!s) {
        g_tables->dict_marks[d] = 0;
        lower_tops();
        spell_status_set(st, 8, 1030);
        return 8;
    }
    g_tables->dict_slots[d] = s;
    std::memcpy(s->work_dir, mb->work_dir, sizeof s->work_dir);
    std::memcpy(s->dir, mb->dir, sizeof s->dir);
    std::memcpy(s->save_dir, mb->dir, sizeof s->save_dir);
    std::memcpy(s->name, mb->name, sizeof mb->name);
    std::memcpy(s->save_name, mb->name, sizeof s->save_name);
    s->kind = mb->kind;
    // Kinds 5 and 7 force the format to match the kind, and a zero format falls back to the kind.
    // Kind 3 with format 0 gives 3, kind 3 with format 4 keeps 4, and kind 5 with format 3 gives
    // 5.
    s->format = mb->kind == 5 || mb->kind == 7 || !mb->format ? mb->kind : mb->format;
    s->size_kb = mb->size;
    s->language = mb->language;
    s->language_mask = spell_lang_mask(mb->language);
    s->marker_char = mb->marker_char ? mb->marker_char : SPELL_DEFAULT_MARKER;
    s->client = mb->client;
    s->self = d;
    s->extra_length = 12;
    // Kind 1 asks for detection from the file itself. The result replaces both kind and format, so
    // the format worked out above is lost, and the tests below see the detected kind.
    if (s->kind == 1) {
        int kind = 0;
        if (userdict_detect_kind(s->dir, s->name, &kind, st) != 0) {
            free_slot(d);
            return 8;
        }
        s->kind = s->format = static_cast<uint8_t>(kind);
    }
    if (s->kind == 5 || s->kind == 7) {
        // Compressed: read-only, no store and no work file.
        if (packdict_open(s, 0, st) != 0) {
            free_slot(d);
            return 8;
        }
        *number = d;
        give_back(mb, s);
        return 0;
    }
    // From here on only kinds 2, 3 and 4 remain, the ones backed by a user store.
    if (s->kind < 2 || s->kind > 4) {
        free_slot(d);
        spell_status_set(st, 8, 1013);
        return 8;
    }
    s->read_only = read_only ? 1 : 0;
    s->user_store = static_cast<UserDictStore*>(std::calloc(1, sizeof(UserDictStore)));
    if (!s->user_store) {
        free_slot(d);
        spell_status_set(st, 8, 1030);
        return 8;
    }
    // Must be set before any failure path can call free_slot: the store comes zeroed, and a handle
    // of 0 would pass the test for an open work file there.
    s->user_store->temp_file = SPELL_NO_FILE;
    if (userdict_init(s) != 0) {
        free_slot(d);
        spell_status_set(st, 8, 1030);
        return 8;
    }
    int w = make_work_file(s);
    if (w) {
        free_slot(d);
        spell_status_set(st, 8, w);
        return 8;
    }
    // Kind 2 reads no text and stays as userdict_init left it; kinds 3 and 4 load their words
    // here, after the work file has been made.
    if (s->kind != 2 && userdict_read_text(s, st) != 0) {
        free_slot(d);
        return 8;
    }
    *number = d;
    give_back(mb, s);
    return 0;
}

// A save or close names its client: a number not handed out, or closed
// since, is refused before the dictionary is looked at.
bool check_client(ManagerBlock* mb) {
    if (g_tables && client_valid(mb->client)) return true;
    spell_status_set(&mb->status, 8, 5104);
    return false;
}

// A save or close of a user dictionary takes the block's language.
void take_language(DictSlot* s, const ManagerBlock* mb) {
    s->language = mb->language;
    s->language_mask = spell_lang_mask(mb->language);
}

// Refuses in a fixed order: unknown client, number above the top (5103), number not in use (5105),
// listing under way (5155), unsaved changes (5110). Only after all of these is the slot freed.
int close_dict(ManagerBlock* mb, bool discard) {
    uint16_t d = mb->dict;
    if (!check_client(mb)) return 8;
    if (!g_tables || d > g_tables->dict_top) {
        spell_status_set(&mb->status, 8, 5103);
        return 8;
    }
    if (!dict_valid(d)) {
        spell_status_set(&mb->status, 8, 5105);
        return 8;
    }
    DictSlot* s = g_tables->dict_slots[d];
    if (s->listing) {
        spell_status_set(&mb->status, 8, 5155);
        return 8;
    }
    if (s->user_store) {
        // Clearing the changed mark is what discards the edits: the test further down then lets
        // the close through. A block format of 6 has the same effect as the discarding command.
        if (discard || mb->format == 6) s->user_store->changed = 0;
        take_language(s, mb);
    }
    // Has to come before free_slot, since it reads the slot. It also runs when the close is then
    // refused for unsaved changes, so the block is refreshed in that case too.
    give_back(mb, s);
    if (s->user_store && s->user_store->changed) {
        spell_status_set(&mb->status, 8, 5110);
        return 8;
    }
    free_slot(d);
    return 0;
}

// Writes the words out as text, to the block's target or to the place the dictionary was opened
// from. The dictionary stays open.
int save_dict(ManagerBlock* mb, bool sorted) {
    uint16_t d = mb->dict;
    if (!check_client(mb)) return 8;
    if (!g_tables || d > g_tables->dict_top) {
        spell_status_set(&mb->status, 8, 5103);
        return 8;
    }
    if (!dict_valid(d)) {
        spell_status_set(&mb->status, 8, 5105);
        return 8;
    }
    DictSlot* s = g_tables->dict_slots[d];
    if (s->listing) {
        spell_status_set(&mb->status, 8, 5155);
        return 8;
    }
    if (s->packed) {   // a compressed dictionary is never changed: nothing to save
        give_back(mb, s);
        return 0;
    }
    if (s->user_store) {
        if (mb->format == 6) s->user_store->changed = 0;
        take_language(s, mb);
    }
    give_back(mb, s);
    if (s->read_only || !s->user_store) {
        spell_status_set(&mb->status, 8, 5117);
        return 8;
    }
    UserDictStore* u = s->user_store;
    uint16_t* copy = nullptr;
    if (sorted) {
        // Sorting reorders the live index that lookups work on, so its present order is copied
        // first and put back after the write, whether or not the write succeeded. The one extra
        // element keeps the request above zero bytes for an empty index.
        copy = static_cast<uint16_t*>(std::malloc((u->slot_count + 1) * 2));
        if (!copy) {
            spell_status_set(&mb->status, 8, 1030);
            return 8;
        }
        std::memcpy(copy, u->index, u->slot_count * 2);
        userdict_sort(s);
    }
    // Folder and name fall back separately. A folder alone keeps the opened name, but a name alone
    // takes the block's folder as it stands, even when empty, not the folder the dictionary was
    // opened from.
    const char* dir = mb->save_dir[0] || mb->save_name[0] ? mb->save_dir : s->save_dir;
    const char* name = mb->save_name[0] ? mb->save_name : s->save_name;
    // Format 4 is written as 4; every other block format is written as 3.
    int kind = mb->format == 4 ? 4 : 3;
    int r = userdict_write_text(s, dir, name, kind, &mb->status);
    if (copy) {
        std::memcpy(u->index, copy, u->slot_count * 2);
        std::free(copy);
    }
    return r;
}

// Adds or removes one word. Both directions share the same preparation: bounded copy, optional
// trimming, markers split off, then a lookup of the word with its capitals kept.
int word_op(ManagerBlock* mb, CheckerBlock* checker, bool add) {
    SpellStatus* st = &mb->status;
    if (!g_tables || !client_valid(mb->client)) {
        spell_status_set(st, 8, 5104);
        return 8;
    }
    if (!dict_valid(mb->dict)) {
        spell_status_set(st, 8, 5105);
        return 8;
    }
    DictSlot* s = g_tables->dict_slots[mb->dict];
    if (s->listing) {
        spell_status_set(st, 8, 5114);
        return 8;
    }
    if (!s->user_store) {   // a compressed dictionary cannot be changed
        spell_status_set(st, 8, 5117);
        return 8;
    }
    // A language without a class table of its own uses the table of language 0.
    const uint32_t* cls = spell_class_table(s->language);
    if (!cls) cls = spell_class_table(0);
    // The word: bounded copy, trimmed when the checker asks for it.
    size_t n = strnlen(mb->word, sizeof mb->word);
    // Checked before the copy, so the word and its terminator are known to fit the local buffer.
    if (n == 0 || n > SPELL_MAX_WORD) {
        spell_status_set(st, 8, 5102);
        return 8;
    }
    char w[SPELL_WORD_BUF];
    std::memcpy(w, mb->word, n);
    w[n] = '\0';
    if (checker && checker->trim_words) {
        int first = 0, last = static_cast<int>(n) - 1;
        uint16_t flags = 0;
        // No word left: nothing but punctuation, or a single character.
        if (spell_trim_word(w, &first, &last, &flags, cls) == 8) {
            spell_status_set(st, 4, 5102);
            return 4;
        }
        // The ranges can overlap, hence memmove. With first 1 and last 4, four characters move to
        // the front and the terminator goes to w[4].
        if (last >= first) {
            std::memmove(w, w + first, static_cast<size_t>(last - first + 1));
            w[last - first + 1] = '\0';
        }
    }
    SpellMask markers, caps;
    // The markers leave the text here and live on as a mask. A word made of markers alone has no
    // length left and is refused.
    int len = spell_strip_markers(w, &markers, s->marker_char);
    if (len <= 0) {
        spell_status_set(st, 8, 5102);
        return 8;
    }
    // Capitals are kept apart from the stored text: the insert gets the lowered copy together with
    // this case class and the mask of capitals, while w keeps its own capitals for the lookup.
    int cc = spell_case_class(w, 0, len - 1, &caps, cls);
    char lowered[SPELL_WORD_BUF];
    std::memcpy(lowered, w, static_cast<size_t>(len) + 1);
    // The class table decides which letters count as capitals, and 32 is the distance to the small
    // letter: 'A' is 65 and 'a' is 97.
    for (int i = 0; i < len; ++i)
        if (cls[static_cast<unsigned char>(lowered[i])] & SPC_UPPER)
            lowered[i] = static_cast<char>(static_cast<unsigned char>(lowered[i]) + 32);
    int found = -1, free_slot_i = -1;
    if (add) {
        // The word as written must not be there already.
        if (userdict_find(s, w, &found, &free_slot_i, 3) == 0) {
            spell_status_set(st, 8, 5151);
            return 8;
        }
        int r = userdict_insert(s, lowered, mb->entry_flag, nullptr, 0, &markers, &caps, cc,
                                mb->extra_length ? mb->extra : nullptr);
        // Of the insert's results only 5107 means the word was not taken. Any other non-zero value
        // is a warning: the word is counted, the call returns 0 and the status area holds severity
        // 4.
        if (r == 5107) {
            spell_status_set(st, 8, 5107);
            return 8;
        }
        s->user_store->changed = 1;
        ++s->entry_count;
        if (r) spell_status_set(st, 4, r);
        mb->entry_count = static_cast<uint16_t>(s->entry_count);
        return 0;
    }
    if (userdict_find(s, w, &found, &free_slot_i, 3) != 0) {
        spell_status_set(st, 8, 5112);
        return 8;
    }
    userdict_delete(s, found);
    // 0xFFFE marks a slot whose entry was removed, as against 0xFFFF; userdict_query_hits skips
    // both when it walks the index.
    s->user_store->index[found] = 0xFFFE;
    --s->user_store->entry_count;
    if (s->entry_count) --s->entry_count;
    s->user_store->changed = 1;
    // Worked out anew from the store's totals, so these two lines must follow the lowering of its
    // entry count.
    s->free_entries = s->user_store->capacity - s->user_store->entry_count;
    s->free_bytes = s->user_store->pool_bytes - s->user_store->pool_used;
    mb->entry_count = static_cast<uint16_t>(s->entry_count);
    return 0;
}

// Listing commands: 4/5 begin (sorted/unsorted), 6 next batch, 7/8 end.
int list_op(ManagerBlock* mb) {
    DictHit hits[20];
    DictQuery q{};
    q.client = mb->client;
    q.dict = mb->dict;
    q.hits = hits;
    // The batch never exceeds the local array of 20 hits: a size of 5 stays 5, while 0 or 50
    // becomes 20.
    q.capacity = static_cast<uint16_t>(mb->batch_size && mb->batch_size < 20 ? mb->batch_size : 20);
    q.marker = mb->marker_char;
    q.language_mask = 0xFFFF;
    int r = 8;
    switch (mb->command) {
        case SPELL_DM_LIST_SORTED: r = dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_RUN); break;
        case SPELL_DM_LIST_UNSORTED: r = dict_query(&q, SPELL_Q_LIST_UNSORTED, SPELL_PHASE_RUN); break;
        case SPELL_DM_LIST_END_SORTED: r = dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_END); break;
        case SPELL_DM_LIST_END_UNSORTED: r = dict_query(&q, SPELL_Q_LIST_UNSORTED, SPELL_PHASE_END); break;
        default: {   // next batch
            // Zeroed first, so that a refused or failed batch never leaves the count of the one
            // before.
            mb->listed = 0;
            if (!mb->entries) {
                spell_status_set(&mb->status, 8, 5102);
                return 8;
            }
            r = dict_query(&q, SPELL_Q_LIST_SORTED, SPELL_PHASE_NEXT);
            if (r != 0) break;
            DictSlot* s = dictset_slot(mb->dict);
            const uint32_t* cls = spell_class_table(s ? s->language : 0);
            if (!cls) cls = spell_class_table(0);
            for (int i = 0; i < q.hit_count; ++i) {
                ManagerEntry* e = mb->entries[i];
                // A null entry pointer skips that hit, yet listed still counts it, so positions in
                // entries go on matching positions in the batch.
                if (!e) continue;
                const DictHit& h = hits[i];
                // Clearing the entry also supplies the terminator, since only the n characters of
                // the text are copied.
                std::memset(e, 0, sizeof *e);
                size_t n = strnlen(h.text, SPELL_MAX_WORD);
                std::memcpy(e->text, h.text, n);
                // Puts the capitals back into the text from the hit's case class and mask.
                spell_apply_case(e->text, static_cast<int>(n), h.case_class, &h.capital_mask, h.case_class, cls);
                e->value = h.dict;
                e->flag = h.change;
                e->data_a = h.repl_offset;
                e->data_b = h.repl_length;
                std::memcpy(e->extra, h.extra, sizeof e->extra);
                if (h.repl_length) {
                    ReplacementRequest rq{};
                    rq.dict = h.dict;
                    rq.client = mb->client;
                    rq.offset = h.repl_offset;
                    rq.buffer = e->replacement;
                    rq.length = h.repl_length;
                    // A replacement that cannot be read costs only a warning; the entry itself
                    // stays in the batch.
                    if (dict_read_replacement(&rq) != 0) spell_status_set(&mb->status, 4, rq.status.detail);
                }
            }
            mb->listed = q.hit_count;
            break;
        }
    }
    if (q.status.severity) spell_status_set(&mb->status, q.status.severity, q.status.detail);
    return r;
}

}  // namespace

bool dictset_tables_exist() { return g_tables != nullptr; }
bool dictset_client_valid(uint16_t client) { return client_valid(client); }
uint16_t dictset_client_top() { return g_tables ? g_tables->client_top : 0; }
uint16_t dictset_top() { return g_tables ? g_tables->dict_top : 0; }

// The way for other code to reach a slot: a closed or never opened number gives null instead of a
// stale pointer.
DictSlot* dictset_slot(uint16_t number) { return dict_valid(number) ? g_tables->dict_slots[number] : nullptr; }

// Counts marks instead of returning the top, because gaps are possible: with only 1 and 3 open the
// top is 3 and the count 2.
int dictset_open_count() {
    if (!g_tables) return 0;
    int n = 0;
    for (int i = 1; i <= g_tables->dict_top; ++i) n += g_tables->dict_marks[i] == kInUse;
    return n;
}

// Clears the old status and fills in a default marker before dispatching. The client and the
// dictionary number travel in the block, so a caller reuses the same block from open to close.
int spell_dict_request(ManagerBlock* mb, CheckerBlock* checker) {
    if (!mb) return 8;
    mb->status.severity = 0;
    mb->status.detail = 0;
    if (!mb->marker_char) mb->marker_char = SPELL_DEFAULT_MARKER;
    int r = 8;
    switch (mb->command) {
        case SPELL_DM_OPEN_CLIENT: {
            if (!g_tables) {
                g_tables = static_cast<EngineTables*>(std::calloc(1, sizeof(EngineTables)));
                if (!g_tables) {
                    spell_status_set(&mb->status, 8, 1030);
                    return 8;
                }
            }
            uint16_t c = 0;
            // The same numbering as for dictionaries: upwards until the limit of 5, then the
            // lowest gap. Freshly made tables therefore always give client 1.
            if (g_tables->client_top < kMaxClients) {
                c = ++g_tables->client_top;
            } else {
                for (uint16_t i = 1; i <= g_tables->client_top; ++i)
                    if (g_tables->client_marks[i] != kInUse) {
                        c = i;
                        break;
                    }
            }
            if (!c) {
                spell_status_set(&mb->status, 8, 1012);
                return 8;
            }
            g_tables->client_marks[c] = kInUse;
            mb->client = c;
            r = 0;
            break;
        }
        case SPELL_DM_CLOSE_CLIENT: {
            if (!g_tables) {
                spell_status_set(&mb->status, 8, 5051);
                return 8;
            }
            uint16_t c = mb->client;
            if (c > g_tables->client_top || c == 0) {
                spell_status_set(&mb->status, 8, 5103);
                return 8;
            }
            if (g_tables->client_marks[c] != kInUse) {
                spell_status_set(&mb->status, 8, 5104);
                return 8;
            }
            // A client cannot leave while it still owns an open dictionary. This also guarantees
            // that no slot is left behind when the tables are freed with the last client.
            for (int i = 1; i <= g_tables->dict_top; ++i)
                if (g_tables->dict_marks[i] == kInUse && g_tables->dict_slots[i]->client == c) {
                    spell_status_set(&mb->status, 8, 5110);
                    return 8;
                }
            g_tables->client_marks[c] = 0;
            lower_tops();
            // lower_tops has just run, so a top of 0 means no client is left at all. The pointer
            // must become null, because the validity checks and the next client's open test it.
            if (g_tables->client_top == 0) {
                std::free(g_tables);
                g_tables = nullptr;
            }
            r = 0;
            break;
        }
        case SPELL_DM_OPEN: {
            if (!g_tables || !client_valid(mb->client)) {
                spell_status_set(&mb->status, 8, 5104);
                return 8;
            }
            uint16_t d = 0;
            r = open_dict(mb, &d, false);
            if (r == 0) {
                mb->dict = d;
                mb->entry_count = static_cast<uint16_t>(g_tables->dict_slots[d]->entry_count);
            }
            break;
        }
        case SPELL_DM_SAVE_SORTED: r = save_dict(mb, true); break;
        case SPELL_DM_SAVE: r = save_dict(mb, false); break;
        case SPELL_DM_CLOSE:
            // The number is given up with the dictionary; a refused close
            // (changes not saved) leaves both for a save or a discarding close.
            r = close_dict(mb, false);
            if (r == 0) mb->dict = 0;
            break;
        case SPELL_DM_CLOSE_DISCARD: r = close_dict(mb, true); break;
        case SPELL_DM_ADD: r = word_op(mb, checker, true); break;
        case SPELL_DM_REMOVE: r = word_op(mb, checker, false); break;
        case SPELL_DM_LIST_SORTED:
        case SPELL_DM_LIST_UNSORTED:
        case SPELL_DM_LIST_NEXT:
        case SPELL_DM_LIST_END_SORTED:
        case SPELL_DM_LIST_END_UNSORTED:
            if (!g_tables || !client_valid(mb->client)) {
                spell_status_set(&mb->status, 8, 5104);
                return 8;
            }
            r = list_op(mb);
            break;
        default: return 0;   // 0, 3, 9 and above 16: nothing to do
    }
    return r;   // warnings stay in the status area
}

namespace {

struct PackedHits {
    UserDictHit* hits;
    int n, max;
    uint16_t dict;
};

// Appends one packed entry to the shared hit array. Returning false asks the lookup to stop, which
// happens as soon as the array is full.
bool take_packed_hit(void* data, const PackedEntry* e, int) {
    PackedHits* ph = static_cast<PackedHits*>(data);
    if (ph->n >= ph->max) return false;
    UserDictHit& h = ph->hits[ph->n++];
    h.case_class = static_cast<uint8_t>(e->case_class);
    h.capital_mask = e->caps;
    h.marker_mask = e->markers;
    h.change = (e->flags & PACK_F_CHANGE) ? 1 : 0;
    h.dict = ph->dict;
    h.repl_offset = e->repl_length ? e->repl_pos : 0;
    h.repl_length = e->repl_length;
    return ph->n < ph->max;
}

}  // namespace

// Goes through the client's dictionaries in number order and returns how many hits were stored, at
// most max. Dictionaries of other clients, of languages outside the mask, or with a listing under
// way are passed over.
int userdict_query_hits(uint16_t client, int language, const char* word, int word_case,
                        const SpellMask* word_mask, UserDictHit* hits, int max) {
    (void)word_case;
    (void)word_mask;
    if (!g_tables || !client_valid(client)) return 0;
    const uint32_t lmask = spell_lang_mask(language);
    int n = 0;
    for (uint16_t d = 1; d <= g_tables->dict_top && n < max; ++d) {
        if (!dict_valid(d)) continue;
        DictSlot* s = g_tables->dict_slots[d];
        if (s->client != client || !(s->language_mask & lmask) || s->listing) continue;
        if (s->packed) {
            // Starts from the running count, so packed hits land behind those of earlier
            // dictionaries; the count is then read back.
            PackedHits ph{hits, n, max, d};
            packdict_lookup(s->packed, word, s->marker_char, take_packed_hit, &ph);
            n = ph.n;
            continue;
        }
        UserDictStore* u = s->user_store;
        const uint32_t* cls = spell_class_table(s->language);
        if (!cls) cls = spell_class_table(0);
        char key[SPELL_WORD_BUF];
        size_t len = strnlen(word, SPELL_MAX_WORD);
        std::memcpy(key, word, len);
        key[len] = '\0';
        // Walk the probe sequence of the word and take every folded match.
        int found = -1, free_slot_i = -1;
        // Serves only as a gate: without any match the full walk below is spared. The walk is
        // needed because several stored spellings can fold to the same word, and the lookup
        // reports a single place.
        if (userdict_find(s, key, &found, &free_slot_i, 2) != 0) continue;
        for (uint32_t i = 0; i < u->slot_count && n < max; ++i) {
            uint16_t off = u->index[i];
            if (off == 0xFFFF || off == 0xFFFE) continue;
            char stored[SPELL_WORD_BUF];
            // A pool entry is two bytes of record number, one length byte, then the text, so the
            // length sits at off + 2 and the text begins at off + 3.
            uint32_t l = u->pool[off + 2];
            if (l > SPELL_MAX_WORD) l = SPELL_MAX_WORD;
            std::memcpy(stored, u->pool + off + 3, l);
            stored[l] = '\0';
            if (spell_match_folded(key, stored, s->marker_char, cls) != 0) continue;
            UserDictHit& h = hits[n++];
            SpellMask markers;
            // Comes after the match, which needs the markers still in the text. Case class and
            // capital positions are then taken from the bare word.
            int sl = spell_strip_markers(stored, &markers, s->marker_char);
            h.case_class = static_cast<uint8_t>(spell_case_class(stored, 0, sl > 0 ? sl - 1 : 0, &h.capital_mask, cls));
            h.marker_mask = markers;
            // The record number is held in base 255, not 256: bytes 1 and 4 give 1 * 255 + 4 =
            // 259.
            uint32_t rec = u->pool[off] * 255u + u->pool[off + 1];
            h.change = 0;
            h.repl_offset = 0;
            h.repl_length = 0;
            // A record number at or beyond the limit has no record to read; the hit still counts,
            // with no change flag and no replacement.
            if (rec < u->record_limit) {
                const UserEntryRecord& r = u->records[rec];
                h.change = (r.flags & 0x01) ? 1 : 0;
                // The replacement's place and length are passed on only when bit 0x02 says there
                // is one; otherwise both stay 0.
                if (r.flags & 0x02) h.repl_offset = r.repl_offset, h.repl_length = r.repl_length;
            }
            h.dict = d;
        }
    }
    return n;
}

// Opens like SPELL_DM_OPEN, but a user dictionary gets its read-only flag set, on which save_dict
// answers 5117. The block's status is not cleared first, unlike in spell_dict_request.
int dictset_open_read_only(ManagerBlock* mb) {
    if (!mb) return 8;
    if (!g_tables || !client_valid(mb->client)) {
        spell_status_set(&mb->status, 8, 5104);
        return 8;
    }
    uint16_t d = 0;
    const int r = open_dict(mb, &d, true);
    if (r == 0) {
        mb->dict = d;
        mb->entry_count = static_cast<uint16_t>(g_tables->dict_slots[d]->entry_count);
    }
    return r;
}
