// ve_records.h - the vector editor's shared records: the drawing view, the
// link record of drawing objects, the edit state with its layers and their
// operation table, tool numbers, transform kinds, handle numbers, and the
// undo record of drawing edits with its edit codes.
//
// Everything of the editor (editor/) and the tools built on it includes
// this header; the functions live in the module headers (qve_link.h,
// qve_view.h, ve_edit.h, ve_select.h, ve_commands.h, ve_editfn.h,
// ve_tools.h, ve_undo.h).
//
// Coordinates: page coordinates are float points, origin at the page's
// top-left corner, y growing downwards; device coordinates are the
// device's pixels with y growing upwards, so every page-to-device matrix
// flips y.  A matrix is six floats (xx, xy, yx, yy, tx, ty): device x =
// xx*x + yx*y + tx, device y = xy*x + yy*y + ty (the core's rlist layout).
#pragma once
#include <cstdint>
#include <cstdio>

#include "drawing/ob_display.h"   // RefSpec, TransformParams
#include "kit/glx_string.h"

struct Vrect;
struct DrawObject;
struct DrawDevice;
struct DeviceEvent;
struct GlxImage;
struct Ll2List;
struct RectList;
struct HashTable;

// ============================================================================
// DrawView: one drawing area showing a page.
//
// Ownership: a view owns its device (destroyed by qve_ViewDestroyDevice or
// qve_DrawViewFree).  An EditState holds a *copy* of the view it edits in
// (the copy shares the device pointer and never destroys it).  A drawing's
// set of views holds pointers it does not own; whoever made a view detaches
// it from its drawings (ve_DetachView) before freeing it.
struct DrawView {
    DrawDevice* device;     // made on the window item; null before first use
    float base[6];          // page to device without scrolling: (sx, 0, 0, -sy, 0, height)
    float margin_x;         // where the page origin sits in the area, page points
    float margin_y;
    float matrix[6];        // current page to device: base with the margins added
    float inverse[6];       // device to page
};

// ============================================================================
// LinkRecord: the action or hyperlink a drawing object carries (its host
// data).
//
// Ownership: counted.  Every object that points to a record holds one
// count (link_Retain when it takes it, link_Release when it lets go); the
// drawing model does this through the host-data hooks the editor installs,
// so setting an object's record releases the one it had, and destroying
// the object releases its own.  Several objects may share one record (the
// link page gives the whole selection one).  The last release frees the
// strings and the picture the record owns.
enum LinkCode : int32_t {
    LINK_NONE = 0, LINK_NEXT = 1, LINK_PREV = 2, LINK_FIRST = 3, LINK_LAST = 4,
    LINK_OLD_LAUNCH = 5,        // stored form only: read as LINK_LAUNCH
    LINK_CLOSE = 6, LINK_GOTO = 7, LINK_RETURN = 8, LINK_LAUNCH = 9,
    LINK_OLD_TARGET = 10,       // stored form only: read as LINK_TARGET
    LINK_TARGET = 11, LINK_RUN = 12, LINK_STOP = 13,
};
struct LinkRecord {
    int32_t kind;               // LinkCode (any other value is kept as a bare code)
    int32_t scene_id;           // kind 7: the scene to go to
    GlxChar* url;               // kind 11: link target (URL, path, scene name, "mailto:")
    GlxChar* description;       // kind 11: description
    GlxImage* image;            // kind 11: picture, or null
    GlxChar* program;           // kind 9: program
    GlxChar* arguments;         // kind 9: arguments
    GlxChar* directory;         // kind 9: run directory
    int32_t holders;            // objects (and other holders) that hold a count
};

// ============================================================================
// Tools, transform kinds, handle numbers

// The current tool of a drawing's edit state, with its 32-bit option value.
enum ToolId : int32_t {
    TOOL_POINTER = 0,
    TOOL_ARC_QUARTER1 = 1, TOOL_ARC_QUARTER2 = 2, TOOL_ARC_STORED = 3,
    TOOL_CIRCLE = 4, TOOL_ELLIPSE = 5,
    TOOL_LINE = 6, TOOL_RECTANGLE = 7, TOOL_POLYLINE = 8, TOOL_POLYGON = 9, TOOL_SQUARE = 10,
    TOOL_SMOOTH_OPEN = 11, TOOL_SMOOTH_CLOSED = 12, TOOL_PEN = 13, TOOL_FREEHAND = 14,
    TOOL_TEXT = 15, TOOL_REGULAR_POLYGON = 19, TOOL_SHAPE = 20,
    TOOL_ROUND_RECT = 22, TOOL_ROUND_SQUARE = 23,
    TOOL_CREATE_LAST = 24,      // 1..24: creation tools
    TOOL_ROTATE = 25, TOOL_ROTATE_SCALE = 26,
    TOOL_SCALE_FREE = 30, TOOL_SCALE_H = 31, TOOL_SCALE_V = 32, TOOL_SCALE_PROPORTIONAL = 33,
    TOOL_SHEAR = 34, TOOL_SHEAR_V = 35, TOOL_SHEAR_H = 36,
    TOOL_HANDLE_LAST = 49,      // 25..49: handle (transform) tools
    TOOL_ZOOM_IN = 51, TOOL_ZOOM_OUT = 52,
};

// Transform kinds (the drawing model's transform types).
enum XformType : int32_t {
    XF_OTHER = 2, XF_STRAIGHTEN_A = 3, XF_STRAIGHTEN_B = 5,
    XF_SCALE_H = 6, XF_SCALE_V = 7, XF_SCALE = 8, XF_SCALE_PROPORTIONAL = 9,
    XF_ROTATE = 10, XF_ROTATE_SCALE = 11,
    XF_SHEAR_H = 12, XF_SHEAR_V = 13, XF_SHEAR = 14,
    XF_SKEW_A = 15, XF_SKEW_B = 16, XF_SKEW_C = 17,
    XF_MOVE_H = 18, XF_MOVE_V = 19, XF_MOVE = 20, XF_MOVE_DIAGONAL = 21,
    XF_COMPOSITE = 22,
};

// Selection-handle numbers on an object's bounds (x0, y0)-(x1, y1).
enum HandleNumber : int32_t {
    HN_LINE_START = 2, HN_LINE_END = 3,
    HN_UPPER_LEFT = 4, HN_UPPER_MIDDLE = 5, HN_UPPER_RIGHT = 6, HN_MIDDLE_RIGHT = 7,
    HN_LOWER_RIGHT = 8, HN_LOWER_MIDDLE = 9, HN_LOWER_LEFT = 10, HN_MIDDLE_LEFT = 11,
    HN_CENTRE = 12,
};

// Kinds of reference-point specifications (RefSpec of the drawing model,
// drawing/ob_display.h): 1 reference point by index, 2 an explicit point,
// 3 a handle number on the bounds, 4 the centre of the geometry.
enum RefKind : int32_t { REF_INDEX = 1, REF_POINT = 2, REF_HANDLE = 3, REF_CENTRE = 4 };

// ============================================================================
// Edit state and edit layers

// Flags of a Vrect that the editor uses (others belong to the drawing model).
enum : uint32_t {
    VE_MARKED = 0x1,            // marked for redisplay after a view change
    VE_TOOL_CHANGED = 0x2,      // set by every tool selection
    VE_HAS_STATE = 0x4,         // has an edit state
    VE_BEING_EDITED = 0x8,      // base layer pushed
    VE_SNAP_GRID = 0x10,
    VE_ATTACHED = 0x20,         // attached to an editing view
    VE_MODIFIED = 0x40,
    VE_GUIDES_SHOWN = 0x80,
    VE_SNAP_GUIDES = 0x100,
    VE_GUIDES_LOCKED = 0x200,
};

struct EditLayer;

// The operation table of an edit layer, in slot order.  Every slot is
// optional: a null slot is skipped.
struct EditLayerOps {
    // The layer's input: the result of the editor's event handler.
    int (*event)(EditLayer* layer, DeviceEvent* event, DrawDevice* device);   // 0
    // Draws what the layer shows (draw flags of ve_DisplayDrawing).
    int (*display)(EditLayer* layer, int flags);                                // 1
    // Runs on the layer that becomes current when the one above is popped
    // with resume.
    int (*resume)(EditLayer* layer);                                            // 2
    // Ends the layer's edit; it pops its own layer.
    int (*exit)(Vrect* drawing);                                                // 3
    // Transfer-file overrides: the store step (object list written as a
    // drawing file) and the load step of copy and paste.  Slot 4 is also the
    // "erase" procedure a nested layer inherits (ve_LayerSetUp).
    int (*store)(FILE* stream, Vrect* drawing, Ll2List* objects);               // 4
    int (*load)(FILE* stream, Vrect* drawing, Ll2List** out);                   // 5
};
static_assert(sizeof(EditLayerOps) == 6 * sizeof(void*), "EditLayerOps has six slots");

// One level of editing.
//
// Ownership: a layer owns its selection list, its `previous` list and its
// handle region (the objects in them are only referred to); `objects` is
// the drawing's object list (borrowed).  `record` belongs to the nested
// edit that set it, which frees it before popping the layer.
struct EditLayer {
    Ll2List* objects;           // objects the layer works on (borrowed)
    int32_t inherited;          // copied from the layer below (0 on the base layer)
    int32_t modified;           // the drawing changed: popping marks it VE_MODIFIED
    RectList* handles;          // visible bounds of the selected objects, or null (owned)
    Ll2List* selection;         // selected objects in selection order (owned list)
    Ll2List* previous;          // copy of the selection when it was last cleared, or null (owned)
    const EditLayerOps* ops;    // not owned
    Vrect* drawing;
    int32_t kind;               // object kind edited in this layer (0 on the base layer)
    int32_t deleting;           // set while ve_DeleteSelection removes objects
    void* record;               // the nested edit's own data (owned by that edit)
    EditLayerOps own_ops;       // the table ve_LayerSetUp made for the layer (ops points here then)
    // Ends the nested edit without its exit procedure and frees `record`:
    // run when the layer is freed with its record still set (popped
    // without its exit, as ve_ExitLayers pops the layers of a drawing that
    // is not the current one, or freed with its drawing's edit state).
    void (*drop)(EditLayer* layer);
};

// The editor state of a drawing being edited.
//
// Ownership: owned by its Vrect (Vrect::edit_state), made by
// ve_AttachEditState and freed by ve_DetachEditState.  Owns its layer
// stack and the layers; `view` is a copy (see DrawView).
struct EditState {
    DrawView view;              // copy of the view the drawing is edited in
    EditLayer* layer;           // current (top) layer
    Ll2List* layers;            // of EditLayer*, base first, current last (owned)
    int32_t tool;               // ToolId the pointer tool creates with (0 none)
    int32_t tool_arg;           // its option value
    int32_t cursor_pushed;      // 1 while the tool's cursor is on the device's stack
};

// The views of one drawing (Vrect::views).  Owned by the drawing: freed
// by the editor's destroy operation; the views in it are borrowed.
// Every such record is on one process-wide list from its making (ve_Views)
// to its drawing's destruction, so that a device that goes is taken out of
// every drawing's set at once (the drawing layer's going hook): a view
// freed by whoever made it never stays behind in a drawing that lists it.
struct VrectViews {
    HashTable* set;             // of DrawView*, keyed by the view's device
    // The drawing's guides (ve_guides.h), or null: owned, freed with this
    // record by ve_GuidesFree.  A record made only for guides has no set.
    struct VeGuides* guides;
    Vrect* drawing;             // the drawing that owns the record
    VrectViews* prev;           // the process-wide list of records
    VrectViews* next;
};

// ============================================================================
// Undo records of drawing edits

// Edit codes: the high byte is the class, the low byte a sub-kind.
enum EditCode : int32_t {
    EC_CREATE = 256, EC_PASTE = 257,
    EC_DESTROY = 512, EC_CLEAR = 514,
    EC_XF_OTHER = 768, EC_FLIP = 769, EC_ROTATE = 770, EC_SCALE = 771, EC_SHEAR = 772,
    EC_SKEW = 773, EC_XF_GENERAL = 774, EC_MOVE = 775,
    EC_STACK = 1280,
    EC_ATTR = 1536,             // 1536 + n: attribute n (1..33) changed
    EC_GROUP = 1793, EC_UNGROUP = 1794,
};
enum EditClass : int32_t {
    EC_CLASS_CREATE = 256, EC_CLASS_DESTROY = 512, EC_CLASS_TRANSFORM = 768,
    EC_CLASS_STACK = 1280, EC_CLASS_ATTR = 1536, EC_CLASS_GROUP = 1792,
};

// One undoable edit of a drawing's selection, held by the presentation's
// undo journal.
//
// Ownership: the record owns its object list (the list, not the objects)
// and its saved data.  Objects that a replay took out of the drawing stay
// referenced by the record; when the journal drops a record whose objects
// are out of the drawing (a create record undone, a destroy record done),
// it destroys each of them that has no parent group.  So an object owned
// by an undo record is never in a drawing when the record is dropped, and
// an object in a drawing is never destroyed by a record.
struct EditRecord {
    Vrect* drawing;
    int32_t state;              // 1 after an undo, 0 after a redo or when new
    int32_t code;               // EditCode
    Ll2List* objects;           // DrawObject* concerned (owned list)
    // Per object, in list order (private to ve_undo.cpp): the object just
    // behind it (create, destroy, stacking, group, ungroup), the matrix to
    // put back (transforms), one counted hold on the attribute set to put
    // back (attribute changes), a group's members and their former places.
    void* saved;
    int32_t attr;               // the attribute id of an attribute change
};
