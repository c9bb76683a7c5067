/*
 * With n = 10 and K = 3, the ranks are 2, 5 and 7.
 */
#include "quantiles.h"

#include <algorithm>

void quantile_stats(double* values, int n, int K, double* out) {
    std::sort(values, values + n);
    for (int c = 0; c < K; ++c) out[c] = values[quantile_rank(c, n, K)];
}
