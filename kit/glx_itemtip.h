// glx_itemtip.h - an item's own tool tip: the host shows the text when the
// pointer rests over the item (over a combo's entry box too).
#pragma once
#include "kit/glx_string.h"

struct GlxDialogItem;

// Sets (null or empty: removes) the item's tip text.
void glx_ItemSetTipText(GlxDialogItem* item, const GlxChar* text);
// The item's tip text (new string; empty when it has none), null for no item.
GlxChar* glx_ItemGetTipText(const GlxDialogItem* item);
