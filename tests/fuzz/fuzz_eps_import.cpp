// Fuzz target: the EPS import road as the program runs it - the real
// "EPS_SHAPES" prologue read from the compiled resource file, the file
// opened by name through `file` (so the binary header of an EPS file with
// a preview is parsed and only its PostScript section runs), the shape
// capture under the import's base transform, and the captured shapes
// placed into a drawing as one group.
//
// The first input byte chooses how the rest becomes the file: as it is;
// behind a "%!PS-Adobe-3.0 EPSF-3.0" line; or as the PostScript section of
// a binary header, with a preview after it, whose declared offset and
// length come from the next bytes.  Every limit of the program stays (the
// operation and time limits are only lowered, so that each input ends
// quickly).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "drawing/dr_render.h"
#include "drawing/vr_vrect.h"
#include "psinterp/ps_core.h"
#include "psinterp/psi_import.h"
#include "resource/res.h"

namespace {
const char* resource_dir() {
    static std::string dir;
    if (dir.empty()) {
        if (const char* b = std::getenv("KV_BUILD_DIR")) dir = std::string(b) + "/locale/C";
#ifdef KV_LOCALE_DIR_TEXT
        else dir = KV_LOCALE_DIR_TEXT;
#endif
    }
    return dir.c_str();
}

std::string g_path;

void start() {
    static bool done = false;
    if (done) return;
    done = true;
    dr_Init();
    res_init();
    psi_Init(resource_dir);
    if (psi_Start(nullptr) != 0) {
        std::fprintf(stderr, "fuzz_eps_import: no prologue in %s (set KV_BUILD_DIR)\n", resource_dir());
        std::abort();
    }
    ps_limits.operations = 200000;
    ps_limits.millis = 2000;
    char tmpl[] = "/tmp/fuzz_eps_import_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    g_path = tmpl;
    std::atexit([] { ::unlink(g_path.c_str()); });
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string make_file(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        return rest;
    case 1:
        return "%!PS-Adobe-3.0 EPSF-3.0\n" + rest;
    default: {
        // Header fields: the section's offset and length are right unless
        // the next byte asks for them to be bent.
        uint8_t bend = rest.empty() ? 0 : uint8_t(rest[0]);
        std::string ps = rest.empty() ? rest : rest.substr(1);
        size_t cut = ps.size() / 2 + (bend & 7);
        std::string preview = cut < ps.size() && (bend & 8) ? ps.substr(cut) : "preview ) } ] quit";
        if (cut < ps.size() && (bend & 8)) ps.resize(cut);
        uint32_t off = 30, len = uint32_t(ps.size());
        if (bend & 16) off += bend >> 5;
        if (bend & 32) len += uint32_t(bend) << 8;
        std::string f = "\xC5\xD0\xD3\xC6";
        put32(f, off);
        put32(f, len);
        put32(f, 0);
        put32(f, 0);
        put32(f, uint32_t(30 + ps.size()));
        put32(f, uint32_t(preview.size()));
        f += "\xFF\xFF";
        return f + ps + preview;
    }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    if (size > 200000) return 0;
    const std::string file = make_file(data, size);
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    const float base[6] = {1, 0, 0, -1, 0, 792};
    int error = 0;
    Ll2List* shapes = psi_ImportFile(g_path.c_str(), base, &error);
    if (shapes) {
        Vrect* v = vr_New(nullptr);
        if (v) {
            psi_PlaceObjects(v, shapes);
            vr_Destroy(v);
        } else {
            psi_DiscardObjects(shapes);
        }
    }
    return 0;
}
