// wclip.cpp - the transfer-file bridge on the kit's clipboard (wclip.h).
//
// State: one process-wide record (the transfer name is built once per
// process; a transfer is open from a Begin to its End on the kit's thread).
#include "editor/wclip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/private_dir.h"
#include "kit/glx_clipboard.h"
#include "kit/glx_mem.h"
#include "raster/pmap.h"

// Carries the program's own data, text and pictures to and from the kit's clipboard. Own data
// travels in a file: wclip_WriteBegin opens it, the caller writes, and wclip_WriteEnd closes it
// and offers its name, which wclip_ReadBegin checks and opens again. Formats gather in
// g_clip.pending and go out together in wclip_End, provided a transfer is open, so puts belong
// between a Begin and its End. Pictures are converted between 24-bit pmaps and BMP data on the
// way.
const char* const WCLIP_PRIVATE_FORMAT = "ZEB_Kavalerion_Tempfile";

namespace {

struct ClipState {
    bool built = false;             // the name was made (the format is known from then on)
    std::string directory;          // the private directory
    std::string name;               // the transfer file
    bool open = false;              // between a Begin and its End
    std::vector<GlxClipFormat> pending;
};
ClipState g_clip;

// Keeps one entry for each MIME type: a second put of the same type replaces the data of the
// first.
void put_format(const std::string& mime, std::string data) {
    for (GlxClipFormat& f : g_clip.pending)
        if (f.mime == mime) {
            f.data = std::move(data);
            return;
        }
    g_clip.pending.push_back(GlxClipFormat{mime, std::move(data)});
}

}  // namespace

// The pointer returned belongs to g_clip.directory and lasts until the next call assigns it again.
// When no folder can be had, the old value stays.
const char* wclip_PrivateDirectory() {
    const char* dir = util_PrivateFolder();
    if (!dir) return nullptr;
    g_clip.directory = dir;
    return g_clip.directory.c_str();
}

const char* wclip_TransferFileName() {
    // The name is made once in the private folder, and again when that
    // folder had to be replaced (another user took its name).
    std::string before = g_clip.directory;
    // This call overwrites g_clip.directory, which is why the old value was copied first;
    // comparing the two shows whether the folder changed.
    const char* dir = wclip_PrivateDirectory();
    if (!dir) return nullptr;
    if (g_clip.built && before == dir) return g_clip.name.c_str();
    std::string pattern = std::string(dir) + "/clipboard-" + std::to_string(getpid()) + "-XXXXXX.qve";
    // mkstemps writes the chosen letters over XXXXXX, so it needs a writable, terminated buffer.
    // The 4 is the length of ".qve", the part after the letters.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemps(buf.data(), 4);   // mode 0600, a name nobody can guess
    if (fd < 0) return nullptr;
    // Only the name is needed now. The empty file stays in place, and wclip_WriteBegin opens it by
    // name.
    close(fd);
    g_clip.name = buf.data();
    g_clip.built = true;
    return g_clip.name.c_str();
}

FILE* wclip_WriteBegin() {
    const char* name = wclip_TransferFileName();
    if (!name) return nullptr;
    int fd = open(name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    // The file may have been removed since its name was made. It is then created anew, and O_EXCL
    // makes that fail if something has appeared there in between.
    if (fd < 0 && errno == ENOENT) fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    // The test is made on the open descriptor, so it speaks of the very file that will be written,
    // not of whatever the path names a moment later.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return nullptr;
    }
    fchmod(fd, 0600);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours
        // to close.
        close(fd);
        return nullptr;
    }
    g_clip.open = true;
    g_clip.pending.clear();
    return f;
}

int wclip_PutTransferFileName() {
    if (!g_clip.built) return -1;
    // Formats put earlier are dropped, so a caller offering text or a picture beside the file must
    // put them after this call and finish with wclip_End.
    g_clip.pending.clear();
    std::string data = g_clip.name;
    // The terminating zero is part of the data; wclip_ReadBegin cuts the path at it.
    data.push_back('\0');
    put_format(glx_ClipboardMimeOf(WCLIP_PRIVATE_FORMAT), std::move(data));
    return 0;
}

int wclip_End(FILE* file) {
    int rc = 0;
    // Closing comes before the formats are offered, so buffered data has been written out by the
    // time the name can be read. A null file is allowed, for transfers that only put text or
    // pictures.
    if (file && fclose(file) != 0) rc = -1;
    if (g_clip.open && !g_clip.pending.empty()) glx_ClipboardSetFormats(g_clip.pending);
    g_clip.pending.clear();
    g_clip.open = false;
    return rc;
}

int wclip_WriteEnd(FILE* file) {
    wclip_PutTransferFileName();
    return wclip_End(file);
}

FILE* wclip_ReadBegin() {
    // Until this process made its own transfer name it knows no private
    // data, whatever the clipboard says.
    if (!g_clip.built) return nullptr;
    std::string data;
    if (!glx_ClipboardGetPrivate(WCLIP_PRIVATE_FORMAT, &data)) return nullptr;
    std::string path(data.c_str());   // up to the terminating zero
    const std::string& dir = g_clip.directory;
    // Only a file directly in our private directory, named as we name
    // transfer files: never a path elsewhere, never "..".
    if (path.size() <= dir.size() + 1 || path.compare(0, dir.size(), dir) != 0 || path[dir.size()] != '/')
        return nullptr;
    std::string leaf = path.substr(dir.size() + 1);
    // 14 is the length of "clipboard-" plus ".qve", so the two tests cannot overlap, and size() -
    // 4 cannot wrap below zero.
    if (leaf.find('/') != std::string::npos || leaf.rfind("clipboard-", 0) != 0 || leaf.size() < 14 ||
        leaf.compare(leaf.size() - 4, 4, ".qve") != 0)
        return nullptr;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. The owner and type tests
    // then repeat those made for writing.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

// ---- text -----------------------------------------------------------------------

int wclip_PutText(const char* text, size_t length, const GlxChar* wide, size_t count) {
    // Wide text wins when both are given and is stored as UTF-8; plain text is stored byte for
    // byte. With neither, nothing is put.
    if (wide && count) {
        std::string utf8 = glx_StringToStd(std::u16string(wide, count).c_str());
        put_format("text/plain", std::move(utf8));
    } else if (text && length) {
        put_format("text/plain", std::string(text, length));
    }
    return 0;
}

int wclip_PutKitString(const GlxChar* string, int force) {
    size_t n = glx_StringLength(string);
    // An empty string is skipped unless `force` is set, which puts an empty text entry.
    if (n == 0 && !force) return 0;
    put_format("text/plain", n ? glx_StringToStd(string) : std::string());
    return 0;
}

int wclip_GetKitString(void (*callback)(void* data, GlxChar* string), void* data) {
    GlxChar* s = glx_ClipboardGetText();
    if (!s) return -1;
    // The callback receives the string and with it the duty to free it; without a callback it is
    // freed here.
    if (callback) callback(data, s);
    else glx_StringFree(s);
    return 0;
}

// ---- pictures ----------------------------------------------------------------

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more does not overflow int.
// Bytes 28 00 00 00 give 40 on any host and at any alignment.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Accepts uncompressed bitmaps of 1 to 32 bits and returns a new 24-bit pmap that the caller owns,
// or null. All sizes are checked against `size` before the first pixel is read.
pmap* wclip_DibToPmap(const uint8_t* dib, size_t size) {
    if (!dib || size < 40) return nullptr;
    uint32_t header = le32(dib);
    if (header < 40 || header > size) return nullptr;
    // Held in 64 bits so that negating the lowest 32-bit height and multiplying width by height
    // cannot overflow.
    int64_t width = int32_t(le32(dib + 4));
    int64_t height = int32_t(le32(dib + 8));
    uint16_t planes = le16(dib + 12);
    uint16_t bits = le16(dib + 14);
    uint32_t compression = le32(dib + 16);
    uint32_t used = le32(dib + 32);
    if (planes >= 2 || compression != 0) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
    // A positive height means the bottom row is stored first, a negative one the top row.
    bool bottom_up = height > 0;
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > kPmapMaxSide || height > kPmapMaxSide ||
        width * height > kPmapMaxPixels)
        return nullptr;
    // The colour table: as many entries as the header says it uses, 2^bits
    // when it says 0; the pixels follow it.
    uint64_t entries = 0;
    // At 4 bits, 0 used means 16 entries and 5 means 5; at 8 bits a count of 300 is cut to 256.
    // Deeper pictures need no table, but one that is present must be stepped over.
    if (bits <= 8) entries = (used > 0 && used < (1u << bits)) ? used : (1u << bits);
    else entries = used;
    uint64_t table_end = uint64_t(header) + 4 * entries;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 96, or 12
    // bytes.
    uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
    // The first test has to stand first: it keeps size - table_end from wrapping.
    if (table_end > size || stride * uint64_t(height) > size - table_end) return nullptr;
    const uint8_t* table = dib + header;
    const uint8_t* pixels = dib + table_end;
    static const uint8_t mono[2][3] = {{0, 0, 0}, {255, 255, 255}};

    pmap* out = pmap_create(int(width), int(height), 24, nullptr);
    if (!out) return nullptr;
    for (int64_t y = 0; y < height; y++) {
        // With height 3 and bottom-up storage, output row 0 reads stored row 2.
        const uint8_t* row = pixels + stride * uint64_t(bottom_up ? height - 1 - y : y);
        uint8_t* o = out->pixels + (y + out->yoff) * int64_t(out->stride) + int64_t(out->xoff) * 3;
        for (int64_t x = 0; x < width; x++, o += 3) {
            uint32_t index = 0;
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts by 5.
                index = (row[x >> 3] >> (7 - (x & 7))) & 1;
                if (used < 2) {
                    o[0] = mono[index][0], o[1] = mono[index][1], o[2] = mono[index][2];
                    continue;
                }
                break;
            case 4: index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); break;
            case 8: index = row[x]; break;
            case 16: {
                uint32_t v = le16(row + 2 * x);
                // Five bits a colour, moved to the top of each byte: 0x7FFF gives 248, 248, 248.
                o[0] = uint8_t((v & 0x7C00) >> 7);
                o[1] = uint8_t((v & 0x3E0) >> 2);
                o[2] = uint8_t((v & 0x1F) << 3);
                continue;
            }
            case 24:
                o[0] = row[3 * x + 2], o[1] = row[3 * x + 1], o[2] = row[3 * x];
                continue;
            case 32: {
                uint32_t v = le32(row + 4 * x);
                o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
                continue;
            }
            }
            if (index < entries) {
                // Table entries are 4 bytes in the order blue, green, red and one unused; the pmap
                // wants red first.
                const uint8_t* e = table + 4 * index;
                o[0] = e[2], o[1] = e[1], o[2] = e[0];
            } else {
                o[0] = o[1] = o[2] = 0;   // an index past the table: black
            }
        }
    }
    return out;
}

pmap* wclip_BmpToPmap(const uint8_t* bmp, size_t size) {
    if (!bmp || size < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M') return nullptr;
    return wclip_DibToPmap(bmp + 14, size - 14);
}

int wclip_PutImage(const pmap* image) {
    if (!image || image->depth != 24 || image->width <= 0 || image->height <= 0) return -1;
    uint64_t stride = ((uint64_t(image->width) * 24 + 31) / 32) * 4;
    uint64_t bytes = stride * uint64_t(image->height);
    if (bytes > uint64_t(kPmapMaxBytes)) return -1;
    // Starts as all zeros, so header fields not set below, compression among them, read as 0, and
    // so does the padding at the row ends.
    std::string b(14 + 40 + bytes, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    // The pixels begin at 54, after the 14-byte file header and the 40-byte picture header.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(image->width));
    put32(22, uint32_t(image->height));
    b[26] = 1;
    b[28] = 24;
    put32(34, uint32_t(bytes));
    for (int y = 0; y < image->height; y++) {
        const uint8_t* in = image->pixels + int64_t(y + image->yoff) * image->stride + int64_t(image->xoff) * 3;
        // The height is written as positive, so rows must go in from the bottom: image row 0 lands
        // last in the file.
        char* row = &b[54 + stride * uint64_t(image->height - 1 - y)];
        for (int x = 0; x < image->width; x++) {
            row[3 * x] = char(in[3 * x + 2]);
            row[3 * x + 1] = char(in[3 * x + 1]);
            row[3 * x + 2] = char(in[3 * x]);
        }
    }
    put_format("image/bmp", std::move(b));
    return 0;
}

int wclip_GetImage(void (*callback)(void* data, pmap* image), void* data) {
    std::string bytes;
    if (!glx_ClipboardGetImageBmp(&bytes)) return -1;
    pmap* image = wclip_BmpToPmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The callback takes over the image and must accept null, which it gets when the clipboard
    // bytes cannot be converted. The result is -1 only when the clipboard holds no picture.
    if (callback) callback(data, image);
    else if (image) pmap_Free(image);
    return 0;
}
