#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan in build-fuzz/ and runs each for
# MINUTES minutes (default 10), starting from its committed corpus in fuzz/corpus/<target>.
# New inputs go to build-fuzz/corpus/<target>, crashing inputs to build-fuzz/findings/<target>;
# a finding, once fixed, is copied into fuzz/corpus/<target> so that scripts/test.sh replays it.
#   fuzz/run.sh [MINUTES [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
[ $# -gt 0 ] && shift
all=(version_text addon_xml package settings_file elf_stamp command_line host_answer library_journal signature_file)
targets=("${@:-${all[@]}}")
scripts/install-deps.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKESTRIO_FUZZ=ON -DKESTRIO_SANITIZE=ON -DKESTRIO_BUILD_TESTS=OFF -DKESTRIO_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The host answers travel over loopback in a network namespace of their own where the system
# allows one (as root, or through a user namespace); elsewhere over the machine's loopback.
isolated() {
  if unshare -rn true 2>/dev/null; then
    unshare -rn sh -c 'ip link set lo up && exec "$@"' isolated "$@"
  elif [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    unshare -n sh -c 'ip link set lo up && exec "$@"' isolated "$@"
  else
    echo "no network namespace here: the host answers use the machine's loopback" >&2
    "$@"
  fi
}

status=0
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
  command=("build-fuzz/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) -max_len=65536 -timeout=20
           -rss_limit_mb=3072 -print_final_stats=1 "-artifact_prefix=build-fuzz/findings/$target/"
           "build-fuzz/corpus/$target" "fuzz/corpus/$target")
  echo "== $target: $minutes min"
  if [ "$target" = library_journal ]; then
    # its read-only sandbox keeps these writable for libFuzzer
    KESTRIO_FUZZ_WRITABLE="$PWD/build-fuzz/corpus/$target:$PWD/build-fuzz/findings/$target" "${command[@]}" || status=1
  elif [ "$target" = host_answer ]; then
    NO_PROXY=127.0.0.1 no_proxy=127.0.0.1 isolated "${command[@]}" || status=1
  else
    "${command[@]}" || status=1
  fi
done
exit $status
