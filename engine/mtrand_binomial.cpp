// Discrete sampler: the binomial, by one of three methods (a three-valued
// approximation for a vanishing mean, chop-down inversion for small means,
// ratio of uniforms otherwise), and the log-factorial it needs.
#include "mtrand.h"

#include <cmath>
#include <cstdlib>

// The generator's unit is linked without the rest of the engine, so its two
// argument failures end the process here, with status 1 and no message.

int32_t MTRand::Binomial(int32_t n, double p) {
    bool inv = false;
    const double np = n * p;  // of the p passed, before folding
    if (p > 0.5) {
        p = 1.0 - p;
        inv = true;
    }
    if (n <= 0 || p <= 0.0) {
        if (n == 0 || p == 0.0) return inv ? n : 0;
        std::exit(1);
    }
    int32_t x;
    if (np < 35.0)
        x = np < 1e-6 ? PoissonLow(np) : BinomialInver(n, p);
    else
        x = BinomialRatioOfUniforms(n, p);
    // The three-valued approximation can give 2 for a single trial; a
    // count never exceeds the number of trials.
    if (x > n) x = n;
    return inv ? n - x : x;
}

int32_t MTRand::PoissonLow(double L) {
    const double d = std::sqrt(L);
    if (randExc() >= d) return 0;
    const double r = randExc() * d;
    if (r > L * (1.0 - L)) return 0;
    if (r > 0.5 * L * L * (1.0 - L)) return 1;
    return 2;
}

int32_t MTRand::inversionBound(int32_t n, double p) {
    // n + 1 in floating point: n may be the largest int32_t.
    const double rc = (double(n) + 1.0) * p;
    const int32_t bound = int32_t(rc + 11.0 * (std::sqrt(rc) + 1.0));
    return bound > n ? n : bound;
}

int32_t MTRand::BinomialInver(int32_t n, double p) {
    double f0 = 1.0;  // (1 - p)^n by binary powering
    double q1 = 1.0 - p;
    for (int32_t k = n; k != 0; k >>= 1) {
        if (k & 1) f0 *= q1;
        q1 *= q1;
    }
    const int32_t bound = inversionBound(n, p);
    const double q = p / (1.0 - p);
    for (;;) {
        // Search up from 0; past the bound, start again with a new uniform.
        double r = randExc();
        double f = f0;
        int32_t x = 0;
        int32_t i = n;
        do {
            r -= f;
            if (r <= 0.0) return x;
            ++x;
            f *= q * i;
            r *= x;
            --i;
        } while (x <= bound);
    }
}

void MTRand::ratioOfUniformsSetUp(int32_t n, double p) {
    rou_last_n = n;
    rou_last_p = p;
    const double np = n * p;
    rou_mode = int32_t(np + p);
    rou_centre = np + 0.5;
    rou_log_odds = std::log(p / (1.0 - p));
    rou_lnf_mode = LnFac(rou_mode) + LnFac(n - rou_mode);
    rou_width = std::sqrt(SHAT1 * (np * (1.0 - p) + 0.5)) + SHAT2;
    rou_bound = int32_t(rou_centre + 6.0 * rou_width);
    if (rou_bound > n) rou_bound = n;
}

int32_t MTRand::BinomialRatioOfUniforms(int32_t n, double p) {
    // A p that is not a number never equals the stored one.
    if (n != rou_last_n || p != rou_last_p) ratioOfUniformsSetUp(n, p);
    for (;;) {
        double u;
        do u = randExc(); while (u == 0.0);
        const double x = rou_centre + rou_width * (randExc() - 0.5) / u;
        if (x < 0.0 || x > rou_bound) continue;
        const int32_t k = int32_t(x);
        const double lf = (k - rou_mode) * rou_log_odds + rou_lnf_mode - LnFac(k) - LnFac(n - k);
        if (lf >= u * (4.0 - u) - 3.0) return k;  // quick acceptance
        if (u * (u - lf) > 1.0) continue;         // quick rejection
        if (lf >= 2.0 * std::log(u)) return k;
    }
}

double MTRand::LnFac(int32_t n) {
    if (n >= FAK_LEN) {
        // Stirling series.
        const double r = 1.0 / n;
        return (n + 0.5) * std::log(double(n)) - n + 0.9189385332046727 +
               r * (0.08333333333333333 + r * r * (-0.002777777777777778));
    }
    if (n > 1) {
        if (lnfac_ready == 0) {
            double sum = 0.0;
            lnfac_table[0] = 0.0;
            for (int32_t i = 1; i < FAK_LEN; ++i) {
                sum += std::log(double(i));
                lnfac_table[i] = sum;
            }
            lnfac_ready = 1;
        }
        return lnfac_table[n];
    }
    if (n < 0) std::exit(1);
    return 0.0;
}
