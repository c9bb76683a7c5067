// The observed data of one input file: dimensions, per-population locus
// counts and the quantile summary statistics computed from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Capacities of the data tables.
constexpr int MAX_POPS = 60;     // populations
constexpr int MAX_LOCI = 5000;   // loci; also the row stride of the locus tables
constexpr int MAX_STATS = 1000;  // J x nb_class_fis and J x nb_class_fst

struct LocusSample {
    int32_t nb_indiv = 0;  // individuals scored
    int32_t nb_band = 0;   // individuals showing the band
    double freq = 0.0;     // band-allele frequency (simulated data only)
};

struct ObservedData {
    int32_t I = 0;  // loci
    int32_t J = 0;  // populations
    // MAX_POPS x MAX_LOCI records, population p, locus i at p * MAX_LOCI + i.
    std::vector<LocusSample> pop_target = std::vector<LocusSample>(std::size_t(MAX_POPS) * MAX_LOCI);
    // Statistic c of population j at j * K + c, K the number of statistics of the kind.
    std::vector<double> target_fis = std::vector<double>(MAX_STATS);
    std::vector<double> target_fst = std::vector<double>(MAX_STATS);

    const LocusSample& at(int p, int i) const { return pop_target[std::size_t(p) * MAX_LOCI + i]; }
    LocusSample& at(int p, int i) { return pop_target[std::size_t(p) * MAX_LOCI + i]; }
};
