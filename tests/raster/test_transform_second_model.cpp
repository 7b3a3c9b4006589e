// A second model of the affine transforms of images of every depth,
// written from the rules of the transform (corner rounding, size and
// start, grid, line walk, choice of the method, nearest, average,
// bilinear with the 1-bit chain of stand-ins, cubic) and not from the
// kernels: random pictures under random matrices give the same pixels.
// Levels become pixels by the dither methods (the threshold rule, the two
// ordered tables and the three deterministic error diffusions; "errd4r"
// draws from the same seed); 8-bit levels are matched in the grey map or
// the standard colour map.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "raster_test.h"

namespace {
// What the model predicts: a null result for a refused transform, else W x H pixels row by row.
// Pixels that no sample lands on keep the 0 they are filled with.
struct Out {
    bool null = true;
    int W = 0, H = 0;
    std::vector<int> px;
};
// Rounds away from zero, so 2.1 gives 3 and -2.1 gives -3. The product is narrowed to float first,
// which drops an excess too small for a float: 1 + 1e-12 becomes 1 and not 2.
int64_t R(double v) {
    float f = float(v);
    double r = f >= 0 ? std::ceil(double(f)) : std::floor(double(f));
    return int64_t(r);
}
// Zero counts as negative. That matters for a line step whose extent is 0, which still moves by -1
// until the walk takes the step back.
int sg(int64_t c) { return c > 0 ? 1 : -1; }
// Division in C++ truncates towards zero, so a quotient of mixed signs with a remainder is lowered
// by one: -7 / 2 gives -4.
int64_t fdiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b) && ((a < 0) != (b < 0))) q--;
    return q;
}
int64_t cdiv(int64_t a, int64_t b) { return -fdiv(-a, b); }
// The transform by the rules: null, or the W x H output's pixels.
Out model(const pmap* s, float m0, float m1, float m2, float m3, uint32_t opt) {
    Out o;
    int w = s->width, h = s->height, depth = s->depth;
    // (X1, Y1) is where the end of the top edge lands and (X2, Y2) the end of the left edge.
    int64_t X1 = R(double(w) * m0), Y1 = R(double(w) * m1), X2 = R(double(h) * m2), Y2 = R(double(h) * m3);
    // The far corner is rounded from the unrounded sum, so it can differ from X1 + X2: 1.5 and 1.5
    // give 3, while the two rounded apart give 2 + 2.
    int64_t X3 = R(double(w) * m0 + double(h) * m2), Y3 = R(double(w) * m1 + double(h) * m3);
    int64_t W = llabs(X1) + llabs(X2), H = llabs(Y1) + llabs(Y2);
    if (W <= 0 || H <= 0) return o;
    int64_t minX = std::min({X1, X2, X3, int64_t(0)}), minY = std::min({Y1, Y2, Y3, int64_t(0)});
    // A picture that extends to negative positions starts at its last pixel there: X1 = -4 gives
    // x0 = 3, and the walk runs from 3 down to 0.
    int64_t x0 = minX < 0 ? -minX - 1 : 0, y0 = minY < 0 ? -minY - 1 : 0;
    // A source row is walked along the axis where it is longer. D is the samples per line and r
    // its drift on the other axis; E and F split the left edge in the same way, F being the part
    // across the lines.
    bool xm = llabs(X1) >= llabs(Y1);
    int64_t D = xm ? llabs(X1) : llabs(Y1), r = xm ? llabs(Y1) : llabs(X1), E = xm ? llabs(X2) : llabs(Y2),
            F = xm ? llabs(Y2) : llabs(X2);
    int64_t A = llabs(X1) * llabs(Y2) + llabs(X2) * llabs(Y1);
    // W and H can both be positive while the picture is flattened to a line: the matrix 1, 1, 0, 0
    // gives A = 0 and is refused.
    if (D == 0 || A == 0) return o;
    // The number of lines, A / D to the nearest whole number. It can be 0: D = 5 and A = 2 give (2
    // + 2) / 5 = 0, and the result is then a picture of zeros, not null.
    int64_t G = (D / 2 + A) / D;
    o.null = false;
    o.W = int(W);
    o.H = int(H);
    o.px.assign(size_t(W * H), 0);
    int majx = xm ? sg(X1) : 0, majy = xm ? 0 : sg(Y1);
    int minx = xm ? 0 : sg(X1), miny = xm ? sg(Y1) : 0;
    int lnx = xm ? 0 : sg(X2), lny = xm ? sg(Y2) : 0;
    int slx = xm ? sg(X2) : 0, sly = xm ? 0 : sg(Y2);
    int64_t rm = xm ? X1 : Y1, cm = xm ? X2 : Y2;
    // The change of phase for each sideways step of a line's start; it rises when rows and columns
    // run the same way along the major axis and falls otherwise.
    int64_t p = ((rm > 0 && cm > 0) || (rm < 0 && cm < 0)) ? r : -r;
    // Fewer samples on either axis select the reduction field, even if the other axis grows. With
    // 0x220 a reduction averages (0x20) and anything else is bilinear (0x200); values not listed
    // fall to nearest.
    bool reduces = D < w || G < h;
    uint32_t val = reduces ? (opt & 0xF0) : (opt & 0xF00);
    int rule = val == 0x20 ? 1 : val == 0x200 ? 2 : val == 0x300 ? 3 : 0;
    int nch = depth == 1 ? 1 : 3;
    const PmapColorMap* map = s->cmap;  // 8-bit: none stands for the grey map
    // Filled by sample and read by to_pixel straight after it, so the two must be called in turn
    // for each sample.
    int64_t levels[3] = {0, 0, 0};
    // One channel of a source pixel as 0 to 255. An 8-bit pixel without a map is inverted, so
    // index 0 is the brightest; a 4-bit pixel has channel 0 in bit 2.
    auto lev = [&](int64_t i, int64_t j, int ch) -> int {
        uint32_t v = pmap_GetPixel(s, int(i), int(j));
        if (depth == 1) return v ? 255 : 0;
        if (depth == 4) return (v >> (2 - ch)) & 1 ? 255 : 0;
        if (depth >= 24) return int(v >> (16 - 8 * ch)) & 255;
        if (!map) return 255 - int(v);
        return ch == 0 ? map->red[v] : ch == 1 ? map->green[v] : map->blue[v];
    };
    // Gives the finished pixel for nearest, which bypasses the dither, or -1 once the levels are
    // set. The mask to 24 bits keeps a 32-bit pixel from turning negative and being taken for that
    // -1.
    auto sample = [&](int64_t t, int64_t sl) -> int {
        if (rule == 0) {
            // Takes the source pixel near the middle of the sample's span: w = 4 and D = 2 give
            // columns 0 and 2, w = 2 and D = 4 give 0, 0, 1, 1. As w - w / 2 is at least 1, the
            // result stays within 0 and w - 1.
            int64_t c = cdiv((t + 1) * w - w / 2, D) - 1, rr = cdiv((sl + 1) * h - h / 2, G) - 1;
            uint32_t v = pmap_GetPixel(s, int(c), int(rr));
            return depth == 4 ? int(v & 7) : depth >= 24 ? int(v & 0xFFFFFF) : int(v);
        }
        for (int ch = 0; ch < nch; ch++) {
            int64_t g;
            if (rule == 1) {
                // The box holds every source pixel that the sample touches, each with full weight,
                // so neighbouring boxes can share one: w = 5 and D = 2 give columns 0 to 2 and 2
                // to 4. It is never empty, so n is at least 1.
                int64_t c0 = fdiv(t * w, D), c1 = cdiv((t + 1) * w, D) - 1, r0 = fdiv(sl * h, G),
                        r1 = cdiv((sl + 1) * h, G) - 1;
                int64_t sum = 0, n = 0;
                for (int64_t j = r0; j <= r1; j++)
                    for (int64_t i = c0; i <= c1; i++) {
                        sum += lev(i, j, ch);
                        n++;
                    }
                g = sum / n;
            } else if (rule == 2) {
                int64_t cx = t * w / D, fx = (t * w) % D, cy = sl * h / G, fy = (sl * h) % G;
                int64_t p00 = lev(cx, cy, ch), p10, p01, p11;
                bool hx = cx + 1 < w, hy = cy + 1 < h;
                if (depth == 1) {
                    p10 = hx ? lev(cx + 1, cy, ch) : p00;
                    p01 = hy ? lev(cx, cy + 1, ch) : p10;
                    p11 = (hx && hy) ? lev(cx + 1, cy + 1, ch) : p01;
                } else {
                    p10 = hx ? lev(cx + 1, cy, ch) : p00;
                    p01 = hy ? lev(cx, cy + 1, ch) : p00;
                    p11 = (hx && hy) ? lev(cx + 1, cy + 1, ch) : p00;
                }
                // Each blend is divided and truncated by itself. Joining the divisions would
                // change the rounding and so the pixels.
                int64_t top = p00 + (p10 - p00) * fx / D, bot = p01 + (p11 - p01) * fx / D;
                g = top + (bot - top) * fy / G;
            } else {
                int64_t cx = t * w / D, fx = (t * w) % D, cy = sl * h / G, fy = (sl * h) % G;
                // A cubic through q1 at f = 0 and q2 at f = n, truncated after each
                // multiplication. It can leave 0 to 255: 0, 255, 255, 0 at f / n = 1 / 2 gives
                // 319.
                auto cub = [](int64_t q0, int64_t q1, int64_t q2, int64_t q3, int64_t f, int64_t n) {
                    int64_t v = (q1 + q3 - q0 - q2) * f / n + 2 * q0 - 2 * q1 + q2 - q3;
                    v = v * f / n + q2 - q0;
                    return v * f / n + q1;
                };
                int64_t base = lev(cx, cy, ch), z[4];
                for (int a = 0; a < 4; a++) {
                    int64_t q[4];
                    for (int b = 0; b < 4; b++) {
                        int64_t i = cx - 1 + b, j = cy - 1 + a;
                        // A neighbour outside the picture takes the level of the base pixel (cx,
                        // cy), not that of the nearest edge pixel.
                        q[b] = (i < 0 || i >= w || j < 0 || j >= h) ? base : lev(i, j, ch);
                    }
                    z[a] = cub(q[0], q[1], q[2], q[3], fx, D);
                }
                g = cub(z[0], z[1], z[2], z[3], fy, G);
            }
            levels[ch] = g;
        }
        return -1;  // levels, to be turned into a pixel
    };
    // Levels to a pixel by the dither method, error rows by sample index.
    const int dither = int(opt & 0xF);
    // Other dither values, 8 and 9 among them, end in the plain threshold at 128.
    const bool diffuse = dither >= 5 && dither <= 7;
    const int off = dither == 7 ? 2 : 1;
    // Row 0 holds the errors for the current line, rows 1 and 2 those for the next two. The margin
    // of off cells on both sides takes what is spread past the ends, so spread needs no edge
    // checks.
    std::vector<std::vector<int16_t>> rows(3, std::vector<int16_t>(size_t(D + 2 * off) * 3, 0));
    auto cell = [&](int row, int64_t t, int ch) -> int16_t& { return rows[size_t(row)][size_t((t + off) * 3 + ch)]; };
    auto spread = [&](int64_t t, int ch, int e, int k6, int j2) {
        auto add = [&](int row, int64_t at, int v) {
            int16_t& c = cell(row, at, ch);
            c = int16_t(c + v);
        };
        if (dither == 5) {
            // Sixteenths made from two shifts: 7, then 5, 3 and 1 by subtraction. An error of 100
            // gives 43, 31, 19 and 7. For 1-bit pictures the 7 goes below and the 5 to the right;
            // the other depths have them the other way round.
            int a = (7 * e) >> 4, b = e >> 3;
            int16_t ab = int16_t(a - b);
            if (depth == 1) {
                add(1, t, a);
                add(0, t + 1, ab);
            } else {
                add(0, t + 1, a);
                add(1, t, ab);
            }
            add(1, t - 1, int16_t(ab - b));
            add(1, t + 1, int16_t(ab - 2 * b));
        } else if (dither == 6) {
            // k6 moves weight between right and below, from 7 and 5 sixteenths at k6 = 0 to 9 and
            // 2 at k6 = 5. j2 = 1 drops the 1 sixteenth at the lower right, while the lower left
            // stays at 3.
            add(0, t + 1, (e * ((k6 + 14) >> 1)) >> 4);
            add(1, t, (e * ((10 - k6) >> 1)) >> 4);
            add(1, t - 1, (e * ((j2 + 6) >> 1)) >> 4);
            add(1, t + 1, (e * ((2 - j2) >> 1)) >> 4);
        } else {
            // Each share is shifted from the one before, so the truncations add up in this order:
            // an error of 160 gives 30, 15, 3 and 12.
            int e1 = (6 * e) >> 5, e2 = e1 >> 1, e3 = e2 >> 2, e4 = e2 - e3;
            add(0, t + 1, e1);
            add(0, t + 2, e2);
            add(1, t - 2, e4);
            add(1, t - 1, e2);
            add(1, t, e1);
            add(1, t + 1, e2);
            add(1, t + 2, e4);
            add(2, t - 2, e3);
            add(2, t - 1, e3);
            add(2, t, e2);
            add(2, t + 1, e3);
            add(2, t + 2, e3);
        }
    };
    auto to_pixel = [&](int64_t t, int64_t sl) -> int {
        int out = 0;
        if (depth >= 24) {  // channels kept, cubic overshoots clamped
            int out = 0;
            for (int ch = 0; ch < 3; ch++) out |= int(std::clamp<int64_t>(levels[ch], 0, 255)) << (16 - 8 * ch);
            return out;
        }
        if (depth == 8) {
            // Each channel plus its error, clamped, matched in the map: the
            // grey map by its grey, the standard colour map by its cube.
            int16_t v[3];
            int c[3];
            for (int ch = 0; ch < 3; ch++) {
                v[ch] = int16_t(diffuse ? cell(0, t, ch) + levels[ch] : levels[ch]);
                c[ch] = std::clamp<int>(diffuse ? v[ch] : int(std::clamp<int64_t>(levels[ch], 0, 255)), 0, 255);
            }
            // The cube has 6 x 7 x 6 cells starting at index 1, so white gives 5 * 42 + 6 * 6 + 5
            // + 1 = 252. This holds for the standard map only; another map would need a search.
            int index = map ? 42 * (6 * c[0] / 256) + 6 * (7 * c[1] / 256) + 6 * c[2] / 256 + 1 : 255 - c[0];
            if (diffuse) {
                int chosen[3] = {map ? map->red[index] : 255 - index, map ? map->green[index] : 255 - index,
                                 map ? map->blue[index] : 255 - index};
                // The error is taken from the unclamped v, so what lies beyond 0 to 255 is carried
                // on too.
                for (int ch = 0; ch < 3; ch++) cell(0, t, ch) = int16_t(v[ch] - chosen[ch]);
                int k6 = 0, j2 = 0;
                if (dither == 6) {
                    // One pair of draws serves all channels of the pixel, k6 first. Another order
                    // or a draw per channel would put the sequence out of step with the library's.
                    k6 = rand() % 6;
                    j2 = rand() % 2;
                }
                for (int ch = 0; ch < 3; ch++) spread(t, ch, cell(0, t, ch), k6, j2);
            }
            return index;
        }
        int nch = depth == 4 ? 3 : 1, errs[3] = {0, 0, 0};
        for (int ch = 0; ch < nch; ch++) {
            int64_t g = levels[ch];
            bool bit;
            // The tables are indexed by line and sample, not by output position, so the pattern
            // turns with the picture.
            if (dither == 2)
                bit = pmap_OrderedMatrix[sl % 16][t % 16] < g;
            else if (dither == 3)
                bit = pmap_HexMatrix[sl % 18][t % 27] < g;
            else if (diffuse) {
                int16_t e = int16_t(cell(0, t, ch) + g);
                // A set bit stands for 255, so 200 sets it and leaves -55 to spread.
                bit = e > 127;
                int16_t E = int16_t(bit ? e - 255 : e);
                cell(0, t, ch) = E;
                errs[ch] = E;
            } else
                bit = g >= 128;
            if (bit) out |= depth == 4 ? (4 >> ch) : 1;
        }
        if (diffuse) {
            int k6 = 0, j2 = 0;
            if (dither == 6) {
                k6 = rand() % 6;
                j2 = rand() % 2;
            }
            for (int ch = 0; ch < nch; ch++) spread(t, ch, errs[ch], k6, j2);
        }
        return out;
    };
    // P is the start of the line, M the phase its minor steps begin with, and L the sideways drift
    // gathered so far.
    int64_t Px = x0, Py = y0, M = 0, L = 0;
    for (int64_t sl = 0; sl < G; sl++) {
        int64_t Zx = Px, Zy = Py, k = M;
        for (int64_t t = 0; t < D; t++) {
            int v = sample(t, sl);
            if (v < 0) v = to_pixel(t, sl);
            // The bounds are checked only after the pixel is made, so a sample that falls outside
            // still spreads its error and uses its random draws. Where two samples meet, the later
            // one wins.
            if (Zx >= 0 && Zx < W && Zy >= 0 && Zy < H) o.px[size_t(Zy * W + Zx)] = v;
            Zx += majx;
            Zy += majy;
            k += r;
            // The step comes only once k passes D: with D = 4, r = 2 and M = 0 the first three
            // samples share a row and the fourth moves on.
            if (k > D) {
                k -= D;
                Zx += minx;
                Zy += miny;
            }
        }
        // The used rows move up by one and the spent one comes back cleared as the last. Nearest
        // leaves no errors, so it needs no turn.
        if (diffuse && rule != 0) {
            std::vector<int16_t> old = std::move(rows[0]);
            std::fill(old.begin(), old.end(), 0);
            int n = dither == 7 ? 3 : 2;
            for (int i = 0; i + 1 < n; i++) rows[size_t(i)] = std::move(rows[size_t(i + 1)]);
            rows[size_t(n - 1)] = std::move(old);
        }
        Px += lnx;
        Py += lny;
        L += E;
        // Each sideways step of the start shifts the phase so that neighbouring lines fit
        // together. When M leaves 0 to D it wraps, and the line step and its E are taken back.
        // With F = 0 only this wrap ends the loop; r is then not 0, because A is not.
        while (L > F) {
            Px += slx;
            Py += sly;
            L -= F;
            M += p;
            if (M < 0 || M > D) {
                M += M < 0 ? D : -D;
                Px -= lnx;
                Py -= lny;
                L -= E;
            }
        }
    }
    return o;
}
}  // namespace
// The index k picks the depth, map, kind of matrix and rectangle, while the generator gives the
// rest from a fixed seed, so a failure repeats. The loop stops after ten failures.
TEST(TransformSecondModel, PicturesOfEveryDepthUnderRandomMatrices) {
    std::mt19937 rng(7);
    static const float kFactors[] = {0, 1, -1, 0.5f, -0.5f, 2, -2, 1.5f, 0.25f, -0.75f, 3, 0.3f, -1.3f, 0.7f};
    // Nearest (none, "repl", "nn"), "avg", "bi", "cub", and pairs of a
    // resample and a reduce method.
    static const uint32_t kOptions[] = {0, 0x100, 0x10, 0x20, 0x200, 0x300, 0x220, 0x320};
    static const uint32_t kDithers[] = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    int failures = 0;
    for (int k = 0; k < 6000 && failures < 10; k++) {
        static const int kDepths[5] = {1, 4, 8, 24, 32};
        int depth = kDepths[k % 5];
        int w = 1 + int(rng() % 9), h = 1 + int(rng() % 9);
        // 8-bit pictures without a map (grey) and with the standard colour map.
        PmapPtr s = RandomPmap(w, h, depth, rng, depth == 8 && k % 2 ? pmap_DefaultPalette : nullptr);
        auto factor = [&] { return kFactors[rng() % (sizeof kFactors / sizeof *kFactors)]; };
        float m0 = factor(), m1 = factor(), m2 = factor(), m3 = factor();
        if (k % 4 == 0) {  // a rotation with a scale
            double a = double(rng() % 360) * M_PI / 180, sc = 0.4 + double(rng() % 30) / 10.0;
            m0 = float(sc * std::cos(a));
            m1 = float(sc * std::sin(a));
            m2 = float(-sc * std::sin(a));
            m3 = float(sc * std::cos(a));
        }
        uint32_t opt = kOptions[rng() % (sizeof kOptions / sizeof *kOptions)] |
                       kDithers[rng() % (sizeof kDithers / sizeof *kDithers)];
        unsigned seed = rng();
        srand(seed);
        // Every third case takes a rectangle inside a larger picture (the
        // model gets a copy of the rectangle).
        PmapPtr whole;
        int rx = 0, ry = 0;
        if (k % 3 == 1) {
            int bw = w + int(rng() % 5), bh = h + int(rng() % 5);
            rx = int(rng() % unsigned(bw - w + 1));
            ry = int(rng() % unsigned(bh - h + 1));
            // The surroundings are random, so a kernel that reads beyond the rectangle instead of
            // treating its border as the picture's edge gives other pixels. The map is shared
            // because the copied values are indices.
            whole = RandomPmap(bw, bh, depth, rng, s->cmap);
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) pmap_SetPixel(whole.get(), rx + i, ry + j, pmap_GetPixel(s.get(), i, j));
        }
        Out want = model(s.get(), m0, m1, m2, m3, opt);
        // Seeded again so that the library draws the same random numbers as the model just did.
        srand(seed);
        PmapPtr got(whole ? pmap_TransformRect(whole.get(), rx, ry, w, h, m0, m1, m2, m3, opt)
                          : pmap_transform(s.get(), m0, m1, m2, m3, opt));
        std::ostringstream what;
        what << "depth " << depth << ", " << w << " x " << h << " at " << rx << "," << ry << ", matrix " << m0 << " "
             << m1 << " " << m2 << " " << m3 << ", options 0x" << std::hex << opt;
        // Both must refuse or both must give a picture; sizes and pixels are compared only in the
        // second case.
        bool same = want.null == !got;
        if (same && got) same = got->width == want.W && got->height == want.H;
        for (int y = 0; same && y < want.H; y++)
            for (int x = 0; same && x < want.W; x++) {
                int v = int(pmap_GetPixel(got.get(), x, y));
                if (depth == 4) v &= 7;
                if (v != want.px[size_t(y * want.W + x)]) {
                    same = false;
                    what << std::dec << ": pixel " << x << "," << y << " is " << v << ", not "
                         << want.px[size_t(y * want.W + x)];
                }
            }
        if (!same) {
            ++failures;
            ADD_FAILURE() << what.str();
        }
    }
}
