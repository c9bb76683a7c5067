#!/usr/bin/env bash
# Installs what is needed, builds a release build and runs zorvirun on the
# bundled examples; the results are written to example-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target zorvirun
mkdir -p example-output
./build/engine/zorvirun -nprocs "$(nproc)" -od example-output/ -s stats.txt -convert examples/alleles.txt
ls -l example-output
