// The quantile rule shared by observed and simulated summary statistics.
#pragma once

// Statistic c (0 <= c < K) of n per-locus values is the value at index
// ((c + 1) * n) / (K + 1) of the values sorted ascending. `values` is
// reordered in place; the K statistics are written to out[0 .. K-1].
void quantile_stats(double* values, int n, int K, double* out);
