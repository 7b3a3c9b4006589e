// chunk_store_tables.cpp - the chunk resource store's tables in chunks:
// the class and tag tables and the index set written to and read from
// their chunks, and making, opening and flushing a store (the layouts are
// described in chunk_store.cpp).
#include "resource/chunk_store_int.h"

using namespace crs;

// ===========================================================================
// The store: tables in chunks
// ===========================================================================
namespace {

// Writes the counters, then each class as its number, pair count, reference count and pairs. Class
// 0 and classes without references are left out, so cls_count has to agree with the ids collected
// here, because the reader takes exactly that many. Tags may get their numbers on the way, so this
// must run before tag_table_bytes.
std::vector<uint8_t> class_table_bytes(ChunkResFile* s) {
    std::vector<uint8_t> o;
    put_num(&o, 1);
    put_num(&o, 0);
    put_num(&o, (int32_t)s->cls_next);
    put_num(&o, (int32_t)s->cls_count);
    std::vector<uint32_t> ids;
    for (auto& kv : s->classes)
        if (kv.first != 0 && kv.second->ref != 0) ids.push_back(kv.first);
    // Sorting makes the bytes independent of the hash map's order.
    std::sort(ids.begin(), ids.end());
    // An upper bound for the reserves below: a tag used by several classes is counted once for
    // each pair.
    size_t unnumbered = 0;   // pairs whose tags may still need a number
    for (uint32_t id : ids)
        for (const auto& blk : s->classes[id]->pairs.blocks)
            for (const CrPair& p : blk) unnumbered += !p.num;
    // (new numbers follow tag_next; a file's far larger next number, which
    // only a damaged or foreign file has, is left to grow the table as met)
    if (s->tag_next <= s->tag_num.size() + 4096) s->num_tag.reserve(s->tag_next + unnumbered);
    s->tag_num.reserve(s->tag_num.size() + unnumbered, s->num_tag);
    for (uint32_t id : ids) {
        CrClass* c = s->classes[id];
        put_num(&o, (int32_t)c->id);
        put_num(&o, (int32_t)c->pairs.size());
        put_num(&o, (int32_t)c->ref);
        o.reserve(o.size() + 6 * c->pairs.size());
        for (auto& blk : c->pairs.blocks)
            for (CrPair& p : blk) {
                // The number is kept in the pair, so the next write of this class needs no lookup.
                if (!p.num) p.num = cres_tag_number(s, p.first);
                put_num(&o, (int32_t)p.num);
                o.push_back(p.second);
            }
    }
    return o;
}

// Collects the tags with their numbers, brings them into name order by the cheapest of three ways,
// and then writes each name without the start it shares with the name before it.
std::vector<uint8_t> tag_table_bytes(ChunkResFile* s) {
    std::vector<uint8_t> o;
    put_num(&o, 1);
    put_num(&o, 0);
    put_num(&o, (int32_t)s->tag_num.size());
    put_num(&o, (int32_t)s->tag_next);
    put_num(&o, (int32_t)s->tag_longest);
    // In name order (byte order, as strcmp and std::string compare); the
    // first eight bytes of each name, as a big-endian number, settle most
    // comparisons without following the name.
    struct Named {
        uint64_t head;
        const char* name;
        uint32_t number;
    };
    std::vector<Named> tags;
    tags.reserve(s->tag_num.size());
    s->tag_num.for_each([&](GlxTag t, uint32_t n) {
        const char* name = glx_TagName(t);
        uint64_t head = 0;
        for (int i = 0, done = 0; i < 8; i++) {
            // Once the terminator is met the rest is filled with zeros and the name is not read
            // further. "ab" becomes 0x6162000000000000, which sorts before "aba", just as strcmp
            // would have it.
            uint8_t ch = done ? 0 : (uint8_t)name[i];
            if (!ch) done = 1;
            head = head << 8 | ch;
        }
        tags.push_back({head, name, n});
    }, s->num_tag);
    auto less = [](const Named& a, const Named& b) {
        if (a.head != b.head) return a.head < b.head;
        int c = strcmp(a.name, b.name);
        // The number breaks ties between equal names, so the order is complete and all the ways of
        // sorting give the same result.
        return c != 0 ? c < 0 : a.number < b.number;
    };
    // Tags made in the order of their names (keys added in order) are in
    // order by number already: put by number (numbers are unique and below
    // tag_next), one pass says whether that is the order wanted.
    bool sorted = false;
    // The table by number is tried only when it stays in proportion to the tags: 2000 tags allow a
    // tag_next of up to 8096.
    if (tags.size() >= 1024 && s->tag_next <= 2 * tags.size() + 4096) {
        std::vector<uint32_t> by_number(s->tag_next, UINT32_MAX);
        bool unique = true;
        for (size_t i = 0; i < tags.size() && unique; i++) {
            uint32_t n = tags[i].number;
            // A number out of range or taken twice rules this shortcut out, and the tags are
            // sorted below instead.
            if (n >= by_number.size() || by_number[n] != UINT32_MAX) unique = false;
            else by_number[n] = (uint32_t)i;
        }
        if (unique) {
            std::vector<Named> in_order;
            in_order.reserve(tags.size());
            for (uint32_t i : by_number)
                if (i != UINT32_MAX) in_order.push_back(tags[i]);
            sorted = true;
            for (size_t i = 1; i < in_order.size() && sorted; i++) sorted = less(in_order[i - 1], in_order[i]);
            if (sorted) tags.swap(in_order);
        }
    }
    // A large table is put in order of the heads by a radix sort (one
    // counting pass, then one pass per byte that varies), and only runs of
    // equal heads are compared further: the order is the comparison's own.
    if (sorted) {
        // nothing more to do
    } else if (tags.size() < 1024) {
        std::sort(tags.begin(), tags.end(), less);
    } else {
        std::vector<Named> tmp(tags.size());
        std::vector<std::array<uint32_t, 256>> counts(8);
        for (auto& c : counts) c.fill(0);
        // All eight counts can be taken in one pass, because the later passes move entries but
        // never change their heads.
        for (const Named& t : tags)
            for (int d = 0; d < 8; d++) counts[(size_t)d][(t.head >> (8 * d)) & 0xFF]++;
        // Goes from the lowest byte to the highest. Each pass keeps the order of entries with
        // equal bytes, so the work of the earlier passes survives.
        for (int d = 0; d < 8; d++) {
            auto& c = counts[(size_t)d];
            if (std::find(c.begin(), c.end(), (uint32_t)tags.size()) != c.end()) continue;   // one value: no move
            // Turns the counts into start positions: counts 3, 0, 2 become 0, 3, 3.
            uint32_t at = 0;
            for (auto& k : c) {
                uint32_t n = k;
                k = at;
                at += n;
            }
            for (const Named& t : tags) tmp[c[(t.head >> (8 * d)) & 0xFF]++] = t;
            // After the swap tags holds the latest order, however many passes are skipped.
            tags.swap(tmp);
        }
        for (size_t a = 0; a < tags.size();) {
            size_t z = a + 1;
            while (z < tags.size() && tags[z].head == tags[a].head) z++;
            if (z - a > 1) std::sort(tags.begin() + (long)a, tags.begin() + (long)z, less);
            a = z;
        }
    }
    // Each name is stored after the bytes it shares with the one before
    // (at most 15), with bytes outside ASCII as spaces.
    o.reserve(o.size() + 12 * tags.size());
    char prev[15];
    size_t prev_len = 0;
    auto mapped = [](char ch) { return (ch & 0x80) ? ' ' : ch; };
    for (auto& t : tags) {
        // The shared length travels in the four flag bits of the name's length, hence the limit of
        // 15. After "color", the name "colour" is written as length 6 with flags 4, followed by
        // "ur". The comparison uses the mapped bytes, since those are what the reader rebuilds
        // names from.
        size_t len = strlen(t.name);
        size_t shared = 0;
        while (shared < 15 && shared < len && shared < prev_len && mapped(t.name[shared]) == prev[shared]) shared++;
        put_num(&o, (int32_t)t.number);
        put_num(&o, (int32_t)len, (uint8_t)shared);
        for (size_t i = shared; i < len; i++) o.push_back((uint8_t)mapped(t.name[i]));
        prev_len = std::min<size_t>(len, 15);
        for (size_t i = 0; i < prev_len; i++) prev[i] = mapped(t.name[i]);
    }
    return o;
}

// Rows after highest_used are not written, so the count covers just the rows up to the last one in
// use.
std::vector<uint8_t> index_set_bytes(ChunkResFile* s) {
    std::vector<uint8_t> o;
    put_num(&o, 1);
    put_num(&o, 0);
    put_num(&o, s->highest_used + 1);
    put_num(&o, 3);
    for (int32_t i = 0; i <= s->highest_used; i++) {
        const auto& r = s->rows[(size_t)i];
        // A free row is this single number without the other two columns; read_index_set relies on
        // that to stay in step.
        if (r[0] == CR_FREE_ROW) { put_num(&o, CR_FREE_ROW); continue; }
        for (int c = 0; c < 3; c++) put_num(&o, r[(size_t)c]);
    }
    return o;
}

// Fills num_tag and tag_num from the bytes that tag_table_bytes lays out, rebuilding each name
// from the start of the one before it.
void read_tag_table(ChunkResFile* s, const std::vector<uint8_t>& b) {
    Reader r{b.data(), b.size()};
    r.num();
    r.num();
    int32_t count = r.num(), next = r.num(), longest = r.num();
    // An entry takes more than one byte, so a count above the bytes left is surely wrong; testing
    // it here keeps the reserves below in bounds.
    if (count < 0 || (size_t)count > r.left() || next < 1 || longest < 0 || longest > 65535)
        CHUNK_CORRUPT("bad tag table");
    s->tag_next = (uint32_t)next;
    s->tag_longest = (uint32_t)longest;
    // Room for the entries at once (count is bounded by the table's bytes).
    s->num_tag.reserve(std::min<size_t>((size_t)next, (size_t)count + 1));
    s->tag_num.reserve(s->tag_num.size() + (size_t)count, s->num_tag);
    std::string prev;
    for (int32_t i = 0; i < count; i++) {
        int32_t n = r.num();
        uint8_t shared;
        int32_t len = r.num(&shared);
        if (n < 1 || n >= next || len < 0 || len > longest || shared > len || shared > prev.size() ||
            (size_t)(len - shared) > r.left())
            CHUNK_CORRUPT("bad tag entry");
        std::string raw = prev.substr(0, shared);
        bool ascii = true;   // (1-127: the name's bytes are its UTF-8 as they are)
        for (int32_t k = shared; k < len; k++) raw += (char)r.byte();
        // A zero byte also clears this, because glx_InternTag takes a C string and would see the
        // name end there.
        for (unsigned char ch : raw) ascii = ascii && ch && ch < 0x80;
        GlxTag t;
        if (ascii) {
            t = glx_InternTag(raw.c_str());
        } else {
            std::u16string wide;
            for (unsigned char ch : raw) wide.push_back(glx_CharFromNative(ch));
            GlxChar* ks = glx_StringCreate(wide.data(), wide.size());
            std::string name = glx_StringToStd(ks);
            glx_StringFree(ks);
            t = glx_InternTag(name.c_str());
        }
        // The tag is entered in num_tag first, as tag_num is an index over that table. When a name
        // is listed under two numbers, both lead to the tag, but tag_num gives the later one.
        s->num_tag.set((uint32_t)n, t);
        s->tag_num.set(t, (uint32_t)n, s->num_tag);
        prev = raw;
    }
}

// Needs the tag table to be loaded already, because pairs name their tags by number.
void read_class_table(ChunkResFile* s, const std::vector<uint8_t>& b) {
    Reader r{b.data(), b.size()};
    r.num();
    r.num();
    int32_t next = r.num(), count = r.num();
    if (next < 1 || count < 0 || (size_t)count > r.left()) CHUNK_CORRUPT("bad class table");
    s->cls_next = (uint32_t)next;
    for (int32_t i = 0; i < count; i++) {
        int32_t id = r.num(), n = r.num(), ref = r.num();
        // A number below 1 is refused because class 0 is made in memory and never stored; a
        // repeated number would replace a class already loaded.
        if (id < 1 || id >= next || n < 1 || (size_t)n > r.left() || ref < 0 || s->classes.count((uint32_t)id))
            CHUNK_CORRUPT("bad class");
        auto* c = new CrClass{};
        c->id = (uint32_t)id;
        c->ref = (uint32_t)ref;
        // Entered in the map before its pairs are read, so cres_store_free deletes it if a later
        // check raises.
        s->classes[c->id] = c;
        std::vector<CrPair> pairs;
        for (int32_t k = 0; k < n; k++) {
            uint32_t num = (uint32_t)r.num();
            GlxTag t = cres_tag_of(s, num);
            uint8_t type = r.byte();
            if (!t || type > CR_ROWREF) CHUNK_CORRUPT("bad class pair");
            const uint32_t* known = s->tag_num.find(t, s->num_tag);   // a name listed twice keeps its last number
            // If a tag was listed as 3 and then as 9, a pair that uses 3 keeps 0 here and is given
            // its number again when the table is next written.
            pairs.push_back({t, type, known && *known == num ? num : 0});
            // The hash is a sum, so it does not matter that the pairs may be sorted only
            // afterwards.
            c->hash += pair_hash(t, type);
        }
        auto by_name = [](const CrPair& a, const CrPair& b2) { return tag_less(a.first, b2.first); };
        if (!std::is_sorted(pairs.begin(), pairs.end(), by_name))   // written in name order: no sort
            std::sort(pairs.begin(), pairs.end(), by_name);
        // Equal tags are neighbours after sorting, so comparing each pair with the one before it
        // finds every duplicate.
        for (size_t k = 1; k < pairs.size(); k++)
            if (pairs[k].first == pairs[k - 1].first) CHUNK_CORRUPT("duplicate tag in a class");
        c->pairs = ChunkSeq<CrPair>(pairs);
        class_register(s, c);
        // Counted anew from the classes with references, which are the ones class_table_bytes
        // writes.
        if (c->ref) s->cls_count++;
    }
}

void read_index_set(ChunkResFile* s, const std::vector<uint8_t>& b) {
    Reader r{b.data(), b.size()};
    r.num();
    r.num();
    int32_t count = r.num(), cols = r.num();
    if (count < 0 || cols != 3 || (size_t)count > r.left()) CHUNK_CORRUPT("bad index set");
    // Every row starts as free, so a free row in the file needs nothing more than being skipped.
    s->rows.assign((size_t)count, {CR_FREE_ROW, 0, 0});
    for (int32_t i = 0; i < count; i++) {
        int32_t c0 = r.num();
        if (c0 == CR_FREE_ROW) continue;
        // The elements of a braced list are evaluated from left to right, so the two reads take
        // the columns in file order.
        s->rows[(size_t)i] = {c0, r.num(), r.num()};
        s->highest_used = i;
    }
    // Check every row before anything uses it.
    for (int32_t i = 0; i <= s->highest_used; i++) {
        auto& rw = s->rows[(size_t)i];
        if (rw[0] == CR_FREE_ROW) continue;
        int t = rw[0] & 0xFF;
        if (t > RES_OPAQUE) CHUNK_CORRUPT("bad row type");
        // This is why the class table is read before the index set. Parents are checked in this
        // second loop too, where 0 stands for none.
        if (t == RES_DICTIONARY && !s->classes.count((uint32_t)rw[0] >> 8)) CHUNK_CORRUPT("row names an unknown class");
        if (t == RES_ARRAY && (((uint32_t)rw[0] >> 8) & 0xFF) > CR_ROWREF) CHUNK_CORRUPT("bad array element type");
        if (rw[1] < 0 || rw[1] > count) CHUNK_CORRUPT("bad parent row");
    }
    if (!row_valid(s, 1) || (s->rows[0][0] & 0xFF) != RES_DICTIONARY) CHUNK_CORRUPT("no root dictionary");
    // Zero cannot lie above the first free row, so no free row is missed, even though none has
    // been looked for yet.
    s->lowest_free = 0;
}

}  // namespace

// Nothing is written yet: the changed flags make the first cres_store_write store the tag and
// class tables, and ndx_addr being 0 does the same for the index set.
ChunkResFile* cres_store_create(ChunkFile* cf) {
    auto* s = new ChunkResFile{};
    s->cf = cf;
    make_class_table(s);
    s->tags_changed = s->cls_changed = true;
    uint32_t r = alloc_row(s);
    // The root has to be row 1, because read_index_set accepts no file without a dictionary there.
    if (r != 1) raise_arg("Root resource is not row 1");
    s->rows[0] = {RES_DICTIONARY, 0, 0};
    chunk_set_filler(cf, dict_vec_fill, s);
    return s;
}

ChunkResFile* cres_store_open(ChunkFile* cf) {
    auto* s = new ChunkResFile{};
    s->cf = cf;
    // Makes class 0 before the rows are checked; no file lists it, yet a root dictionary without
    // elements names it.
    make_class_table(s);
    try {
        uint32_t root = chunk_file_root(cf);
        if (!root) CHUNK_CORRUPT("no root record");
        std::vector<uint8_t> rr = read_chunk(cf, root);
        Reader r{rr.data(), rr.size()};
        r.num();
        r.num();
        int32_t ta = r.num(), ca = r.num(), na = r.num();
        if (ta <= 0 || ca <= 0 || na <= 0) CHUNK_CORRUPT("bad root record");
        s->tag_addr = (uint32_t)ta;
        s->cls_addr = (uint32_t)ca;
        s->ndx_addr = (uint32_t)na;
        // The order matters: classes refer to tags by number, and rows to classes.
        read_tag_table(s, read_chunk(cf, s->tag_addr));
        read_class_table(s, read_chunk(cf, s->cls_addr));
        read_index_set(s, read_chunk(cf, s->ndx_addr));
        chunk_file_trim(cf);
    } catch (...) {
        cres_store_free(s);
        throw;
    }
    chunk_set_filler(cf, dict_vec_fill, s);
    return s;
}

void cres_store_write(ChunkResFile* s) {
    bool any = false;
    // Classes go before tags, since writing them can give tags new numbers that the tag table must
    // then contain.
    if (s->cls_changed) {
        s->cls_addr = write_chunk(s->cf, s->cls_addr, class_table_bytes(s));
        s->cls_changed = false;
        any = true;
    }
    if (s->tags_changed) {
        s->tag_addr = write_chunk(s->cf, s->tag_addr, tag_table_bytes(s));
        s->tags_changed = false;
        any = true;
    }
    // The address is tested as well as the flag, so that a new store gets an index set even if no
    // change was recorded.
    if (s->ndx_changed || !s->ndx_addr) {
        s->ndx_addr = write_chunk(s->cf, s->ndx_addr, index_set_bytes(s));
        s->ndx_changed = false;
        any = true;
    }
    // Writing a table may move it to another chunk, so the root record with the three addresses is
    // written after them. It is also made when the file has none.
    if (any || !chunk_file_root(s->cf)) {
        std::vector<uint8_t> rr;
        put_num(&rr, 1);
        put_num(&rr, 0);
        put_num(&rr, (int32_t)s->tag_addr);
        put_num(&rr, (int32_t)s->cls_addr);
        put_num(&rr, (int32_t)s->ndx_addr);
        chunk_file_set_root(s->cf, write_chunk(s->cf, chunk_file_root(s->cf), rr));
    }
}

void cres_store_free(ChunkResFile* s) {
    if (!s->dvec.empty()) {
        // Owed payloads are written from the dvec entries, so they are settled while those still
        // exist.
        chunk_settle_all(s->cf);
        for (auto& kv : s->dvec) delete kv.second;
    }
    // The filler holds s as its context and must be taken away before s is deleted.
    chunk_set_filler(s->cf, nullptr, nullptr);
    for (auto& kv : s->classes) delete kv.second;
    delete s;
}

// Writes the store if both the source and the store allow it, then releases everything. An
// exception from the write is held back until the tables are freed and the chunk file is closed,
// and only then passed on to the caller.
void cres_store_close(ChunkResFile* s) {
    GlxException caught(&glx_ExException, "");
    bool ok = true;
    if (chunk_file_source(s->cf)->ops->writable(chunk_file_source(s->cf)) && !s->read_only)
        ok = glx_Guard([&] { cres_store_write(s); }, &caught);
    // Kept aside because s is gone after cres_store_free, which leaves the chunk file open.
    ChunkFile* cf = s->cf;
    cres_store_free(s);
    chunk_file_close(cf);
    if (!ok) throw caught;
}
