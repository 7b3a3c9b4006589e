// prn_pagesetup.h - the page set-up dialog ("PS_CONFIRM" of "pagsetup.vr"):
// the size, orientation and margins of a presentation's page, in the
// preferences' unit, and two print switches; the apply rescales every
// scene through the editor's page geometry.
#pragma once
#include <cstdint>
#include <string>
#include "kit/glx_string.h"

struct Presentation;
struct PageLayout;

enum { PRN_SIZE_LETTER = 0, PRN_SIZE_LEGAL, PRN_SIZE_A4, PRN_SIZE_B5, PRN_SIZE_35MM, PRN_SIZE_CUSTOM };
struct PrnPaperSize {
    const char* tag;
    float width, height;      // points, portrait
};
extern const PrnPaperSize prn_PaperSizes[6];

// The standard size of a layout (either orientation, within 0.001), or
// PRN_SIZE_CUSTOM.
int prn_PaperSizeType(float width, float height);
// Points per display unit: 0 inches, 1 centimetres, 2 points.
double prn_UnitFactor(int units);

// The dialog's working record.
struct PrnPageRecord {
    int32_t portrait;
    int32_t size;
    float width, height, top, bottom, left, right;
};
// A dimension typed in the display unit: 0 with the points in *out, or
// "LAYOUT1000" (not a number, or not above 0).
const char* prn_ReadDimension(const std::string& text, int units, float* out);
// A margin against its opposite margin and the page dimension (all typed
// in the display unit): 0 with the points, or "LAYOUT1004" (not a
// number), "LAYOUT1001" (negative), "LAYOUT1002" (the two margins reach
// the page's size, or the other fields are no numbers).
const char* prn_ReadMargin(const std::string& margin, const std::string& opposite, const std::string& dimension,
                           int units, float* out);
// The orientation chosen: width and height swapped when they disagree.
void prn_PageOrientation(PrnPageRecord* r, int portrait);
// A size chosen from the menu: standard sizes set width and height.
void prn_PageSize(PrnPageRecord* r, int size);
// The record of a layout.
void prn_PageRecordOf(const PageLayout* page, PrnPageRecord* r);

// The typed fields of the dialog, in the display unit.
struct PrnPageForm {
    int32_t portrait;
    std::string width, height, top, bottom, left, right;
    int32_t no_background, text_black;
};
// The apply on a presentation: 0, or the notice tag that refused it
// ("LAYOUT1000" .. "LAYOUT1004"); nothing changes when refused.
const char* prn_PageSetupApply(Presentation* p, const PrnPageForm* f, int units);
// The form of a presentation's layout in the display unit.
void prn_PageSetupFill(Presentation* p, int units, PrnPageForm* f);

// Commands "C_MB_FIL_PGST", "PS_CONFIRM_APPLY", "PS_CONFIRM_RESET",
// "PS_CONFIRM_HELP"; 1 when the command is one of them.
int prn_PageSetupCommand(const char* command);
// Where the display unit comes from (the shell's preference).
void prn_SetUnitsSource(int (*units)());
// Where the unit's name comes from (the shell's preference strings):
// the abbreviation the unit labels show ("in", "cm", "pt" without one).
void prn_SetUnitNameSource(const GlxChar* (*name)(int units, int full));
// The dialog once built, else null (tests).
struct GlxConfirm* prn_PageSetupDialog();
void prn_PageSetupDestroy();
