// Continuous samplers: the normal (basic Box-Muller) and the beta
// (Cheng 1978, algorithms BB and BC). The constants are the decimals the
// simulation has always used; they must not be replaced by exact values.
#include "mtrand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// w = a * e^v, with a ceiling where e^v would overflow.
double beta_w(double a, double v) { return v > 89.0 ? 1e38 : a * std::exp(v); }

// Ends the process on a shape <= 0. The generator's unit is linked without
// the rest of the engine, so it writes the message and exits itself; the
// message comes in two pieces that make one line.
[[noreturn]] void beta_shape_failure(double aa, double bb) {
    std::fputs(" AA or BB <= 0 in GENBET - Abort!", stderr);
    std::fprintf(stderr, " AA: %16.6E BB %16.6E\n", aa, bb);
    std::fflush(stderr);
    std::exit(1);
}

// Cheng's BB (both shapes above 1). Returns w; w / (b + w) ~ Beta(a, b).
double cheng_bb(MTRand& mt, const MTRand::BetaSetUp& s) {
    for (;;) {
        const double u1 = mt.randDblExc();
        const double u2 = mt.randDblExc();
        const double v = s.beta * std::log(u1 / (1.0 - u1));
        const double w = beta_w(s.a, v);
        const double z = u1 * u1 * u2;
        const double r = s.gamma * v - 1.3862944;
        const double t0 = s.a + r - w;
        if (t0 + 2.609438 >= 5.0 * z) return w;
        const double t = std::log(z);
        if (t0 > t) return w;
        if (r + s.alpha * std::log(s.alpha / (s.b + w)) >= t) return w;
    }
}

// Cheng's BC (a shape at most 1). Returns w; w / (b + w) ~ Beta(a, b).
double cheng_bc(MTRand& mt, const MTRand::BetaSetUp& s) {
    for (;;) {
        const double u1 = mt.randDblExc();
        const double u2 = mt.randDblExc();
        double z;
        if (u1 < 0.5) {
            const double y = u1 * u2;
            z = u1 * y;
            if (0.25 * u2 + z - y >= s.k1) continue;
        } else {
            z = u1 * u1 * u2;
            if (z <= 0.25) return beta_w(s.a, s.beta * std::log(u1 / (1.0 - u1)));
            if (z >= s.k2) continue;
        }
        const double v = s.beta * std::log(u1 / (1.0 - u1));
        const double w = beta_w(s.a, v);
        if (s.alpha * (std::log(s.alpha / (s.b + w)) + v) - 1.3862944 >= std::log(z)) return w;
    }
}

}  // namespace

double MTRand::randNorm(const double& mean, const double& stddev) {
    const double r = std::sqrt(-2.0 * std::log(1.0 - randDblExc())) * stddev;
    const double phi = 6.283185307179586 * randExc();
    return mean + r * std::cos(phi);
}

MTRand::BetaSetUp MTRand::betaSetUp(double aa, double bb) {
    BetaSetUp s{};
    // BB exactly when both shapes exceed 1, tested on the smaller one.
    s.use_bb = aa <= bb ? aa > 1.0 : bb > 1.0;
    if (s.use_bb) {
        s.a = aa <= bb ? aa : bb;
        s.b = aa >= bb ? aa : bb;
        s.alpha = s.a + s.b;
        s.beta = std::sqrt((s.alpha - 2.0) / (2.0 * s.a * s.b - s.alpha));
        s.gamma = s.a + 1.0 / s.beta;
    } else {
        s.a = aa >= bb ? aa : bb;
        s.b = aa <= bb ? aa : bb;
        s.alpha = s.a + s.b;
        s.beta = 1.0 / s.b;
        s.delta = 1.0 + s.a - s.b;
        s.k1 = s.delta * (0.0138889 + 0.0416667 * s.b) / (s.a * s.beta - 0.777778);
        s.k2 = 0.25 + (0.5 + 0.25 / s.delta) * s.b;
    }
    return s;
}

double MTRand::randBeta(double aa, double bb) {
    if (aa <= 0.0 || bb <= 0.0) beta_shape_failure(aa, bb);
    const BetaSetUp s = betaSetUp(aa, bb);
    const double w = s.use_bb ? cheng_bb(*this, s) : cheng_bc(*this, s);
    // The quotient has first shape a; its complement has first shape b.
    return s.a == aa ? w / (s.b + w) : s.b / (s.b + w);
}
