// ve_pages.h - the drawing pages of the attributes notebook and the
// drawing dialogs: their operations and what the program's checks read of
// their state.
#pragma once
#include <cstdint>
#include "editor/ve_notebook.h"

struct PathRecord;
struct GlxImage;
struct GlxConfirm;
struct GradientFill;
struct PatternFill;
struct ShadowRecord;
struct pmap;

// ---- line style page --------------------------------------------------------------------------
// The six line-end markers (hollow arrow, small hollow arrow, arrow, solid
// arrow, small solid arrow, block), built once.
void attr_LineEndShapesInit();
const PathRecord* attr_LineEndShape(int index);
// A picture of a line with marker `index` (-1: none) at its ends (bit 0
// the first point, bit 1 the last), drawn as the program draws such a
// line: from `from` to `to` (pixels of a width x height picture, y up),
// `line_width` pixels wide, the marker scaled as the width scales it.
// Null when it cannot be made.  The caller owns it.
GlxImage* attr_LineEndPicture(int index, int ends, int width, int height, const float from[2], const float to[2],
                              float line_width);
void attr_LineApply();
void attr_LineLoad();
long attr_LineOtherWidth();
int  attr_LineTimerPending();
void attr_LineTimerFire();           // the other-width timer's expiry
AttrTarget* attr_LineTarget();

// ---- fill pattern section ----------------------------------------------------------------------
void attr_PatternApply();
const PatternFill* attr_PatternCell(int index);   // cells 3-39
const ColorValue* attr_PatternForeground();
const ColorValue* attr_PatternBackground();
AttrTarget* attr_PatternTarget();

// ---- shadow page -----------------------------------------------------------------------------------
void attr_ShadowSampleClassInit();
void attr_ShadowApply();             // the apply timer's expiry
int  attr_ShadowMode();              // 1 object, 0 text
int  attr_ShadowPending();
const ShadowRecord* attr_ShadowRecord(int object, int* on);
void attr_ShadowLoad(Vrect* drawing);
// The delayed apply's drawing (the one the page was loaded from).
Vrect* attr_ShadowDrawing();

// ---- drawing dialogs ---------------------------------------------------------------------------------
GlxConfirm* attr_RotateDialog();
GlxConfirm* attr_ShearDialog();
GlxConfirm* attr_AlignDialog();
GlxConfirm* attr_BlendDialog();
GlxConfirm* attr_GridsDialog();
int  attr_BlendSteps();
// The step count a blend dialog starts with: the field's, or 10 when the
// field cannot be read or holds no positive number.
int  attr_BlendStepsFromField(GlxDialogItem* field);
// The align code (4 * horizontal + vertical) and target of the choices.
int  attr_AlignCode(int* target);
int  attr_ShearApply();              // the shear dialog's apply: 1 done, 0 refused
// The rotate, align, blend and grids apply commands.
void attr_RotateApply();
void attr_AlignApply();
void attr_BlendApply();
void attr_GridsApply();
void attr_GridsDialogInit();
int  attr_GridFlags();
int  attr_GuideFlags();
void attr_GridSpacings(float* snap, float* visible);

// ---- fill image section --------------------------------------------------------------------------------
void attr_ImageApply();
void attr_ImageSet(const pmap* image);
const pmap* attr_ImageCurrent();
// The image import's defaults (attributes 28 and 27).
void attr_ImageDefaults(uint32_t* conversion, uint32_t* scale);
// The details line of an image (a new string): the size and 2 to the power
// of the depth colours, without overflow for deep images.
GlxChar* attr_ImageDetails(int width, int height, int depth);

// ---- gradient section -------------------------------------------------------------------------------------
void attr_GradientApply();
const GradientFill* attr_GradientCell(int index);
// The preview colours of a start and end colour (8-bit RGB, 3 of them).
void attr_GradientPreviewColors(const ColorValue* start, const ColorValue* end, uint8_t out[3][3]);
AttrTarget* attr_GradientTarget();
