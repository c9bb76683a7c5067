#include "replicate.h"

#include <algorithm>
#include <cmath>

#include "locus_fst.h"

namespace {

// The largest double below 1 (bits 3FEFFFFFFFFFFFFF): an ancestral frequency
// of exactly 1 would make the second Beta shape of every population zero.
constexpr double BELOW_ONE = 0x1.fffffffffffffp-1;

void draw_priors(MTRand& rng, ReplicateState& sim) {
    for (int j = 0; j < sim.J; ++j) sim.fis_draw[j] = rng.randDblExc();
    for (int j = 0; j < sim.J; ++j) {
        sim.fst_draw[j] = rng.randDblExc();
        sim.beta_scale[j] = 1.0 / sim.fst_draw[j] - 1.0;
    }
    sim.anc_shape = std::exp(rng.randNorm(0.0, 1.0)) + 0.1;
}

// Draws locus d with the numbers of individuals of observed locus k and
// tells whether it passes both ascertainment filters.
bool draw_locus(MTRand& rng, ReplicateState& sim, const ObservedData& obs, const RunSettings& settings, int d,
                int k) {
    double a = rng.randBeta(sim.anc_shape, sim.anc_shape);
    if (a == 1.0) a = BELOW_ONE;
    sim.anc_freq[d] = a;
    int32_t band_total = 0;
    int32_t indiv_total = 0;
    for (int j = 0; j < sim.J; ++j) {
        LocusSample& s = sim.sim(j, d);
        const double f = rng.randBeta(sim.beta_scale[j] * a, sim.beta_scale[j] * (1.0 - a));
        s.freq = f;
        s.nb_indiv = obs.at(j, k).nb_indiv;
        s.nb_band = rng.Binomial(s.nb_indiv, band_probability(f, sim.fis_draw[j]));
        band_total += s.nb_band;
        indiv_total += s.nb_indiv;
    }
    sim.nb_band_total[d] = band_total;
    sim.nb_indiv_total[d] = indiv_total;
    // In 64 bits: N - bias_fixed overflows 32 bits for a very negative
    // bias_fixed, which must reject nothing, like any bias_fixed <= 0.
    sim.locus_fixed[d] = int64_t{band_total} > int64_t{indiv_total} - settings.bias_fixed;
    sim.locus_hidden[d] = int64_t{band_total} < int64_t{settings.bias_hidden};
    return !sim.locus_fixed[d] && !sim.locus_hidden[d];
}

bool kept(const ReplicateState& sim, int d) { return !sim.locus_fixed[d] && !sim.locus_hidden[d]; }

double band_proportion(const LocusSample& s) { return double(s.nb_band) / double(s.nb_indiv); }

// The drawn loci that were kept, in draw order, with their pooled band
// proportion B/N (0 when no individual shows the band: the Fst value is then 0).
void list_kept_loci(ReplicateState& sim) {
    int k = 0;
    for (int d = 0; d < sim.nb_drawn; ++d) {
        if (!kept(sim, d)) continue;
        const int32_t bands = sim.nb_band_total[d];
        sim.kept_locus[k] = d;
        sim.pooled_freq[k] = pooled_band_proportion(bands, sim.nb_indiv_total[d]);
        ++k;
    }
}

// Statistics of one population and one kind from the values in scratch[0 .. n-1],
// and their squared distance to the observed ones.
double statistics_and_distance(ReplicateState& sim, int n, int K, double* stat, const double* target) {
    order_statistics(sim.scratch.data(), n, K, stat, sim.selection);
    double sqdist = 0.0;
    for (int c = 0; c < K; ++c) {
        const double diff = stat[c] - target[c];
        sqdist += diff * diff;
    }
    return sqdist;
}

void fis_statistics(ReplicateState& sim, const ObservedData& obs, int K) {
    for (int j = 0; j < sim.J; ++j) {
        for (int k = 0; k < obs.I; ++k) sim.scratch[k] = band_proportion(sim.sim(j, sim.kept_locus[k]));
        sim.sqdist_fis[j] =
            statistics_and_distance(sim, obs.I, K, &sim.stat_fis[size_t(j) * K], &obs.target_fis[size_t(j) * K]);
    }
}

void fst_statistics(ReplicateState& sim, const ObservedData& obs, int K) {
    for (int j = 0; j < sim.J; ++j) {
        for (int k = 0; k < obs.I; ++k)
            sim.scratch[k] = locus_fst(band_proportion(sim.sim(j, sim.kept_locus[k])), sim.pooled_freq[k]);
        sim.sqdist_fst[j] =
            statistics_and_distance(sim, obs.I, K, &sim.stat_fst[size_t(j) * K], &obs.target_fst[size_t(j) * K]);
    }
}

}  // namespace

ReplicateState::ReplicateState(int nb_pops)
    : J(nb_pops),
      locus_capacity(MAX_LOCI),
      pop_sim(size_t(nb_pops) * MAX_LOCI),
      fis_draw(MAX_POPS),
      fst_draw(MAX_POPS),
      beta_scale(MAX_POPS),
      sqdist_fis(MAX_POPS),
      sqdist_fst(MAX_POPS),
      anc_freq(MAX_LOCI),
      locus_fixed(MAX_LOCI),
      locus_hidden(MAX_LOCI),
      nb_band_total(MAX_LOCI),
      nb_indiv_total(MAX_LOCI),
      kept_locus(MAX_LOCI),
      pooled_freq(MAX_LOCI),
      stat_fis(MAX_STATS),
      stat_fst(MAX_STATS),
      scratch(MAX_LOCI),
      selection(MAX_LOCI) {}

void ReplicateState::grow_loci() {
    const int old_capacity = locus_capacity;
    locus_capacity *= 2;
    std::vector<LocusSample> grown(size_t(J) * locus_capacity);
    for (int j = 0; j < J; ++j)
        std::copy_n(&pop_sim[size_t(j) * old_capacity], old_capacity, &grown[size_t(j) * locus_capacity]);
    pop_sim.swap(grown);
    anc_freq.resize(locus_capacity);
    locus_fixed.resize(locus_capacity);
    locus_hidden.resize(locus_capacity);
    nb_band_total.resize(locus_capacity);
    nb_indiv_total.resize(locus_capacity);
}

double band_probability(double f, double F) {
    return f * f + 2.0 * f * (1.0 - f) * (1.0 - F) + F * f * (1.0 - f);
}

void simulate_replicate(MTRand& rng, ReplicateState& sim, const ObservedData& obs, const RunSettings& settings) {
    draw_priors(rng, sim);
    int d = 0;
    int k = 0;
    while (k < obs.I) {
        if (d == sim.locus_capacity) sim.grow_loci();
        if (draw_locus(rng, sim, obs, settings, d, k)) ++k;
        ++d;
    }
    sim.nb_drawn = d;
    list_kept_loci(sim);
    fis_statistics(sim, obs, settings.nb_class_fis);
    fst_statistics(sim, obs, settings.nb_class_fst);
}
