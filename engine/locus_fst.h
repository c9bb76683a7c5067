// The per-locus Fst value, one rule for the observed data (the reader) and
// the simulated data (a replicate): the relative deviation of a population's
// band proportion from the pooled band proportion of the locus.
#pragma once

#include <cstdint>

// The pooled band proportion B/N of a locus, B and N its band and scored
// counts summed over the populations; 0 when no individual shows the band.
inline double pooled_band_proportion(int32_t band_total, int32_t indiv_total) {
    return band_total == 0 ? 0.0 : double(band_total) / double(indiv_total);
}

// (own - pooled) / pooled for a population whose band proportion is `own`;
// 0 at a locus without any band (pooled 0).
inline double locus_fst(double own, double pooled) { return pooled == 0.0 ? 0.0 : (own - pooled) / pooled; }
