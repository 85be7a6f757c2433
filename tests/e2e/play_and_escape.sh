#!/bin/bash
# Runs under xvfb-run: starts the player with the given arguments, waits for
# its window (titled $QB_WINDOW_TITLE) and for the key wait, presses a key to
# start the show, lets it draw for a while, presses Escape and passes on the
# player's exit code. Every wait is a poll with a bound; what is waited for is
# read from the player's processor time (busy while preparing and drawing,
# idle in the key wait). The player's stdout is ours; our notes go to stderr.
. "$(dirname "$0")/player_polls.sh"
"$@" &
pid=$!

# Busy for a fifth of a second of processor time since the key: drawing.
drawing() { (($(cpu_ticks) - started >= $(getconf CLK_TCK) / 5)); }

poll 300 window_shown || echo "no window within 30 s" >&2
poll 300 waiting_for_key || echo "the player did not settle into the key wait within 30 s" >&2
started=$(cpu_ticks)
xdotool key space
poll 200 drawing || echo "the show drew for less than 0.2 s of processor time in 20 s" >&2
escape_and_wait
