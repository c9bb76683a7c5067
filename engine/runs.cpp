#include "runs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "counts.h"
#include "failure.h"
#include "mtrand.h"
#include "output_file.h"
#include "output_names.h"
#include "progress.h"
#include "replicate.h"
#include "sample_lines.h"

int32_t nbreps = 0;
std::atomic<int32_t> rep{0};
bool pilot = true;
std::atomic<bool> finished{false};
std::atomic<bool> out_of_memory{false};
std::atomic<bool> write_failed{false};
FailedWrite failed_write;
int32_t last_printf = 0;

std::vector<std::vector<double>> v_dist_fis, v_dist_fst;
std::vector<double> quantile_fis, quantile_fst;
std::vector<std::atomic<int32_t>> nb_fis, nb_fst;
std::vector<std::ofstream> outfile_fis, outfile_fst;
std::vector<pthread_t> threads;

pthread_mutex_t mutex_counter = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_outfile = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_gauge = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t mutex_randseed = PTHREAD_MUTEX_INITIALIZER;

namespace {

// The settings and observed data of the current input file, which the
// workers read and nothing changes while they run.
const RunSettings* run_settings = nullptr;
const ObservedData* run_data = nullptr;

// A worker blocks on the sample files after this many failed attempts in a row.
constexpr int MAX_PENDING_FLUSH = 20;

// What one worker owns for its whole life.
struct Worker {
    explicit Worker(int J) : sim(J), buf_fis(J), buf_fst(J), accepted_fis(J), accepted_fst(J) {}

    ReplicateState sim;
    MTRand rng;
    std::vector<std::ostringstream> buf_fis, buf_fst;  // lines not yet written, per population
    int pending_flush = 0;                             // failed attempts on mutex_outfile in a row
    std::vector<char> accepted_fis, accepted_fst;      // the current replicate's acceptances
};

int32_t clamp_count(long long count) { return static_cast<int32_t>(std::min<long long>(count, INT32_MAX)); }

int take_ticket() {
    pthread_mutex_lock(&mutex_counter);
    const int ticket = ++rep - 1;
    pthread_mutex_unlock(&mutex_counter);
    return ticket;
}

// A ticket past the pilot's last slot (drawn while the last tickets went to
// other workers) stores nothing.
void store_pilot_distances(int ticket, const ReplicateState& sim) {
    pthread_mutex_lock(&mutex_counter);
    if (ticket < nbreps) {
        for (int j = 0; j < sim.J; ++j) v_dist_fis[j][ticket] = sim.sqdist_fis[j];
        for (int j = 0; j < sim.J; ++j) v_dist_fst[j][ticket] = sim.sqdist_fst[j];
    }
    pthread_mutex_unlock(&mutex_counter);
}

// Counts the populations in which the replicate falls within the threshold.
// A count ticket beyond nb_final writes no line, so that each sample file
// gets exactly nb_final lines. Returns whether every count the replicate
// looked at had reached nb_final.
bool count_acceptances(const std::vector<double>& sqdist, const std::vector<double>& quantile,
                       std::vector<std::atomic<int32_t>>& counts, std::vector<char>& accepted, int nb_final) {
    bool all_reached = true;
    for (size_t j = 0; j < counts.size(); ++j) {
        int32_t count = 0;
        accepted[j] = false;
        if (sqdist[j] <= quantile[j]) {
            pthread_mutex_lock(&mutex_counter);
            count = ++counts[j];
            pthread_mutex_unlock(&mutex_counter);
            accepted[j] = count <= nb_final;
        } else {
            count = counts[j].load();
        }
        all_reached = all_reached && count >= nb_final;
    }
    return all_reached;
}

void append_accepted_lines(Worker& w, const RunSettings& settings, const ObservedData& obs) {
    const ReplicateState& sim = w.sim;
    const int kfis = settings.nb_class_fis;
    const int kfst = settings.nb_class_fst;
    for (int j = 0; j < sim.J; ++j)
        if (w.accepted_fis[j])
            append_sample_line(w.buf_fis[j], sim.sqdist_fis[j], sim.fis_draw[j], &sim.stat_fis[size_t(j) * kfis],
                               &obs.target_fis[size_t(j) * kfis], kfis);
    for (int j = 0; j < sim.J; ++j)
        if (w.accepted_fst[j])
            append_sample_line(w.buf_fst[j], sim.sqdist_fst[j], sim.fst_draw[j], &sim.stat_fst[size_t(j) * kfst],
                               &obs.target_fst[size_t(j) * kfst], kfst);
}

// Writes one buffer to its sample file and tests the stream at once, so that
// a full disk stops the run at the write that meets it, not at its end. The
// caller holds mutex_outfile.
void write_buffer(std::ofstream& file, const std::ostringstream& buf, const char* kind, size_t j) {
    errno = 0;
    file << buf.str();
    if (file.fail() && !write_failed.load()) {
        failed_write = {kind, static_cast<int>(j), errno};
        write_failed = true;
    }
}

// Writes every buffer to its sample file; the caller holds mutex_outfile.
void write_buffers(const Worker& w) {
    for (size_t j = 0; j < w.buf_fis.size(); ++j) write_buffer(outfile_fis[j], w.buf_fis[j], FIS_SAMPLES, j);
    for (size_t j = 0; j < w.buf_fst.size(); ++j) write_buffer(outfile_fst[j], w.buf_fst[j], FST_SAMPLES, j);
}

// Emptying keeps each buffer's precision setting.
void empty_buffers(Worker& w) {
    for (auto& buf : w.buf_fis) buf.str(std::string());
    for (auto& buf : w.buf_fst) buf.str(std::string());
}

// Releases a mutex that the caller holds when the scope ends, also when an
// allocation fails in it, so that the other workers are not left waiting.
struct Unlock {
    pthread_mutex_t& mutex;
    ~Unlock() { pthread_mutex_unlock(&mutex); }
};

// Writes the buffers; the caller has acquired mutex_outfile.
void write_buffers_and_unlock(const Worker& w) {
    const Unlock unlock{mutex_outfile};
    write_buffers(w);
}

// Writes the buffers when the sample files are free; waits for them only
// after more than MAX_PENDING_FLUSH failed attempts in a row.
void try_flush(Worker& w) {
    if (pthread_mutex_trylock(&mutex_outfile) != 0) {
        if (w.pending_flush <= MAX_PENDING_FLUSH) {
            ++w.pending_flush;
            return;
        }
        pthread_mutex_lock(&mutex_outfile);
    }
    write_buffers_and_unlock(w);
    empty_buffers(w);
    w.pending_flush = 0;
}

void accept_replicate(Worker& w, const RunSettings& settings, const ObservedData& obs) {
    const ReplicateState& sim = w.sim;
    const bool fis_done = count_acceptances(sim.sqdist_fis, quantile_fis, nb_fis, w.accepted_fis, settings.nb_final);
    const bool fst_done = count_acceptances(sim.sqdist_fst, quantile_fst, nb_fst, w.accepted_fst, settings.nb_final);
    pthread_mutex_lock(&mutex_counter);
    finished = fis_done && fst_done;
    pthread_mutex_unlock(&mutex_counter);
    append_accepted_lines(w, settings, obs);
    try_flush(w);
}

void show_progress(int nb_final) {
    pthread_mutex_lock(&mutex_gauge);
    const int percentage = pilot ? pilot_percentage(rep.load(), nbreps) : main_percentage(nb_final, nb_fis, nb_fst);
    if (percentage > last_printf) {
        last_printf = percentage;
        std::cout << " " << percentage << "%" << std::flush;
    }
    pthread_mutex_unlock(&mutex_gauge);
}

// A worker that could not allocate, or whose write to a sample file failed,
// stops every worker of the run.
bool more_replicates() {
    if (out_of_memory.load() || write_failed.load()) return false;
    return rep.load() < nbreps || (!pilot && !finished.load());
}

// Creates nb_procs workers and waits for every one that could be created.
// An allocation that failed on a worker fails here, on the driver's thread,
// once every worker has ended.
void run_workers(int nb_procs) {
    out_of_memory = false;
    write_failed = false;
    std::vector<char> created(threads.size(), false);
    int nb_created = 0;
    for (int i = 0; i < nb_procs; ++i) {
        created[i] = pthread_create(&threads[i], nullptr, start, nullptr) == 0;
        if (created[i])
            ++nb_created;
        else
            std::cout << "Warning : could not create thread number " << i + 1 << std::endl;
    }
    // Without a worker the run would never end: no distance, no count.
    if (nb_created == 0) fail("No worker thread could be created: the simulation cannot run");
    for (int i = 0; i < nb_procs; ++i)
        if (created[i]) pthread_join(threads[i], nullptr);
    if (out_of_memory.load()) throw std::bad_alloc();
}

// Sorting is not needed to find one rank: nth_element puts the same value there.
double value_at_rank(std::vector<double>& values, long long k) {
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[size_t(k)];
}

}  // namespace

namespace {

void run_worker() {
    const RunSettings& settings = *run_settings;
    const ObservedData& obs = *run_data;
    auto w = std::make_unique<Worker>(obs.J);
    pthread_mutex_lock(&mutex_randseed);
    w->rng.seed();
    pthread_mutex_unlock(&mutex_randseed);

    while (more_replicates()) {
        const int ticket = take_ticket();
        simulate_replicate(w->rng, w->sim, obs, settings);
        if (pilot)
            store_pilot_distances(ticket, w->sim);
        else if (!finished.load())
            accept_replicate(*w, settings, obs);
        show_progress(settings.nb_final);
    }

    if (!pilot && !write_failed.load()) {
        pthread_mutex_lock(&mutex_outfile);
        write_buffers_and_unlock(*w);
    }
}

}  // namespace

// An exception must not leave a thread: a failed allocation is handed to the
// driver, which reports it as it reports its own.
void* start(void*) {
    try {
        run_worker();
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    return nullptr;
}

void allocate_run_objects(const RunSettings& settings, int J, long long nb_pilot) {
    outfile_fis = std::vector<std::ofstream>(J);
    outfile_fst = std::vector<std::ofstream>(J);
    nb_fis = std::vector<std::atomic<int32_t>>(J);
    nb_fst = std::vector<std::atomic<int32_t>>(J);
    v_dist_fis.assign(J, std::vector<double>(size_t(nb_pilot)));
    v_dist_fst.assign(J, std::vector<double>(size_t(nb_pilot)));
    threads = std::vector<pthread_t>(std::max(settings.nb_procs, 0));
}

void open_sample_files(const OutputNames& names, int J) {
    for (int j = 0; j < J; ++j) open_output(outfile_fis[j], sample_file_name(names, FIS_SAMPLES, j + 1), SAMPLE_FILE);
    for (int j = 0; j < J; ++j) open_output(outfile_fst[j], sample_file_name(names, FST_SAMPLES, j + 1), SAMPLE_FILE);
}

std::time_t pilot_run(const RunSettings& settings, const ObservedData& obs, long long nb_pilot) {
    run_settings = &settings;
    run_data = &obs;
    nbreps = clamp_count(nb_pilot);
    rep = 0;
    pilot = true;
    finished = false;
    last_printf = 0;
    std::cout << "Pilot run to determine threshold acceptance value..." << std::endl;
    run_workers(settings.nb_procs);
    const std::time_t t_pilot_end = std::time(nullptr);
    pilot = false;
    return t_pilot_end;
}

void compute_thresholds(const RunSettings& settings, int J, long long nb_pilot, std::time_t t_pilot_start,
                        std::time_t t_pilot_end) {
    nbreps = clamp_count(main_run_minimum(settings.nb_final, settings.ratio));
    rep = 0;
    last_printf = 0;
    std::cout << "\n\nCalculation, it should take about "
              << estimated_minutes(static_cast<long long>(t_pilot_end - t_pilot_start)) << " minutes..." << std::endl;
    const long long k = threshold_index(nb_pilot, settings.ratio);
    quantile_fis.assign(J, 0.0);
    for (int j = 0; j < J; ++j) {
        nb_fis[j] = 0;
        quantile_fis[j] = value_at_rank(v_dist_fis[j], k);
    }
    quantile_fst.assign(J, 0.0);
    for (int j = 0; j < J; ++j) {
        nb_fst[j] = 0;
        quantile_fst[j] = value_at_rank(v_dist_fst[j], k);
    }
}

std::time_t main_run(const RunSettings& settings, const ObservedData& obs) {
    run_settings = &settings;
    run_data = &obs;
    const std::time_t t_start = std::time(nullptr);
    run_workers(settings.nb_procs);
    return t_start;
}

void close_sample_files(const OutputNames& names) {
    if (write_failed.load())
        report_write_failure(sample_file_name(names, failed_write.kind, failed_write.population + 1), SAMPLE_FILE,
                             failed_write.reason);
    const int J = static_cast<int>(outfile_fis.size());
    for (int j = 0; j < J; ++j) finish_output(outfile_fis[j], sample_file_name(names, FIS_SAMPLES, j + 1), SAMPLE_FILE);
    for (int j = 0; j < J; ++j) finish_output(outfile_fst[j], sample_file_name(names, FST_SAMPLES, j + 1), SAMPLE_FILE);
}

AbcThresholds run_abc(const RunSettings& settings, const ObservedData& obs, const OutputNames& names) {
    AbcThresholds result;
    result.nb_pilot = pilot_replicates(settings.nb_final, settings.ratio);
    allocate_run_objects(settings, obs.J, result.nb_pilot);
    open_sample_files(names, obs.J);
    const std::time_t t_pilot_start = std::time(nullptr);
    const std::time_t t_pilot_end = pilot_run(settings, obs, result.nb_pilot);
    compute_thresholds(settings, obs.J, result.nb_pilot, t_pilot_start, t_pilot_end);
    result.t_start = main_run(settings, obs);
    close_sample_files(names);
    result.quantile_fis = quantile_fis;
    result.quantile_fst = quantile_fst;
    return result;
}
