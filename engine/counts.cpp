#include "counts.h"

// Truncation of a long double to a count; values beyond the range of the
// count are clamped so that absurd settings cannot make the cast undefined.
static long long truncate_count(long double x) {
    if (!(x > -9.0e18L)) return x != x ? 0 : -COUNT_CLAMP;
    if (x > 9.0e18L) return COUNT_CLAMP;
    return static_cast<long long>(x);
}

long long pilot_replicates(int nb_final, double ratio) {
    const long double product = static_cast<long double>(ratio) * 10.0L;
    return truncate_count(static_cast<long double>(nb_final) / product);
}

long long threshold_index(long long nb_pilot, double ratio) {
    return truncate_count(static_cast<long double>(nb_pilot) * static_cast<long double>(ratio));
}

long long main_run_minimum(int nb_final, double ratio) {
    return truncate_count(static_cast<long double>(nb_final) / static_cast<long double>(ratio));
}
