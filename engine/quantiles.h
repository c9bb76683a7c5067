// The quantile rule shared by observed and simulated summary statistics: the
// observed statistics (quantile_stats) and the simulated ones (the order
// statistics of a replicate) both take statistic c at quantile_rank.
#pragma once

// Statistic c (0 <= c < K) of n per-locus values is the value at this index
// of the values sorted ascending.
inline int quantile_rank(int c, int n, int K) { return ((c + 1) * n) / (K + 1); }

// The K statistics of n values by a full sort: `values` is reordered in
// place; the K statistics are written to out[0 .. K-1].
void quantile_stats(double* values, int n, int K, double* out);
