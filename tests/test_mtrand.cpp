// Word streams of MTRand: the MT19937 reference vectors for both seedings,
// regeneration after 624 words, the seeding hash and its shared counter; the
// seedings on several threads are in test_mtrand_threaded.cpp.
#include "mtrand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<uint32_t> draw_words(MTRand& g, int count) {
    std::vector<uint32_t> out(count);
    for (auto& w : out) w = g.randInt();
    return out;
}

uint32_t temper(uint32_t y) {
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    return y ^ (y >> 18);
}

}  // namespace

TEST(MTRandWords, SingleValueSeedGivesReferenceStream) {
    MTRand g;
    g.seed(5489U);
    const std::vector<uint32_t> first = draw_words(g, 3);
    EXPECT_EQ(first, (std::vector<uint32_t>{3499211612U, 581869302U, 3890346734U}));
    uint32_t last = 0;
    for (int k = 4; k <= 10000; ++k) last = g.randInt();
    EXPECT_EQ(last, 4123659995U);  // the 10,000th word, after 16 regenerations
}

TEST(MTRandWords, ArraySeedGivesReferenceStream) {
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    MTRand g;
    g.seed(key, 4);
    EXPECT_EQ(draw_words(g, 5),
              (std::vector<uint32_t>{1067595299U, 955945823U, 477289528U, 4107218783U, 4228976476U}));
}

TEST(MTRandWords, ReseedingRestartsTheStream) {
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    MTRand g;
    g.seed(77U);
    const std::vector<uint32_t> a = draw_words(g, 700);
    g.seed(key, 4);
    g.randInt();
    g.seed(77U);
    EXPECT_EQ(draw_words(g, 700), a);
}

TEST(MTRandWords, Draw625RegeneratesTheState) {
    MTRand g;
    g.seed(5489U);
    EXPECT_EQ(g.words_left, 624);
    EXPECT_EQ(g.next_word, g.state_words);
    // The first 624 draws temper the words regenerated at seeding.
    const std::vector<uint32_t> seeded(g.state_words, g.state_words + 624);
    for (int k = 0; k < 624; ++k) ASSERT_EQ(g.randInt(), temper(seeded[k])) << "draw " << k + 1;
    EXPECT_EQ(g.words_left, 0);
    EXPECT_TRUE(std::equal(seeded.begin(), seeded.end(), g.state_words));

    const uint32_t w625 = g.randInt();
    EXPECT_FALSE(std::equal(seeded.begin(), seeded.end(), g.state_words));
    EXPECT_EQ(w625, temper(g.state_words[0]));
    EXPECT_EQ(g.words_left, 623);
    EXPECT_EQ(g.next_word, g.state_words + 1);
}

TEST(MTRandWords, InitializeLeavesPositionAlone) {
    MTRand g;
    g.seed(1U);
    g.randInt();
    g.randInt();
    g.initialize(5489U);
    EXPECT_EQ(g.words_left, 622);
    EXPECT_EQ(g.next_word, g.state_words + 2);
    EXPECT_EQ(g.state_words[0], 5489U);
    EXPECT_EQ(g.state_words[1], 1812433253U * (5489U ^ (5489U >> 30)) + 1U);
}

TEST(MTRandWords, TwistTakesLowBitFromSecondWord) {
    const MTRand g;
    EXPECT_EQ(g.twist(0, 0x80000000U, 0), 0x40000000U);
    EXPECT_EQ(g.twist(0, 0, 1), 0x9908b0dfU);  // loBits(1) >> 1 is 0
    EXPECT_EQ(g.twist(0, 1, 0), 0U);           // s0's low bit plays no part
    EXPECT_EQ(g.twist(0xffffffffU, 0, 0), 0xffffffffU);
}

// The device path gives different generators (624 fresh words each).
TEST(MTRandSeeding, DeviceSeedingDiffersBetweenObjects) {
    MTRand a, b;
    a.seed();
    b.seed();
    EXPECT_EQ(a.words_left, 624);
    EXPECT_NE(draw_words(a, 4), draw_words(b, 4));
}

// The 624 words read from the device, in the machine's byte order, are the
// key of the array seeding: a file of known words stands in for the device,
// and the stream then is the one that seeding by that array gives.
TEST(MTRandSeeding, DeviceWordsAreTheArraySeed) {
    std::vector<uint32_t> key(MTRand::N);
    for (int i = 0; i < MTRand::N; ++i) key[i] = (0x9e3779b9U * uint32_t(i + 1)) ^ 0x5bd1e995U;
    const test_support::TempDir dir("zorvi_mtrand_device");
    const std::string device = dir.prefix() + "device";
    std::FILE* file = std::fopen(device.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(key.data(), sizeof(uint32_t), key.size(), file), key.size());
    ASSERT_EQ(std::fclose(file), 0);

    MTRand from_device, from_array;
    from_device.seedFromDevice(device.c_str());
    from_array.seed(key.data(), MTRand::N);
    EXPECT_EQ(from_device.words_left, 624);
    EXPECT_EQ(draw_words(from_device, 2000), draw_words(from_array, 2000));
}

// Bytes are folded from the least significant one, weighted by 257; the
// counter is added to the first fold before the XOR and moves on by one per
// call. hash(0, 0) reveals the counter, whatever earlier tests did.
TEST(MTRandSeeding, HashFoldsBytesAndAdvancesCounter) {
    struct Case {
        int32_t t, c;
        uint32_t h1, h2;  // the two folds
    };
    const Case cases[] = {
        {1, 0, 16974593U, 0U},                // 257^3
        {0, 1, 0U, 16974593U},                // the same from the clock
        {1, 0, 16974593U, 0U},                // again: one more than before
        {0x01020304, 0, 68097034U, 0U},       // 4, 3, 2, 1 in that order
        {-1, 256, 50462204U, 66049U},         // 255 each, wrapping; 257^2
        {1700000000, 12345, 15939241U, 970722153U},
    };
    const uint32_t base = MTRand::hash(0, 0);
    uint32_t differ = base + 1;
    for (const Case& k : cases) {
        EXPECT_EQ(MTRand::hash(k.t, k.c), (k.h1 + differ) ^ k.h2) << k.t << ", " << k.c;
        ++differ;
    }
}
