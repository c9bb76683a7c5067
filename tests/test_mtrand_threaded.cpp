// MTRand on several threads: the seeding counter hands every thread its own
// values, and generators on their own threads keep their own streams. Every
// test of this program starts threads; the ThreadSanitizer build runs them all.
#include "mtrand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::vector<uint32_t> draw_words(MTRand& g, int count) {
    std::vector<uint32_t> out(count);
    for (auto& w : out) w = g.randInt();
    return out;
}

}  // namespace

// Seedings on several threads each take their own counter value.
TEST(MTRandSeeding, HashCounterIsSafeAcrossThreads) {
    constexpr int threads = 8, calls = 2000;
    std::vector<std::vector<uint32_t>> got(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&got, k] {
            for (int i = 0; i < calls; ++i) got[k].push_back(MTRand::hash(0, 0));
        });
    for (auto& t : pool) t.join();
    std::vector<uint32_t> all;
    for (const auto& v : got) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a counter value repeated";
    EXPECT_EQ(all.back() - all.front(), uint32_t(threads * calls - 1));
}

// Generators on their own threads give the same streams as on one thread.
TEST(MTRandSeeding, ObjectsOnThreadsKeepTheirOwnStreams) {
    constexpr int threads = 4;
    std::vector<std::vector<uint32_t>> got(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&got, k] {
            MTRand g;
            g.seed(uint32_t(100 + k));
            got[k] = draw_words(g, 2000);
        });
    for (auto& t : pool) t.join();
    for (int k = 0; k < threads; ++k) {
        MTRand g;
        g.seed(uint32_t(100 + k));
        EXPECT_EQ(got[k], draw_words(g, 2000)) << "thread " << k;
    }
}
