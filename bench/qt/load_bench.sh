#!/usr/bin/env bash
# The program's timing with both cores kept busy by stress-ng: the clock box's delay after each
# second begins, and over 20 targets armed one after the other the requests in each matching
# second and the delay of the first. Prints figures; not a test.
# Usage: load_bench.sh CLOCK_BENCH [TARGETS]
set -euo pipefail
command -v stress-ng >/dev/null || { apt-get -o DPkg::Lock::Timeout=600 update -qq &&
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends stress-ng; }
stress-ng --cpu "$(nproc)" --timeout 600 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
sleep 1
echo "with stress-ng keeping $(nproc) cores busy:"
"$1" 20 "${2:-20}"
