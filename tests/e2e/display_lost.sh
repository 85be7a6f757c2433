#!/bin/bash
# Runs in a folder of its own: starts a bare X server of its own with a
# 1024x768 screen, plays on it with the given arguments, starts the show,
# notes the size the player's window was made at, then ends the X server
# under the player, which must end by itself within 10 s; its exit code is
# ours. Every wait is a poll with a bound; our notes go to stderr.
. "$(dirname "$0")/player_polls.sh"
numbers=$(mktemp)
# The server writes its display number to fd 3 once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numbers" 2>/dev/null &
server=$!
for _ in $(seq 1 100); do
  [ -s "$numbers" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
number=$(head -1 "$numbers")
rm -f "$numbers"
if [ -z "$number" ]; then
  echo "the X server did not start within 10 s" >&2
  kill "$server" 2>/dev/null
  exit 125
fi
export DISPLAY=":$number"

"$@" &
pid=$!
poll 300 window_shown || echo "no window within 30 s" >&2
# Playing, the window is the one SDL keeps (it may replace the first).
start_show || echo "the show did not start" >&2
win=$(xdotool search --onlyvisible --name "$QB_WINDOW_TITLE" 2>/dev/null | tail -1)
echo "window $(xdotool getwindowgeometry "$win" 2>/dev/null | sed -n 's/.*Geometry: //p')" >&2
kill "$server"
wait "$server"
echo "X server ended" >&2
poll 100 ended
if kill -0 "$pid" 2>/dev/null; then
  echo "still running 10 s after its X server ended" >&2
  kill -9 "$pid"
fi
wait "$pid"
