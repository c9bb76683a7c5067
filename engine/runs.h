// The two simulation runs of one input file and what joins them: the pilot
// run, which records how far the statistics of its replicates lie from the
// observed ones; the acceptance thresholds taken from those distances; and
// the main run, which writes every accepted value with its distance and its
// centred statistics to the population's sample file. The replicates are
// simulated on worker threads running `start`; the driver's thread only
// prepares, creates and joins them.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <vector>

#include "observed.h"
#include "output_names.h"
#include "settings.h"

struct AbcThresholds {
    long long nb_pilot = 0;             // pilot replicates
    std::vector<double> quantile_fis;  // per population, squared distances
    std::vector<double> quantile_fst;
    std::time_t t_start = 0;            // when the main run began: the job time counts from here
};

// The whole simulation of one input file: allocates the run objects, opens
// the sample files (a file that cannot be created ends the process with
// status 1), runs the pilot run, the thresholds (whose time estimate counts
// from just before the pilot run) and the main run, and closes the sample
// files (a write that failed ends the process with status 1).
AbcThresholds run_abc(const RunSettings& settings, const ObservedData& obs, const OutputNames& names);

// --- the steps of run_abc ------------------------------------------------

// Sizes the run objects of a file with J populations and nb_pilot pilot
// replicates per population.
void allocate_run_objects(const RunSettings& settings, int J, long long nb_pilot);
void open_sample_files(const OutputNames& names, int J);
// Returns the time at which the pilot run ended.
std::time_t pilot_run(const RunSettings& settings, const ObservedData& obs, long long nb_pilot);
void compute_thresholds(const RunSettings& settings, int J, long long nb_pilot, std::time_t t_pilot_start,
                        std::time_t t_pilot_end);
// Returns the time at which the main run began.
std::time_t main_run(const RunSettings& settings, const ObservedData& obs);
// A write that failed during the main run, or at the closing, ends the
// process with status 1 and the file's name and the system's reason.
void close_sample_files(const OutputNames& names);

// The worker-thread function; ignores its argument and returns null. A
// failed allocation sets out_of_memory, and the run that created the worker
// then throws std::bad_alloc once every worker has ended. A write to a
// sample file that fails sets write_failed: the workers stop, and
// close_sample_files reports it.
void* start(void*);

// The first write to a sample file that failed in the current run: the file
// and the system's reason.
struct FailedWrite {
    const char* kind = FIS_SAMPLES;  // FIS_SAMPLES or FST_SAMPLES
    int population = 0;         // counted from 0
    int reason = 0;             // errno value, 0 when none is known
};

// --- run-wide state, shared by the driver and the workers ------------------
// The driver writes it only while no worker runs. While workers run, rep, the
// pilot slots, the counts and finished change only under mutex_counter;
// last_printf and the progress print only under mutex_gauge; the sample files
// only under mutex_outfile. No thread holds two of the mutexes at once.

extern int32_t nbreps;              // tickets of the current run: a limit (pilot), a minimum (main)
extern std::atomic<int32_t> rep;    // tickets handed out in the current run
extern bool pilot;                  // the pilot run is under way
extern std::atomic<bool> finished;  // every count has reached nb_final
extern std::atomic<bool> out_of_memory;  // a worker could not allocate: the run stops
extern std::atomic<bool> write_failed;   // a write to a sample file failed: the run stops
extern FailedWrite failed_write;         // set with write_failed, under mutex_outfile
extern int32_t last_printf;         // last progress percentage printed

extern std::vector<std::vector<double>> v_dist_fis, v_dist_fst;  // pilot squared distances, per population
extern std::vector<double> quantile_fis, quantile_fst;            // acceptance thresholds
extern std::vector<std::atomic<int32_t>> nb_fis, nb_fst;          // acceptance counts
extern std::vector<std::ofstream> outfile_fis, outfile_fst;       // sample files
extern std::vector<pthread_t> threads;

extern pthread_mutex_t mutex_counter;
extern pthread_mutex_t mutex_outfile;
extern pthread_mutex_t mutex_gauge;
extern pthread_mutex_t mutex_randseed;
