// The lines of the sample files: one accepted value of one replicate for one
// population and parameter.
#pragma once

#include <ostream>

// Appends " distance value" and then " " and each centred statistic
// (stat[c] - target[c], c = 0 .. K-1) and a line end. The distance is the
// square root of the squared distance. The stream's precision is set to 5
// before each statistic and stays so: the first line written to a fresh
// stream has its distance and value at 6 significant digits, every later
// line has all its numbers at 5. The buffer is a worker's string stream,
// which reports memory that ran out only by its bad state: a line it could
// not take whole throws std::bad_alloc instead of being lost.
void append_sample_line(std::ostream& buf, double sqdist, double value, const double* stat, const double* target,
                        int K);
