// spell_userdict.cpp - the in-memory store of a user dictionary.
//
// Sizing: a dictionary of T = size_kb x 1024 bytes has T x 32 / 147 index
// bytes (16-bit slots), T x 99 / 147 pool bytes (at most 65,500) and room
// for three quarters of its slots.  A store that runs short grows by 10 KB
// up to 95 KB; the entry records grow with it, so the number of words is
// bounded by the pool and the index, not by a fixed record array.
#include <cstdlib>
#include <utility>
#include <cstring>

#include "spell/spell_file.h"
#include "spell/spell_userdict.h"

namespace {

// Pool offsets share the 16-bit index slots with these two markers, so no offset may reach 0xFFFE.
// The 65,500-byte cap on the pool in sizes_for guarantees that.
constexpr uint16_t kEmpty = 0xFFFF;
constexpr uint16_t kDeleted = 0xFFFE;

struct Sizes {
    uint32_t total, index_bytes, pool_bytes, slot_count, capacity;
    uint16_t max_probes, mask;
};

// Derives the whole layout from the size alone, and fails from 96 KB up. For 10 KB: total 10,240,
// index 2,229 bytes, pool 6,896 bytes, 1,114 slots, capacity 834, 32 probes, mask 2047.
bool sizes_for(uint32_t size_kb, Sizes* s) {
    if (size_kb == 0) size_kb = 10;
    if (size_kb >= 96) return false;
    s->total = size_kb * 1024;
    s->index_bytes = s->total * 32 / 147;
    s->pool_bytes = s->total * 99 / 147;
    if (s->pool_bytes > 65500) s->pool_bytes = 65500;
    uint32_t probes = s->index_bytes / 64 + 10;
    s->max_probes = static_cast<uint16_t>(probes > 32 ? 32 : probes);
    s->slot_count = s->index_bytes / 2;
    s->capacity = (s->slot_count / 4) * 3;
    uint32_t p = 1;
    while (p * 2 <= s->slot_count) p *= 2;
    // The mask is one less than twice the largest power of two that fits in slot_count, so it
    // covers every slot and a masked value stays below twice slot_count. One subtraction of the
    // slot count then brings it into range.
    s->mask = static_cast<uint16_t>(p * 2 - 1);
    return true;
}

// The probe sequence of a word over an index.
struct Probe {
    uint32_t s, step, g, mask, slots;
    // The step starts at 3 - g and gains 2g before each move, so the moves are 3 + g, 3 + 3g, 3 +
    // 5g and so on. With g = 5 and s = 100 in 1,114 slots, the next slots are 108, 126 and 154.
    void next() {
        step = (step + 2 * g) & 0xFFFF;
        uint32_t n = (s + step) & mask;
        if (n >= slots) n -= slots;
        if (n >= slots) n %= slots;
        // A move that lands on the same slot would waste a probe, so it goes to the neighbour
        // below, or from slot 0 to slot 1.
        if (n == s) n = s ? s - 1 : 1;
        s = n;
    }
};

// Insert, find and grow must all start from the same key form, mask and slot count, or a stored
// word is looked for in the wrong slots. An empty key passes 0 as its last position, not -1.
Probe probe_for(const char* key, uint32_t mask, uint32_t slots) {
    uint16_t step_hash, index_hash;
    int n = static_cast<int>(std::strlen(key));
    spell_word_hash(key, 0, n > 0 ? n - 1 : 0, &step_hash, &index_hash);
    Probe p;
    p.mask = mask;
    p.slots = slots;
    p.s = index_hash & mask;
    if (p.s >= slots) p.s -= slots;
    if (p.s >= slots) p.s %= slots;
    p.g = step_hash & 0xFF;
    p.step = (3 - p.g) & 0xFFFF;
    return p;
}

// The lowered, marker-free key of a stored or given word.
void make_key(const char* word, char marker, const uint32_t* cls, char* key) {
    int n = 0;
    for (int i = 0; word[i] && n < SPELL_MAX_WORD; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (word[i] == marker) continue;
        key[n++] = static_cast<char>((cls[c] & SPC_UPPER) ? c + 32 : c);
    }
    key[n] = '\0';
}

// Entry at a pool offset: its stored word.
void stored_word(const UserDictStore* u, uint32_t off, char* out) {
    uint32_t len = u->pool[off + 2];
    if (len > SPELL_MAX_WORD + 16) len = SPELL_MAX_WORD + 16;
    if (len > SPELL_MAX_WORD) len = SPELL_MAX_WORD;
    std::memcpy(out, u->pool + off + 3, len);
    out[len] = '\0';
}

// The record number is held in base 255, matching the split in userdict_insert: bytes 3 and 235
// mean record 3 x 255 + 235 = 1000.
uint32_t record_of(const UserDictStore* u, uint32_t off) { return u->pool[off] * 255u + u->pool[off + 1]; }

bool grow_records(UserDictStore* u, uint32_t want) {
    if (want <= u->record_limit) return true;
    // The base-255 record number in a pool entry runs out at 255 x 255 = 65,025 records.
    if (want > 255u * 255u) return false;
    UserEntryRecord* r = static_cast<UserEntryRecord*>(std::realloc(u->records, want * sizeof(UserEntryRecord)));
    if (!r) return false;
    // The new tail must be zeroed because the search for a free record relies on in_use being 0.
    std::memset(r + u->record_limit, 0, (want - u->record_limit) * sizeof(UserEntryRecord));
    u->records = r;
    u->record_limit = want;
    return true;
}

// Copies the store's figures into the slot, where userdict_insert reads them to decide on growth.
// It has to run after a change to capacity, entry_count, pool_bytes or pool_used.
void recount(DictSlot* slot) {
    UserDictStore* u = slot->user_store;
    slot->entry_capacity = u->capacity;
    slot->free_entries = u->capacity > u->entry_count ? u->capacity - u->entry_count : 0;
    slot->free_bytes = u->pool_bytes - u->pool_used;
}

}  // namespace

// A higher or equal severity replaces the current status until one of 8 or more with a nonzero
// detail is recorded; from then on nothing changes it. A warning of 4 therefore gives way to an
// error of 8, but not the reverse.
void spell_status_set(SpellStatus* st, int severity, int detail) {
    if (!st) return;
    if (st->severity >= 8 && st->detail) return;   // the first failure's detail survives
    if (severity < st->severity) return;
    st->severity = severity;
    st->detail = detail;
}

// Expects slot->user_store to be allocated already and fills in its arrays. On failure it returns
// 8 with the three array pointers null if an allocation failed, and with the store untouched if
// the size was refused.
int userdict_init(DictSlot* slot) {
    Sizes s;
    if (!sizes_for(slot->size_kb, &s)) return 8;
    UserDictStore* u = slot->user_store;
    u->index = static_cast<uint16_t*>(std::calloc(s.slot_count + 1, 2));
    u->pool = static_cast<unsigned char*>(std::calloc(s.pool_bytes + 1, 1));
    u->records = static_cast<UserEntryRecord*>(std::calloc(s.capacity + 1, sizeof(UserEntryRecord)));
    if (!u->index || !u->pool || !u->records) {
        std::free(u->index), std::free(u->pool), std::free(u->records);
        u->index = nullptr, u->pool = nullptr, u->records = nullptr;
        return 8;
    }
    if (slot->size_kb == 0) slot->size_kb = 10;
    u->total_bytes = s.total;
    u->index_bytes = s.index_bytes;
    u->pool_bytes = s.pool_bytes;
    u->slot_count = s.slot_count;
    u->capacity = s.capacity;
    u->max_probes = s.max_probes;
    u->hash_mask = s.mask;
    u->record_limit = s.capacity + 1;
    u->next_record = 0;
    // Zero is a valid pool offset, that of the first entry, so the cleared index still has to be
    // filled with kEmpty.
    for (uint32_t i = 0; i < s.slot_count; ++i) u->index[i] = kEmpty;
    u->entry_count = 0;
    u->pool_used = 0;
    slot->free_bytes_at_open = s.pool_bytes;
    recount(slot);
    return 0;
}

void userdict_free(DictSlot* slot) {
    UserDictStore* u = slot->user_store;
    if (!u) return;
    std::free(u->index);
    std::free(u->pool);
    std::free(u->records);
    std::free(u->spare_index);
    std::free(u);
    slot->user_store = nullptr;
}

// Returns 0 on a match and 5112 otherwise. Mode 3 compares the word as given and stops at the
// first hit; other modes compare the lowered key, walk the whole probe run and leave the last
// match in found_slot. free_slot gets the first reusable slot passed on the way, or -1 if the
// probes met none.
int userdict_find(DictSlot* slot, const char* word, int* found_slot, int* free_slot, int mode) {
    UserDictStore* u = slot->user_store;
    const uint32_t* cls = spell_class_table(slot->language);
    if (!cls) cls = spell_class_table(0);
    char key[SPELL_WORD_BUF];
    make_key(word, slot->marker_char, cls, key);
    Probe p = probe_for(key, u->hash_mask, u->slot_count);
    *found_slot = -1;
    *free_slot = -1;
    int matches = 0;
    for (int j = 0; j < u->max_probes; ++j) {
        uint16_t v = u->index[p.s];
        // Insertion takes the first free slot of the same sequence, so a word cannot lie beyond an
        // empty one and the search may end here.
        if (v == kEmpty) {
            if (*free_slot < 0) *free_slot = static_cast<int>(p.s);
            break;
        }
        // A deleted slot can be reused but must not end the search, since words placed while it
        // was occupied may lie further along.
        if (v == kDeleted) {
            if (*free_slot < 0) *free_slot = static_cast<int>(p.s);
        } else {
            char stored[SPELL_WORD_BUF];
            stored_word(u, v, stored);
            bool hit = mode == 3 ? spell_match_exact(word, stored, slot->marker_char) == 0
                                 : spell_match_folded(key, stored, slot->marker_char, cls) == 0;
            if (hit) {
                ++matches;
                *found_slot = static_cast<int>(p.s);
                if (mode == 3) return 0;
            }
        }
        p.next();
    }
    return matches ? 0 : 5112;
}

// Builds a larger index beside the old one and switches over only when every word is placed and
// the records have grown. On failure it returns 8 and the old index and limits stay in force.
int userdict_grow(DictSlot* slot) {
    UserDictStore* u = slot->user_store;
    uint32_t size = slot->size_kb + 10u;
    // The last step is shortened to land on 95: from 90 KB the sum is 100, which becomes 95. At 95
    // KB the size becomes 96, which sizes_for refuses.
    if (size >= 96) size = slot->size_kb < 95 ? 95 : 96;
    Sizes s;
    if (!sizes_for(size, &s)) return 8;
    uint16_t* index = static_cast<uint16_t*>(std::calloc(s.slot_count + 1, 2));
    unsigned char* pool = static_cast<unsigned char*>(std::realloc(u->pool, s.pool_bytes + 1));
    if (!index || !pool) {
        std::free(index);
        // realloc may have moved the pool even though the new index failed, so the new pointer
        // must be kept. The old pool_bytes still applies and the extra room stays unused.
        if (pool) u->pool = pool;
        return 8;
    }
    if (s.pool_bytes > u->pool_bytes) std::memset(pool + u->pool_bytes, 0, s.pool_bytes + 1 - u->pool_bytes);
    u->pool = pool;
    for (uint32_t i = 0; i < s.slot_count; ++i) index[i] = kEmpty;
    const uint32_t* cls = spell_class_table(slot->language);
    if (!cls) cls = spell_class_table(0);
    uint32_t placed = 0;
    // Only the index is rebuilt, because mask and slot count changed. Pool entries stay where they
    // are, so each offset is carried over as it is, and deleted markers are dropped.
    for (uint32_t i = 0; i < u->slot_count && placed < u->entry_count; ++i) {
        uint16_t v = u->index[i];
        if (v == kEmpty || v == kDeleted) continue;
        char stored[SPELL_WORD_BUF], key[SPELL_WORD_BUF];
        stored_word(u, v, stored);
        make_key(stored, slot->marker_char, cls, key);
        Probe p = probe_for(key, s.mask, s.slot_count);
        bool ok = false;
        for (int j = 0; j < s.max_probes; ++j) {
            if (index[p.s] == kEmpty) {
                index[p.s] = v;
                ok = true;
                break;
            }
            p.next();
        }
        if (!ok) {
            std::free(index);
            return 8;
        }
        ++placed;
    }
    if (!grow_records(u, s.capacity + 1)) {
        std::free(index);
        return 8;
    }
    std::free(u->index);
    u->index = index;
    u->changed = 1;
    u->index_bytes = s.index_bytes;
    u->slot_count = s.slot_count;
    u->capacity = s.capacity;
    u->pool_bytes = s.pool_bytes;
    u->max_probes = s.max_probes;
    u->hash_mask = s.mask;
    u->total_bytes = s.total;
    slot->size_kb = static_cast<uint16_t>(size);
    slot->free_bytes_at_open = s.pool_bytes;
    recount(slot);
    return 0;
}

// Adds an entry and does not refuse a word that is already there; the folded search serves only to
// find a free slot. An empty word returns 0 and stores nothing. 5107 means the word was not
// stored, while 5152, 5156 and 5158 are returned after it was.
int userdict_insert(DictSlot* slot, const char* word, int change, const char* replacement, int repl_length,
                    const SpellMask* marker_mask, const SpellMask* capital_mask, int case_class,
                    const unsigned char* extra) {
    UserDictStore* u = slot->user_store;
    if (!word[0]) return 0;
    int result = 0;
    bool keep_repl = repl_length > 0 && replacement && replacement[0];
    // A replacement length without text does not stop the insertion. The 5158 is reported only if
    // neither 5156 nor 5152 applies.
    if (repl_length > 0 && (!replacement || !replacement[0])) result = 5158;
    // Room: below 1,000 free bytes or with five free entries or fewer the
    // store is nearly full while at least 100 bytes (and the room this
    // word takes, its markers counted) and six entries are free; else it
    // grows by 10 KB, and a store that cannot grow takes no more words.
    uint32_t need = 3u + static_cast<uint32_t>(strnlen(word, SPELL_WORD_BUF));
    if (marker_mask)
        for (int i = 0; i < 64; ++i) need += spell_mask_test(marker_mask, i) ? 1u : 0u;
    bool grown = false, nearly_full = false;
    if (slot->free_bytes < 1000 || slot->free_entries <= 5) {
        if (slot->free_bytes >= 100 && slot->free_bytes >= need && slot->free_entries > 5) {
            nearly_full = true;
        } else if (userdict_grow(slot) != 0) {
            return 5107;
        } else {
            grown = true;
        }
    }
    int found = -1, free_slot = -1;
    // This must follow any growth, because growing rebuilds the index and changes the slot
    // numbers.
    userdict_find(slot, word, &found, &free_slot, 2);
    if (free_slot < 0) return 5107;
    // A record.
    uint32_t rec = u->next_record;
    // next_record is only a hint. If that record is taken, the lowest free one is used; if all are
    // taken, the table grows by 1,024 and rec, equal to the old limit, is the first new record.
    if (rec >= u->record_limit || u->records[rec].in_use) {
        rec = u->record_limit;
        for (uint32_t r = 0; r < u->record_limit; ++r)
            if (!u->records[r].in_use) {
                rec = r;
                break;
            }
        if (rec == u->record_limit && !grow_records(u, u->record_limit + 1024)) return 5107;
    }
    // The stored form: capitals and markers back.
    const uint32_t* cls = spell_class_table(slot->language);
    if (!cls) cls = spell_class_table(0);
    char stored[SPELL_WORD_BUF];
    size_t n = std::strlen(word);
    if (n > SPELL_MAX_WORD) return 5107;
    std::memcpy(stored, word, n + 1);
    spell_apply_case(stored, static_cast<int>(n), case_class, capital_mask, case_class, cls);
    int len = spell_insert_markers(stored, marker_mask, slot->marker_char);
    // Checked again with the final length, since the markers are now in the word. From the next
    // statement on the store is modified, so every refusal has to come before it.
    if (u->pool_used + 3u + static_cast<uint32_t>(len) > u->pool_bytes) return 5107;
    u->index[free_slot] = static_cast<uint16_t>(u->pool_used);
    if (u->next_record + 1 < u->record_limit) ++u->next_record;
    UserEntryRecord* r = &u->records[rec];
    std::memset(r, 0, sizeof *r);
    r->in_use = 1;
    if (change) {
        r->flags |= 0x01;
        ++slot->change_count;
    }
    // Any nonzero extra_length copies the full 12 bytes, so extra must point to at least that
    // many.
    if (extra && slot->extra_length) std::memcpy(r->extra, extra, 12);
    if (keep_repl && u->temp_file >= 0) {
        long at = 0;
        // The offset is read at the end of the work file before the text is appended. The 0x02
        // flag is set only when all three calls succeed; otherwise the word is kept without a
        // replacement.
        if (spell_file_seek(u->temp_file, 0, 2) == 0 && spell_file_tell(u->temp_file, &at) == 0 &&
            spell_file_write(u->temp_file, static_cast<size_t>(repl_length), replacement, nullptr) == 0) {
            r->flags |= 0x02;
            r->repl_offset = static_cast<uint32_t>(at);
            r->repl_length = static_cast<uint16_t>(repl_length);
        }
    }
    unsigned char* e = u->pool + u->pool_used;
    e[0] = static_cast<unsigned char>(rec / 255);
    e[1] = static_cast<unsigned char>(rec % 255);
    e[2] = static_cast<unsigned char>(len);
    std::memcpy(e + 3, stored, static_cast<size_t>(len));
    u->pool_used += 3u + static_cast<uint32_t>(len);
    ++u->entry_count;
    recount(slot);
    if (grown) return 5156;
    if (nearly_full) return 5152;
    return result;
}

// index_slot is used directly as an index, so a -1 from userdict_find must be filtered out
// beforehand.
int userdict_delete(DictSlot* slot, int index_slot) {
    UserDictStore* u = slot->user_store;
    uint16_t off = u->index[index_slot];
    if (off == kEmpty || off == kDeleted) return 0;
    uint32_t rec = record_of(u, off);
    if (rec < u->record_limit) {
        if (u->records[rec].flags & 0x01 && slot->change_count) --slot->change_count;
        u->records[rec].in_use = 0;
    }
    // The pool is kept free of gaps: later entries move down over this one and the offsets above
    // it drop by its size. Removing a five-letter word at offset 100 frees 8 bytes, so an entry at
    // 250 is then found at 242.
    uint32_t size = u->pool[off + 2] + 3u;
    std::memmove(u->pool + off, u->pool + off + size, u->pool_used - off - size);
    u->pool_used -= size;
    for (uint32_t i = 0; i < u->slot_count; ++i) {
        uint16_t v = u->index[i];
        if (v != kEmpty && v != kDeleted && v > off) u->index[i] = static_cast<uint16_t>(v - size);
    }
    return 0;
}

// Reorders the index itself, so slots no longer follow the probe sequence and userdict_find can
// miss words until a hashed index is in place again. The pool and the records are not touched.
void userdict_sort(DictSlot* slot) {
    UserDictStore* u = slot->user_store;
    uint32_t n = 0;
    for (uint32_t i = 0; i < u->slot_count; ++i)
        if (u->index[i] != kEmpty && u->index[i] != kDeleted) u->index[n++] = u->index[i];
    for (uint32_t i = n; i < u->slot_count; ++i) u->index[i] = kEmpty;
    auto less = [u](uint16_t a, uint16_t b) {
        uint32_t la = u->pool[a + 2], lb = u->pool[b + 2];
        for (uint32_t i = 0; i < la && i < lb; ++i) {
            // Setting bit 0x20 makes 'B' and 'b' compare equal. Markers take part as ordinary
            // bytes, and a word that is a prefix of another sorts first.
            unsigned x = u->pool[a + 3 + i] | 0x20u, y = u->pool[b + 3 + i] | 0x20u;
            if (x != y) return x < y;
        }
        return la < lb;
    };
    // Heap sort in place.
    auto sift = [&](uint32_t root, uint32_t end) {
        for (;;) {
            uint32_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && less(u->index[child], u->index[child + 1])) ++child;
            if (!less(u->index[root], u->index[child])) return;
            std::swap(u->index[root], u->index[child]);
            root = child;
        }
    };
    for (uint32_t i = n / 2; i-- > 0;) sift(i, n);
    // Each pass puts the largest remaining word at the end and repairs the shorter heap. With n of
    // 0 or 1 the loop does not run.
    for (uint32_t end = n; end-- > 1;) {
        std::swap(u->index[0], u->index[end]);
        sift(0, end);
    }
}

// Walks the index in its current order: alphabetical after userdict_sort, otherwise by hash
// position. Position is kept in cursor and delivered, which are only advanced here, so a new walk
// needs both at zero. word must hold SPELL_MAX_WORD + 1 bytes.
int userdict_next_entry(DictSlot* slot, char* word, int* change, int* record) {
    UserDictStore* u = slot->user_store;
    if (u->delivered >= u->entry_count) return 8;
    while (u->cursor < u->slot_count && (u->index[u->cursor] == kEmpty || u->index[u->cursor] == kDeleted))
        ++u->cursor;
    if (u->cursor >= u->slot_count) return 8;
    uint16_t off = u->index[u->cursor];
    stored_word(u, off, word);
    uint32_t rec = record_of(u, off);
    *record = static_cast<int>(rec);
    *change = rec < u->record_limit && (u->records[rec].flags & 0x01) ? 1 : 0;
    ++u->cursor;
    ++u->delivered;
    return 0;
}
