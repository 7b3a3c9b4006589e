// txt_double_byte.cpp - the double-byte fix: a Shift-JIS lead byte typed
// as a key waits for its trail, and the pair types one character.
#include "text/txt_layout.h"
#include "text/txt_internal.h"
#include "text/txt_edit_internal.h"
#include "kit/glx.h"

#include <strings.h>
#include <cstdlib>

namespace {
int g_double_byte_fix = -1;
unsigned g_lead = 0;
}  // namespace

int txt_IsShiftJisLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
int txt_IsShiftJisTrail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
void txt_SetDoubleByteFix(int on) { g_double_byte_fix = on ? 1 : 0; }

namespace {

// On when "ZEB_DO_IME_FIX" is set and the installation's locale is "JA",
// unless a caller chose (txt_SetDoubleByteFix).
bool fix_on() {
    if (g_double_byte_fix < 0) {
        char locale[51] = {0};
        g_double_byte_fix = getenv("ZEB_DO_IME_FIX") && font_LocaleSetting(locale, sizeof locale) == 0 &&
                                    strcasecmp(locale, "JA") == 0
                                ? 1
                                : 0;
    }
    return g_double_byte_fix == 1;
}

}  // namespace

GlxChar txt_DoubleByteChar(GlxChar ch) {
    if (!fix_on()) return ch;
    // A replacement character between the two bytes is typed as it is and
    // leaves the lead waiting for its trail.
    if (ch == 0xFFFD && g_lead && txt_IsShiftJisLead(g_lead)) return ch;
    bool kana = ch >= 0xFF61 && ch <= 0xFF9F;
    if (g_lead && txt_IsShiftJisLead(g_lead) && (kana || txt_IsShiftJisTrail(ch))) {
        unsigned trail = ch;
        if (ch >= 0xFF61 && ch <= 0xFF9F) {
            GlxChar one[2] = {ch, 0};
            size_t n = 0;
            GlxChar* b = glx_WideToShiftJis(one, &n);
            trail = n == 1 ? b[0] : 0;
            glx_MemFree(b);
        }
        unsigned char pair[2] = {static_cast<unsigned char>(g_lead), static_cast<unsigned char>(trail)};
        g_lead = 0;
        if (!txt_IsShiftJisTrail(trail)) return 0;
        GlxChar* s = glx_ScribeToString(glx_ScribeShiftJis(pair, 2));
        GlxChar r = s && glx_StringLength(s) == 1 ? s[0] : 0;
        glx_StringFree(s);
        return r;
    }
    if (txt_IsShiftJisLead(ch)) {
        g_lead = ch;
        return 0;
    }
    g_lead = 0;
    return ch;
}
