#include "order_statistics.h"

#include <algorithm>
#include <cmath>

#include "quantiles.h"

namespace {

// Below this many values a plain sort is as quick.
constexpr int SMALL_INPUT = 64;

// Groups the values into n buckets of equal width between min and max. The
// bucket number never decreases as the value grows (a subtraction and a
// multiplication by a positive number keep the order of their operands), so
// every value of a bucket is at most every value of a later bucket.
void group_by_bucket(const double* values, int n, double min, double scale, SelectionBuffers& work) {
    std::fill_n(work.bucket_start.begin(), n + 1, 0);
    for (int i = 0; i < n; ++i) {
        const int b = std::min(static_cast<int>((values[i] - min) * scale), n - 1);
        work.bucket_of[i] = b;
        ++work.bucket_start[b + 1];
    }
    for (int b = 1; b <= n; ++b) work.bucket_start[b] += work.bucket_start[b - 1];
    std::copy_n(work.bucket_start.begin(), n, work.bucket_next.begin());
    for (int i = 0; i < n; ++i) work.bucketed[work.bucket_next[work.bucket_of[i]]++] = values[i];
}

}  // namespace

SelectionBuffers::SelectionBuffers(int cap)
    : capacity(cap), bucketed(cap), bucket_of(cap), bucket_start(cap + 1), bucket_next(cap + 1) {}

void order_statistics(double* values, int n, int K, double* out, SelectionBuffers& work) {
    if (K <= 0) return;
    if (n < SMALL_INPUT) {
        quantile_stats(values, n, K, out);
        return;
    }
    double min = values[0];
    double max = values[0];
    for (int i = 1; i < n; ++i) {
        min = std::min(min, values[i]);
        max = std::max(max, values[i]);
    }
    if (min == max) {
        std::fill_n(out, K, min);
        return;
    }
    const double scale = n / (max - min);
    if (!std::isfinite(max - min) || !std::isfinite(scale)) {
        quantile_stats(values, n, K, out);
        return;
    }

    group_by_bucket(values, n, min, scale, work);
    double* const grouped = work.bucketed.data();
    int b = 0;
    int sorted_bucket = -1;
    for (int c = 0; c < K; ++c) {
        const int rank = quantile_rank(c, n, K);
        while (work.bucket_start[b + 1] <= rank) ++b;
        if (b != sorted_bucket) {
            std::sort(grouped + work.bucket_start[b], grouped + work.bucket_start[b + 1]);
            sorted_bucket = b;
        }
        out[c] = grouped[rank];
    }
}
