// Cost of one replicate on the bundled 10 populations x 200 loci input:
// - Replicate/full: the whole replicate step on one thread;
// - Replicate/bare_samplers: only its Beta and binomial draws, replayed with
//   the shapes, counts and probabilities that full replicates used;
// - Pilot/workers:N: replicates per second of a pilot run on N workers
//   (tickets, pilot store and progress included).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "counts.h"
#include "mtrand.h"
#include "reader.h"
#include "replicate.h"
#include "runs.h"

namespace {

const char* const INPUT = ZORVI_EXAMPLES_DIR "/medium-10pops-200loci.txt";

struct Input {
    RunSettings settings;
    ObservedData obs;
    Input() {
        std::ifstream in(INPUT);
        std::ostringstream check;
        parse_input(in, obs, check);
        compute_observed_stats(obs, settings);
    }
};

const Input& input() {
    static const Input data;
    return data;
}

// The sampler calls of recorded replicates, in draw order.
struct SamplerCall {
    double aa, bb;  // Beta shapes
    int32_t n;      // binomial trials; negative: a Beta draw alone
    double p;
};

std::vector<std::vector<SamplerCall>> record_calls(int nb_replicates) {
    const Input& in = input();
    ReplicateState sim(in.obs.J);
    MTRand rng;
    rng.seed(4242U);
    std::vector<std::vector<SamplerCall>> replicates;
    for (int r = 0; r < nb_replicates; ++r) {
        simulate_replicate(rng, sim, in.obs, in.settings);
        std::vector<SamplerCall> calls;
        for (int d = 0; d < sim.nb_drawn; ++d) {
            const double a = sim.anc_freq[d];
            calls.push_back({sim.anc_shape, sim.anc_shape, -1, 0.0});
            for (int j = 0; j < sim.J; ++j) {
                const LocusSample& s = sim.sim(j, d);
                calls.push_back({sim.beta_scale[j] * a, sim.beta_scale[j] * (1.0 - a), s.nb_indiv,
                                 band_probability(s.freq, sim.fis_draw[j])});
            }
        }
        replicates.push_back(std::move(calls));
    }
    return replicates;
}

void BM_ReplicateFull(benchmark::State& state) {
    const Input& in = input();
    ReplicateState sim(in.obs.J);
    MTRand rng;
    rng.seed(1U);
    for (auto _ : state) {
        simulate_replicate(rng, sim, in.obs, in.settings);
        benchmark::DoNotOptimize(sim.sqdist_fis.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReplicateBareSamplers(benchmark::State& state) {
    static const std::vector<std::vector<SamplerCall>> replicates = record_calls(200);
    MTRand rng;
    rng.seed(1U);
    size_t r = 0;
    for (auto _ : state) {
        double sum = 0.0;
        for (const SamplerCall& call : replicates[r]) {
            sum += rng.randBeta(call.aa, call.bb);
            if (call.n >= 0) sum += rng.Binomial(call.n, call.p);
        }
        benchmark::DoNotOptimize(sum);
        r = (r + 1) % replicates.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// Keeps the progress line off the benchmark's output.
struct QuietConsole {
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    ~QuietConsole() { std::cout.rdbuf(saved); }
};

void BM_PilotWorkers(benchmark::State& state) {
    const Input& in = input();
    RunSettings settings = in.settings;
    settings.nb_procs = int(state.range(0));
    const long long nb_pilot = 400 * settings.nb_procs;
    allocate_run_objects(settings, in.obs.J, nb_pilot);
    for (auto _ : state) {
        QuietConsole quiet;
        pilot_run(settings, in.obs, nb_pilot);
    }
    state.SetItemsProcessed(state.iterations() * nb_pilot);
}

}  // namespace

BENCHMARK(BM_ReplicateFull)->Name("Replicate/full")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ReplicateBareSamplers)->Name("Replicate/bare_samplers")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PilotWorkers)
    ->Name("Pilot/workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
