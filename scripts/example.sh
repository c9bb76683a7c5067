#!/usr/bin/env bash
# Installs what is needed, builds a release build and runs zorvirun with its
# default settings on the bundled examples, one worker thread per core; the
# results are written to example-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target zorvirun
mkdir -p example-output
./build/bin/zorvirun -nprocs "$(nproc)" -od example-output/ -s stats.txt -convert \
    examples/alleles.txt examples/medium-10pops-200loci.txt
ls -l example-output
