// ruler_ticks.cpp - where a ruler's labels and ticks go.
//
// A ruler counts units from an origin.  The labelled unit is spread out
// (doubled, with its label step) until labels stand at least the least
// label spacing apart; then every level of ticks is drawn while its
// spacing exceeds 3 pixels, each level half as long as the one above.
// The spacing is checked first: a scale of zero (or one that is not a
// number) would spread the unit for ever, and one so small that the label
// step would overflow shows no ticks either.
#include "views/ruler.h"

#include <climits>
#include <cmath>

namespace {

// ORDER: units 0 inches, 1 centimetres, 2 points.
const RulerUnit kUnits[3] = {
    {72.0f, 3, {2, 2, 2}, 1, 16},
    {28.346457f, 2, {2, 5, 0}, 1, 16},
    {36.0f, 2, {2, 3, 0}, 36, 24},
};

// The first position at or after the start that lies a whole number of
// `spacing` from the origin, as an offset from the start.
double first_offset(double origin, double spacing) {
    if (origin >= 0) return std::fmod(origin, spacing);
    return std::fmod(spacing - std::fmod(-origin, spacing), spacing);
}

}  // namespace

const RulerUnit* view_RulerUnit(int units) { return units >= 0 && units <= 2 ? &kUnits[units] : nullptr; }

int view_RulerLayoutCompute(int units, float start, float length, float origin, float unit_px, int thickness,
                            int downward, RulerLayout* out) {
    if (!out) return -1;
    out->labels.clear();
    out->ticks.clear();
    out->unit_px = 0;
    out->label_step = 0;
    const RulerUnit* u = view_RulerUnit(units);
    if (!u || !std::isfinite(unit_px) || unit_px <= 0 || !std::isfinite(origin) || !std::isfinite(start) ||
        !std::isfinite(length) || length <= 0)
        return -1;
    double b = unit_px;
    int step = u->label_step, levels = u->levels;
    int divisors[3] = {u->divisors[0], u->divisors[1], u->divisors[2]};
    while (b < u->least_label_px) {
        // A scale so small that the labels would overflow shows nothing.
        if (step > INT_MAX / 2) return -1;
        b *= 2;
        step *= 2;
        levels = 1;
        divisors[0] = 2;
    }
    out->unit_px = float(b);
    out->label_step = step;
    const double end = double(start) + length;
    // Labels at the major ticks: the signed count of units from the origin.
    const double org = double(start) + origin;
    for (double t = start + first_offset(origin, b); t < end; t += b) {
        long n = std::lround((t - org) / b);
        if (downward) n = -n;
        out->labels.push_back({float(t), int(n * step)});
    }
    // Ticks, each level from the edge next to the drawing area inward.
    int len = thickness - 2;
    double spacing = b;
    for (int k = 0; k <= levels && spacing > 3; k++) {
        for (double t = start + first_offset(origin, spacing); t < end; t += spacing)
            out->ticks.push_back({float(t), len});
        len /= 2;
        if (k < levels) spacing /= divisors[k];
    }
    return 0;
}
