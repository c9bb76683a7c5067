// One simulated replicate of the ABC algorithm: Fis and Fst drawn from their
// priors for every population, band counts simulated locus by locus with the
// observed numbers of individuals, and the squared distances between the
// simulated and the observed quantile statistics.
#pragma once

#include <cstdint>
#include <vector>

#include "mtrand.h"
#include "observed.h"
#include "order_statistics.h"
#include "settings.h"

// Everything one worker owns for its replicates. Made once per worker and
// reused, so that a replicate allocates nothing; the drawn-locus tables start
// with room for MAX_LOCI drawn loci and grow only when a replicate rejects so
// many loci that it draws more than that.
struct ReplicateState {
    explicit ReplicateState(int nb_pops);

    int J;               // populations of the current data
    int locus_capacity;  // drawn loci the tables hold; row stride of pop_sim
    int nb_drawn = 0;    // loci drawn by the last replicate, rejected ones included

    // Population j, drawn locus d at j * locus_capacity + d.
    std::vector<LocusSample> pop_sim;

    // Per population: the drawn parameters, the Beta spread and the distances.
    std::vector<double> fis_draw, fst_draw, beta_scale, sqdist_fis, sqdist_fst;
    double anc_shape = 0.0;

    // Per drawn locus.
    std::vector<double> anc_freq;
    std::vector<char> locus_fixed, locus_hidden;
    std::vector<int32_t> nb_band_total, nb_indiv_total;

    // Per kept locus k (0 .. I-1): the drawn locus it is, and its pooled band
    // proportion nb_band_total / nb_indiv_total (0 without any band).
    std::vector<int> kept_locus;
    std::vector<double> pooled_freq;

    // Simulated statistics, population-major like target_fis / target_fst.
    std::vector<double> stat_fis, stat_fst;

    // Per-locus values of one population and one kind while they are ordered,
    // and the work space that finds their quantile statistics.
    std::vector<double> scratch;
    SelectionBuffers selection;

    const LocusSample& sim(int j, int d) const { return pop_sim[size_t(j) * locus_capacity + d]; }
    LocusSample& sim(int j, int d) { return pop_sim[size_t(j) * locus_capacity + d]; }

    // Doubles the drawn-locus tables, keeping what the current replicate has drawn.
    void grow_loci();
};

// Probability that an individual shows the band when its population's
// band-allele frequency is f and its inbreeding coefficient F.
double band_probability(double f, double F);

// Simulates one replicate with the worker's generator into `sim`: fis_draw,
// fst_draw, stat_fis, stat_fst, sqdist_fis and sqdist_fst of the J
// populations. The order of the draws is fixed; it decides which generator
// outputs each value receives.
void simulate_replicate(MTRand& rng, ReplicateState& sim, const ObservedData& obs, const RunSettings& settings);
