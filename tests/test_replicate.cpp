// One simulated replicate: draw order, the ascertainment filters, the kept
// loci that mirror the observed individuals, statistics and distances, the
// per-locus Fst value that observed and simulated data share, and the order
// statistics that replace a full sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "locus_fst.h"
#include "mtrand.h"
#include "order_statistics.h"
#include "quantiles.h"
#include "reader.h"
#include "replicate.h"

namespace {

// I loci, J populations; individuals scored given by scored(j, i).
ObservedData make_observed(int I, int J, const std::function<int(int, int)>& scored) {
    ObservedData obs;
    obs.I = I;
    obs.J = J;
    for (int j = 0; j < J; ++j)
        for (int i = 0; i < I; ++i) obs.at(j, i).nb_indiv = scored(j, i);
    return obs;
}

RunSettings small_settings(int nfis, int nfst, int bh, int bf) {
    RunSettings settings;
    settings.nb_class_fis = nfis;
    settings.nb_class_fst = nfst;
    settings.bias_hidden = bh;
    settings.bias_fixed = bf;
    return settings;
}

bool is_kept(const ReplicateState& sim, int d) { return !sim.locus_fixed[d] && !sim.locus_hidden[d]; }

// Every drawn locus takes the individuals of the observed locus it stands
// for, which advances only when a locus is kept; totals and flags agree
// with the counts. Returns the number of kept loci.
int check_drawn_loci(const ReplicateState& sim, const ObservedData& obs, const RunSettings& settings) {
    int k = 0;
    for (int d = 0; d < sim.nb_drawn; ++d) {
        int32_t bands = 0, scored = 0;
        for (int j = 0; j < obs.J; ++j) {
            const LocusSample& s = sim.sim(j, d);
            EXPECT_EQ(s.nb_indiv, obs.at(j, k).nb_indiv) << "drawn " << d << " pop " << j;
            EXPECT_GE(s.nb_band, 0);
            EXPECT_LE(s.nb_band, s.nb_indiv);
            EXPECT_GE(s.freq, 0.0);
            EXPECT_LE(s.freq, 1.0);
            bands += s.nb_band;
            scored += s.nb_indiv;
        }
        EXPECT_EQ(sim.nb_band_total[d], bands);
        EXPECT_EQ(sim.nb_indiv_total[d], scored);
        EXPECT_EQ(bool(sim.locus_fixed[d]), int64_t{bands} > int64_t{scored} - settings.bias_fixed);
        EXPECT_EQ(bool(sim.locus_hidden[d]), bands < settings.bias_hidden);
        EXPECT_GT(sim.anc_freq[d], 0.0);
        EXPECT_LT(sim.anc_freq[d], 1.0);
        if (is_kept(sim, d)) ++k;
    }
    return k;
}

// The statistics recomputed from the kept loci with a full sort.
void expect_statistics(const ReplicateState& sim, const ObservedData& obs, const RunSettings& settings) {
    const int Kfis = settings.nb_class_fis, Kfst = settings.nb_class_fst;
    for (int j = 0; j < obs.J; ++j) {
        std::vector<double> fis, fst;
        for (int d = 0; d < sim.nb_drawn; ++d) {
            if (!is_kept(sim, d)) continue;
            const LocusSample& s = sim.sim(j, d);
            const double p = double(s.nb_band) / s.nb_indiv;
            const double pooled = double(sim.nb_band_total[d]) / sim.nb_indiv_total[d];
            fis.push_back(p);
            fst.push_back(sim.nb_band_total[d] == 0 ? 0.0 : (p - pooled) / pooled);
        }
        std::vector<double> want_fis(Kfis), want_fst(Kfst);
        quantile_stats(fis.data(), obs.I, Kfis, want_fis.data());
        quantile_stats(fst.data(), obs.I, Kfst, want_fst.data());
        double dist_fis = 0.0, dist_fst = 0.0;
        for (int c = 0; c < Kfis; ++c) {
            EXPECT_EQ(sim.stat_fis[j * Kfis + c], want_fis[c]);
            dist_fis += std::pow(want_fis[c] - obs.target_fis[j * Kfis + c], 2);
        }
        for (int c = 0; c < Kfst; ++c) {
            EXPECT_EQ(sim.stat_fst[j * Kfst + c], want_fst[c]);
            dist_fst += std::pow(want_fst[c] - obs.target_fst[j * Kfst + c], 2);
        }
        EXPECT_DOUBLE_EQ(sim.sqdist_fis[j], dist_fis);
        EXPECT_DOUBLE_EQ(sim.sqdist_fst[j], dist_fst);
    }
}

}  // namespace

TEST(Replicate, KeptLociMirrorObservedIndividualsAndGiveTheStatistics) {
    ObservedData obs = make_observed(40, 3, [](int j, int i) { return 1 + (7 * i + 3 * j) % 12; });
    for (int c = 0; c < MAX_STATS; ++c) obs.target_fis[c] = obs.target_fst[c] = 0.01 * (c % 17);
    const RunSettings settings = small_settings(4, 5, 2, 1);
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(20240601U);
    int rejected = 0;
    for (int r = 0; r < 30; ++r) {
        simulate_replicate(rng, sim, obs, settings);
        EXPECT_EQ(check_drawn_loci(sim, obs, settings), obs.I);
        EXPECT_TRUE(is_kept(sim, sim.nb_drawn - 1));  // the loop ends on a kept locus
        expect_statistics(sim, obs, settings);
        for (int j = 0; j < obs.J; ++j) {
            EXPECT_GT(sim.fis_draw[j], 0.0);
            EXPECT_LT(sim.fis_draw[j], 1.0);
            EXPECT_GT(sim.fst_draw[j], 0.0);
            EXPECT_LT(sim.fst_draw[j], 1.0);
            EXPECT_EQ(sim.beta_scale[j], 1.0 / sim.fst_draw[j] - 1.0);
        }
        rejected += sim.nb_drawn - obs.I;
    }
    EXPECT_GT(rejected, 0);  // the filters were exercised
}

// The draws come in a fixed order: every Fis prior, then every Fst prior,
// the ancestral shape, then per locus the ancestral frequency followed by
// each population's frequency and band count.
TEST(Replicate, DrawsInTheStatedOrder) {
    const ObservedData obs = make_observed(5, 3, [](int j, int) { return 10 + j; });
    const RunSettings settings = small_settings(2, 2, 0, 0);
    ReplicateState sim(obs.J);
    MTRand rng, ref;
    rng.seed(77U);
    ref.seed(77U);
    simulate_replicate(rng, sim, obs, settings);

    for (int j = 0; j < 3; ++j) EXPECT_EQ(sim.fis_draw[j], ref.randDblExc());
    for (int j = 0; j < 3; ++j) EXPECT_EQ(sim.fst_draw[j], ref.randDblExc());
    EXPECT_EQ(sim.anc_shape, std::exp(ref.randNorm(0.0, 1.0)) + 0.1);
    for (int d = 0; d < obs.I; ++d) {
        double a = ref.randBeta(sim.anc_shape, sim.anc_shape);
        if (a == 1.0) a = 0x1.fffffffffffffp-1;
        EXPECT_EQ(sim.anc_freq[d], a);
        for (int j = 0; j < 3; ++j) {
            const double scale = 1.0 / sim.fst_draw[j] - 1.0;
            const double f = ref.randBeta(scale * a, scale * (1.0 - a));
            EXPECT_EQ(sim.sim(j, d).freq, f);
            EXPECT_EQ(sim.sim(j, d).nb_band, ref.Binomial(10 + j, band_probability(f, sim.fis_draw[j])));
        }
    }
    EXPECT_EQ(rng.randInt(), ref.randInt());  // nothing else was drawn
}

TEST(Replicate, SameSeedSameReplicate) {
    const ObservedData obs = make_observed(30, 4, [](int, int i) { return 5 + i % 4; });
    const RunSettings settings = small_settings(3, 6, 1, 0);
    ReplicateState a(obs.J), b(obs.J);
    MTRand ra, rb;
    ra.seed(5U);
    rb.seed(5U);
    for (int r = 0; r < 5; ++r) {
        simulate_replicate(ra, a, obs, settings);
        simulate_replicate(rb, b, obs, settings);
    }
    EXPECT_EQ(a.nb_drawn, b.nb_drawn);
    for (int j = 0; j < obs.J; ++j) {
        EXPECT_EQ(a.sqdist_fis[j], b.sqdist_fis[j]);
        EXPECT_EQ(a.sqdist_fst[j], b.sqdist_fst[j]);
    }
}

TEST(Replicate, BandProbabilityUnderInbreeding) {
    EXPECT_EQ(band_probability(0.0, 0.3), 0.0);
    EXPECT_EQ(band_probability(1.0, 0.3), 1.0);
    EXPECT_DOUBLE_EQ(band_probability(0.5, 0.0), 0.75);  // 1 - (1 - f)^2 without inbreeding
    EXPECT_DOUBLE_EQ(band_probability(0.5, 1.0), 0.5);   // fully inbred: P = f
}

// The ascertainment filters at their edge values.
struct FilterCase {
    const char* name;
    int bias_hidden, bias_fixed;
    int scored;  // individuals per population; two populations
};

TEST(Replicate, FiltersAtTheirEdges) {
    const FilterCase cases[] = {
        {"defaults: only loci without any band are rejected", 1, 0, 3},
        {"no filter: exactly I loci drawn", 0, 0, 3},
        {"negative biases filter nothing", -2, -5, 3},
        {"the most negative biases filter nothing", INT_MIN, INT_MIN, 3},
        {"scored equals bh + bf: band total must equal bh", 2, 4, 3},
        {"fixed filter alone", 0, 2, 3},
    };
    for (const FilterCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        const ObservedData obs = make_observed(60, 2, [&](int, int) { return fc.scored; });
        const RunSettings settings = small_settings(3, 3, fc.bias_hidden, fc.bias_fixed);
        ReplicateState sim(obs.J);
        MTRand rng;
        rng.seed(99U);
        bool band_free_kept = false;
        for (int r = 0; r < 20; ++r) {
            simulate_replicate(rng, sim, obs, settings);
            EXPECT_EQ(check_drawn_loci(sim, obs, settings), obs.I);
            if (fc.bias_hidden <= 0 && fc.bias_fixed <= 0) {
                EXPECT_EQ(sim.nb_drawn, obs.I);
            }
            for (int d = 0; d < sim.nb_drawn; ++d) {
                const int32_t B = sim.nb_band_total[d];
                if (fc.bias_fixed <= 0) {
                    EXPECT_FALSE(sim.locus_fixed[d]);
                }
                if (fc.bias_hidden == 1 && fc.bias_fixed == 0) {
                    EXPECT_EQ(bool(sim.locus_hidden[d]), B == 0);
                }
                if (int64_t{fc.bias_hidden} + fc.bias_fixed == 2 * fc.scored && is_kept(sim, d)) {
                    EXPECT_EQ(B, fc.bias_hidden);
                }
                EXPECT_FALSE(sim.locus_fixed[d] && sim.locus_hidden[d]);
                if (is_kept(sim, d) && B == 0) band_free_kept = true;
            }
            // A kept locus without bands has Fst value 0 everywhere: nothing to check
            // beyond the recomputed statistics.
            expect_statistics(sim, obs, settings);
        }
        if (fc.bias_hidden <= 0) {
            EXPECT_TRUE(band_free_kept);
        }
    }
}

TEST(Replicate, OnePopulationHasNoFstDistance) {
    ObservedData obs = make_observed(25, 1, [](int, int i) { return 2 + i % 9; });
    const RunSettings settings = small_settings(5, 7, 1, 0);
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(3U);
    for (int r = 0; r < 10; ++r) {
        simulate_replicate(rng, sim, obs, settings);
        for (int c = 0; c < 7; ++c) EXPECT_EQ(sim.stat_fst[c], 0.0);
        EXPECT_EQ(sim.sqdist_fst[0], 0.0);
    }
}

TEST(Replicate, StatisticsEqualToTheObservedGiveDistanceZero) {
    ObservedData obs = make_observed(50, 2, [](int, int) { return 20; });
    const RunSettings settings = small_settings(6, 4, 1, 0);
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(11U);
    simulate_replicate(rng, sim, obs, settings);
    std::copy_n(sim.stat_fis.begin(), 2 * 6, obs.target_fis.begin());
    std::copy_n(sim.stat_fst.begin(), 2 * 4, obs.target_fst.begin());
    rng.seed(11U);
    simulate_replicate(rng, sim, obs, settings);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(sim.sqdist_fis[j], 0.0);
        EXPECT_EQ(sim.sqdist_fst[j], 0.0);
    }
}

// So many rejections that more than MAX_LOCI loci are drawn: the tables grow
// and the kept loci still mirror the observed ones.
TEST(Replicate, MoreDrawnLociThanTheTablesFirstHold) {
    const ObservedData obs = make_observed(MAX_LOCI, 1, [](int, int) { return 2; });
    const RunSettings settings = small_settings(3, 3, 1, 1);  // kept only with exactly one band
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(2025U);
    simulate_replicate(rng, sim, obs, settings);
    EXPECT_GT(sim.nb_drawn, MAX_LOCI);
    EXPECT_GE(sim.locus_capacity, sim.nb_drawn);
    EXPECT_EQ(check_drawn_loci(sim, obs, settings), obs.I);
    expect_statistics(sim, obs, settings);
    simulate_replicate(rng, sim, obs, settings);  // the grown tables are reused
    EXPECT_EQ(check_drawn_loci(sim, obs, settings), obs.I);
}

// Low ancestral shapes put Beta draws at exactly 1.0 now and then; they go on
// just below 1, so no population draw gets a zero shape.
TEST(Replicate, AncestralFrequencyNeverOne) {
    const ObservedData obs = make_observed(200, 2, [](int, int) { return 5; });
    const RunSettings settings = small_settings(3, 3, 0, 0);
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(123U);
    int below_one = 0;
    for (int r = 0; r < 300; ++r) {
        simulate_replicate(rng, sim, obs, settings);
        for (int d = 0; d < sim.nb_drawn; ++d) {
            ASSERT_LT(sim.anc_freq[d], 1.0);
            if (sim.anc_freq[d] == 0x1.fffffffffffffp-1) ++below_one;
        }
    }
    EXPECT_GT(below_one, 0);  // this seed reaches the replacement
}

TEST(Replicate, StatisticIndices) {
    struct Case {
        int n, K;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {4, 15, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
        {10, 3, {2, 5, 7}},
        {1, 4, {0, 0, 0, 0}},
        {7, 0, {}},
    };
    for (const Case& tc : cases) {
        std::vector<double> values(tc.n);
        std::iota(values.begin(), values.end(), 0.0);
        std::reverse(values.begin(), values.end());
        std::vector<double> out(tc.K);
        SelectionBuffers work(tc.n);
        order_statistics(values.data(), tc.n, tc.K, out.data(), work);
        for (int c = 0; c < tc.K; ++c) EXPECT_EQ(out[c], tc.indices[c]) << "n " << tc.n << " K " << tc.K << " c " << c;
    }
}

// The order statistics are those of a full sort, whatever the spread of the
// values: ties, equal values, skewed and extreme ranges, small and large n.
TEST(Replicate, OrderStatisticsMatchAFullSort) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::function<double()> spreads[] = {
        [&] { return double(int(gen() % 31)) / 30.0; },                  // Fis-like: few distinct values
        [&] { return unit(gen) * 4.0 - 1.0; },                          // Fst-like
        [&] { return std::pow(unit(gen), 12.0) * 300.0 - 1.0; },        // strongly skewed
        [&] { return unit(gen) < 0.97 ? -1.0 : 1e6 * unit(gen); },      // one far outlier or two
        [&] { return 1.0; },                                            // all equal
        [&] { return (gen() % 2 ? 1.0 : -1.0) * 1e308 * unit(gen); },   // range beyond the doubles
        [&] { return 1e-310 * double(gen() % 5); },                     // subnormal range
    };
    for (const auto& draw : spreads) {
        for (int trial = 0; trial < 300; ++trial) {
            const int n = 1 + int(gen() % 400);
            const int K = int(gen() % 40);
            std::vector<double> values(n);
            for (double& v : values) v = draw();
            std::vector<double> sorted = values, want(K), got(K);
            quantile_stats(sorted.data(), n, K, want.data());
            SelectionBuffers work(MAX_LOCI);
            order_statistics(values.data(), n, K, got.data(), work);
            ASSERT_EQ(got, want) << "n " << n << " K " << K;
        }
    }
}

TEST(LocusFst, RelativeDeviationFromThePooledProportion) {
    struct Case {
        int32_t bands, scored;  // summed over the populations
        double own;             // the population's band proportion
        double fst;
    };
    const Case cases[] = {
        {0, 40, 0.0, 0.0},       // no band anywhere: 0, not 0 / 0
        {10, 40, 0.25, 0.0},     // the population is the pool
        {10, 40, 0.5, 1.0},      // twice the pooled proportion
        {10, 40, 0.0, -1.0},     // no band in this population
        {40, 40, 1.0, 0.0},      // every individual shows the band
        {1, 4, 1.0, 3.0},
        {3, 8, 0.125, (0.125 - 0.375) / 0.375},
    };
    for (const Case& c : cases) {
        const double pooled = pooled_band_proportion(c.bands, c.scored);
        EXPECT_EQ(pooled, c.bands == 0 ? 0.0 : double(c.bands) / double(c.scored));
        EXPECT_EQ(locus_fst(c.own, pooled), c.fst) << c.bands << " of " << c.scored << ", own " << c.own;
    }
    EXPECT_EQ(pooled_band_proportion(0, 0), 0.0);
}

// The observed and the simulated statistics follow one rule: the counts of
// a replicate's kept loci, read as observed data, give the replicate's own
// statistics, bit for bit. Few individuals and no filter, so that loci
// without any band (pooled proportion 0) are among them.
TEST(LocusFst, ObservedStatisticsOfSimulatedCountsAreTheSimulatedOnes) {
    const ObservedData obs = make_observed(60, 3, [](int j, int i) { return 1 + (i + j) % 3; });
    const RunSettings settings = small_settings(5, 7, 0, 0);
    ReplicateState sim(obs.J);
    MTRand rng;
    rng.seed(31U);
    int without_band = 0;
    for (int r = 0; r < 20; ++r) {
        simulate_replicate(rng, sim, obs, settings);
        ObservedData simulated = obs;
        for (int k = 0; k < obs.I; ++k) {
            for (int j = 0; j < obs.J; ++j) simulated.at(j, k).nb_band = sim.sim(j, sim.kept_locus[k]).nb_band;
            without_band += sim.nb_band_total[sim.kept_locus[k]] == 0;
        }
        compute_observed_stats(simulated, settings);
        for (int c = 0; c < obs.J * settings.nb_class_fst; ++c)
            ASSERT_EQ(simulated.target_fst[c], sim.stat_fst[c]) << "replicate " << r << ", statistic " << c;
        for (int c = 0; c < obs.J * settings.nb_class_fis; ++c)
            ASSERT_EQ(simulated.target_fis[c], sim.stat_fis[c]) << "replicate " << r << ", statistic " << c;
    }
    EXPECT_GT(without_band, 0);
}
