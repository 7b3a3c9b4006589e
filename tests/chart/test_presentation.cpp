// A datasheet inside a presentation file: the datasheet registers its
// record with the presentation model, and a column chart's cells survive a
// save and a reopen.
#include <gtest/gtest.h>

#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_qxdr.h"
#include "chart/datasheet/ds_sheet.h"
#include "document/doc_test_util.h"

namespace {

TEST(DatasheetInPresentation, CellsSurviveASaveAndAReopen) {
    // Must come before the save and the reopen: the presentation model reaches the datasheet's
    // record through these hooks.
    ds_RegisterHooks();
    ASSERT_EQ(pres_ChartHooks()->datasheet_qxdr_ref, ds_QxdrDatasheet);
    Presentation* p = BuildPresentation();
    Scene* s = pres_FirstScene(p);
    SceneChart* c = pres_ChartNew(1, 0);
    Datasheet* d = ds_DatasheetNew(DS_KIND_SERIES, nullptr);
    ds_FillSampleData(d, DS_KIND_SERIES);
    // Row 9, column 3: an added cell, checked after the reopen beside the sample data.
    ds_SetCell(d, DS_TEXT, 9, 3, "typed", 0);
    c->content = d;
    AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0);
    int st = 0;
    FILE* f = WriteToTemp(p, &st);
    ASSERT_EQ(st, 0) << pres_LastError();
    Presentation* q = pres_ReadFile(f, nullptr);
    ASSERT_TRUE(q) << pres_LastError();
    // The chart was added after the scene's last one, so it is looked for at the tail of the list.
    auto* back = static_cast<SceneChart*>(pres_FirstScene(q)->charts->tail->data);
    ASSERT_TRUE(back->content);
    Datasheet* e = static_cast<Datasheet*>(back->content);
    EXPECT_STREQ(ds_CellText(e, 1, 3), "S_Two");
    EXPECT_STREQ(ds_CellText(e, 5, 4), "6");
    EXPECT_STREQ(ds_CellText(e, 9, 3), "typed");
    std::fclose(f);
    pres_Destroy(q);
    pres_Destroy(p);
    // The hooks are shared by the whole process, so they are cleared for later tests, after both
    // presentations are gone.
    pres_SetChartHooks(nullptr);
}

}  // namespace

// The window on the screen: loaded from datsheet.vr, fed by simulated keys.
#include "chart/datasheet/ds_dialog.h"
#include "kit/glx_dialog.h"
#include "kit/glx_event.h"
#include "kit/glx_mem.h"
#include "resource/res.h"

namespace {

// Fields not set here stay zero; the caller fills in the target item.
GlxInputEvent key(int code) {
    GlxInputEvent e{};
    e.type = GLX_INPUT_KEY_DOWN;
    e.key = code;
    return e;
}

TEST(DatasheetDialog, TypingIntoTheEditFieldStoresCells) {
    glx_UiStart();
    res_init();
    res_InstallKitProvider();
    // The resource provider and directory have to be in place before the datasheet opens, because
    // its dialog is loaded from there.
    res_SetKitResourceDir(KV_BUILD_DIR_TEXT "/locale/C");
    Datasheet* d = nullptr;
    ASSERT_EQ(ds_OpenDatasheet(&d, nullptr, DS_KIND_SERIES, 1, 1), 0);
    GlxConfirm* c = ds_DialogConfirm();
    ASSERT_NE(c, nullptr) << "datsheet.vr was not compiled";
    GlxDialogItem* edit = glx_DialogFindItemNamed(&c->dialog, "DS_EDIT");
    GlxDialogItem* status = glx_DialogFindItemNamed(&c->dialog, "DS_STATUS");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(status, nullptr);
    glx_EventProcessPending();
    char* shown = glx_StringToNative(status->title);
    // The title is padded with blanks, and the comparison includes them.
    EXPECT_STREQ(shown, "Pos: A1     ");
    glx_MemFree(shown);
    GlxChar* t = glx_TextItemGetText(edit);
    char* text = glx_StringToNative(t);
    EXPECT_STREQ(text, "Axis_Data");
    glx_MemFree(text);
    glx_StringFree(t);
    // To an empty cell, type a number and press Return.
    ds_MoveCursor(ds_DialogWindow(), 6, 3, 1);
    ds_ShowPosition();
    glx_TextItemSetTextNative(edit, "");
    glx_ItemSetFocus(edit);
    glx_TextItemType(edit, "12.5");
    GlxInputEvent e = key(GLX_KEY_RETURN);
    // The event is delivered to the dialog's window, and this names the edit field as its target.
    e.item = edit;
    glx_EventDeliverInput(&c->dialog.window, &e);
    Cell* cell = ds_CellGet(d->store, 6, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_FLOAT_EQ(cell->value->number, 12.5f);
    // Return stores the entry and also moves the cursor down, from row 3 to row 4.
    EXPECT_EQ(d->current.row, 4);
    ds_FreeDatasheet(d);
    // Freeing the datasheet detaches it from the window, which lives on until ds_DialogDestroy.
    EXPECT_EQ(ds_DialogWindow()->sheet, nullptr);
    ds_DialogDestroy();
}

}  // namespace
