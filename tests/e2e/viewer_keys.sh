#!/bin/bash
# Runs on an X server of its own (own_x_server.sh) in the player's working directory (its screenshots land
# there): starts the player with the given arguments, starts the show, pauses
# it, then steps through the viewer's seek keys and the glasses key while
# paused. After each step it takes screenshots (F12) until one is the
# expected picture $QB_EXPECTED/N.png, or gives up after a bound; seeking
# while paused draws the new moment once, so each is an exact picture of a
# known tick. Every wait is a poll with a bound. Our notes go to stderr:
# "step N matched", or "step N never matched".
: "${QB_EXPECTED:?the folder of the expected pictures}"
. "$(dirname "$0")/player_polls.sh"
log=$(mktemp)
player_log=1
start_player "$@" || echo "no window within 30 s" >&2
start_show || echo "no screenshot while playing" >&2
shots=$(screenshots)
xdotool key space Home                     # paused, back to the start
expect 0
xdotool key Next Next                      # two scenes on: the sky wipe
expect 1
xdotool key Right Right                    # ten seconds on
expect 2
xdotool key Prior                          # just at a scene's start: the one before
expect 3
xdotool key Left                           # five seconds back
expect 4
xdotool key g                              # red/cyan glasses
expect 5
escape_and_wait
code=$?
cat "$log" >&2
rm -f "$log"
exit $code
