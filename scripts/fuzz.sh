#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz) and fuzzes each target for the
# given number of seconds, one after the other:
#
#   bash scripts/fuzz.sh 30                 every target for 30 s
#   bash scripts/fuzz.sh 300 reader         one target for 5 minutes
#
# Targets: reader, command_line, options_file. Each starts from its seed
# corpus in tests/fuzz/corpus/<target>; new inputs go to
# build-fuzz/corpus/<target>, so the seeds in the repository stay as they are.
# A crash, leak, time-out (10 s per input) or sanitizer report stops the
# target, keeps the input in build-fuzz/artifacts/<target>/ and fails the
# script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: $0 SECONDS [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reader command_line options_file)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZORVI_SANITIZE=address -DZORVI_FUZZ=ON > build-fuzz.log 2>&1 || { cat build-fuzz.log; exit 1; }
rm -f build-fuzz.log
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t" "build-fuzz/artifacts/$t"
    echo "=== fuzzing $t for $seconds s"
    if ! "build-fuzz/tests/fuzz/fuzz_$t" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
            -dict="tests/fuzz/$t.dict" -print_final_stats=1 \
            -artifact_prefix="build-fuzz/artifacts/$t/" \
            "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" 2> "build-fuzz/fuzz-$t.log"; then
        tail -n 60 "build-fuzz/fuzz-$t.log"
        echo "=== $t: FAILED, reproducer in build-fuzz/artifacts/$t/"
        status=1
    else
        grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "build-fuzz/fuzz-$t.log" || true
        echo "=== $t: no finding"
    fi
done
exit "$status"
