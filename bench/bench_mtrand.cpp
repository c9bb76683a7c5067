// Cost per draw of MTRand beside well-known peers, in the same run:
// std::mt19937 for the words, GSL (with its own MT19937) for the reals and
// the variates. Run: build-mtrand/bench/bench_mtrand
#include "mtrand.h"

#include <benchmark/benchmark.h>
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <random>
#include <vector>

namespace {

// Every generator in this file starts from seed 5489, the well-known default seed of MT19937, so
// MTRand, std::mt19937 and GSL begin from the same seed.
MTRand seeded_mtrand() {
    MTRand g;
    g.seed(5489U);
    return g;
}

// Owns one GSL MT19937 generator, seeded like the others. Copying is deleted so that each
// allocation is freed exactly once, by the destructor.
struct GslRng {
    gsl_rng* r;
    GslRng() : r(gsl_rng_alloc(gsl_rng_mt19937)) { gsl_rng_set(r, 5489UL); }
    ~GslRng() { gsl_rng_free(r); }
    GslRng(const GslRng&) = delete;
    GslRng& operator=(const GslRng&) = delete;
};

// ---- words -----------------------------------------------------------

void BM_MTRand_randInt(benchmark::State& state) {
    MTRand g = seeded_mtrand();
    // DoNotOptimize keeps each draw alive, so the compiler cannot remove the call being timed.
    for (auto _ : state) benchmark::DoNotOptimize(g.randInt());
}
BENCHMARK(BM_MTRand_randInt);

void BM_std_mt19937(benchmark::State& state) {
    std::mt19937 g(5489U);
    for (auto _ : state) benchmark::DoNotOptimize(g());
}
BENCHMARK(BM_std_mt19937);

// ---- reals -----------------------------------------------------------

void BM_MTRand_randDblExc(benchmark::State& state) {
    MTRand g = seeded_mtrand();
    for (auto _ : state) benchmark::DoNotOptimize(g.randDblExc());
}
BENCHMARK(BM_MTRand_randDblExc);

void BM_std_mt19937_open01(benchmark::State& state) {
    std::mt19937 g(5489U);
    // An open (0, 1) real from one word, matching randDblExc: adding 0.5 before scaling by 1/2^32
    // keeps both ends out. A word of 0 gives 0.5/2^32, and the largest word, 2^32 - 1, gives (2^32
    // - 0.5)/2^32, which is below 1.
    for (auto _ : state) benchmark::DoNotOptimize((double(g()) + 0.5) * (1.0 / 4294967296.0));
}
BENCHMARK(BM_std_mt19937_open01);

void BM_gsl_rng_uniform_pos(benchmark::State& state) {
    GslRng g;
    for (auto _ : state) benchmark::DoNotOptimize(gsl_rng_uniform_pos(g.r));
}
BENCHMARK(BM_gsl_rng_uniform_pos);

// ---- normal ----------------------------------------------------------

void BM_MTRand_randNorm(benchmark::State& state) {
    MTRand g = seeded_mtrand();
    const double mean = 0.0, sd = 1.0;
    for (auto _ : state) benchmark::DoNotOptimize(g.randNorm(mean, sd));
}
BENCHMARK(BM_MTRand_randNorm);

void BM_gsl_ran_gaussian(benchmark::State& state) {
    GslRng g;
    for (auto _ : state) benchmark::DoNotOptimize(gsl_ran_gaussian(g.r, 1.0));
}
BENCHMARK(BM_gsl_ran_gaussian);

// ---- beta: shapes given in tenths ------------------------------------

void BM_MTRand_randBeta(benchmark::State& state) {
    MTRand g = seeded_mtrand();
    // Shapes arrive as integers in tenths: the argument pair {15, 200} gives a = 1.5 and b = 20.0.
    const double a = state.range(0) / 10.0, b = state.range(1) / 10.0;
    for (auto _ : state) benchmark::DoNotOptimize(g.randBeta(a, b));
}

void BM_gsl_ran_beta(benchmark::State& state) {
    GslRng g;
    const double a = state.range(0) / 10.0, b = state.range(1) / 10.0;
    for (auto _ : state) benchmark::DoNotOptimize(gsl_ran_beta(g.r, a, b));
}

void beta_shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"a10", "b10"});
    // Symmetric shapes both small, near one and large, plus two skewed pairs. The same list is
    // applied to both libraries, so their rows line up.
    for (auto s : std::vector<std::pair<int, int>>{{3, 3}, {15, 15}, {200, 200}, {3, 200}, {15, 200}})
        b->Args({s.first, s.second});
}
BENCHMARK(BM_MTRand_randBeta)->Apply(beta_shapes);
BENCHMARK(BM_gsl_ran_beta)->Apply(beta_shapes);

// ---- binomial: n cycles through 20 ... 50; p in thousandths ----------

std::vector<int> trial_counts() {
    std::vector<int> n;
    // Thirty-one trial counts, 20 to 50 inclusive, cycled through so the timing averages over n
    // rather than repeating one case.
    for (int k = 20; k <= 50; ++k) n.push_back(k);
    return n;
}

void BM_MTRand_Binomial(benchmark::State& state) {
    MTRand g = seeded_mtrand();
    const double p = state.range(0) / 1000.0;
    const std::vector<int> n = trial_counts();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.Binomial(n[k], p));
        // The index wraps to 0 after n[30], which is 50, and the count sequence starts again at
        // 20.
        if (++k == n.size()) k = 0;
    }
}

void BM_gsl_ran_binomial(benchmark::State& state) {
    GslRng g;
    const double p = state.range(0) / 1000.0;
    const std::vector<int> n = trial_counts();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gsl_ran_binomial(g.r, p, unsigned(n[k])));
        if (++k == n.size()) k = 0;
    }
}

void binomial_p(benchmark::internal::Benchmark* b) {
    b->ArgName("p1000");
    // p is given in thousandths: 20, 300 and 900 give p = 0.02, 0.3 and 0.9.
    for (int p : {20, 300, 900}) b->Arg(p);
}
BENCHMARK(BM_MTRand_Binomial)->Apply(binomial_p);
BENCHMARK(BM_gsl_ran_binomial)->Apply(binomial_p);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
