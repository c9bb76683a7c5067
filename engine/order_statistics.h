// Quantile statistics of the per-locus values without a full sort: the
// values are spread over buckets by a monotone map of their value, and only
// the buckets that hold a wanted rank are sorted. The result is exactly the
// value a full ascending sort puts at each rank.
#pragma once

#include <vector>

// Work space for up to `capacity` values, made once and reused.
struct SelectionBuffers {
    explicit SelectionBuffers(int capacity);
    int capacity;
    std::vector<double> bucketed;   // the values grouped by bucket, buckets ascending
    std::vector<int> bucket_of;     // bucket of each value
    std::vector<int> bucket_start;  // first slot of each bucket; one entry more than buckets
    std::vector<int> bucket_next;   // next free slot of each bucket while grouping
};

// The K statistics of n values (n <= work.capacity): statistic c is the value
// at quantile_rank(c, n, K) of the values in ascending order, written to
// out[0 .. K-1]; small or unbucketable inputs go through quantile_stats
// itself. The values may be reordered.
void order_statistics(double* values, int n, int K, double* out, SelectionBuffers& work);
