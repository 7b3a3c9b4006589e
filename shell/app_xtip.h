// app_xtip.h - the dialog classes with tips and their tip driver.
//
// xtipDialog (a kit dialog) and xtipConfirm (a kit confirmation dialog)
// each hold a tip driver (xtipDriver) that follows the pointer over the
// dialog's items: the item's status text goes into the dialog's status
// item at once, its tip text into a small tool-tip window (_xtipWindow)
// after the show delay, which closes again after the hide delay, on a key,
// when the pointer leaves or the dialog moves.  Tips come from the
// resource "<dialog>_TIPS" beside the dialog's resource: one entry per
// item tag with "TipText", "StatusText", "Icon", "Foreground",
// "Background".  my_vconfirm is an xtipConfirm centred on the screen whose
// buttons issue the commands <tag>_APPLY, _RESET, _DEFAULTS and _HELP.
#pragma once
#include <cstdint>
#include "kit/glx_ui.h"

struct GlxHash;

// One item's tip.
struct TipRecord {
    GlxChar* tip_text;       // owned, null when none
    GlxChar* status_text;    // owned
    GlxImage* icon;          // owned
    GlxColor* foreground;    // shared
    GlxColor* background;    // shared
};

struct XtipWindow;

// The tip driver, held inside every dialog of the two classes.
struct XtipDriver {
    int32_t enabled;
    int32_t second_flag;      // only copied from driver to driver
    int32_t armed;
    GlxTimer* show_timer;
    GlxTimer* hide_timer;
    double show_delay;        // seconds
    double hide_delay;
    GlxHash* tips;            // item tag -> TipRecord*
    GlxChar* default_status;  // owned
    GlxDialog* dialog;
    GlxDialogItem* status_item;
    GlxWindow* tip_window;    // owned; shows the current tip
    TipRecord* shown_tip;     // the tip in the window, or null
    GlxDialogItem* current_item;
    GlxRect current_rect;     // in the item's container
    GlxTag current_key;
    int32_t line_height;      // of a tip; 0 until the first tip is shown
    int tip_open;
};

// Instances of xtipDialog and xtipConfirm: the kit record, then the driver.
struct XtipDialog {
    GlxDialog dialog;
    XtipDriver driver;
};
struct XtipConfirm {
    GlxConfirm confirm;
    XtipDriver driver;
};

const GlxClass* xtip_DialogClass();       // "xtipDialog"
const GlxClass* xtip_ConfirmClass();      // "xtipConfirm"
const GlxClass* xtip_MyConfirmClass();    // "my_vconfirm"
extern const char* const xtip_DefaultStatusText;   // "Press F1 for help"

// The driver of a dialog of the two classes, or null.
XtipDriver* xtip_DriverOf(GlxDialog* dialog);

// Driver operations.
void xtip_DriverInit(XtipDriver* d);
void xtip_DriverDestroy(XtipDriver* d);
void xtip_DriverCopy(const XtipDriver* from, XtipDriver* to, GlxDialog* to_dialog, GlxDialogItem* status_item);
void xtip_DriverAttach(XtipDriver* d, GlxDialog* dialog);
void xtip_DriverLoadTips(XtipDriver* d, GlxResId tips);
void xtip_DriverSetTipAttribute(XtipDriver* d, GlxTag item, const char* attribute, const void* value);
void xtip_DriverEnable(XtipDriver* d, int on);
void xtip_DriverSetDelays(XtipDriver* d, int show_s, int show_tenths, int hide_s, int hide_tenths);
void xtip_DriverGetDelays(const XtipDriver* d, int* show_s, int* show_tenths, int* hide_s, int* hide_tenths);
void xtip_DriverSetDefaultStatus(XtipDriver* d, const GlxChar* text);
void xtip_DriverSetStatusItem(XtipDriver* d, GlxDialogItem* item);
// Input the driver follows (dialog coordinates, y up).
void xtip_DriverPointerMoved(XtipDriver* d, int x, int y);
void xtip_DriverPointerEntered(XtipDriver* d);
void xtip_DriverPointerLeft(XtipDriver* d);
void xtip_DriverKeyPressed(XtipDriver* d);
void xtip_DriverButtonPressed(XtipDriver* d);
void xtip_DriverDialogMoved(XtipDriver* d);
// The dialog changed its view (its items were replaced or rearranged
// under a still pointer): the tip closes, its timers stop, and the item
// under the pointer is found again at the next motion.
void xtip_DriverViewChanged(XtipDriver* d);
// Show step (the show timer) and hide step (the hide timer).
void xtip_DriverShowTip(XtipDriver* d);
void xtip_DriverHideTip(XtipDriver* d);
const TipRecord* xtip_DriverTip(const XtipDriver* d, GlxTag item);

// Palette cell under a point: index of the entry, -1 outside (the palette
// rectangle in dialog coordinates, y up, rows counted from the top).
int xtip_PaletteCellAt(const GlxRect* palette, int columns, int entries, int x, int y, GlxRect* cell);
// Tip window size for a text width, icon size (0 for none) and line height.
void xtip_TipWindowSize(int text_width, int icon_w, int icon_h, int line_height, int* w, int* h);
