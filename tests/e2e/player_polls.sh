# Sourced by the window tests' scripts, after they start the player as $pid
# in a folder of their own (its screenshots land there): bounded polls on the
# player and its window.
: "${QB_WINDOW_TITLE:?the title of the player window to wait for}"

# poll TENTHS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, at most TENTHS times; fails if it never did or the player ended.
poll() {
  local tries=$1
  shift
  for ((i = 0; i < tries; ++i)); do
    kill -0 "$pid" 2>/dev/null || return 1
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

window_shown() { xdotool search --onlyvisible --name "$QB_WINDOW_TITLE" >/dev/null 2>&1; }
# Processor time of the player in clock ticks (user + system).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
screenshots() { ls quellbrand-*.png 2>/dev/null | wc -l; }
more_than() { (($(screenshots) > $1)); }

# Starts the show; returns once a picture of it was saved. F12 saves the next
# picture presented, and is a key like any other for the key wait. The
# opening picture is presented once, before the key wait: of two screenshots
# the second is the show's. A key pressed before the player remembers the
# keyboard (while its window is made) does not end the wait, so F12 is
# pressed again whenever a second passes without a new picture, for at most
# a minute (a press too many only saves one picture more).
start_show() {
  local try before
  for ((try = 0; try < 60; ++try)); do
    before=$(screenshots)
    xdotool key F12
    poll 10 more_than "$before" && (($(screenshots) >= 2)) && return 0
  done
  return 1
}

# Presses Escape, gives the player 10 s to end (ending it after that) and
# returns its exit status.
escape_and_wait() {
  xdotool key Escape && echo "escape sent" >&2
  poll 100 ended
  if kill -0 "$pid" 2>/dev/null; then
    echo "still playing 10 s after Escape" >&2
    kill "$pid"
  fi
  wait "$pid"
}

# Screenshots compared with expected pictures, for scripts that keep the
# player's stderr in $log and the expected pictures in $QB_EXPECTED (N.png
# for step N); $shots counts the screenshots taken.
# The player names each screenshot on stderr once it is written.
shot_written() { grep -q "screenshot $shot\$" "$log"; }
# One screenshot; its name in $shot.
take_shot() {
  shots=$((shots + 1))
  shot=$(printf 'quellbrand-%04d.png' "$shots")
  xdotool key F12
  poll 50 shot_written
}
# Screenshots until one is the expected picture of step $1 (at most 20):
# "step N matched" or "step N never matched" on stderr.
expect() {
  for ((try = 0; try < 20; ++try)); do
    take_shot || break
    if cmp -s "$shot" "$QB_EXPECTED/$1.png"; then
      echo "step $1 matched" >&2
      return 0
    fi
  done
  echo "step $1 never matched" >&2
  return 1
}

# start_player COMMAND...: starts the player (its stderr to $log when the
# script sets player_log=1) as $pid and waits up to 30 s for its window.
# On a loaded machine the player's first connection to a fresh Xvfb now and
# then fails though the server answers xdpyinfo just before (SDL: "x11 not
# available"; the player ends at once with 69, before any window): that is
# the test machine's, not the show's, so the player is started once more.
start_player() {
  local try status
  for try in 1 2; do
    if [ "${player_log:-0}" = 1 ]; then "$@" 2>>"$log" & else "$@" & fi
    pid=$!
    poll 300 window_shown && return 0
    kill -0 "$pid" 2>/dev/null && return 1
    wait "$pid"
    status=$?
    echo "the player ended with $status before its window showed" >&2
    [ "$status" = 69 ] && [ "$try" = 1 ] || return 1
    echo "started again on the same X server" >&2
  done
  return 1
}
