// shell_test_util.h - what the shell's window tests do as a user does:
// type into the file dialogs, run a script inside a modal dialog's loop,
// find a presentation's window and read the colours its drawing area shows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "document/pres_model.h"
#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "shell/app_mainwin.h"
#include "shell/app_windows.h"
#include "views/view_host.h"

namespace shelltest {

// Types a name into a file dialog's name field and presses its action
// button.
inline void TypeAndGo(GlxDialog* d, const std::string& text) {
    glx_TextItemSetTextNative(glx_DialogFindItemNamed(d, "DIR_FILE_FILTER"), text.c_str());
    glx_ItemClick(glx_DialogFindItemNamed(d, "FILE_ACTION"));
}

// Runs a script inside the next nested loop (a modal dialog).
inline void Post(std::function<void()> script) {
    auto* f = new std::function<void()>(std::move(script));
    GlxEvent* e = glx_EventCreate();
    glx_EventSetHandler(e, [](GlxEvent* ev) {
        auto* fn = static_cast<std::function<void()>*>(glx_EventGetData(ev));
        (*fn)();
        delete fn;
        return 1;
    });
    glx_EventSetData(e, f);
    glx_EventPost(e);
}

// The window showing a presentation in the current view kind.
inline GlxDialog* Window(Presentation* p) {
    DocWindow* w = app_ViewWindow(p, app_CurrentViewKind());
    return w ? app_DocDialog(w) : nullptr;
}

// A new untitled presentation, shown in its window.
inline Presentation* NewPresentation() {
    Presentation* p = new_document_window();
    if (p) app_ShowPresentation(p, pres_CurrentScene(p), 0);
    glx_EventProcessPending();
    return p;
}

// The colour the window's drawing area shows at a point of the scene's
// drawing (through the matrix of the view that shows it); 0xDEAD without a view, 0xBAD without an area or outside it.
inline uint32_t AreaColourAt(GlxDialog* w, float px, float py) {
    float m[6], inverse[6];
    if (view_AreaMatrix(w, m, inverse) != 0) return 0xDEAD;
    GlxDialogItem* area = glx_DialogFindItemNamed(w, "E_DR");
    if (!area) return 0xBAD;
    GlxRect wr;
    glx_ItemGetWindowRect(area, &wr);
    int dx = int(m[0] * px + m[2] * py + m[4]), dy = int(m[1] * px + m[3] * py + m[5]);
    if (dx < 0 || dy < 0 || dx >= wr.w || dy >= wr.h) return 0xBAD;
    return glx_ImagePixelRGB(glx_ItemBackingImage(area), wr.x + dx, wr.y + dy) & 0xFFFFFF;
}

}  // namespace shelltest
