// glx_colorchooser.cpp - the kit's colour chooser over Qt's colour dialog
// (Qt's own widgets, not the desktop's, so that it looks and behaves the
// same everywhere and can be driven as the user drives it).
#include "kit/glx_colorchooser.h"

#include <QColor>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <new>

#include "kit/glx_color.h"
#include "kit/glx_debug.h"
#include "kit/glx_except.h"
#include "kit/glx_image.h"
#include "kit/glx_rect.h"
#include "kit/glx_ui_internal.h"
#include "kit/glx_font.h"

struct GlxColorChooser {
    QColorDialog* dialog;
    GlxColorChooserApply fn;
    void* data;
};

namespace {
QColor to_q(const GlxColor* c) {
    if (!c) return QColor(0, 0, 0);
    return QColor::fromRgba64(glx_ColorGetRed(c), glx_ColorGetGreen(c), glx_ColorGetBlue(c));
}
}  // namespace

GlxColorChooser* glx_ColorChooserCreate() {
    auto* ch = new (std::nothrow) GlxColorChooser{nullptr, nullptr, nullptr};
    if (!ch) return nullptr;
    ch->dialog = new QColorDialog();
    ch->dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    // The chooser is asked for from windows that stay on top (the
    // attributes notebook): it stays on top as well, or it would open
    // behind them.
    ch->dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QObject::connect(ch->dialog, &QColorDialog::colorSelected, ch->dialog, [ch](const QColor& q) {
        if (!ch->fn) return;
        const QRgba64 v = q.rgba64();
        GlxColor c{};
        c.space = GLX_COLORSPACE_RGB;
        glx_ColorSetRGB(&c, v.red(), v.green(), v.blue());
        try {
            ch->fn(ch, &c, ch->data);
        } catch (const GlxException& x) {
            glx_DebugStdio(glx_DebugStderr(), "kit: colour chooser callback raised: %s\n", x.what());
        }
    });
    return ch;
}

void glx_ColorChooserDestroy(GlxColorChooser* ch) {
    if (!ch) return;
    delete ch->dialog;
    delete ch;
}

void glx_ColorChooserSetApply(GlxColorChooser* ch, GlxColorChooserApply fn, void* data) {
    if (!ch) return;
    ch->fn = fn;
    ch->data = data;
}

void glx_ColorChooserSetColor(GlxColorChooser* ch, const GlxColor* c) {
    if (ch && c) ch->dialog->setCurrentColor(to_q(c));
}

void glx_ColorChooserGetColor(const GlxColorChooser* ch, GlxColor* out) {
    if (!ch || !out) return;
    const QRgba64 v = ch->dialog->currentColor().rgba64();
    out->space = GLX_COLORSPACE_RGB;
    glx_ColorSetRGB(out, v.red(), v.green(), v.blue());
}

void glx_ColorChooserOpen(GlxColorChooser* ch) {
    if (!ch) return;
    ch->dialog->show();
    ch->dialog->raise();
    ch->dialog->activateWindow();
}

void glx_ColorChooserClose(GlxColorChooser* ch) {
    if (ch) ch->dialog->reject();
}

int glx_ColorChooserIsOpen(const GlxColorChooser* ch) { return ch && ch->dialog->isVisible() ? 1 : 0; }

void glx_ColorChooserScreenRect(const GlxColorChooser* ch, GlxRect* out) {
    if (!ch || !out) return;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    const QPoint g = ch->dialog->mapToGlobal(QPoint(0, 0));
    *out = glx_RectMake(g.x(), sh - g.y() - ch->dialog->height(), ch->dialog->width(), ch->dialog->height());
}

void glx_ColorChooserMoveTo(GlxColorChooser* ch, int x, int y) {
    if (!ch) return;
    int sw = 0, sh = 0;
    glx_ScreenSize(&sw, &sh);
    // The frame's position is the window's; the content sits inside it.
    const QPoint inside = ch->dialog->mapToGlobal(QPoint(0, 0)) - ch->dialog->frameGeometry().topLeft();
    ch->dialog->move(QPoint(x, sh - y - ch->dialog->height()) - inside);
}

GlxImage* glx_ColorChooserSnapshot(GlxColorChooser* ch) {
    if (!ch) return nullptr;
    QImage shot = ch->dialog->grab().toImage();
    return glx__ImageFromHost(&shot);
}

void glx_ColorChooserSimulateTake(GlxColorChooser* ch, const GlxColor* c) {
    if (!ch || !c) return;
    // The "#rrggbb" field: the one line field whose text is the colour's
    // name in that form.
    const QString name = to_q(c).name(QColor::HexRgb);
    QLineEdit* field = nullptr;
    const QRegularExpression hex("^#[0-9a-fA-F]{6}$");
    for (QLineEdit* e : ch->dialog->findChildren<QLineEdit*>())
        if (hex.match(e->text()).hasMatch()) field = e;
    if (field) {
        field->selectAll();
        field->insert(name);
        emit field->editingFinished();
    } else {
        ch->dialog->setCurrentColor(to_q(c));
    }
    if (auto* box = ch->dialog->findChild<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
            ok->click();
            return;
        }
    ch->dialog->accept();
}
