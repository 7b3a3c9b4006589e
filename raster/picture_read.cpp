// picture_read.cpp - the bridge to the picture library (ImageMagick's
// MagickCore): starting it, reading a picture from the caller's stream
// and importing a picture file as a pmap.
//
// Invariants: the library only ever reads the format that sniffing named
// (or the PICT/FAX hint), given to it explicitly, never one it would guess
// itself; the caller's stream is read from its position and neither
// rewound nor closed; pictures are bounded by the library's width, height
// and area limits set at start-up, and a file is read only as far as the
// size its header declares can need (a picture of more pixels than the
// limits is refused unread); only the first picture of a file is read.
#include <dlfcn.h>
#include <magick/MagickCore.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>
#include "raster/picture_internal.h"
#include "raster/raster.h"

namespace {
bool g_started = false;

constexpr size_t kHeadBytes = 256 * 1024;
// Most bytes of a picture file read into memory.
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;
constexpr int64_t kMaxArea = int64_t(1) << 28;

// Up to `most` bytes from the stream into `data` (which keeps what it
// holds); false when memory runs out.
bool read_more(FILE* f, std::vector<uint8_t>* data, int64_t most) {
    uint8_t buf[65536];
    while (int64_t(data->size()) < most) {
        size_t want = size_t(std::min<int64_t>(int64_t(sizeof buf), most - int64_t(data->size())));
        size_t n = fread(buf, 1, want, f);
        if (n == 0) break;
        try {
            data->insert(data->end(), buf, buf + n);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// The library's reading settings for bytes of the format `fmt`, which it
// then takes as given: only the first picture of a file of several is read.
ImageInfo* first_picture_info(const char* fmt) {
    ImageInfo* info = picture_magick().AcquireImageInfo();
    snprintf(info->filename, sizeof info->filename, "%s:", fmt);
    snprintf(info->magick, sizeof info->magick, "%s", fmt);
    info->affirm = MagickTrue;
    info->subimage = 0;
    info->subrange = 1;
    return info;
}

// Asks the library for the size the picture's header declares (no pixels
// are read); false when the bytes given do not tell.
bool ping_size(const std::vector<uint8_t>& head, const char* fmt, size_t* w, size_t* h) {
    ImageInfo* info = first_picture_info(fmt);
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    Image* im = picture_magick().PingBlob(info, head.data(), head.size(), exc);
    bool ok = im && im->columns > 0 && im->rows > 0;
    if (ok) {
        *w = im->columns;
        *h = im->rows;
    }
    if (im) picture_magick().DestroyImageList(im);
    picture_magick().DestroyExceptionInfo(exc);
    picture_magick().DestroyImageInfo(info);
    return ok;
}

const char* const kTooLarge = "The picture is too large to hold in memory.";
const char* const kDamaged = "The picture is damaged or of a kind that cannot be read.";

// The bytes of the picture at the stream's position, bounded by what its
// header declares: a picture of more pixels than the limits is refused
// unread, and no more is read than its pixels could take up (a picture
// file followed by gigabytes of anything reads only the picture).
bool read_picture_bytes(FILE* f, const char* fmt, std::vector<uint8_t>* data, const char** why) {
    int64_t left = pmap_StreamLeft(f);
    int64_t head = left >= 0 ? std::min<int64_t>(left, kHeadBytes) : int64_t(kHeadBytes);
    if (!read_more(f, data, head)) { *why = kTooLarge; return false; }
    if (data->empty()) { *why = kDamaged; return false; }
    size_t w = 0, h = 0;
    int64_t most = kMaxFileBytes;
    // A fax has no header to ask (pinging one decodes it whole).
    if (strcmp(fmt, "FAX") != 0 && ping_size(*data, fmt, &w, &h)) {
        if (w > 32767 || h > 32767 || int64_t(w) * int64_t(h) > kMaxArea) { *why = kTooLarge; return false; }
        // 16-bit channels of four colours, twice over for a coder that
        // does worse than none, and room for headers and profiles.
        most = std::min<int64_t>(most, int64_t(w) * int64_t(h) * 16 + (int64_t(16) << 20));
    }
    if (left > most && most == kMaxFileBytes) { *why = kTooLarge; return false; }
    int64_t take = left >= 0 ? std::min(left, most) : most;
    if (left >= 0) {
        try {
            data->reserve(size_t(take));
        } catch (const std::bad_alloc&) {
            *why = kTooLarge;
            return false;
        }
    }
    if (!read_more(f, data, take)) { *why = kTooLarge; return false; }
    return true;
}
}  // namespace

namespace {
PictureMagick g_magick;
bool g_unavailable = false;   // the library could not be loaded: not tried again

// The library and its calls, by the name it was built against; false when
// it or one of its calls is missing.
bool load_magick() {
    void* lib = dlopen(KV_MAGICKCORE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    PictureMagick m{};
    bool all = true;
    auto find = [&](auto& slot, const char* name) {
        void* f = dlsym(lib, name);
        if (!f) all = false;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(f);
    };
    find(m.AcquireExceptionInfo, "AcquireExceptionInfo");
    find(m.ConstituteImage, "ConstituteImage");
    find(m.DestroyExceptionInfo, "DestroyExceptionInfo");
    find(m.ExportImagePixels, "ExportImagePixels");
    find(m.AcquireImageInfo, "AcquireImageInfo");
    find(m.BlobToImage, "BlobToImage");
    find(m.DestroyImage, "DestroyImage");
    find(m.DestroyImageInfo, "DestroyImageInfo");
    find(m.DestroyImageList, "DestroyImageList");
    find(m.MagickCoreGenesis, "MagickCoreGenesis");
    find(m.PingBlob, "PingBlob");
    find(m.RemoveFirstImageFromList, "RemoveFirstImageFromList");
    find(m.SetMagickResourceLimit, "SetMagickResourceLimit");
    find(m.ImageToBlob, "ImageToBlob");
    find(m.RelinquishMagickMemory, "RelinquishMagickMemory");
    find(m.AcquireImage, "AcquireImage");
    find(m.SetImageExtent, "SetImageExtent");
    find(m.AcquireImageColormap, "AcquireImageColormap");
    find(m.QueueAuthenticPixels, "QueueAuthenticPixels");
    find(m.GetAuthenticIndexQueue, "GetAuthenticIndexQueue");
    find(m.SyncAuthenticPixels, "SyncAuthenticPixels");
    find(m.SyncImage, "SyncImage");
    if (!all) {
        dlclose(lib);
        return false;
    }
    g_magick = m;   // the library stays loaded for the process
    return true;
}
}  // namespace

const PictureMagick& picture_magick() { return g_magick; }

bool picture_start() {
    if (g_started) return true;
    if (g_unavailable || !load_magick()) {
        g_unavailable = true;
        return false;
    }
    picture_magick().MagickCoreGenesis(nullptr, MagickFalse);
    picture_magick().SetMagickResourceLimit(WidthResource, 32767);
    picture_magick().SetMagickResourceLimit(HeightResource, 32767);
    picture_magick().SetMagickResourceLimit(AreaResource, MagickSizeType(1) << 28);
    picture_magick().SetMagickResourceLimit(ThreadResource, 1);
    g_started = true;
    return true;
}

_Image* picture_read_stream_reason(FILE* f, const char* hint, const char** reason) {
    const char* why = kDamaged;
    if (reason) *reason = nullptr;
    if (!f || !picture_start()) {
        if (reason) *reason = why;
        return nullptr;
    }
    char name[16];
    picture_sniff_format(f, name);
    const char* fmt = name;
    if (!name[0]) {
        if (!hint || (strcmp(hint, "PICT") != 0 && strcmp(hint, "FAX") != 0)) {
            if (reason) *reason = why;
            return nullptr;
        }
        fmt = hint;
    }
    std::vector<uint8_t> data;
    if (!read_picture_bytes(f, fmt, &data, &why)) {
        if (reason) *reason = why;
        return nullptr;
    }
    ImageInfo* info = first_picture_info(fmt);
    ExceptionInfo* exc = picture_magick().AcquireExceptionInfo();
    Image* list = picture_magick().BlobToImage(info, data.data(), data.size(), exc);
    Image* first = nullptr;
    if (list) {
        first = picture_magick().RemoveFirstImageFromList(&list);
        if (list) picture_magick().DestroyImageList(list);
    } else if (exc->severity >= ErrorException && exc->reason && strstr(exc->reason, "limit")) {
        why = kTooLarge;
    }
    picture_magick().DestroyExceptionInfo(exc);
    picture_magick().DestroyImageInfo(info);
    if (!first && reason) *reason = why;
    return first;
}

_Image* picture_read_stream(FILE* f, const char* hint) { return picture_read_stream_reason(f, hint, nullptr); }

pmap* picture_read(FILE* f, const char* hint) {
    if (!f) return nullptr;
    _Image* im = picture_read_stream(f, hint);
    if (!im) return nullptr;
    pmap* p = picture_to_own_image(im);
    picture_destroy(im);
    return p;
}

void picture_destroy(_Image* picture) {
    if (picture) picture_magick().DestroyImage(picture);
}

pmap* raster_ImportFileReason(const char* path, long pos, const char** reason) {
    if (reason) *reason = nullptr;
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        if (reason) *reason = "The picture file cannot be opened.";
        return nullptr;
    }
    pmap* p = nullptr;
    const char* why = kDamaged;
    if (pos <= 0 || fseek(f, pos, SEEK_SET) == 0) {
        if (pmap_IsSunRaster(f)) {
            p = pmap_read_sun(f);
        } else {
            _Image* im = picture_read_stream_reason(f, picture_format_by_extension(path), &why);
            if (im) {
                p = picture_to_own_image(im);
                if (!p) why = kTooLarge;
            }
            picture_destroy(im);
        }
    }
    fclose(f);
    if (!p && reason) *reason = why;
    return p;
}

pmap* raster_ImportFileAt(const char* path, long pos) { return raster_ImportFileReason(path, pos, nullptr); }

pmap* raster_ImportFile(const char* path) { return raster_ImportFileAt(path, 0); }
