// The demonstration path: a dialog compiled from tests/data/kit/
// demo_dialog.vrt into a ".vr" file at build time, opened through the
// resource layer's kit provider, found items by tag, drawn and rendered to
// a PNG compared with the expected picture.
#include <gtest/gtest.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "resource/res.h"

#include <string>

namespace {

void preview_draw(GlxDialogItem* item) {
    GlxRect r = item->rect;   // the dialog is the owner: window coordinates
    glx_StateSetColor(glx_ColorWhite());
    glx_DrawFillRect(r.x, r.y, r.w, r.h);
    glx_StateSetColor(glx_ColorBlack());
    glx_DrawRectAlt(r.x, r.y, r.w, r.h);
    float dash[] = {8, 4};
    glx_StateSetLineWidth(3);
    glx_StateSetDash(2, dash, 0);
    glx_DrawNewPath();
    glx_DrawMoveTo(r.x + 10, r.y + 15);
    glx_DrawCurveTo(r.x + 30, r.y + 90, r.x + 70, r.y - 10, r.x + 90, r.y + 75);
    glx_DrawStrokePath();
}

TEST(KitDemo, DialogFromCompiledResourceRendersToPng) {
    glx_UiStart();
    res_init();
    res_InstallKitProvider();
    res_SetKitResourceDir(KV_KITUI_BUILD "/kitui");
    GlxResId root = glx_ResOpenFile("demo_dialog.vr");
    ASSERT_NE(root, 0u) << "demo_dialog.vr was not compiled";

    // The preview area draws a dashed curve: a class of its own, which the
    // resource file names.
    GlxClass* preview = glx_ClassCreateSubclass(glx_DialogItemClass, glx_DialogItemClass->class_size);
    glx_ClassSet<GLX_M_DRAW, preview_draw>(preview);
    glx_ClassSetName(preview, "DEMO_PREVIEW");

    GlxObject* o = glx_ObjectLoadNamed(root, "DEMO_DIALOG");
    ASSERT_TRUE(glx_ObjectIsA(o, glx_ConfirmClass));
    GlxConfirm* c = reinterpret_cast<GlxConfirm*>(o);
    GlxDialog* d = &c->dialog;
    EXPECT_EQ(std::u16string(glx_WindowGetTitle(&d->window)), u"Line style");
    GlxDialogItem* width = glx_DialogFindItemNamed(d, "LS_WIDTH");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(glx_TextItemGetInteger(width), 2);
    EXPECT_EQ(glx_ToggleGetValue(glx_DialogFindItemNamed(d, "LS_ARROWS")), 1);
    EXPECT_EQ(glx_ListGetSelection(glx_DialogFindItemNamed(d, "LS_CAP")), 1);
    GlxDialogItem* dashes = glx_DialogFindItemNamed(d, "LS_DASHES");
    EXPECT_EQ(glx_PaletteItemGetTag(dashes, 1, 0), glx_InternTag("DASH_LONG"));
    EXPECT_TRUE(glx_PaletteSelectItem(dashes, glx_InternTag("DASH_DOT")));
    // The file names the class registered above for the preview area.
    GlxDialogItem* area = glx_DialogFindItemNamed(d, "LS_PREVIEW");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->object.cls, preview);

    glx_ConfirmShowApply(c);
    glx_DialogOpen(d);
    glx_EventProcessPending();
    GlxImage* shot = glx_WindowSnapshot(&d->window);
    ASSERT_NE(shot, nullptr);
    std::string out = KV_KITUI_BUILD "/demo_dialog.png";
    ASSERT_EQ(glx_ImageWritePNG(shot, out.c_str()), 0);
    std::string expected = std::string(KV_KITUI_DATA) + "/kit/demo_dialog.png";
    if (getenv("KV_UPDATE_EXPECTED")) {
        ASSERT_EQ(glx_ImageWritePNG(shot, expected.c_str()), 0);
    }
    long diff = glx_ImageCompareFile(shot, expected.c_str(), 16);
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 300);   // text rendering may differ by a few pixels between hosts
    glx_ImageDestroy(shot);
    glx_ObjectDestroy(o);
    glx_ResCloseFile(root);
}

}  // namespace
