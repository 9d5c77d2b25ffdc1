#!/usr/bin/env bash
# The codec benchmark in one run: builds it, prints throughput and peak RSS of every method
# and effort with the peers' ratios (lzh_codec_bench), then runs the long streaming test
# (a member past 4 GiB through encoder and decoder), which CI skips.
#   bench/lzh_codec/run.sh [MiB]      (default 16)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --preset native -S "$root" >/dev/null
cmake --build --preset native --target lzh_codec_bench lzh_codec_test >/dev/null
"$root/build/native/bench/lzh_codec/lzh_codec_bench" --mib "${1:-16}"
echo
LZH_BIG_TESTS=1 "$root/build/native/tests/native/lzh_codec/lzh_codec_test" --gtest_filter='BigStream.*' --gtest_brief=1
