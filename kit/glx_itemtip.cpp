// glx_itemtip.cpp - an item's own tool tip (see glx_itemtip.h), kept by
// the item's widget; a combo's entry box shows the same tip.
#include "kit/glx_itemtip.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "kit/glx_window_peer.h"

using namespace glx_win;

void glx_ItemSetTipText(GlxDialogItem* item, const GlxChar* text) {
    ItemPeer* p = item && item->object.priv ? IP(item) : nullptr;
    if (!p || !p->widget) return;
    QString tip = qs(text);
    p->widget->setToolTip(tip);
    if (auto* combo = qobject_cast<QComboBox*>(p->widget))
        if (QLineEdit* edit = combo->lineEdit()) edit->setToolTip(tip);
}

GlxChar* glx_ItemGetTipText(const GlxDialogItem* item) {
    ItemPeer* p = item && item->object.priv ? IP(item) : nullptr;
    if (!p || !p->widget) return nullptr;
    return dup_qs(p->widget->toolTip());
}
