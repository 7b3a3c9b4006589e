// table_fixture.h - a presentation of one scene whose drawing is the
// drawing of the editor test fixture (a window's drawing area on the
// off-screen platform, driven by the kit's simulated input), with the
// table charts, the datasheet and the drawing model registered.
#pragma once
#include "editor/editor_fixture.h"

#include <string>
#include <vector>

#include "chart/datasheet/ds_hooks.h"
#include "chart/datasheet/ds_sheet.h"
#include "chart/table/tbl_table.h"
#include "document/pres_file.h"
#include "document/pres_hooks.h"
#include "document/pres_model.h"
#include "drawing/ob_object.h"
#include "editor/ve_text.h"
#include "text/txt_record.h"

namespace tbltest {

inline std::string Chars(TextRecord* t) {
    if (!t || t->length < 1) return "";
    std::u16string u(txt_GetChars(t, 0, t->length - 1), size_t(t->length - 1));
    return glx_StringToStd(u.c_str());
}

inline void SetChars(TextRecord* t, const std::string& s) {
    if (t->length > 1) txt_Delete(t, 0, t->length - 1, 2);
    std::u16string u = glx_StringFromStd(s);
    txt_Insert(t, 0, u.c_str(), int32_t(u.size()), 1, 2);
}

inline UndoJournal* EditorJournal(const TextRecord*) { return ve_UndoJournal(); }

class TableTest : public edtest::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        txt_SetJournalSource(EditorJournal);
        ds_RegisterHooks();
        tbl_Init();
        p = pres_New();
        ASSERT_NE(p, nullptr);
        s = pres_SceneNew(p, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(pres_InsertScene(s, p, 1, 0), 0);
        // The editor's drawing stands for the scene's own: what a new
        // scene took from the title master goes.
        const PresDrawingHooks* dh = pres_DrawingHooks();
        if (s->scene_object && dh) dh->scene_object_destroy(s->scene_object, s->drawing);
        s->scene_object = nullptr;
        if (s->drawing && dh) dh->vrect_destroy(s->drawing);
        ASSERT_EQ(dh || !s->drawing, true);
        s->drawing = v;
        pres_OpenListAdd(p);
        pres_SetCurrent(p);
        pres_SetCurrentScene(p, s);
    }
    void TearDown() override {
        ve_ExitLayers(v);
        sel_list_update(v, 0);
        for (Presentation* q : extra) Drop(q);
        if (p) {
            s->drawing = nullptr;   // the fixture's own
            Drop(p);
        }
        EditorTest::TearDown();
    }

public:
    static void Drop(Presentation* q) {
        pres_OpenListRemove(q);
        if (pres_Current() == q) pres_SetCurrent(nullptr);
        pres_Destroy(q);
    }
    // Writes a presentation and gives the bytes of the file.
    static std::vector<unsigned char> Bytes(Presentation* q) {
        for (Ll2Node* n = q->scenes ? q->scenes->head : nullptr; n; n = n->next)
            if (auto* sc = static_cast<Scene*>(n->data); sc && sc->drawing) edtest::Settle(sc->drawing->objects);
        FILE* f = std::tmpfile();
        EXPECT_EQ(pres_WriteFile(f, q, nullptr), 0);
        std::fflush(f);
        std::rewind(f);
        std::vector<unsigned char> out;
        int ch;
        while ((ch = std::fgetc(f)) != EOF) out.push_back((unsigned char)ch);
        std::fclose(f);
        return out;
    }
    static Presentation* Read(const std::vector<unsigned char>& bytes) {
        FILE* f = std::tmpfile();
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        Presentation* q = pres_ReadFile(f, nullptr);
        std::fclose(f);
        return q;
    }
    // The first table chart of a presentation's first scene.
    static SceneChart* FirstTable(Presentation* q) {
        Scene* sc = q ? pres_FirstScene(q) : nullptr;
        for (Ll2Node* n = sc && sc->charts ? sc->charts->head : nullptr; n; n = n->next)
            if (auto* c = static_cast<SceneChart*>(n->data); c && c->kind == CHART_TABLE) return c;
        return nullptr;
    }
    // A placed table of rows x columns in a frame that the page shows,
    // sized evenly (no fitting to the texts).
    SceneChart* Table(int rows, int cols, uint32_t flags = TBL_NEW_FLAGS) {
        SceneChart* c = pres_ChartNew(CHART_TABLE, 1);
        EXPECT_NE(c, nullptr);
        TableChart* t = tbl_Of(c);
        t->flags = flags;
        t->x = 40;
        t->y = 40;
        t->width = 500;
        t->height = 300;
        EXPECT_EQ(AddChartToSlide(p, c, s, pres_SceneLastChart(s), 0), 1);
        if (!c->object) {
            EXPECT_EQ(tbl_PlaceInScene(c, s), 0);
        }
        EXPECT_EQ(tbl_SetRowCount(c, s, rows), 0);
        EXPECT_EQ(tbl_SetColumnCount(c, s, cols), 0);
        tbl_SizeEvenly(t);
        tbl_Relayout(c, s, nullptr, 1, 0);
        return c;
    }
    // The user's deletion of a chart: the model takes it out of the scene
    // (with undo) and the views take its parts out of the drawing.
    void Delete(SceneChart* c) {
        pres_DeleteChart(p, c, s);
        tbl_RemoveFromScene(c, s);
    }
    Presentation* p = nullptr;
    Scene* s = nullptr;
    std::vector<Presentation*> extra;
};

// The frame of a text object, or of a line, as (x0, y0, x1, y1).
inline std::vector<float> Frame(DrawObject* o) {
    float b[4] = {0, 0, 0, 0};
    PathRecord* path = ob_ModelPath(o);
    if (path) path_BBox(path, b);
    return {b[0], b[1], b[2], b[3]};
}

}  // namespace tbltest
