// ds_func_finance.cpp - the financial functions: annuities, depreciation
// and discounted cash flows, with the Newton iteration that RATE and IRR
// share.  Money paid out is negative, money received positive.
#include <cmath>
#include "chart/datasheet/ds_func_internal.h"

// Works out loan and savings figures, discounted cash flows and depreciation for worksheet calls.
// Each fn_ function fetches its arguments by position through num and opt, checks them and returns
// a number or an error value. The annuity functions solve one equation for different unknowns: pv
// * q + pmt * (1 + rate * type) * (q - 1) / rate + fv = 0, with q = (1 + rate)^nper. RATE and IRR
// pass an equation and its context to ds_RootFind, while NPV, IRR and MIRR collect their flows
// through item callbacks that count the periods.
#define FN_ARGS CellValue* call, int column, int row, CellStore* store, int mode
// Relies on the parameter names that FN_ARGS declares, so it works only inside a function declared
// with that macro.
#define PASS call, column, row, store, mode

static bool num(FN_ARGS, int i, double* out) { return ds_ArgNumber(call, column, row, store, mode, i, out); }
static bool opt(FN_ARGS, int i, double fallback, double* out) {
    return ds_ArgNumberOr(call, column, row, store, mode, i, fallback, out);
}

typedef int (*DsEquation)(double rate, void* context, double* f, double* slope);

// Newton's iteration from start: at most steps counted steps, ending when
// a step is below the tolerance.  0 with the root, -1 without convergence.
int ds_RootFind(double* result, DsEquation equation, void* context, double start, int steps, float tolerance) {
    float x = (float)start;
    for (int n = 0;; ++n) {
        double f = 0, slope = 0;
        if (equation(x, context, &f, &slope) != 0) return -1;
        // On a flat curve Newton's step is undefined, so x moves by a fixed 0.1 instead: down when
        // f is zero or positive, up when it is negative.
        double step = slope != 0 ? f / slope : (f >= 0 ? 0.1 : -0.1);
        if (!std::isfinite(step)) return -1;
        x = (float)(x - step);
        if (fabs(step) < tolerance) {
            *result = x;
            return 0;
        }
        // Tested after the tolerance, so the last permitted step can still succeed. *result stays
        // untouched on failure.
        if (n + 1 >= steps) return -1;
    }
}

// For rate 0.1, one period and pv 100, q is 1.1 and the payment 0.1 * -110 / 0.1 = -110; with type
// 1 it falls at the start of the period and is -100. Without interest the formula would divide by
// zero, so the sum is spread evenly.
CellValue* ds_Payment(double rate, double nper, double pv, double fv, double type) {
    if (rate != 0) {
        double q = pow(1 + rate, nper);
        return ds_Number(rate * (-fv - q * pv) / ((q - 1) * (1 + rate * type)));
    }
    if (nper != 0) return ds_Number((-fv - pv) / nper);
    return ds_Error(DS_ERR_DIV0);
}

CellValue* fn_pmt(FN_ARGS) {
    double rate, nper, pv, fv, type;
    bool ok = num(PASS, 0, &rate);
    if (!num(PASS, 1, &nper)) ok = false;
    if (!num(PASS, 2, &pv)) ok = false;
    if (!opt(PASS, 3, 0, &fv)) ok = false;
    if (!opt(PASS, 4, 0, &type)) ok = false;
    // The values may be used only after this test, since a failed argument need not have set its
    // variable.
    if (!ok) return ds_Error(DS_ERR_VALUE);
    return ds_Payment(rate, nper, pv, fv, type);
}

CellValue* fn_fv(FN_ARGS) {
    double rate, nper, pmt, pv, type;
    bool ok = num(PASS, 0, &rate);
    if (!num(PASS, 1, &nper)) ok = false;
    if (!num(PASS, 2, &pmt)) ok = false;
    if (!opt(PASS, 3, 0, &pv)) ok = false;
    if (!opt(PASS, 4, 0, &type)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    // The general formula divides by rate, so zero interest needs the plain sum, here as in fn_pv.
    if (rate == 0) return ds_Number(-pmt * nper - pv);
    double q = pow(1 + rate, nper);
    return ds_Number(-(q - 1) * (1 + rate * type) * pmt / rate - q * pv);
}

CellValue* fn_pv(FN_ARGS) {
    double rate, nper, pmt, fv, type;
    bool ok = num(PASS, 0, &rate);
    if (!num(PASS, 1, &nper)) ok = false;
    if (!num(PASS, 2, &pmt)) ok = false;
    if (!opt(PASS, 3, 0, &fv)) ok = false;
    if (!opt(PASS, 4, 0, &type)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    if (rate == 0) return ds_Number(-pmt * nper - fv);
    double q = pow(1 + rate, nper);
    return ds_Number((-(q - 1) * (1 + rate * type) * pmt / rate - fv) / q);
}

// IPMT and PPMT: the interest and the principal part of payment per.
static CellValue* payment_part(FN_ARGS, bool interest) {
    double rate, per, nper, pv, fv, type;
    bool ok = num(PASS, 0, &rate);
    if (!num(PASS, 1, &per)) ok = false;
    if (!num(PASS, 2, &nper)) ok = false;
    if (!num(PASS, 3, &pv)) ok = false;
    if (!opt(PASS, 4, 0, &fv)) ok = false;
    if (!opt(PASS, 5, 0, &type)) ok = false;
    if (!ok || per < 1) return ds_Error(DS_ERR_VALUE);
    CellValue* p = ds_Payment(rate, nper, pv, fv, type);
    // Any error from ds_Payment comes out as a value error here, even its division by zero.
    if (!p || p->kind != DS_NUMBER) {
        ds_ValueFree(p);
        return ds_Error(DS_ERR_VALUE);
    }
    double pmt = p->number;
    ds_ValueFree(p);
    double g = pow(1 + rate, per - 1);
    // The two parts add up to the payment. For rate 0.1, two periods and pv 1000 the payment is
    // -576.19; in period 1, g is 1, the interest -100 and the principal -476.19.
    if (interest) return ds_Number(g * (-(pv * rate) - pmt) + pmt);
    return ds_Number(g * (pv * rate + pmt));
}

CellValue* fn_ipmt(FN_ARGS) { return payment_part(PASS, true); }
CellValue* fn_ppmt(FN_ARGS) { return payment_part(PASS, false); }

CellValue* fn_nper(FN_ARGS) {
    double rate, pmt, pv, fv, type;
    bool ok = num(PASS, 0, &rate);
    if (!num(PASS, 1, &pmt)) ok = false;
    if (!num(PASS, 2, &pv)) ok = false;
    if (!opt(PASS, 3, 0, &fv)) ok = false;
    if (!opt(PASS, 4, 0, &type)) ok = false;
    if (!ok) return ds_Error(DS_ERR_VALUE);
    if (rate == 0) {
        // Without interest and without payments no number of periods reaches the value.
        if (pmt == 0) return ds_Error(DS_ERR_NUM);
        return ds_Number(-(fv + pv) / pmt);
    }
    double u = (1 + rate * type) * pmt / rate;
    double x = (u - fv) / (pv + u);
    // Both logarithms need positive arguments, and the negated comparison also catches a NaN from
    // 0 / 0. With rate 0.1, pmt -110 and pv 100, u is -1100 and x is 1.1, which gives one period.
    if (1 + rate <= 0 || !(x > 0)) return ds_Error(DS_ERR_NUM);
    return ds_Number(log(x) / log(1 + rate));
}

struct RateContext { double pv, nper, pmt, type, fv; };

int ds_RateEquation(double r, void* context, double* f, double* slope) {
    const RateContext* c = static_cast<const RateContext*>(context);
    double q = pow(1 + r, c->nper);
    // The formula below divides by r, so zero gets the plain sum. The slope of 0 makes ds_RootFind
    // take its fixed step: 12 payments of -100 against 1000 give f = -200 and move the rate to
    // 0.1.
    if (r == 0) {
        *f = c->nper * c->pmt + c->pv + c->fv;
        *slope = 0;
        return 0;
    }
    *f = c->pv * q + c->pmt * (1 + r * c->type) * (q - 1) / r + c->fv;
    *slope = (1 - q) * c->pmt / (r * r) + c->nper * pow(1 + r, c->nper - 1) * ((1 / r + c->type) * c->pmt + c->pv);
    return 0;
}

CellValue* fn_rate(FN_ARGS) {
    RateContext c{};
    double guess;
    bool ok = num(PASS, 0, &c.nper);
    if (!num(PASS, 1, &c.pmt)) ok = false;
    if (!num(PASS, 2, &c.pv)) ok = false;
    if (!opt(PASS, 3, 0, &c.fv)) ok = false;
    if (!opt(PASS, 4, 0, &c.type)) ok = false;
    // The default guess of 0 starts in the zero branch of ds_RateEquation, so the first step is
    // the fixed one.
    if (!opt(PASS, 5, 0, &guess)) ok = false;
    if (!ok || c.type < 0 || c.type > 1) return ds_Error(DS_ERR_VALUE);
    double root;
    if (ds_RootFind(&root, ds_RateEquation, &c, guess, 20, 1e-7f) != 0) return ds_Error(DS_ERR_NUM);
    return ds_Number(root);
}

// ---- Cash flows -----------------------------------------------------------------

struct NpvWalk { double rate; int k; float sum; };

// Items that are not numbers take up no period, unlike in irr_item: at 10 per cent, 110, a text
// and 121 give 100 + 100. The sum is rounded to float after each item.
static int npv_item(const CellValue* v, void* data) {
    NpvWalk* w = static_cast<NpvWalk*>(data);
    if (v->kind != DS_NUMBER) return 0;
    ++w->k;
    w->sum = (float)(w->sum + v->number / pow(1 + w->rate, w->k));
    return 0;
}

CellValue* fn_npv(FN_ARGS) {
    NpvWalk w{0, 0, 0};
    if (!num(PASS, 0, &w.rate) || w.rate == -1) return ds_Error(DS_ERR_VALUE);
    ds_WalkItems(call, 1, column, row, store, mode, npv_item, &w);
    return ds_Number(w.sum);
}

struct IrrContext { CellValue* call; int column, row; CellStore* store; int mode; };
struct IrrWalk { double r; int k; double f, slope; };

// Every item is a period; only a number item is a cash flow in it (a text
// stands for a period without one).
static int irr_item(const CellValue* v, void* data) {
    IrrWalk* w = static_cast<IrrWalk*>(data);
    if (v->kind == DS_NUMBER) {
        double base = 1 + w->r;
        w->f += v->number / pow(base, w->k);
        w->slope -= w->k * v->number / pow(base, w->k + 1);
    }
    ++w->k;
    return 0;
}

int ds_IrrEquation(double r, void* context, double* f, double* slope) {
    const IrrContext* c = static_cast<const IrrContext*>(context);
    // Counting starts at 1, so even the first flow is discounted. That scales the whole sum by one
    // factor and leaves the root where it is: -100 and 110 give 0.1.
    IrrWalk w{r, 1, 0, 0};
    // At -1 every flow would be divided by zero. Leaving f and slope at 0 lets ds_RootFind step
    // away from that point. The items are walked anew for each Newton step.
    if (r != -1) ds_WalkItemsOf(c->call, 0, c->column, c->row, c->store, c->mode, irr_item, &w);
    *f = w.f;
    *slope = w.slope;
    return 0;
}

CellValue* fn_irr(FN_ARGS) {
    double guess;
    if (!opt(PASS, 1, 0.1, &guess)) return ds_Error(DS_ERR_VALUE);
    IrrContext c{call, column, row, store, mode};
    double root;
    if (ds_RootFind(&root, ds_IrrEquation, &c, guess, 20, 1e-7f) != 0) return ds_Error(DS_ERR_NUM);
    return ds_Number(root);
}

struct MirrWalk { double safe, risk; int n; double positive, negative; };

// Negative flows are discounted at safe, the others at risk; both share the period count n.
static int mirr_item(const CellValue* v, void* data) {
    MirrWalk* w = static_cast<MirrWalk*>(data);
    if (v->kind != DS_NUMBER) return 0;
    ++w->n;
    if (v->number >= 0) w->positive += v->number / pow(1 + w->risk, w->n);
    else w->negative += v->number / pow(1 + w->safe, w->n);
    return 0;
}

CellValue* fn_mirr(FN_ARGS) {
    MirrWalk w{0, 0, 0, 0, 0};
    bool ok = num(PASS, 1, &w.safe);
    if (!num(PASS, 2, &w.risk)) ok = false;
    if (!ok || w.safe <= -1 || w.risk <= -1) return ds_Error(DS_ERR_VALUE);
    ds_WalkItemsOf(call, 0, column, row, store, mode, mirr_item, &w);
    // The factor takes back the one period by which the first flow was discounted. For -100 and
    // 121 with both rates 0.1, d is -100, base 1.21 and the result 0.21.
    double d = (1 + w.safe) * w.negative;
    // d is 0 without any negative flow, and a single flow would make the exponent below divide by
    // zero.
    if (d == 0 || w.n <= 1) return ds_Error(DS_ERR_NUM);
    double base = -pow(1 + w.risk, w.n) * w.positive / d;
    // A root of a base that is not positive is no rate.
    if (!(base > 0)) return ds_Error(DS_ERR_NUM);
    return ds_Number(pow(base, 1.0 / (w.n - 1)) - 1);
}

// ---- Depreciation -------------------------------------------------------------------

CellValue* fn_sln(FN_ARGS) {
    double cost, salvage, life;
    bool ok = num(PASS, 0, &cost);
    if (!num(PASS, 1, &salvage)) ok = false;
    if (!num(PASS, 2, &life)) ok = false;
    if (!ok || life == 0) return ds_Error(DS_ERR_VALUE);
    return ds_Number((cost - salvage) / life);
}

CellValue* fn_syd(FN_ARGS) {
    double cost, salvage, life, per;
    bool ok = num(PASS, 0, &cost);
    if (!num(PASS, 1, &salvage)) ok = false;
    if (!num(PASS, 2, &life)) ok = false;
    if (!num(PASS, 3, &per)) ok = false;
    if (!ok || life == 0) return ds_Error(DS_ERR_VALUE);
    // The sum of the years 1 to life. A life of 3 gives 6, so a loss of 900 is spread as 450, 300
    // and 150.
    float divisor = (float)(life * (life + 1) / 2);
    return ds_Number((life - per + 1) * (cost - salvage) / divisor);
}

CellValue* fn_ddb(FN_ARGS) {
    double cost, salvage, life, per;
    bool ok = num(PASS, 0, &cost);
    if (!num(PASS, 1, &salvage)) ok = false;
    if (!num(PASS, 2, &life)) ok = false;
    if (!num(PASS, 3, &per)) ok = false;
    if (!ok || cost <= 0 || salvage <= 0 || life <= 0 || per <= 0 || per > life) return ds_Error(DS_ERR_VALUE);
    double d = cost * 2 / life * pow(1 - 2 / life, per - 1);
    // d * life / 2 is the book value before this period, so b is what may still be written off.
    // For cost 1000, salvage 100 and life 5, period 5 has d = 51.84 but b = 29.6, and 29.6 is
    // returned.
    double b = d * life / 2 - salvage;
    if (b < d) return ds_Number(b > 0 ? b : 0);
    return ds_Number(d);
}
