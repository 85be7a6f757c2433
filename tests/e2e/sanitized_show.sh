#!/bin/bash
# The whole show under AddressSanitizer and UndefinedBehaviorSanitizer: every
# frame of a 20-per-second schedule (5,359 frames and the closing picture)
# hashed by the instrumented player and by the release player of the same
# tree, side by side. Any report of the sanitizers ends the instrumented run
# with a failure; any frame whose hash differs between the two builds fails
# too (a read of uninitialised or freed memory that happens to pass, or code
# the instrumentation changes).
#   sanitized_show.sh SANITIZED_PLAYER RELEASE_PLAYER PACK
# Exits 77 (skipped) without the release player or its pack.
set -uo pipefail
sanitized=$1
release=$2
pack=$3
if [ ! -x "$release" ] || [ ! -e "$pack/.complete" ]; then
  echo "no release player ($release) or data pack ($pack): build and test the release tree first" >&2
  exit 77
fi
ticks=$(seq -s, 0 5 26790),30000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # run NAME PLAYER: the TICK HASH lines in $work/NAME
  local start=$SECONDS
  "$2" --data "$pack" --fps 20 --hash "$ticks" >"$work/$1.out" 2>"$work/$1.err"
  local code=$?
  grep -E '^[0-9]+ [0-9a-f]{16}$' "$work/$1.out" >"$work/$1" || true
  echo "$1: exit $code, $(wc -l <"$work/$1") hashes in $((SECONDS - start)) s" >&2
  return $code
}

run release "$release" &
releasePid=$!
run sanitized "$sanitized"
sanitizedCode=$?
wait "$releasePid"
releaseCode=$?

status=0
if [ "$sanitizedCode" != 0 ]; then
  echo "the instrumented player failed ($sanitizedCode):" >&2
  tail -40 "$work/sanitized.err" >&2
  status=1
fi
if [ "$releaseCode" != 0 ]; then
  echo "the release player failed ($releaseCode):" >&2
  tail -5 "$work/release.err" >&2
  status=1
fi
expected=$(($(tr -cd , <<<"$ticks" | wc -c) + 1))
for build in release sanitized; do
  if [ "$(wc -l <"$work/$build")" != "$expected" ]; then
    echo "$build: $(wc -l <"$work/$build") hashes for $expected ticks" >&2
    status=1
  fi
done
if ! cmp -s "$work/release" "$work/sanitized"; then
  echo "frames that differ between the builds (tick, release hash, instrumented hash):" >&2
  paste -d' ' "$work/release" "$work/sanitized" | awk '$2 != $4 { print $1, $2, $4 }' | head -20 >&2
  status=1
fi
[ "$status" = 0 ] && echo "the whole show: $expected frames alike in both builds, no sanitizer report" >&2
exit "$status"
