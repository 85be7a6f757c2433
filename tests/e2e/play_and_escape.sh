#!/bin/bash
# Runs on an X server of its own (own_x_server.sh) in a folder of its own: starts the player with the
# given arguments, waits for its window (titled $QB_WINDOW_TITLE), starts the
# show, lets it draw for a while (a fifth of a second of the player's
# processor time), presses Escape and passes on the player's exit code.
# Every wait is a poll with a bound. The player's stdout is ours; our notes
# go to stderr.
. "$(dirname "$0")/player_polls.sh"
# Busy for a fifth of a second of processor time since the start: drawing.
drawing() { (($(cpu_ticks) - started >= $(getconf CLK_TCK) / 5)); }

start_player "$@" || echo "no window within 30 s" >&2
start_show || echo "the show did not start" >&2
started=$(cpu_ticks)
poll 200 drawing || echo "the show drew for less than 0.2 s of processor time in 20 s" >&2
escape_and_wait
