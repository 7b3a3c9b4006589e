// app_plugin.h - the library's side of the browser plug-in: the entry
// points libnpkavale.so calls on the host's thread, the jobs they post to
// the application thread, the plug-in window's procedure and the drawing
// of the show into the host's window.
//
// Three threads meet here.  The host's thread calls the exported entry
// points and the window procedure.  The application thread, started once
// per process by PluginStart, runs WinMain, the kit's event loop and owns
// every document; the entry points never touch a document, they post jobs
// (open, close, quit) as kit client events and wait for them, each wait
// bounded.  Requests the other way (delete the instance, follow a link)
// are queued for the host's thread and the host is asked to call the
// window procedure, which runs them; the application thread waits for the
// answer, bounded too, and a request that timed out is withdrawn or freed
// by whichever side lets go of it last.
//
// The window on this host: the host describes each window with a
// PlgWindow record whose functions stand in for the window system's
// calls.  "Subclassing" the window stores PluginProc in its `proc` slot.
#pragma once
#include <cstdint>

struct Presentation;
struct GlxImage;
struct GlxRect;
struct DrawDevice;
struct DrawView;

// ---- the host's window -----------------------------------------------------
// Messages of the window procedure.  Pointer messages carry the position
// in `lparam` (x in the low 16 bits, y in the next 16, y down from the
// window's top edge) and the modifiers in `wparam` (PLG_MK_*); key
// messages the kit's key code in `wparam`.
enum PlgMessage : unsigned {
    PLG_WM_NULL = 0x0000,            // wakes the procedure: queued requests run
    PLG_WM_SIZE = 0x0005,            // lparam: width | height << 16
    PLG_WM_PAINT = 0x000F,           // lparam: the damaged rectangle (PlgRect*), or 0: everything
    PLG_WM_SETCURSOR = 0x0020,
    PLG_WM_QUERYNEWPALETTE = 0x030F,
    PLG_WM_PALETTECHANGED = 0x0311,
    PLG_WM_KEYDOWN = 0x0100,
    PLG_WM_KEYUP = 0x0101,
    PLG_WM_MOUSEMOVE = 0x0200,
    PLG_WM_LBUTTONDOWN = 0x0201,
    PLG_WM_LBUTTONUP = 0x0202,
    PLG_WM_RBUTTONDOWN = 0x0204,
    PLG_WM_RBUTTONUP = 0x0205,
    PLG_WM_USER = 0x0400,            // wparam: the PluginInstance to delete
    PLG_WM_USER_URL = 0x0401,        // wparam: a heap copy of the URL to follow
};
enum { PLG_MK_SHIFT = 0x4, PLG_MK_CONTROL = 0x8 };
// Cursor shapes the host is asked for.
enum { PLG_CURSOR_ARROW = 0, PLG_CURSOR_WAIT = 1, PLG_CURSOR_UPARROW = 2 };

struct PlgRect {
    int32_t left, top, right, bottom;   // window pixels, y down
};

struct PlgWindow;
typedef intptr_t (*PlgWindowProc)(PlgWindow* w, unsigned msg, uintptr_t wparam, intptr_t lparam);

// Filled by the host.  `size` is sizeof(PlgWindow) as the host knows it;
// the plug-in refuses a smaller record.  Unless said otherwise a function
// is called on the host's thread only.
struct PlgWindow {
    uint32_t size;
    PlgWindow* parent;                  // the window this one sits in, or null
    void* host;                         // the host's own data
    PlgWindowProc proc;                 // the window's procedure (replaced when subclassed)
    void* user_data;                    // the plug-in's record while subclassed
    void (*client_size)(PlgWindow* w, int* width, int* height);
    void (*resize)(PlgWindow* w, int width, int height);
    // Pixels 0x00RRGGBB, rows top down, `stride` pixels apart, to (x, y).
    void (*draw_pixels)(PlgWindow* w, int x, int y, int width, int height, const uint32_t* pixels, int stride);
    void (*fill_rect)(PlgWindow* w, const PlgRect* r, uint32_t rgb);
    void (*set_cursor)(PlgWindow* w, int shape);
    void (*set_focus)(PlgWindow* w);
    // Any thread: queue a message for the procedure on the host's thread
    // (PLG_WM_PAINT with lparam 0 for an invalidation).  0, or -1 when the
    // host cannot take it.
    int (*post)(PlgWindow* w, unsigned msg, uintptr_t wparam, intptr_t lparam);
};

// ---- the instance record ---------------------------------------------------
// Allocated and freed by libnpkavale.so with the host's allocator; this
// library reads and writes the same record.  Eight words.
struct PluginInstance {
    PlgWindow* window;                  // null until the host gives a window
    int32_t width, height;              // the parent's client area
    PlgWindow* parent;
    PlgWindowProc saved_proc;           // null: not subclassed
    void* app_thread;                   // PluginNew's answer
    int32_t mode;                       // 1 embedded, 2 full page
    void* document;                     // the instance's document word, or null
};

// ---- entry points (host's thread) -------------------------------------------
#define KV_EXPORT __attribute__((visibility("default")))
extern "C" {
KV_EXPORT int16_t PluginStart(void** module_handle);
KV_EXPORT void PluginStop();
KV_EXPORT void* PluginNew(void* host_instance);
KV_EXPORT void PluginDelete(PluginInstance* record);
KV_EXPORT void PluginSetWindow(PluginInstance* record);
KV_EXPORT void* PluginStreamAsFile(PluginInstance* record, const char* file_name);
KV_EXPORT intptr_t PluginProc(PlgWindow* w, unsigned msg, uintptr_t wparam, intptr_t lparam);
}

// The signature of the plug-in library's exported NPN_GetURL as this
// library calls it (instance, URL, target).
typedef int16_t (*PlgGetUrlFunc)(void* instance, const char* url, const char* target);

// ---- flags and state (application thread) ------------------------------------
int  plg_IsDetached();
void plg_SetDetached();
void plg_ClearDetached();
void plg_SetDevice(DrawDevice* d);
DrawDevice* plg_Device();
void plg_SetBitmap(GlxImage* image);    // the image whose pixels the window shows (borrowed)
GlxImage* plg_Bitmap();
void plg_SetPalette(void* palette);
void* plg_Palette();
PlgWindow* plg_Window();
void* plg_Instance();
void plg_BusyCursorOn();
void plg_LinkCursorOn();
void plg_CursorReset();
// The show's pointer over a link (1) or not (0): the link flag follows,
// and leaving a link clears it and asks the window for its cursor again.
void plg_LinkCursor(int over_link);

// ---- jobs ---------------------------------------------------------------------
// The document word: filled by the open job, read and freed by the close
// job (application thread only; the host's thread only carries it).
struct PlgDocWord {
    int32_t show_number;                // the viewer's show number, 0 until opened
    int32_t opened;                     // the open job has run
    int32_t close_requested;            // a close came before the open ran
};
PlgDocWord* plg_PostOpenJob(const char* file_name);
void plg_PostCloseJob(PlgDocWord* word);
void plg_PostQuitJob();
void plg_SignalClosed();
void plg_SignalStreamDone();
// Requests to the host's thread; 0, or -1 when nothing was sent or the
// wait ran out.
int plg_RequestDelete();
int plg_GetUrl(const char* url);
// Whether a link address may go to the host: http, https and ftp
// addresses and relative ones (no scheme); 1 yes.
int plg_UrlAllowed(const char* url);

// Bound of every wait between the threads, milliseconds (10000; tests
// shorten it).
void plg_SetWaitLimit(long ms);
long plg_WaitLimit();

// The application thread has left (normally, after a fatal status, or it
// never started): the entry points answer at once from then on.
int plg_AppEnded();

// ---- the plug-in window's drawing (application thread) -------------------------
// The show's canvas in the plug-in window: an off-screen device of the
// window's size (the page is not enlarged unless the presentation's
// full-window setting is on) with the page matrices.  Null without a
// window or device.
DrawView* plg_DeviceCreate(Presentation* p);
// The scale and size plg_DeviceCreate uses for a page (content size cw x
// ch) in a window of w x h: *out_w, *out_h and the scale.
float plg_CanvasScale(float cw, float ch, int w, int h, int full_window, int* out_w, int* out_h);
void plg_Invalidate();
void plg_FillWhite(int left, int top, int right, int bottom);
// Kit rectangles (y up from the device's bottom edge); count 0: all.
void plg_PaintRects(const GlxRect* rects, int count);
void* plg_PaletteCreate(GlxImage* image);
void plg_PaletteFree();
int  plg_BitmapCreate(GlxImage* image);
void plg_BitmapFree();
void plg_BitmapUpdate(GlxImage* image);
void plg_BitmapUpdatePaint(GlxImage* image);
// Host's thread (PLG_WM_PAINT): copies the bitmap to the window.
void plg_BlitBitmap(PlgWindow* w, const PlgRect* dst, const PlgRect* src);
int plg_RectLeft(int device_height, const GlxRect* r);
int plg_RectRight(int device_height, const GlxRect* r);
int plg_RectTop(int device_height, const GlxRect* r);
int plg_RectBottom(int device_height, const GlxRect* r);
// The show in plug-in mode starts on the plug-in window's canvas; 1 shown.
int plg_ShowStart(Presentation* p, void* scene);
// The window changed its size: the show goes on a canvas of the new size.
void plg_ShowResize();
