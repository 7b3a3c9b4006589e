// glx_cursor.cpp - cursors: standard shapes, cursors from image
// resources, and the busy cursor over every window.
#include <map>
#include <string>
#include "kit/glx_window.h"
#include "kit/glx_image.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_except.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <algorithm>

// Wraps Qt cursors with the kit's shape number, made either from a standard shape or from a
// resource that names a shape or holds an image. It also keeps a nesting count for the
// application-wide busy cursor, and a table of named string preferences.
struct GlxCursor {
    int shape;
    QCursor cursor;
};

// Points into the GlxCursor, so it must not be used after glx_CursorDestroy.
const void* glx__CursorHost(const GlxCursor* c) { return c ? &c->cursor : nullptr; }

static int g_busy = 0;

// ---- cursors ------------------------------------------------------------------------------------------

static Qt::CursorShape shape_of(int s) {
    switch (s) {
    case GLX_CURSOR_CROSS: return Qt::CrossCursor;
    case GLX_CURSOR_WAIT: return Qt::WaitCursor;
    case GLX_CURSOR_IBEAM: return Qt::IBeamCursor;
    case GLX_CURSOR_HAND: return Qt::PointingHandCursor;
    case GLX_CURSOR_SIZE_ALL: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

GlxCursor* glx_CursorCreate(int shape) {
    glx_UiStart();
    if (shape < 0 || shape > GLX_CURSOR_SIZE_ALL) shape = GLX_CURSOR_ARROW;
    return new GlxCursor{shape, QCursor(shape_of(shape))};
}

GlxCursor* glx_CursorLoad(GlxResId id) {
    // The order must follow the shape numbers, since the index of the matching name is passed to
    // glx_CursorCreate.
    static const char* names[] = {"arrow", "cross", "wait", "ibeam", "hand", "size_all"};
    GlxTag shape = glx_ResTag(id, "Shape");
    // A Shape entry wins over an Image, and an unknown name gives null, not the arrow.
    if (shape) {
        for (int i = 0; i < 6; ++i)
            if (shape == glx_InternTag(names[i])) return glx_CursorCreate(i);
        return nullptr;
    }
    GlxResId img = glx_ResChild(id, "Image");
    if (!img) return nullptr;
    GlxImage* im = nullptr;
    glx_Guard([&] { im = reinterpret_cast<GlxImage*>(glx_ObjectLoad(img, nullptr)); });
    // The class is tested before width and height are read, because the loaded object may not be
    // an image; for the same reason the refusal destroys it as a plain object.
    if (!im || !glx_ObjectIsA(&im->object, glx_ImageClass) || im->width > 256 || im->height > 256) {
        if (im) glx_ObjectDestroy(&im->object);
        return nullptr;
    }
    QImage q = static_cast<const QImage*>(glx__ImageHostConst(im))->convertToFormat(QImage::Format_ARGB32);
    glx_ImageDestroy(im);
    long hx = glx_ResInteger(id, "HotX", 0), hy = glx_ResInteger(id, "HotY", 0);
    hx = std::clamp<long>(hx, 0, q.width() - 1);
    hy = std::clamp<long>(hy, 0, q.height() - 1);
    // HotY counts up from the bottom row while Qt counts down from the top: in a 16-row image,
    // HotY 0 becomes row 15.
    return new GlxCursor{GLX_CURSOR_CUSTOM, QCursor(QPixmap::fromImage(q), (int)hx, q.height() - 1 - (int)hy)};
}

void glx_CursorDestroy(GlxCursor* c) { delete c; }
int glx_CursorShape(const GlxCursor* c) { return c ? c->shape : GLX_CURSOR_ARROW; }

void glx_CursorBusyOn() {
    glx_UiStart();
    // Only the outermost On sets Qt's override cursor and only the matching last Off restores it,
    // so busy sections can nest.
    if (g_busy++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}
void glx_CursorBusyOff() {
    // A surplus Off is ignored; a negative count would keep the next On from showing the cursor.
    if (g_busy == 0) return;
    if (--g_busy == 0) QApplication::restoreOverrideCursor();
}
bool glx_CursorIsBusy() { return g_busy > 0; }

// The kit's preferences, by name.
static std::map<std::string, std::string>& preferences() {
    static std::map<std::string, std::string> p;
    return p;
}
void glx_UiSetPreference(const char* name, const char* value) {
    if (!name) return;
    if (value) preferences()[name] = value;
    else preferences().erase(name);
}
const char* glx_UiPreference(const char* name) {
    if (!name) return nullptr;
    auto it = preferences().find(name);
    // The pointer belongs to the stored string, so it lasts only until that preference is set
    // again or removed.
    return it == preferences().end() ? nullptr : it->second.c_str();
}

