#!/usr/bin/env bash
# Builds and runs the whole test suite under the sanitizers: with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), and with
# ThreadSanitizer (build-tsan). Any sanitizer report fails its test, and so
# the script.
#
#   bash scripts/sanitize.sh          both
#   bash scripts/sanitize.sh asan     only the AddressSanitizer suite
#   bash scripts/sanitize.sh tsan     only the ThreadSanitizer suite
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
which="${1:-all}"

run_preset() {
    local preset="$1"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
}

case "$which" in
    asan) run_preset asan ;;
    tsan) run_preset tsan ;;
    all) run_preset asan; run_preset tsan ;;
    *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac
