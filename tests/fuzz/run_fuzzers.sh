#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan), replays every kept
# regression input, then fuzzes each target for SECONDS and prints its executions and coverage.
# A crash found is copied into tests/fuzz/regressions/<target>/ to be kept with the sources.
#   decode: the MP3 decoder and its reader callbacks (seeded with the test sounds)
#   icon:   the icon-file parser (seeded with the heart icon)
#   jpeg:   the JPEG decoder path (seeded with the description picture)
#   popup:  the popup menu the window layer builds over arbitrary menus and item states
# Usage: run_fuzzers.sh [SECONDS [TARGET...]]   (default 20 s each, every target; builds in
# $AUTOSHUTDOWN_BUILD/fuzz, else build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decode icon jpeg popup)
out=${AUTOSHUTDOWN_BUILD:-$root/build}/fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$root" -I"$root/src")
text=("$root"/src/services/text/{text,codec,datetime}.cpp)

build() {  # build TARGET SOURCES... [-- LIBRARIES...]
  local target=$1 sources=() libraries=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do sources+=("$1"); shift; done
  [ $# -gt 0 ] && shift && libraries=("$@")
  clang++ "${flags[@]}" "$root/tests/fuzz/${target}_fuzzer.cpp" "${sources[@]}" "${libraries[@]}" \
    -o "$out/${target}_fuzzer"
}

seed() {  # seed TARGET: fills $out/seeds/TARGET
  local dir="$out/seeds/$1"
  mkdir -p "$dir"
  case $1 in
    decode) "$root/tests/audio/make_fixtures.sh" "$dir" >/dev/null; rm -rf "$dir/folder.mp3" ;;
    icon) cp "$root/src/ui/templates/resources/heart.ico" "$dir/" ;;
    jpeg) cp "$root/src/ui/templates/resources/picture.jpg" "$dir/" ;;
    popup) printf '\x05\x00\x11\x15\x11\x51\x00\x00\x00\x01\x00\x02' > "$dir/menu" ;;
  esac
}

for target in "${targets[@]}"; do
  case $target in
    # libmpg123 and libjpeg are the system's, uninstrumented: the fuzzer steers by our side.
    decode) build decode "$root/src/services/audio/mpeg_decoder.cpp" -- $(pkg-config --cflags --libs libmpg123) ;;
    icon) build icon "$root/src/ui/icon_file.cpp" ;;
    jpeg) build jpeg "$root/src/ui/picture.cpp" -- -ljpeg ;;
    # clang knows no GBK execution character set: the few Chinese literals on this path are
    # UTF-8 here, which changes none of the paths taken.
    popup) build popup "$root"/src/ui/{window_layer,look,spin,message_box,icon_file,picture}.cpp "${text[@]}" \
             "$root"/tests/headless/{headless_backend,stall_watch}.cpp -- -ljpeg ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
  esac
  regressions="$root/tests/fuzz/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    echo "== $target: replaying $(ls "$regressions" | wc -l) kept inputs"
    "$out/${target}_fuzzer" "$regressions"/* >/dev/null 2>&1
  fi
  seed "$target"
  mkdir -p "$out/corpus/$target" "$out/crashes/$target"
  echo "== $target: fuzzing for $seconds s"
  status=0
  (cd "$out" && "./${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -max_len=65536 -print_final_stats=1 -artifact_prefix="crashes/$target/" \
     "corpus/$target" "seeds/$target" >"$out/$target.log" 2>&1) || status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$out/$target.log" || true
  if [ "$status" -ne 0 ]; then
    mkdir -p "$regressions"
    cp "$out/crashes/$target"/* "$regressions/" 2>/dev/null || true
    tail -40 "$out/$target.log" >&2
    echo "$target: the fuzzer found a fault; its input is kept in $regressions" >&2
    exit 1
  fi
done
