// Fuzz the kit's resource loaders: the input builds a resource tree (a
// small program of node-making steps read from the bytes), which is then
// loaded as dialogs, menus, images and cursors through the kit's provider.
// A damaged tree must give an exception or null, never a crash, hang or
// leak, and memory must not grow from input to input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/glx.h"
#include "kit/glx_event.h"
#include "kit/glx_ui.h"
#include "../kit/mem_resource.h"

namespace {

const char* kNames[] = {"Class", "Rect", "Title", "Items", "Tag", "Command", "Value", "Min", "Max",
                        "Strings", "Rows", "Columns", "CellWidth", "CellHeight", "Cells", "Image",
                        "Width", "Height", "Depth", "Colors", "Pixels", "Data", "Pages", "MenuBar",
                        "Toggle", "Separator", "Shape", "HotX", "HotY", "Text", "Enabled", "A"};
const char* kClasses[] = {"vdialog", "vconfirm", "vnotice", "vbutton", "vtextitem", "vtoggle",
                          "vpalette", "vchoice", "vcombo", "vlistview", "vslider", "vscrollbar",
                          "vcontainer", "vnotebook", "vdialogitem", "vimage", "vmenu", "vmenubar",
                          "vlabel", "vwindow", "nothing", "arrow"};

struct Reader {
    const uint8_t* p;
    size_t n, pos = 0;
    uint8_t byte() { return pos < n ? p[pos++] : 0; }
    long integer() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return (long)(int32_t)v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    glx_UiStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemRes res;
    GlxResId root = res.file("fuzz.vr");
    std::vector<GlxResId> dicts{root};
    Reader r{data, size};
    for (int step = 0; step < 400 && r.pos < r.n; ++step) {
        GlxResId d = dicts[r.byte() % dicts.size()];
        const char* name = kNames[r.byte() % (sizeof kNames / sizeof *kNames)];
        switch (r.byte() % 9) {
        case 0: dicts.push_back(res.dict(d, name)); break;
        case 1: res.integer(d, name, r.integer()); break;
        case 2: res.tag(d, name, kClasses[r.byte() % (sizeof kClasses / sizeof *kClasses)]); break;
        case 3: res.string(d, name, std::string(r.byte() % 16, 'x').c_str()); break;
        case 4: res.boolean(d, name, r.byte() & 1); break;
        case 5: {
            size_t len = r.byte() * 4u;
            std::string bytes;
            for (size_t i = 0; i < len && r.pos < r.n; ++i) bytes += (char)r.byte();
            res.opaque(d, name, bytes);
            break;
        }
        case 6: {
            std::vector<long> v;
            for (int i = r.byte() % 8; i > 0; --i) v.push_back(r.integer());
            res.ints(d, name, v);
            break;
        }
        case 7: {
            GlxResId a = res.dict_array(d, name);
            for (int i = r.byte() % 4; i > 0; --i) dicts.push_back(res.append_dict(a));
            break;
        }
        case 8: res.strings(d, name, {"a", "b"}); break;
        }
    }
    const GlxResourceProvider* p = glx_GetResourceProvider();
    for (long i = 0; i < p->child_count(root); ++i) {
        GlxTag tag = nullptr;
        GlxResId child = p->dict_child_at(root, i, &tag);
        GlxObject* o = nullptr;
        glx_Guard([&] { o = glx_ObjectLoad(root, tag); });
        glx_ObjectDestroy(o);
        glx_ImageDestroy(glx_ImageLoad(root, tag));
        glx_CursorDestroy(glx_CursorLoad(child));
    }
    // A destroyed object's widgets go when the event that destroyed them
    // is over, as the program's event loop lets them; without the turn
    // they would pile up from input to input.
    glx_EventProcessPending();
    return 0;
}
