// np_iface.h - the browser plug-in interface as libnpkavale.so speaks it:
// the instance and stream records, the window description, the two
// function tables (the plug-in's, filled by NP_GetEntryPoints, and the
// host's, handed to NP_Initialize), the error numbers and stream types.
// Version 0.6 of the interface; the tables' slots are in their published
// order.  On this host the window description's `window` is a PlgWindow
// (shell/app_plugin.h).
#pragma once
#include <cstddef>
#include <cstdint>

typedef int16_t NPError;
typedef uint8_t NPBool;
typedef char* NPMIMEType;

enum {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
};

// How a stream is delivered.
enum { NP_NORMAL = 1, NP_SEEK = 2, NP_ASFILE = 3, NP_ASFILEONLY = 4 };
// The instance's mode.
enum { NP_EMBED = 1, NP_FULL = 2 };
// The interface's version: major in the high byte.
enum { NP_VERSION_MAJOR = 0, NP_VERSION_MINOR = 6 };

struct NPP_t {
    void* pdata;     // the plug-in's
    void* ndata;     // the host's
};
typedef NPP_t* NPP;

struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
};

struct NPSavedData {
    int32_t len;
    void* buf;
};

struct NPRect {
    uint16_t top, left, bottom, right;
};

struct NPWindow {
    void* window;        // the host's window (a PlgWindow on this host)
    int32_t x, y;
    uint32_t width, height;
    NPRect clipRect;
    void* ws_info;
    int32_t type;        // 1 a window, 2 a drawable
};

struct NPByteRange {
    int32_t offset;
    uint32_t length;
    NPByteRange* next;
};

struct NPPrint;

// The plug-in's entry points.
typedef NPError (*NPP_NewProc)(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                               char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProc)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProc)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProc)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                     uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProc)(NPP instance, NPStream* stream, NPError reason);
typedef void (*NPP_StreamAsFileProc)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProc)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProc)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProc)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProc)(NPP instance, void* event);

struct NPPluginFuncs {
    uint16_t size;
    uint16_t version;
    NPP_NewProc newp;
    NPP_DestroyProc destroy;
    NPP_SetWindowProc setwindow;
    NPP_NewStreamProc newstream;
    NPP_DestroyStreamProc destroystream;
    NPP_StreamAsFileProc asfile;
    NPP_WriteReadyProc writeready;
    NPP_WriteProc write;
    NPP_PrintProc print;
    NPP_HandleEventProc event;
};

// The host's services.
typedef NPError (*NPN_GetURLProc)(NPP instance, const char* url, const char* window);
typedef NPError (*NPN_PostURLProc)(NPP instance, const char* url, const char* window, uint32_t len,
                                   const char* buf, NPBool file);
typedef NPError (*NPN_RequestReadProc)(NPStream* stream, NPByteRange* rangeList);
typedef NPError (*NPN_NewStreamProc)(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
typedef int32_t (*NPN_WriteProc)(NPP instance, NPStream* stream, int32_t len, void* buffer);
typedef NPError (*NPN_DestroyStreamProc)(NPP instance, NPStream* stream, NPError reason);
typedef void (*NPN_StatusProc)(NPP instance, const char* message);
typedef const char* (*NPN_UserAgentProc)(NPP instance);
typedef void* (*NPN_MemAllocProc)(uint32_t size);
typedef void (*NPN_MemFreeProc)(void* ptr);
typedef uint32_t (*NPN_MemFlushProc)(uint32_t size);
typedef void (*NPN_ReloadPluginsProc)(NPBool reloadPages);

struct NPNetscapeFuncs {
    uint16_t size;
    uint16_t version;
    NPN_GetURLProc geturl;
    NPN_PostURLProc posturl;
    NPN_RequestReadProc requestread;
    NPN_NewStreamProc newstream;
    NPN_WriteProc write;
    NPN_DestroyStreamProc destroystream;
    NPN_StatusProc status;
    NPN_UserAgentProc uagent;
    NPN_MemAllocProc memalloc;
    NPN_MemFreeProc memfree;
    NPN_MemFlushProc memflush;
    NPN_ReloadPluginsProc reloadplugins;
};

// The smallest tables accepted: up to the event slot of the plug-in's
// table (44 bytes with 32-bit pointers) and up to the reload slot of the
// host's (52 bytes with 32-bit pointers).
enum : uint16_t {
    NP_PLUGIN_FUNCS_MIN = uint16_t(offsetof(NPPluginFuncs, event) + sizeof(void*)),
    NP_NETSCAPE_FUNCS_MIN = uint16_t(offsetof(NPNetscapeFuncs, reloadplugins) + sizeof(void*)),
};

// What the host asks with NP_GetValue.
enum { NPPVpluginNameString = 1, NPPVpluginDescriptionString = 2 };

// The library's exports, looked up by name.
extern "C" {
typedef NPError (*NP_GetEntryPointsFunc)(NPPluginFuncs* funcs);
typedef NPError (*NP_InitializeFunc)(NPNetscapeFuncs* funcs);
typedef NPError (*NP_ShutdownFunc)();
typedef const char* (*NP_GetMIMEDescriptionFunc)();
typedef NPError (*NP_GetValueFunc)(void* future, int variable, void* value);
}
