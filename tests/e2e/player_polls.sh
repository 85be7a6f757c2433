# Sourced by the window tests' scripts, after they start the player as $pid:
# bounded polls on the player and its window. What is waited for is read
# from the player's processor time (busy while preparing and drawing, idle in
# the key wait).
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
# Idle for the last half second: the preparation is over, the key wait polls.
last=-100
idle_since=0
waiting_for_key() {
  local now
  now=$(cpu_ticks)
  if ((now - last > 1)); then
    last=$now
    idle_since=0
    return 1
  fi
  ((++idle_since >= 5))
}
ended() { ! kill -0 "$pid" 2>/dev/null; }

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
