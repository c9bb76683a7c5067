// MTRand: the 32-bit Mersenne Twister MT19937 with its two published
// seedings, a seeding from the system's random device (with a clock-based
// fallback), uniform reals, and the normal, beta and binomial samplers that
// the simulation draws from.
//
// One object per worker thread; an object is never shared between threads.
// The only state shared between objects is the counter of `hash`, which is
// atomic, so concurrent seedings cannot corrupt it (the engine still seeds
// under its own mutex).
//
// The word stream for a given seed equals the MT19937 reference stream, and
// every sampler draws its uniforms in a fixed order and number: simulated
// results depend on both, so neither may change.
#pragma once

#include <cstdint>

// Length of the per-object log-factorial table: ln(k!) for k = 0 ... 1023.
constexpr int32_t FAK_LEN = 1024;

// Hat constants of the binomial ratio-of-uniforms method: 8/e and
// 3 - sqrt(12/e), as stored decimals (computing the second at run time can
// differ in the last digit).
constexpr double SHAT1 = 2.9430355293715387;
constexpr double SHAT2 = 0.8989161620588988;

class MTRand {
public:
    static constexpr int N = 624;        // state length
    static constexpr int M = 397;        // shift
    static constexpr uint32_t MATRIX_A = 0x9908b0dfU;

    // Leaves the generator unseeded: a seed operation must come first.
    MTRand();

    // Marks the log-factorial table unfilled and the ratio-of-uniforms
    // set-up absent.
    void init_static_vars();

    // --- seeding -------------------------------------------------------
    // Fills the state from one value; touches neither next_word nor
    // words_left.
    void initialize(uint32_t oneSeed);
    // Single-value seeding, then regeneration.
    void seed(uint32_t oneSeed);
    // Seeding by array (length at least 1), then regeneration.
    void seed(const uint32_t* bigSeed, uint32_t seedLength);
    // 624 words from "/dev/urandom"; otherwise hash(time, clock).
    void seed();
    // The same from the file `device` in place of "/dev/urandom".
    void seedFromDevice(const char* device);
    // Folds the bytes of t and c and mixes in the process-wide counter,
    // which it then advances.
    static uint32_t hash(int32_t t, int32_t c);

    // --- words and reals -----------------------------------------------
    void reload();
    inline uint32_t randInt();
    // [0, 1): multiples of 2^-32 from 0 to 1 - 2^-32.
    inline double randExc();
    // (0, 1): from 2^-33 to 1 - 2^-33.
    inline double randDblExc();

    // --- samplers ------------------------------------------------------
    // Box-Muller, one value per call, two uniforms.
    double randNorm(const double& mean, const double& stddev);
    // Cheng's BB (both shapes above 1) or BC; result in [0, 1].
    // A shape <= 0 ends the process with status 1 and a message.
    double randBeta(double aa, double bb);
    // Set-up of Cheng's methods, computed afresh on every randBeta call.
    // BB (use_bb): a = smaller shape, b = larger, with alpha, beta, gamma.
    // BC: a = larger shape, b = smaller, with alpha, beta, delta, k1, k2.
    struct BetaSetUp {
        bool use_bb;
        double a, b, alpha, beta, gamma, delta, k1, k2;
    };
    static BetaSetUp betaSetUp(double aa, double bb);
    // Count in 0 ... n. Invalid arguments end the process with status 1.
    int32_t Binomial(int32_t n, double p);
    // Three-valued approximation for a mean L below 1e-6: 0, 1 or 2.
    int32_t PoissonLow(double L);
    // Chop-down inversion from 0; n >= 1, 0 < p <= 0.5.
    int32_t BinomialInver(int32_t n, double p);
    // The inversion's search bound: (n + 1) p + 11 (sqrt((n + 1) p) + 1),
    // truncated, at most n.
    static int32_t inversionBound(int32_t n, double p);
    // Ratio of uniforms with squeezes; n >= 1, 0 < p <= 0.5. The set-up
    // is cached per (n, p).
    int32_t BinomialRatioOfUniforms(int32_t n, double p);
    // Computes and stores the ratio-of-uniforms set-up for (n, p).
    void ratioOfUniformsSetUp(int32_t n, double p);
    // ln(n!): table for n <= 1023, Stirling series above; n < 0 ends the
    // process with status 1.
    double LnFac(int32_t n);

    // --- bit operations of the recurrence ------------------------------
    uint32_t hiBit(const uint32_t& u) const { return u & 0x80000000U; }
    uint32_t loBit(const uint32_t& u) const { return u & 0x00000001U; }
    uint32_t loBits(const uint32_t& u) const { return u & 0x7fffffffU; }
    uint32_t mixBits(const uint32_t& u, const uint32_t& v) const {
        return hiBit(u) | loBits(v);
    }
    uint32_t twist(const uint32_t& m, const uint32_t& s0, const uint32_t& s1) const {
        return m ^ (mixBits(s0, s1) >> 1) ^ ((0U - loBit(s1)) & MATRIX_A);
    }

    // --- fields (public so that tests can check the set-up values) -----
    double lnfac_table[FAK_LEN];
    int32_t lnfac_ready;

    int32_t rou_last_n;
    double rou_last_p;
    int32_t rou_mode;
    int32_t rou_bound;
    double rou_centre;
    double rou_width;
    double rou_lnf_mode;
    double rou_log_odds;

    uint32_t state_words[N];
    uint32_t* next_word;
    int32_t words_left;
};

inline uint32_t MTRand::randInt() {
    if (words_left == 0) reload();
    --words_left;
    uint32_t y = *next_word++;
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    return y ^ (y >> 18);
}

inline double MTRand::randExc() {
    return double(randInt()) * (1.0 / 4294967296.0);
}

inline double MTRand::randDblExc() {
    return (double(randInt()) + 0.5) * (1.0 / 4294967296.0);
}
