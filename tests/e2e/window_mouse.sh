#!/bin/bash
# Runs on an X server of its own (own_x_server.sh, a 24-bit screen) in the
# player's working directory:
# starts the player with the given arguments and the show, then works the
# control bar with the mouse as a person does: moves it in (the bar shows),
# presses the pause button, drags the timeline from $QB_X1 to $QB_X2 (at row
# $QB_Y of the window), steps a frame with the period key, and presses the
# glasses button. After each step it takes screenshots (F12) until one is
# the expected picture $QB_EXPECTED/N.png, or gives up after a bound. Then,
# still paused (the bar stays), it reads the window's row $QB_TRACK_ROW off
# the screen: the timeline must be there, white where played from column
# $QB_PLAYED_X, grey ahead at $QB_AHEAD_X. Every wait is a poll with a bound.
# Our notes go to stderr: "step N matched", "step N never matched", "the bar
# is on the screen".
: "${QB_EXPECTED:?the folder of the expected pictures}"
. "$(dirname "$0")/player_polls.sh"
log=$(mktemp)
player_log=1
# The mouse to (x, y) of the player's window.
win=
to() { xdotool mousemove --window "$win" "$1" "$2"; }

start_player "$@" || echo "no window within 30 s" >&2
start_show || echo "no screenshot while playing" >&2
shots=$(screenshots)
win=$(xdotool search --onlyvisible --name "$QB_WINDOW_TITLE" | tail -1)
to 320 200
to "$QB_PLAY_X" "$QB_PLAY_Y"
xdotool click 1                                # paused
to "$QB_X1" "$QB_Y"
xdotool mousedown 1
to $(((QB_X1 + QB_X2) / 2)) "$QB_Y"
to "$QB_X2" "$QB_Y"
xdotool mouseup 1                              # the timeline dragged
expect 0
xdotool key period                             # a frame on
expect 1
to "$QB_GLASSES_X" "$QB_GLASSES_Y"
xdotool click 1                                # red/cyan glasses
expect 2

# The bar as the screen shows it: one row of the window, without the cursor.
eval "$(xdotool getwindowgeometry --shell "$win")"
pixel() { # the colour at column $1 of the row, as r,g,b
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 640x1 -i "$DISPLAY+$X,$((Y + QB_TRACK_ROW))" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | od -An -tu1 -v -w3 | sed -n "$(($1 + 1))p" | tr -s ' ' ',' | sed 's/^,//'
}
bar_shown() { [ "$(pixel "$QB_PLAYED_X")" = "255,255,255" ] && [ "$(pixel "$QB_AHEAD_X")" = "96,96,96" ]; }
if poll 50 bar_shown; then
  echo "the bar is on the screen" >&2
else
  echo "no bar on the screen: played $(pixel "$QB_PLAYED_X"), ahead $(pixel "$QB_AHEAD_X")" >&2
fi
escape_and_wait
code=$?
cat "$log" >&2
rm -f "$log"
exit $code
