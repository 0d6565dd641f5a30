#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the normal build, then the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

export ALSOFT_DRIVERS=null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
jobs=${TARN_JOBS:-$(nproc)}
# Pictures that window tests take (model sheets, arenas, menus) are kept here for people to see.
export TARN_TEST_ARTIFACTS=${TARN_TEST_ARTIFACTS:-$root/build/artifacts}

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON
mkdir -p "$TARN_TEST_ARTIFACTS"

status=0
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE "window|nosan") || status=1
(cd build && ctest --output-on-failure -j "$jobs") || status=1
exit $status
