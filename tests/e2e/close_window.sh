#!/bin/bash
# Runs on an X server of its own (own_x_server.sh) in a folder of its own: starts the player with the
# arguments after the first, brings it to the phase the first names, and
# there sends its window a close request ($QB_CLOSE_REQUEST), as a window
# manager's close button does:
#   opening  as soon as the window is shown (the opening picture, while the
#            scenes are prepared or in the key wait)
#   show     while the show plays
#   paused   with the show paused
# The player must then end by itself; its exit code is ours. Every wait is a
# poll with a bound; our notes go to stderr.
: "${QB_CLOSE_REQUEST:?the program that sends a close request}"
phase=$1
shift
. "$(dirname "$0")/player_polls.sh"
start_player "$@" || echo "no window within 30 s" >&2
case "$phase" in
  show | paused) start_show || echo "the show did not start" >&2 ;;
esac
if [ "$phase" = paused ]; then
  # Space, then a picture presented after it (F12): paused from then on.
  before=$(screenshots)
  xdotool key space F12
  poll 50 more_than "$before" || echo "no picture presented after the pause" >&2
fi
# To every window of the title: SDL may replace the first window it makes
# (to give it OpenGL), and a request to that one is lost with it. Again
# after 2 s while the player runs, at most 5 times.
sent=
for ((round = 0; round < 5; ++round)); do
  for win in $(xdotool search --name "$QB_WINDOW_TITLE" 2>/dev/null); do
    "$QB_CLOSE_REQUEST" "$win" 2>/dev/null && [ -z "$sent" ] && sent=1 && echo "close requested ($phase)" >&2
  done
  poll 20 ended
  ended && break
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running 10 s after the close request" >&2
  kill "$pid"
fi
wait "$pid"
