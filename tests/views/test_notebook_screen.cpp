// The attributes notebook as the program shows it: Drawing > Fill... opens
// it on the Fill page, the Colour tab then shows the Colour page, whose
// palettes show their own colours, as a fresh draw of each shows them, and
// nothing the Fill page's pattern palette drew in their place.
#include "program_fixture.h"

#include "editor/ve_notebook.h"

namespace {

using namespace progtest;

class NotebookScreen : public ProgramTest {
protected:
    static void Invalidate(GlxDialogItem* it) {
        if (!it || !glx_ItemIsShown(it)) return;
        glx_ItemInvalidate(it);
        for (size_t i = 0; i < it->children.count; i++)
            Invalidate(reinterpret_cast<GlxDialogItem*>(it->children.items[i]));
    }
    // Pixels of the dialog that differ between the dialog as shown and the
    // dialog after every drawing item shown in it drew afresh.
    int Stale(GlxDialog* d) {
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* now = glx_WindowSnapshot(&d->window);
        for (size_t i = 0; i < d->items.count; i++) Invalidate(reinterpret_cast<GlxDialogItem*>(d->items.items[i]));
        for (int i = 0; i < 5; i++) glx_EventProcessPending();
        GlxImage* fresh = glx_WindowSnapshot(&d->window);
        int diff = 0;
        for (int y = 0; y < now->height && y < fresh->height; y++)
            for (int x = 0; x < now->width && x < fresh->width; x++)
                if (glx_ImagePixelRGB(now, x, y) != glx_ImagePixelRGB(fresh, x, y)) diff++;
        if (const char* dir = std::getenv("KV_STALE_DIR"); dir && diff) {
            glx_ImageSaveFile(now, (std::string(dir) + "/nb_now.png").c_str());
            glx_ImageSaveFile(fresh, (std::string(dir) + "/nb_fresh.png").c_str());
        }
        glx_ImageDestroy(now);
        glx_ImageDestroy(fresh);
        return diff;
    }
};

TEST_F(NotebookScreen, TheColourPageShowsItsOwnPalettesAfterTheFillPage) {
    New(VIEW_KIND_EDITOR);
    Command("C_MB_DRW_FILL");
    GlxDialog* d = attr_NotebookDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(glx_WindowIsOpen(&d->window));
    GlxDialogItem* nb = glx_DialogFindItemNamed(d, "ATTRIBUTES_NOTEBOOK");
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(Stale(d), 0) << "the Fill page";
    // The tabs as the user clicks them: Colour, Fill, Colour again.
    for (const char* page : {"COLOR_PAL_CONTAINER", "FILL_CONTAINER", "COLOR_PAL_CONTAINER"}) {
        int index = -1;
        for (int i = 0; i < int(nb->children.count); i++) {
            GlxDialogItem* pg = glx_NotebookPageAt(nb, i);
            if (pg && pg->object.tag == glx_InternTag(page)) index = i;
        }
        ASSERT_GE(index, 0) << page;
        glx_NotebookShowPage(nb, index);
        EXPECT_EQ(Stale(d), 0) << page;
    }
    glx_DialogClose(d);
}

}  // namespace
