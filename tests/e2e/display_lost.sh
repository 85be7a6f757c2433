#!/bin/bash
# Runs in a folder of its own on an X server of its own (own_x_server.sh,
# which names it in $QB_X_SERVER; a 1024x768 screen): plays with the given
# arguments, starts the show, notes the size the player's window was made
# at, then ends the X server under the player, which must end by itself
# within 10 s; its exit code is ours. Every wait is a poll with a bound; our
# notes go to stderr.
. "$(dirname "$0")/player_polls.sh"

start_player "$@" || echo "no window within 30 s" >&2
# Playing, the window is the one SDL keeps (it may replace the first).
start_show || echo "the show did not start" >&2
win=$(xdotool search --onlyvisible --name "$QB_WINDOW_TITLE" 2>/dev/null | tail -1)
echo "window $(xdotool getwindowgeometry "$win" 2>/dev/null | sed -n 's/.*Geometry: //p')" >&2
: "${QB_X_SERVER:?run by own_x_server.sh}"
kill "$QB_X_SERVER"
# Gone, or a zombie: its parent (own_x_server.sh) reaps it only after us.
server_gone() {
  local state
  state=$(awk '{print $3}' "/proc/$QB_X_SERVER/stat" 2>/dev/null)
  [ -z "$state" ] || [ "$state" = Z ]
}
for _ in $(seq 1 100); do
  server_gone && break
  sleep 0.1
done
echo "X server ended" >&2
poll 100 ended
if kill -0 "$pid" 2>/dev/null; then
  echo "still running 10 s after its X server ended" >&2
  kill -9 "$pid"
fi
wait "$pid"
