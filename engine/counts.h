// Replicate counts of the two simulation runs and the rank of the acceptance
// threshold. Each is a quotient or product carried in extended precision
// (64-bit significand) and truncated toward zero, so that a quotient lying
// just below a whole number gives the whole number below it (the double
// nearest 0.005 lies slightly above 0.005: 5000 / (0.005 x 10) gives 99,999).
#pragma once

// Counts beyond this are clamped to it, so that absurd settings cannot make
// a conversion undefined.
constexpr long long COUNT_CLAMP = 9000000000000000000LL;

// Pilot replicates: nb_final / (ratio x 10).
long long pilot_replicates(int nb_final, double ratio);

// Index of the acceptance threshold in the sorted pilot distances: nb_pilot x ratio.
long long threshold_index(long long nb_pilot, double ratio);

// Minimum number of main-run replicates: nb_final / ratio.
long long main_run_minimum(int nb_final, double ratio);
