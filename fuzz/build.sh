#!/usr/bin/env bash
# Builds the libFuzzer target for the body-format reader with clang, ASan and UBSan into build-fuzz/.
#   fuzz/build.sh              build only
#   fuzz/build.sh run [SECS]   build, then fuzz for SECS seconds (default 1200); the corpus grows in
#                              fuzz/corpus-work/, crashers land in fuzz/artifacts/ (copy each into
#                              tests/richview/fuzz-regressions/)
#   fuzz/build.sh run-query [SECS]  the same for the search box's parser: corpus in fuzz/corpus-query/,
#                              seeded from tests/search/fuzz-regressions/, crashers in fuzz/artifacts-query/
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

missing=()
command -v clang++ >/dev/null || missing+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=(); [ "$(id -u)" = 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build="$root/build-fuzz"
cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j2

if [ "${1:-}" = run ]; then
  secs=${2:-1200}
  corpus="$root/fuzz/corpus-work"
  artifacts="$root/fuzz/artifacts"
  mkdir -p "$corpus" "$artifacts"
  QT_QPA_PLATFORM=offscreen "$build/body_seeds" "$corpus"
  cd "$build"
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/body_reader_fuzzer" "$corpus" \
    -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$artifacts/" -print_final_stats=1
fi

if [ "${1:-}" = run-query ]; then
  secs=${2:-600}
  corpus="$root/fuzz/corpus-query"
  artifacts="$root/fuzz/artifacts-query"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$root"/tests/search/fuzz-regressions/* "$corpus"/
  cd "$build"
  ASAN_OPTIONS=detect_leaks=0 "$build/query_parser_fuzzer" "$corpus" \
    -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$artifacts/" -print_final_stats=1
fi
