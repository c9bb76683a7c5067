#include "progress.h"

#include <algorithm>

// The products are formed in 64 bits: the same values as in 32 bits within
// the counts the runs allow, and no overflow beyond them.
int pilot_percentage(int32_t rep, int32_t nbreps) {
    return static_cast<int>(static_cast<long long>(rep) * 100 / nbreps);
}

int main_percentage(int nb_final, const std::vector<std::atomic<int32_t>>& nb_fis,
                    const std::vector<std::atomic<int32_t>>& nb_fst) {
    int32_t m = nb_final;
    for (const auto& count : nb_fis) m = std::min(m, count.load());
    for (const auto& count : nb_fst) m = std::min(m, count.load());
    return static_cast<int>(static_cast<long long>(m) * 100 / nb_final);
}

long long estimated_minutes(long long pilot_seconds) { return pilot_seconds / 6; }
