// The word generator: MT19937 state, its seedings and its regeneration.
#include "mtrand.h"

#include <atomic>
#include <cstdio>
#include <ctime>

MTRand::MTRand() { init_static_vars(); }

void MTRand::init_static_vars() {
    lnfac_ready = 0;
    rou_last_n = -1;
    rou_last_p = -1.0;
}

void MTRand::initialize(uint32_t oneSeed) {
    uint32_t* s = state_words;
    s[0] = oneSeed;
    for (uint32_t i = 1; i < uint32_t(N); ++i)
        s[i] = 1812433253U * (s[i - 1] ^ (s[i - 1] >> 30)) + i;
}

void MTRand::seed(uint32_t oneSeed) {
    initialize(oneSeed);
    reload();
}

void MTRand::seed(const uint32_t* bigSeed, uint32_t seedLength) {
    uint32_t* s = state_words;
    initialize(19650218U);
    uint32_t i = 1;
    uint32_t j = 0;
    for (uint32_t k = (uint32_t(N) > seedLength ? uint32_t(N) : seedLength); k; --k) {
        s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1664525U)) + bigSeed[j] + j;
        ++i;
        ++j;
        if (i >= uint32_t(N)) {
            s[0] = s[N - 1];
            i = 1;
        }
        if (j >= seedLength) j = 0;
    }
    for (uint32_t k = N - 1; k; --k) {
        s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1566083941U)) - i;
        ++i;
        if (i >= uint32_t(N)) {
            s[0] = s[N - 1];
            i = 1;
        }
    }
    s[0] = 0x80000000U;  // a non-zero initial state
    reload();
}

void MTRand::seed() { seedFromDevice("/dev/urandom"); }

void MTRand::seedFromDevice(const char* device) {
    // The device gives the whole state; a short read falls back to the
    // clock, discarding what was read.
    if (std::FILE* urandom = std::fopen(device, "rb")) {
        uint32_t bigSeed[N];
        int got = 0;
        while (got < N && std::fread(&bigSeed[got], sizeof(uint32_t), 1, urandom) == 1) ++got;
        std::fclose(urandom);
        if (got == N) {
            seed(bigSeed, N);
            return;
        }
    }
    const int32_t c = int32_t(std::clock());
    const int32_t t = int32_t(std::time(nullptr));
    seed(hash(t, c));
}

uint32_t MTRand::hash(int32_t t, int32_t c) {
    // Shared by every object, so that two generators seeded in the same
    // second and clock tick still differ. Atomic: seedings on several
    // threads each get a distinct value.
    static std::atomic<uint32_t> differ{0};

    const uint32_t ut = uint32_t(t);
    const uint32_t uc = uint32_t(c);
    uint32_t h1 = 0;
    for (int b = 0; b < 4; ++b) h1 = h1 * 257U + ((ut >> (8 * b)) & 0xffU);
    uint32_t h2 = 0;
    for (int b = 0; b < 4; ++b) h2 = h2 * 257U + ((uc >> (8 * b)) & 0xffU);
    return (h1 + differ.fetch_add(1U, std::memory_order_relaxed)) ^ h2;
}

void MTRand::reload() {
    uint32_t* p = state_words;
    int k = 0;
    for (; k < N - M; ++k) p[k] = twist(p[k + M], p[k], p[k + 1]);
    for (; k < N - 1; ++k) p[k] = twist(p[k + M - N], p[k], p[k + 1]);
    p[N - 1] = twist(p[M - 1], p[N - 1], p[0]);
    words_left = N;
    next_word = state_words;
}
