// glx_draw_raster_internal.h - the raster driver's records, shared by
// its painting and clips (glx_draw_raster.cpp), its lines
// (glx_draw_raster_stroke.cpp) and its text (glx_draw_raster_text.cpp).
// Private to those files.
//
// It names host-toolkit classes but includes none of their headers: every
// file that includes it has included the toolkit's headers first (the
// records hold a QImage, QPainter, QPainterPath, QTransform, QColor and
// QPen).
#pragma once

#include "kit/glx_draw.h"
#include "kit/glx_image.h"
#include "kit/glx_font.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_mem.h"
#include "kit/glx_draw_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace glx_raster {

struct GState {
    QTransform ctm;                  // user -> device
    bool clipped = false;
    // Device space.  A box clip's path is made only when asked for
    // (clip_path): text frames and object frames set a box clip for every
    // view drawn, and the painter takes a box as a rectangle.
    QPainterPath clip;
    bool clip_path_made = true;
    std::vector<GlxRect> clip_rects; // device space, when the clip is rectangles
    bool clip_is_rects = false;
    // The clip is exactly the union of clip_rects, pixel for pixel: whole
    // device pixels set under a matrix without rotation or shear.
    bool clip_exact = false;
    // Which clip this is: 0 for none, a new number for every clip set (a
    // restored state brings its number back), so that the open painter
    // keeps its clip while the number holds.
    uint64_t clip_serial = 0;
    // The clip is the one device rectangle clip_box (already within the
    // port): a further rectangle is intersected with it directly.
    bool clip_is_box = false;
    QRectF clip_box;
    QColor color = Qt::black;
    // The kit colour set, as given (its shared copy is looked up only when
    // asked for: setting a colour is part of every object's drawing).
    GlxColor kit_value{};
    const GlxColor* kit_color = nullptr;
    double line_width = 0.0;
    std::vector<float> dash;
    float dash_offset = 0;
    int32_t flatness = 65536;
    double miter = 10.0;
    int cap = GLX_CAP_BUTT, join = GLX_JOIN_MITER;
    int function = GLX_FN_COPY;
    const GlxFont* font = nullptr;
};

// A piece of characters at advances: `at` its origin in the run's space
// (x along the baseline, y down) from the run's origin, `origin` the same
// point in device space as a move there puts it.
struct Piece {
    const GlxChar* chars;
    size_t count;
    const double* advances;
    QPointF at;
    QPointF origin;
};

// The pen of the last stroke, kept while the line it draws stays the same
// (successive objects mostly share their line).
struct LinePen {
    QPen pen;
    bool valid = false;
    bool cosmetic = false;
    QRgb color = 0;
    double width = 0, scale = 0, miter = 0;
    int cap = 0, join = 0;
    std::vector<float> dash;
    float offset = 0;
};

struct Raster {
    GlxPort port;
    GlxImage* image;
    QImage work;                     // RGB32 working copy for indexed images
    bool indexed;
    bool dirty;
    GState gs;
    std::vector<GState> stack;
    QPainterPath path;               // device space
    QPointF cp;
    bool has_cp = false;
    // A port on a host image (a widget's backing store during its paint
    // event) instead of a kit image: device space is mapped by to_host.
    QImage* host = nullptr;
    QTransform to_host;
    // The painter stays open on the target between drawing calls (setting
    // one up and its clip cost more than most shapes); `live_clip` and
    // `live_function` are what it was last set up with.
    QPainter live;
    uint64_t live_clip = ~uint64_t(0);
    int live_function = -1;
    // Text drawing's buffers, kept from call to call.
    std::vector<uint32_t> text_glyphs;
    std::vector<quint32> run_glyphs;
    std::vector<QPointF> run_at;
    std::vector<Piece> pieces;
    LinePen pen;
    // One-pixel lines in exclusive-or are drawn on this scratch picture
    // first (xor_thin_by_copy); its painter stays open between lines.
    QImage xor_scratch;
    QPainter xor_painter;
    // The paths of the one-bit images last drawn as stencils (the editor's
    // handles draw the same few images hundreds of times a repaint), by
    // the image's contents: QImage's cache key changes with its pixels.
    struct KeptStencil {
        qint64 key = 0;
        QPainterPath path;
        std::vector<QRect> runs;     // the same pixels as runs of a row
    };
    KeptStencil stencils[8];
    int next_stencil = 0;
    std::vector<QRect> stencil_rects;   // a stencil's runs where it is drawn
};

inline Raster* R(GlxPort* p) { return static_cast<Raster*>(p->data); }


// ---- glx_draw_raster.cpp ----
extern Raster* g_live;
void end_painting(Raster* r);
QTransform dev_to_img(Raster* r);
QImage* target(Raster* r);
QPainter* paint(Raster* r, bool unclipped = false, bool own_transform = false);
bool changes_nothing(const GState& g);
bool path_box(const QPainterPath& p, QRectF* out);
void fill_device_path(Raster* r, const QPainterPath& path);
bool fill_pixels(Raster* r, const QRect* rects, int count);
void r_move_to(GlxPort* p, double x, double y);

// ---- glx_draw_raster_stroke.cpp ----
// The host's path stroker's outline for every line (a test switch).
extern bool g_stroke_by_outline;
// Every line by the host's pen, none filled as a rectangle (a test switch).
extern bool g_lines_as_paths;
void stroke_device_path(Raster* r, const QPainterPath& dpath, const QTransform& ctm);
bool fill_axis_frame(Raster* r, const QRectF& d, const QTransform& ctm);

// ---- glx_draw_raster_text.cpp ----
// One character at a time instead of glyph runs (a test switch).
extern bool g_text_per_character;
void r_show_text(GlxPort* p, const GlxChar* chars, size_t count);
void r_show_text_advances(GlxPort* p, const GlxChar* chars, size_t count, const double* adv, int mode);
void r_show_text_pieces(GlxPort* p, const GlxTextPiece* pieces, size_t count);

// One drawing call's use of the painter.
struct Painting {
    Raster* r;
    QPainter* p;
    explicit Painting(Raster* raster, bool unclipped = false, bool own_transform = false)
        : r(raster), p(paint(raster, unclipped, own_transform)) {}
    ~Painting() {
        if (p && r->host) end_painting(r);
    }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    explicit operator bool() const { return p != nullptr; }
    QPainter* operator->() const { return p; }
};

}  // namespace glx_raster
