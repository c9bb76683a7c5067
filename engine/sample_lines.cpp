/*
 * Formats one accepted replicate as a sample-file line into a buffer, turning a stream left bad
 * into std::bad_alloc for the caller.
 */
#include "sample_lines.h"

#include <cmath>
#include <new>

void append_sample_line(std::ostream& buf, double sqdist, double value, const double* stat, const double* target,
                        int K) {
    buf << " " << std::sqrt(sqdist) << " " << value;
    for (int c = 0; c < K; ++c) {
        buf << " ";
        buf.precision(5);
        buf << stat[c] - target[c];
    }
    buf << '\n';
    if (buf.bad()) throw std::bad_alloc();
}
