// Console progress of the two simulation runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Pilot run: tickets handed out, in percent of the pilot's tickets.
int pilot_percentage(int32_t rep, int32_t nbreps);

// Main run: the smallest acceptance count of either parameter over every
// population, capped at nb_final, in percent of nb_final.
int main_percentage(int nb_final, const std::vector<std::atomic<int32_t>>& nb_fis,
                    const std::vector<std::atomic<int32_t>>& nb_fst);

// Minutes the main run should take, from the pilot run's whole seconds.
long long estimated_minutes(long long pilot_seconds);
