// The small settings and observed data that the tests of the runs share.
#pragma once

#include "observed.h"
#include "reader.h"
#include "settings.h"

namespace runs_fixture {

// A tiny input: I loci, J populations, ten individuals each, varied bands.
inline ObservedData tiny_data(int I, int J, const RunSettings& settings) {
    ObservedData obs;
    obs.I = I;
    obs.J = J;
    for (int j = 0; j < J; ++j)
        for (int i = 0; i < I; ++i) {
            obs.at(j, i).nb_indiv = 10;
            obs.at(j, i).nb_band = (3 * i + 5 * j + 1) % 11;
        }
    compute_observed_stats(obs, settings);
    return obs;
}

inline RunSettings tiny_settings(int nb_procs, double ratio = 0.1) {
    RunSettings settings;
    settings.nb_class_fis = 3;
    settings.nb_class_fst = 4;
    settings.nb_final = 20;
    settings.ratio = ratio;
    settings.nb_procs = nb_procs;
    return settings;
}

}  // namespace runs_fixture
