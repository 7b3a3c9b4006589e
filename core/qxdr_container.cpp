// qxdr_container.cpp - coders of lists, hash tables, dictionaries, pixel
// maps, points, pairs, matrices and paths, and the drawing-file header.
//
// Wire forms:
//   list, hash table: bool seen; seen: u_int id; new: u_int count, items.
//   dictionary: bool seen; seen: id; new: u_int count, then per entry the
//     key as a plain string (bound 64) and the value.
//   pixel map: bool seen; seen: id; new: Sun raster data (raster library).
//   path element: kind as one byte, then the points the kind carries.
//   header: 00 00 00 08, FF "Tarvo" 7F 00, u_short major, u_short minor.
//
// A container that fails while decoding frees itself and its elements
// (a clean-up pass in the free direction) and leaves its pointer null;
// every clean-up pass restores the stream's direction and byte count.
#include "core/qxdr_container.h"
#include <cstring>
#include "kit/glx_mem.h"
#include "core/qxdr_internal.h"

#define FAIL(st) KV_DAMAGE("qxdr", (st))

// Largest count read from a file that sizes a table before its items
// have arrived.
static const uint32_t kMaxSizingCount = 1u << 16;

// How many items ahead an encode fetches what the lookups of a container's
// items read: their slots kFetchEarly ahead, the entries kFetchLate ahead.
enum : uint32_t { kFetchEarly = 8, kFetchLate = 4, kFetchItemBytes = 192 };

static const QxdrRasterHooks* g_raster = nullptr;
static QxdrRasterHooks g_raster_copy;

void qxdr_set_raster_hooks(const QxdrRasterHooks* hooks) {
    if (hooks) {
        g_raster_copy = *hooks;
        g_raster = &g_raster_copy;
    } else {
        g_raster = nullptr;
    }
}

const QxdrRasterHooks* qxdr_raster_hooks() { return g_raster; }

// Runs one coder in the free direction, keeping direction and count.  The
// clean-up of a failed decode passes the first id that decode made, so
// only what it made is freed.
template <class Fn>
static int free_pass(QxdrStream* s, Fn&& fn, uint32_t first_id = 0) {
    uint32_t floor = s->free_floor;
    if (first_id) s->free_floor = first_id;
    int32_t dir = s->dir;
    uint32_t count = s->count;
    s->dir = QXDR_FREE;
    int r = fn();
    s->dir = dir;
    s->count = count;
    s->free_floor = floor;
    return r;
}

// Reads or writes the seen flag and id of a shared container.  Returns 1
// when the container is new (its body follows), 0 when it was coded as a
// reference, or a negative status.
static int shared_head(QxdrStream* s, void** pp, const void* kind, uint64_t form, int unknown_id) {
    int32_t seen = 0;
    uint32_t id;
    int r;
    if (s->dir == QXDR_ENCODE) {
        void* p = *pp;
        if (qxdr_lookup_kind(s, &p, &id, nullptr, nullptr, 0) == 0) {
            seen = 1;
            if ((r = qxdr_bool(s, &seen)) || (r = qxdr_u_int(s, &id))) return r;
            return 0;
        }
        seen = 0;
        if ((r = qxdr_bool(s, &seen))) return r;
        return 1;
    }
    if ((r = qxdr_bool(s, &seen))) return r;
    if (!seen) return 1;
    if ((r = qxdr_u_int(s, &id))) return r;
    void* obj = nullptr;
    if (qxdr_lookup_kind(s, &obj, &id, nullptr, kind, form) != 0) return FAIL(unknown_id);
    *pp = obj;
    return 0;
}

// ---- lists -------------------------------------------------------------------------------
int qxdr_list(QxdrStream* s, Ll2List** lp, QxdrCoder elem) {
    const void* kind = (const void*)elem;
    int r;
    if (s->dir == QXDR_FREE) {
        Ll2List* l = *lp;
        if (qxdr_skip_free(s, l)) return 0;
        if ((r = qxdr_mark_freed(s, l))) return r;
        r = free_pass(s, [&] {
            for (Ll2Node* n = l->head; n; n = n->next) {
                void* d = n->data;
                int e = elem(s, &d);
                if (e) return e;
            }
            return 0;
        });
        if (r) return r;
        ll2_destroy(l, nullptr, nullptr);
        *lp = nullptr;
        return 0;
    }
    r = shared_head(s, (void**)lp, kind, QXDR_FORM_LIST, QXDR_ERR_LIST_ID);
    if (r <= 0) return r;
    if (s->dir == QXDR_ENCODE) {
        Ll2List* l = *lp;
        uint32_t n = (uint32_t)l->count;
        if ((r = qxdr_u_int(s, &n))) return r;
        if ((r = qxdr_register_kind(s, l, 0, kind, QXDR_FORM_LIST))) return FAIL(r);
        // Items are mostly references, many of them to things coded long
        // before (a drawing's objects, first coded in its manager's table):
        // their lookups' misses are fetched a few items ahead, in two
        // stages (see qxdr_fetch_ahead).
        Ll2Node* early = l->head;
        Ll2Node* late = l->head;
        for (uint32_t k = 0; k < kFetchEarly && early; ++k, early = early->next) qxdr_fetch_ahead(s, early->data, 0);
        for (uint32_t k = 0; k < kFetchLate && late; ++k, late = late->next) qxdr_fetch_ahead(s, late->data, 1);
        for (Ll2Node* node = l->head; node; node = node->next) {
            if (early) {
                qxdr_fetch_ahead(s, early->data, 0);
                early = early->next;
            }
            if (late) {
                qxdr_fetch_ahead(s, late->data, 1);
                late = late->next;
            }
            void* d = node->data;
            if ((r = elem(s, &d))) return r;
        }
        return 0;
    }
    uint32_t n;
    if ((r = qxdr_u_int(s, &n))) return r;
    if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
    const uint32_t first_id = s->next_id;
    Ll2List* l = ll2_create();
    if (!l) return FAIL(QXDR_ERR_NOMEM);
    if (qxdr_register_new(s, l, 0, kind, QXDR_FORM_LIST) != 0) {
        ll2_destroy(l, nullptr, nullptr);
        return FAIL(QXDR_ERR_NOMEM);
    }
    *lp = l;
    IdEntry* entry = qxdr_entry_of(s, l);
    for (uint32_t i = 0; i < n; ++i) {
        void* d = nullptr;
        entry->building = 1;
        r = elem(s, &d);
        entry->building = 0;
        if (r == 0 && !ll2_append(l, d)) {
            free_pass(s, [&] { return elem(s, &d); }, first_id);
            r = FAIL(QXDR_ERR_NOMEM);
        }
        if (r) {
            free_pass(s, [&] { return qxdr_list(s, lp, elem); }, first_id);
            *lp = nullptr;
            return r;
        }
    }
    return 0;
}

// ---- hash tables ---------------------------------------------------------------------------
int qxdr_hash_table(QxdrStream* s, HashTable** tp, HashFunc hash, HashEqual equal, QxdrCoder elem) {
    const void* kind = (const void*)elem;
    int r;
    if (s->dir == QXDR_FREE) {
        HashTable* t = *tp;
        if (qxdr_skip_free(s, t)) return 0;
        if ((r = qxdr_mark_freed(s, t))) return r;
        struct Ctx { QxdrStream* s; QxdrCoder elem; } ctx{s, elem};
        r = free_pass(s, [&] {
            return hash_walk(t, [](void* item, void* u) {
                Ctx* c = (Ctx*)u;
                void* d = item;
                return c->elem(c->s, &d);
            }, &ctx);
        });
        if (r) return r;
        hash_destroy(t, nullptr, nullptr);
        *tp = nullptr;
        return 0;
    }
    r = shared_head(s, (void**)tp, kind, QXDR_FORM_HASH, QXDR_ERR_HASH_ID);
    if (r <= 0) return r;
    if (s->dir == QXDR_ENCODE) {
        HashTable* t = *tp;
        uint32_t n = t->count;
        if ((r = qxdr_u_int(s, &n))) return r;
        if ((r = qxdr_register_kind(s, t, 0, kind, QXDR_FORM_HASH))) return FAIL(r);
        // Each item is coded kFetchEarly items after the walk meets it, its
        // lookup's misses fetched meanwhile (as for lists above), and the
        // first bytes of the item itself, which its coder reads when the
        // item is new (a manager's table holds its objects in no order of
        // memory); the items are coded in the walk's order all the same.
        struct Ctx {
            QxdrStream* s;
            QxdrCoder elem;
            void* ring[kFetchEarly];
            uint32_t met;
        } ctx{s, elem, {}, 0};
        r = hash_walk(t, [](void* item, void* u) {
            Ctx* c = (Ctx*)u;
            qxdr_fetch_ahead(c->s, item, 0);
            for (uintptr_t k = 0; k < kFetchItemBytes; k += 64) __builtin_prefetch((const char*)item + k);
            if (c->met >= kFetchEarly - kFetchLate)
                qxdr_fetch_ahead(c->s, c->ring[(c->met - (kFetchEarly - kFetchLate)) % kFetchEarly], 1);
            void*& slot = c->ring[c->met % kFetchEarly];
            int st = 0;
            if (c->met >= kFetchEarly) {
                void* d = slot;
                st = c->elem(c->s, &d);
            }
            slot = item;
            c->met++;
            return st;
        }, &ctx);
        if (r) return r;
        uint32_t from = ctx.met > kFetchEarly ? ctx.met - kFetchEarly : 0;
        for (uint32_t k = ctx.met > kFetchLate ? ctx.met - kFetchLate : 0; k < ctx.met; ++k)
            qxdr_fetch_ahead(s, ctx.ring[k % kFetchEarly], 1);
        for (uint32_t k = from; k < ctx.met; ++k) {
            void* d = ctx.ring[k % kFetchEarly];
            if ((r = elem(s, &d))) return r;
        }
        return 0;
    }
    uint32_t n;
    if ((r = qxdr_u_int(s, &n))) return r;
    if (!qxdr_can_hold(s, n)) return FAIL(QXDR_ERR_IO);
    // The announced count sizes the table only up to a sane bound; past it
    // the table keeps resizing itself as the items arrive.
    bool capped = n > kMaxSizingCount;
    uint32_t buckets = (uint32_t)((capped ? kMaxSizingCount : n) * 1.5);
    const uint32_t first_id = s->next_id;
    HashTable* t = hash_create(buckets ? buckets : 13, hash, equal);
    if (!t) return FAIL(QXDR_ERR_NOMEM);
    if (qxdr_register_new(s, t, 0, kind, QXDR_FORM_HASH) != 0) {
        hash_destroy(t, nullptr, nullptr);
        return FAIL(QXDR_ERR_NOMEM);
    }
    *tp = t;
    IdEntry* entry = qxdr_entry_of(s, t);
    if (!capped) t->flags &= ~(uint32_t)HASH_AUTO_RESIZE;
    for (uint32_t i = 0; i < n; ++i) {
        void* d = nullptr;
        entry->building = 1;
        r = elem(s, &d);
        entry->building = 0;
        if (r == 0 && d) {
            // A table never holds two equal items: a second one means a
            // damaged file, and replacing would lose the first.
            if (hash_add(t, d, nullptr) != 0) {
                free_pass(s, [&] { return elem(s, &d); }, first_id);
                r = FAIL(QXDR_ERR_NOMEM);
            }
        }
        if (r) {
            free_pass(s, [&] { return qxdr_hash_table(s, tp, hash, equal, elem); }, first_id);
            *tp = nullptr;
            return r;
        }
    }
    t->flags |= HASH_AUTO_RESIZE;
    return 0;
}

// ---- dictionaries ----------------------------------------------------------------------------
int qxdr_dict(QxdrStream* s, StrDict** dp, QxdrCoder value) {
    const void* kind = (const void*)value;
    int r;
    if (s->dir == QXDR_FREE) {
        StrDict* d = *dp;
        if (qxdr_skip_free(s, d)) return 0;
        if ((r = qxdr_mark_freed(s, d))) return r;
        struct Ctx { QxdrStream* s; QxdrCoder value; } ctx{s, value};
        r = free_pass(s, [&] {
            return hash_walk(d->table, [](void* item, void* u) {
                Ctx* c = (Ctx*)u;
                void* v = ((DictEntry*)item)->data;
                return c->value(c->s, &v);
            }, &ctx);
        });
        if (r) return r;
        dict_destroy(d, nullptr, nullptr);
        *dp = nullptr;
        return 0;
    }
    r = shared_head(s, (void**)dp, kind, QXDR_FORM_DICT, QXDR_ERR_DICT_ID);
    if (r <= 0) return r;
    if (s->dir == QXDR_ENCODE) {
        StrDict* d = *dp;
        uint32_t n = dict_count(d);
        if ((r = qxdr_u_int(s, &n))) return r;
        if ((r = qxdr_register_kind(s, d, 0, kind, QXDR_FORM_DICT))) return FAIL(r);
        struct Ctx { QxdrStream* s; QxdrCoder value; } ctx{s, value};
        return hash_walk(d->table, [](void* item, void* u) {
            Ctx* c = (Ctx*)u;
            DictEntry* e = (DictEntry*)item;
            int st = qxdr_plain_string(c->s, e->key, 64);
            if (st) return st;
            void* v = e->data;
            return c->value(c->s, &v);
        }, &ctx);
    }
    uint32_t n;
    if ((r = qxdr_u_int(s, &n))) return r;
    // Every entry takes at least its key's packed flag and length.
    if (!qxdr_can_hold(s, (uint64_t)n * 5)) return FAIL(QXDR_ERR_IO);
    const uint32_t first_id = s->next_id;
    StrDict* d = dict_create(n > kMaxSizingCount ? kMaxSizingCount : n);
    if (!d) return FAIL(QXDR_ERR_NOMEM);
    if (qxdr_register_new(s, d, 0, kind, QXDR_FORM_DICT) != 0) {
        dict_destroy(d, nullptr, nullptr);
        return FAIL(QXDR_ERR_NOMEM);
    }
    *dp = d;
    IdEntry* entry = qxdr_entry_of(s, d);
    for (uint32_t i = 0; i < n; ++i) {
        char key[64];
        void* v = nullptr;
        r = qxdr_plain_string(s, key, 64);
        entry->building = 1;
        if (r == 0) r = value(s, &v);
        entry->building = 0;
        if (r == 0 && dict_add(d, key, v) != 0) {
            free_pass(s, [&] { return value(s, &v); }, first_id);
            r = FAIL(QXDR_ERR_NOMEM);
        }
        if (r) {
            free_pass(s, [&] { return qxdr_dict(s, dp, value); }, first_id);
            *dp = nullptr;
            return r;
        }
    }
    return 0;
}

// ---- pixel maps --------------------------------------------------------------------------------
static const char kPmapKind = 0;

static int pmap_coder(QxdrStream* s, pmap** pp, int raster_type, bool only_new);

int qxdr_pmap(QxdrStream* s, pmap** pp, int raster_type) { return pmap_coder(s, pp, raster_type, false); }

int qxdr_pmap_new(QxdrStream* s, pmap** pp, int raster_type) { return pmap_coder(s, pp, raster_type, true); }

static int pmap_coder(QxdrStream* s, pmap** pp, int raster_type, bool only_new) {
    int r;
    if (s->dir == QXDR_FREE) {
        pmap* p = *pp;
        if (qxdr_skip_free(s, p)) return 0;
        if (!g_raster || !g_raster->destroy) return FAIL(QXDR_ERR_NO_HOOK);
        if ((r = qxdr_mark_freed(s, p))) return r;
        g_raster->destroy(p);
        *pp = nullptr;
        return 0;
    }
    if (only_new && s->dir == QXDR_DECODE) {
        int32_t seen = 0;
        if ((r = qxdr_bool(s, &seen))) return r;
        if (seen) return FAIL(QXDR_ERR_PMAP_ID);
    } else {
        r = shared_head(s, (void**)pp, &kPmapKind, QXDR_FORM_PMAP, QXDR_ERR_PMAP_ID);
        if (r <= 0) return r;
    }
    if (s->dir == QXDR_ENCODE) {
        if (!g_raster || !g_raster->write) return FAIL(QXDR_ERR_NO_HOOK);
        if ((r = qxdr_register_kind(s, *pp, 0, &kPmapKind, QXDR_FORM_PMAP))) return FAIL(r);
        if (g_raster->write(*pp, s->file, raster_type) < 0) return FAIL(QXDR_ERR_IO);
        return 0;
    }
    if (!g_raster || !g_raster->read) return FAIL(QXDR_ERR_NO_HOOK);
    pmap* p = g_raster->read(s->file);
    if (!p) return FAIL(QXDR_ERR_IO);
    if (qxdr_register_kind(s, p, 0, &kPmapKind, QXDR_FORM_PMAP) != 0) {
        if (g_raster->destroy) g_raster->destroy(p);
        *pp = nullptr;
        return FAIL(QXDR_ERR_NOMEM);
    }
    *pp = p;
    return 0;
}

int qxdr_pmap_standard(QxdrStream* s, pmap** pp) { return qxdr_pmap(s, pp, 1); }

// ---- points, pairs, matrices ----------------------------------------------------------------------
int qxdr_point(QxdrStream* s, float* xy) {
    int r = qxdr_float(s, &xy[0]);
    return r ? r : qxdr_float(s, &xy[1]);
}

int qxdr_int_pair(QxdrStream* s, int32_t* pair) {
    int r = qxdr_int(s, &pair[0]);
    return r ? r : qxdr_int(s, &pair[1]);
}

int qxdr_point_pair(QxdrStream* s, float* xyxy) {
    int r = qxdr_point(s, &xyxy[0]);
    return r ? r : qxdr_point(s, &xyxy[2]);
}

static int float_coder(QxdrStream* s, void* v) { return qxdr_float(s, (float*)v); }

int qxdr_matrix(QxdrStream* s, float* m6) { return qxdr_vector(s, m6, 6, sizeof(float), float_coder); }

// ---- paths ------------------------------------------------------------------------------------------
int qxdr_path_element(QxdrStream* s, PathElement* e) {
    uint8_t kind = (uint8_t)(e->type & 0xFF);
    int r = qxdr_u_char(s, &kind);
    if (r) return r;
    if (s->dir == QXDR_DECODE) e->type = kind;
    switch (e->type) {
    case PATH_MOVETO:
    case PATH_LINETO:
    case PATH_CLOSEPATH:
        return qxdr_point(s, &e->x);
    case PATH_CURVETO:
        if ((r = qxdr_point(s, &e->x1)) || (r = qxdr_point(s, &e->x2))) return r;
        return qxdr_point(s, &e->x);
    default:
        return 0;
    }
}

static int path_element_coder(QxdrStream* s, void* e) { return qxdr_path_element(s, (PathElement*)e); }

int qxdr_path(QxdrStream* s, PathRecord* path) {
    uint32_t before = s->next_id;
    int r = qxdr_shared_array(s, (void**)&path->elements, &path->length, 0, sizeof(PathElement),
                              path_element_coder);
    if (r) return r;
    if (s->dir == QXDR_DECODE) {
        // Every path owns its element array: a back-reference to another
        // path's array (which no writer produces) gets a private copy, so
        // that freeing both paths cannot free one array twice.
        if (path->elements && s->next_id == before) {
            size_t bytes = (size_t)path->length * sizeof(PathElement);
            PathElement* copy = (PathElement*)glx_MemTryAlloc(bytes);
            if (!copy) {
                path->elements = nullptr;
                path->length = 0;
                return FAIL(QXDR_ERR_NOMEM);
            }
            memcpy(copy, path->elements, bytes);
            path->elements = copy;
        }
        path->capacity = path->length;
    }
    return 0;
}

static int path_coder(QxdrStream* s, void* p) {
    PathRecord* path = (PathRecord*)p;
    if (s->dir == QXDR_FREE) {
        // The element array belongs to the path alone.
        glx_MemFree(path->elements);
        path->elements = nullptr;
        path->length = path->capacity = 0;
        return 0;
    }
    return qxdr_path(s, path);
}

int qxdr_path_ref(QxdrStream* s, PathRecord** pp) {
    return qxdr_reference(s, (void**)pp, sizeof(PathRecord), path_coder);
}

void qxdr_path_free(PathRecord* path) {
    if (!path) return;
    glx_MemFree(path->elements);
    glx_MemFree(path);
}

// ---- drawing-file header ----------------------------------------------------------------------------
static const char kMagic[8] = {(char)0xFF, 'T', 'a', 'r', 'v', 'o', 0x7F, 0x00};

static int char_coder(QxdrStream* s, void* c) { return qxdr_char(s, (char*)c); }

void af_info_init(FileInfoRecord* info, uint16_t major, uint16_t minor) {
    memcpy(info->magic, kMagic, 8);
    info->major = major;
    info->minor = minor;
}

int af_info_qxdr(QxdrStream* s, FileInfoRecord* info) {
    int r = qxdr_vector(s, info->magic, 8, 1, char_coder);
    if (r) return r;
    if ((r = qxdr_u_short(s, &info->major))) return r;
    return qxdr_u_short(s, &info->minor);
}

int af_info_magic_ok(const FileInfoRecord* info) { return memcmp(info->magic, kMagic, 8) == 0; }
int af_info_version_ok(const FileInfoRecord* info) { return info->minor < 100; }

int af_info_read_check(FILE* file, FileInfoRecord* info) {
    QxdrStream* s = qxdr_create(QXDR_DECODE, file);
    if (!s) return -1;
    int r = af_info_qxdr(s, info);
    qxdr_destroy(s);
    if (r) return -2;
    if (!af_info_magic_ok(info)) return -3;
    if (!af_info_version_ok(info)) return -4;
    return 0;
}

int af_info_read_version(FILE* file, uint16_t* major) {
    FileInfoRecord info{};
    int r = af_info_read_check(file, &info);
    if (r == 0) *major = info.major;
    return r;
}
