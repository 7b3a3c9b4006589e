// vbtree_copy.cpp - operations on whole page files: load into memory,
// save as a new file, copy the entries into an empty tree, write a tree
// as C source arrays, open such a compiled tree, and the diagnostic
// listing of a tree's pages.
#include "resource/vbtree.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Internal helpers of vbtree.cpp.
Vbtree* vbtree_internal_new_memory(uint32_t pgsz, uint32_t flags, uint32_t features, bool swapped,
                                   uint32_t free_head);
void vbtree_internal_add_page(Vbtree* t, uint32_t n, uint8_t* page);
uint32_t vbtree_internal_free_head(const Vbtree* t);
void vbtree_internal_set_free_head(Vbtree* t, uint32_t h);
void vbtree_internal_set_features(Vbtree* t, uint32_t f);
void vbtree_internal_set_flags(Vbtree* t, uint32_t f);

Vbtree* vbtree_open_compiled(const unsigned char* const* pages) {
    if (!pages || !pages[0]) GLX_RAISE(&glx_ExArg, "vbtree_open_compiled: no header");
    const uint8_t* h = pages[0];
    uint32_t pgsz = vb_get32(h + 24), fhead = vb_get32(h + 28), fl = vb_get32(h + 32);
    uint32_t bo = vb_get32(h + 36), feat = vb_get32(h + 40);
    if (bo != VBTREE_BYTE_ORDER || pgsz < 512 || pgsz > VBTREE_MAX_PGSZ || feat > 1) return nullptr;
    Vbtree* t = vbtree_internal_new_memory(pgsz, (fl & ~(uint32_t)(VBTREE_WRITABLE | VBTREE_FILE_ICKY |
                                                                    VBTREE_ICKY_STORED | VBTREE_SCANNABLE)) |
                                                     VBTREE_HEADER_CURRENT | VBTREE_INTERNAL,
                                           feat, false, fhead);
    for (uint32_t i = 1; pages[i]; i++) vbtree_internal_add_page(t, i, (uint8_t*)pages[i]);
    vbtree_set_user_area(t, h);
    return t;
}

// Copies pages 1..npg of src into dst as new pages.
static bool copy_pages(Vbtree* src, Vbtree* dst) {
    uint32_t n = vbtree_page_count(src), pgsz = vbtree_page_size(src);
    std::vector<uint8_t> tmp(pgsz);
    for (uint32_t i = 1; i <= n; i++) {
        uint8_t* s = vbtree_page(src, i);
        if (!s) return false;
        memcpy(tmp.data(), s, pgsz);
        uint32_t got;
        uint8_t* d = vbtree_new_page(dst, 0, &got);
        if (!d || got != i) return false;
        memcpy(d, tmp.data(), pgsz);
        if (vbtree_write_page(dst, d, i, true) < 0) return false;
    }
    return true;
}

Vbtree* vbtree_load_into_memory(const GlxPath* path, uint8_t user[VBTREE_USER_SIZE]) {
    Vbtree* src = vbtree_open(path, VBTREE_READ | VBTREE_TOLERATE_UNCLEAN, user);
    if (!src) return nullptr;
    if (vbtree_page_size(src) != VBTREE_DEFAULT_PGSZ) { vbtree_close(src); return nullptr; }
    Vbtree* dst = vbtree_internal_new_memory(VBTREE_DEFAULT_PGSZ,
                                             (vbtree_flags(src) & VBTREE_UNSIGNED) | VBTREE_WRITABLE,
                                             vbtree_features(src), false, vbtree_internal_free_head(src));
    vbtree_set_user_area(dst, vbtree_user_area(src));
    bool ok = false;
    GlxException caught(&glx_ExException, "");
    bool clean = glx_Guard([&] { ok = copy_pages(src, dst); }, &caught);
    vbtree_close(src);
    if (!clean || !ok) {
        vbtree_close(dst);
        if (!clean) throw caught;
        return nullptr;
    }
    return dst;
}

Vbtree* vbtree_save_as(Vbtree* src, const GlxPath* path, int creation_mode,
                       const uint8_t user[VBTREE_USER_SIZE]) {
    Vbtree* dst = vbtree_create(path, creation_mode, vbtree_page_size(src), user);
    if (!dst) return nullptr;
    bool ok = false;
    GlxException caught(&glx_ExException, "");
    bool clean = glx_Guard([&] { ok = copy_pages(src, dst); }, &caught);
    if (!clean || !ok) {
        vbtree_close(dst);
        if (!clean) throw caught;
        return nullptr;
    }
    vbtree_internal_set_free_head(dst, vbtree_internal_free_head(src));
    vbtree_internal_set_flags(dst, (vbtree_flags(dst) & ~(uint32_t)VBTREE_UNSIGNED) |
                                       (vbtree_flags(src) & VBTREE_UNSIGNED));
    return dst;
}

// Copies every entry but the first of src into the empty tree dst.  The
// entries are put in key order, so every leaf but the last is filled as
// far as the split rule allows.
void vbtree_copy_compact(Vbtree* src, Vbtree* dst) {
    const uint8_t zero = 0;
    const uint8_t* k = &zero;
    size_t kl = 1;
    const uint8_t* d;
    size_t dl;
    if (vbtree_seq(dst, &k, &kl, &d, &dl, VBTREE_SEEK))
        GLX_RAISE(&glx_ExArg, "vbtree_copy_compact: destination is not empty");
    const uint8_t* sk;
    size_t skl;
    if (!vbtree_seq(src, &sk, &skl, &d, &dl, VBTREE_FIRST)) return;
    while (vbtree_seq(src, &sk, &skl, &d, &dl, VBTREE_NEXT)) {
        if (vbtree_put(dst, sk, skl, d, dl) != 0) GLX_RAISE(&glx_ExState, "vbtree_copy_compact: put failed");
    }
    vbtree_internal_set_features(dst, vbtree_features(dst) | vbtree_features(src));
}

static void out_str(GlxFileStream* out, const std::string& s) { glx_FileStreamWrite(out, s.data(), s.size()); }

void vbtree_dump_as_c(Vbtree* t, GlxFileStream* out, const GlxChar* name) {
    std::string nm = glx_StringToStd(name);
    std::string s = "/* THIS IS A GENERATED FILE. */\n/* DO NOT EDIT THIS FILE. */\n\n";
    uint8_t h[VBTREE_HEADER_SIZE];
    memcpy(h, vbtree_user_area(t), VBTREE_USER_SIZE);
    vb_put32(h + 24, vbtree_page_size(t));
    vb_put32(h + 28, vbtree_internal_free_head(t));
    vb_put32(h + 32, vbtree_flags(t) & ~(uint32_t)(VBTREE_FILE_ICKY | VBTREE_ICKY_STORED | VBTREE_WRITABLE |
                                                   VBTREE_INTERNAL | VBTREE_SCANNABLE | VBTREE_HEADER_CURRENT));
    vb_put32(h + 36, VBTREE_BYTE_ORDER);
    vb_put32(h + 40, vbtree_features(t));
    s += "static const unsigned char _" + nm + "Page0[] = {";
    for (uint8_t b : h) s += std::to_string((int)b) + ",";
    s += "};\n\n";
    out_str(out, s);
    uint32_t n = vbtree_page_count(t), pgsz = vbtree_page_size(t);
    for (uint32_t i = 1; i <= n; i++) {
        uint8_t* p = vbtree_page(t, i);
        if (!p) GLX_RAISE(&glx_ExState, "vbtree_dump_as_c: page %u cannot be read", i);
        s = "static const unsigned char _" + nm + "Page" + std::to_string(i) + "[] = {";
        for (uint32_t b = 0; b < pgsz; b++) {
            if (b % 16 == 0) s += "\n";
            s += std::to_string((int)p[b]);
            if (b + 1 < pgsz) s += ",";
        }
        s += "};\n\n";
        out_str(out, s);
    }
    s = "const unsigned char * const " + nm + "[] = {";
    for (uint32_t i = 0; i <= n; i++) {
        if (i % 4 == 0) s += "\n";
        s += "_" + nm + "Page" + std::to_string(i) + ", ";
    }
    s += "0};\n\n";
    out_str(out, s);
}

// ---- diagnostic listing -----------------------------------------------------
static void hexline(FILE* f, const uint8_t* b, size_t n, bool group) {
    for (size_t i = 0; i < n; i++) {
        fprintf(f, "%02x", b[i]);
        if (group && i % 4 == 3 && i + 1 < n) fputc(' ', f);
    }
    fputs("]/'", f);
    for (size_t i = 0; i < n; i++) fputc(b[i] >= 32 && b[i] < 127 ? b[i] : '.', f);
    fputs("'\n", f);
}

void vbtree_dump(Vbtree* t, FILE* f) {
    if (!f) f = glx_DebugStderr();
    uint32_t pgsz = vbtree_page_size(t), npg = vbtree_page_count(t), fl = vbtree_flags(t);
    fprintf(f, "\"%s\" stream %p pgsz %u curpg %u npg %u\n", vbtree_is_memory(t) ? "<memory>" : "<disk>",
            (void*)vbtree_stream(t), pgsz, 0u, npg);
    fprintf(f, "\tflags=(%s%s%s%s%s%s)\n", fl & VBTREE_SCANNABLE ? "_vbtreeSCANNABLE" : "",
            fl & VBTREE_WRITABLE ? " _vbtreeWRITABLE" : "", fl & VBTREE_INTERNAL ? " _vbtreeINTERNAL" : "",
            fl & VBTREE_UNSIGNED ? " _vbtreeUNSIGNED" : "", fl & VBTREE_FILE_ICKY ? " _vbtreeFILE_ICKY" : "",
            fl & VBTREE_ICKY_STORED ? " _vbtreeICKY_STORED" : "");
    uint32_t ft = vbtree_features(t);
    fprintf(f, "\tfeatures=(%s%s%s)\n", ft & 1 ? "_vbtreeSHORT_HEADER" : "", ft & 2 ? " _vbtreeSHORT_INDEX" : "",
            ft & 4 ? " _vbtreeSUBPAGE_ALLOC" : "");
    std::map<uint32_t, int> ksizes, dsizes;
    long leaf_space = 0, internal_space = 0, cont_space = 0, free_leaf = 0, free_internal = 0, free_cont = 0;
    long key_space = 0, data_space = 0;
    int keys = 0, datas = 0, misordered = 0;
    for (uint32_t n = 1; n <= npg; n++) {
        uint8_t* p = vbtree_page(t, n);
        if (!p) { fprintf(f, "    page %u: cannot be read\n", n); continue; }
        uint32_t pf = vb_get32(p + 12), lower = vb_get32(p + 16), upper = vb_get32(p + 20);
        fprintf(f, "    page %u:\n", n);
        fprintf(f, "\tpgno %u prev %u next %u\n", vb_get32(p), vb_get32(p + 4), vb_get32(p + 8));
        bool sane = lower >= 24 && upper >= lower && upper <= pgsz;
        uint32_t count = sane ? (lower - 24) / 4 : 0;
        fprintf(f, "\tlower %u upper %u nextind %u free %u\n", lower, upper, count, sane ? upper - lower : 0);
        fprintf(f, "\tflags (%s%s%s%s", (pf & 3) == 1 ? "_vbtreeLEAF" : "<internal>", pf & 4 ? "|_vbtreeDIRTY" : "",
                pf & 8 ? "|_vbtreeINTERNAL" : "", pf & 2 ? "|_vbtreeCONTINUATION)" : ")");
        if ((pf & 3) == 3) {
            if (vb_get32(p + 4) == 0) fprintf(f, "\n\t\t(chain start, data length %ld)", (long)vb_get32(p + 24));
            fputc('\n', f);
            cont_space += pgsz;
            continue;
        }
        fputc('\n', f);
        if (!sane) continue;
        bool leaf = pf & 1;
        (leaf ? leaf_space : internal_space) += pgsz;
        (leaf ? free_leaf : free_internal) += upper - lower;
        std::vector<uint8_t> prev;
        bool have_prev = false;
        for (uint32_t i = 0; i < count; i++) {
            uint32_t off = vb_get32(p + 24 + 4 * i);
            fprintf(f, "\t  [%u] off %u, ", i, off);
            if (off < upper || off + 4 > pgsz) { fputs("(bad offset)\n", f); continue; }
            const uint8_t* q = p + off;
            uint32_t room = pgsz - off;
            if (leaf) {
                bool sh = q[0] & 0x80;
                uint32_t hdr = sh ? 4 : 12;
                if (hdr > room) { fputs("(bad entry)\n", f); continue; }
                uint32_t sk = sh ? q[1] : vb_get32(q), sd = sh ? vb_get16(q + 2) : vb_get32(q + 4);
                uint32_t ef = sh ? (q[0] & 0x7f) : vb_get32(q + 8);
                if ((uint64_t)hdr + sk + sd > room) { fputs("(bad entry)\n", f); continue; }
                fprintf(f, "ksize %u, dsize %u, %s\n", sk, sd, sh ? "short header" : "long header");
                const uint8_t* kp = q + hdr;
                if (ef & 2) fprintf(f, "\t\tkey: (indirect - page %u)\n", vb_get32(kp));
                else {
                    fputs("\t\tkey: [", f);
                    hexline(f, kp, sk, false);
                    std::vector<uint8_t> k(kp, kp + sk);
                    if (have_prev && k < prev) { fputs("**** Key out of order ****\n", f); misordered++; }
                    prev = k;
                    have_prev = true;
                }
                if (ef & 1) fprintf(f, "\t\tdata: (indirect - page %u)\n", vb_get32(kp + sk));
                else { fputs("\t\tdata: [", f); hexline(f, kp + sk, sd, true); }
                ksizes[sk]++;
                dsizes[sd]++;
                keys++;
                datas++;
                key_space += sk;
                data_space += sd;
            } else {
                if (room < 12) { fputs("(bad entry)\n", f); continue; }
                uint32_t kl = vb_get32(q), child = vb_get32(q + 4), ef = vb_get32(q + 8);
                fprintf(f, "size %u pgno %u", kl, child);
                if (ef & 2) fputs(" (indirect)\n", f);
                else {
                    fputs(" key: '", f);
                    for (uint32_t b = 0; b < kl && 12 + b < room; b++)
                        fputc(q[12 + b] >= 32 && q[12 + b] < 127 ? q[12 + b] : '.', f);
                    fputs("'\n", f);
                }
            }
        }
    }
    auto dist = [&](const char* title, std::map<uint32_t, int>& m, bool is_key) {
        fprintf(f, "%s\n", title);
        for (size_t i = 0; i < strlen(title); i++) fputc('=', f);
        fputc('\n', f);
        int large = 0;
        for (auto& kv : m) {
            if (kv.first > 4096) { large += kv.second; continue; }
            fprintf(f, "Size %5u  Count %5d\t%s\n", kv.first, kv.second, kv.first >= pgsz / 5 ? "(BIG)" : "");
        }
        fprintf(f, is_key ? "Large       Count %5d\t\n" : "Large       Count %5d\n", large);
    };
    dist("Key Size Distribution", ksizes, true);
    dist("Data Size Distribution", dsizes, false);
    fprintf(f, "Total space allocated   = %ld\n", (long)(npg + 1) * pgsz);
    fprintf(f, "   Header page space    = %ld\n", (long)pgsz);
    fprintf(f, "   Leaf space           = %ld\n", leaf_space);
    fprintf(f, "   Internal space       = %ld\n", internal_space);
    fprintf(f, "   Continuation space   = %ld\n", cont_space);
    fprintf(f, "Total free space       = %ld\n", free_cont + free_internal + free_leaf);
    fprintf(f, "   Continuation space  = %ld\n", free_cont);
    fprintf(f, "   Internal space      = %ld\n", free_internal);
    fprintf(f, "   Leaf space          = %ld\n", free_leaf);
    fprintf(f, "Key count  = %d\n", keys);
    fprintf(f, "Data count = %d\n", datas);
    fprintf(f, "Key space  = %ld\n", key_space);
    fprintf(f, "Data space = %ld\n", data_space);
    fprintf(f, "Misordered key count = %d\n", misordered);
}
