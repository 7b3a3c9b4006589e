// Fuzz target: the import road of the "Import" command (ft_ImportFile)
// with the raster library and the drawing model registered as at start-up
// and a host that answers like a user: the picture importer (also of a
// picture that starts inside the file), the text importer in every
// encoding of the encoding dialog (the ISO-2022-JP escape decoder, the JIS
// and Shift-JIS decoders, 16-bit text) and the link importer; the text
// decoders also on the bytes directly.  The EPS importer has a target of
// its own (the interpreter is not registered here, so it declines).
//
// Input: byte 0 picks the encoding (low 3 bits) and the answer to the link
// question (bits 3-4); bytes 1-2 the offset (big-endian, at most the file's
// length) at which the import starts; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/dbg.h"
#include "core/qxdr.h"
#include "document/ft_import.h"
#include "drawing/dr_path.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "kit/glx.h"
#include "raster/raster.h"
#include "text/txt_record.h"

namespace {
const char* const kNames[8] = {"ASCII", "Unicode", "SJIS", "JISX0201", "JISX0208", "JISX0212", "JEUC", "ISO2022JP"};

struct Run {
    Vrect* drawing = nullptr;
    int encoding = 0;
    int answer = 0;
} g_run;

Vrect* host_target() { return g_run.drawing; }
double host_page_height() { return 792.0; }
int host_confirm_encoding(char* name, size_t size) {
    std::snprintf(name, size, "%s", kNames[g_run.encoding]);
    return 1;
}
int host_ask(const char*) { return g_run.answer; }
void host_notice(const char*) {}

int add(Vrect* v, DrawObject* o) {
    if (!o) return -1;
    Ll2List* one = ll2_create();
    if (!one || !ll2_append(one, o) || vr_AddObjects(v, one, 1) != 0) {
        if (one) ll2_destroy(one, nullptr, nullptr);
        ob_Destroy(o);
        return -1;
    }
    ll2_destroy(one, nullptr, nullptr);
    return 0;
}

PathRecord* box(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    return path_NewRect(r);
}

// As the shell: a text object of the decoded text, one paragraph a line.
int host_add_text(Vrect* v, const GlxChar* text) {
    TextRecord* t = txt_New();
    if (!t) return -1;
    if (text[0] && txt_InsertString(t, 0, text, 0, 2) < 0) {
        txt_Free(t);
        return -1;
    }
    const float origin[2] = {72, 72};
    return add(v, ob_doc_New(t, origin, box(72, 72, 576, 288), v->attrs, v->obm));
}
int host_add_link(Vrect* v, const char*) { return add(v, ob_path_New(box(72, 72, 108, 108), v->attrs, v->obm)); }
void host_progress_begin(long) {}
int host_progress_end() { return 0; }
void host_mark_modified() {}

void* pic_read(const char* path, long pos) { return raster_ImportFileAt(path, pos); }
void pic_free(void* picture) { pmap_Free(static_cast<pmap*>(picture)); }
// As the shell: an image object of the picture; the picture is the
// object's on success.
int pic_place(Vrect* v, void* picture) {
    auto* pm = static_cast<pmap*>(picture);
    if (!pm || pm->width <= 0 || pm->height <= 0) return -1;
    const float origin[2] = {72, 72};
    DrawObject* o = ob_image_New(pm, origin, box(72, 72, 72 + float(pm->width), 72 + float(pm->height)), 0,
                                 v->attrs, v->obm);
    if (!o) return -1;
    return add(v, o);
}

const FtImportHost kHost = {
    .target_drawing = host_target,
    .page_height = host_page_height,
    .confirm_encoding = host_confirm_encoding,
    .ask = host_ask,
    .notice = host_notice,
    .notice_detail = nullptr,   // the plain notice serves
    .add_text = host_add_text,
    .add_link = host_add_link,
    .progress_begin = host_progress_begin,
    .progress_end = host_progress_end,
    .mark_modified = host_mark_modified,
    .placed = nullptr,
};
// After a failed read: a picture of a kind the library knows gets a notice
// (the program's host also tells too large from damaged); anything else
// goes on to the next importer.
const char* pic_why_unreadable(const char* path, long pos) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    char format[16] = {0};
    if (pos <= 0 || std::fseek(f, pos, SEEK_SET) == 0) picture_sniff_format(f, format);
    std::fclose(f);
    return format[0] ? "IMPORT1005" : nullptr;
}
const FtPictureHooks kPictures = {.read_picture = pic_read,
                                  .place_picture = pic_place,
                                  .free_picture = pic_free,
                                  .why_unreadable = pic_why_unreadable};

std::string g_path;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dbg_trace_off();
    raster_Init();
    if (dr_Init() != 0) std::abort();
    ft_SetImportHost(&kHost);
    ft_SetPictureHooks(&kPictures);
    char name[] = "/tmp/kv-fuzz-import-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    g_path = name;
    std::atexit([] { ::unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int options = data[0];
    size_t offset = (size_t(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    if (offset > size) offset = size;

    // The decoders on the bytes themselves, in every encoding.
    for (int code = 0; code < 8; code++) glx_StringFree(ft_DecodeImportText(data, size, code));

    FILE* f = std::fopen(g_path.c_str(), "w+b");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fflush(f);
    std::fseek(f, long(offset), SEEK_SET);
    g_run.drawing = vr_New(nullptr);
    g_run.encoding = options & 7;
    g_run.answer = (options >> 3) & 3;
    if (g_run.drawing) {
        ft_ImportFile(f, g_path.c_str());
        // Every importer leaves the stream where the import started or
        // at a place of the file.
        if (std::ftell(f) < 0) std::abort();
        vr_Destroy(g_run.drawing);
        g_run.drawing = nullptr;
    }
    std::fclose(f);
    return 0;
}
