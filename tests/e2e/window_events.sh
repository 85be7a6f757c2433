#!/bin/bash
# Runs on an X server of its own (own_x_server.sh): plays the show (the player's command line after the
# first argument, the folder to play in), then puts its window through what
# a desktop does to it: hidden and shown again (what minimising does; a bare
# X server has no window manager to iconify it), the focus taken by another
# window and given back, and a resize. After each, F12 must bring a new
# screenshot, which the player writes only from a picture it presented: the
# show is still playing and reaching the screen. Then Escape, and the
# player's exit code is ours. A display mode change cannot be made on Xvfb
# (it offers one fixed mode); the resize takes the same path through the
# letterbox. Every wait is a poll with a bound; our notes go to stderr.
set -u
cd "$1" || exit 2
shift
title="Quellbrand - Zentrik Volkaroo"
win=
"$@" &
pid=$!
thief=

note() { echo "window-events: $*" >&2; }
fail() {
  note "FAILED: $*"
  [ -n "$thief" ] && kill "$thief" 2>/dev/null
  kill "$pid" 2>/dev/null
  wait "$pid"
  exit 1
}
# until COMMAND succeeds, for at most 15 s, while the player runs
until_true() {
  local i
  for i in $(seq 1 300); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# (a window found may not be mapped yet: the request is repeated)
take_focus() { xdotool windowfocus "$1" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus() { until_true take_focus "$1"; }
count() { ls quellbrand-*.png 2>/dev/null | wc -l; }
more_than() { [ "$(count)" -gt "$1" ]; }
# F12, then a new screenshot must appear
screenshot() {
  local before
  before=$(count)
  focus "$win" || fail "the window did not get the focus back ($1)"
  xdotool key F12
  until_true more_than "$before" || fail "no screenshot after $1: the show is not presenting"
  note "presenting after $1"
}

# Our own window (another test's player may share the display). SDL may
# replace the first window it makes (to give it OpenGL), so until the show
# runs the window is looked for afresh each time.
find_window() { win=$(xdotool search --pid "$pid" --name "$title" 2>/dev/null | tail -1); [ -n "$win" ]; }
# A key pressed before the player remembers the keyboard's state (just after
# its window opens) does not start the show: press again until it has.
started=
for _ in $(seq 1 30); do
  if find_window && take_focus "$win"; then
    xdotool key space F12
    for _ in $(seq 1 10); do
      more_than 0 && started=1 && break 2
      sleep 0.05
    done
  else
    sleep 0.5
  fi
  kill -0 "$pid" 2>/dev/null || break
done
[ -n "$started" ] || fail "the show did not start"
find_window || fail "the window went away"
note "presenting after the start"

xdotool windowunmap --sync "$win" || fail "cannot hide the window"
kill -0 "$pid" 2>/dev/null || fail "the player ended while hidden"
xdotool windowmap --sync "$win" || fail "cannot show the window"
screenshot "hidden and shown again"

xmessage -geometry +0+0 "focus thief" &
thief=$!
until_true xdotool search --name "^xmessage$" || fail "no second window to take the focus"
focus "$(xdotool search --name "^xmessage$" | head -1)" || fail "the second window did not take the focus"
kill -0 "$pid" 2>/dev/null || fail "the player ended without the focus"
kill "$thief"
thief=
screenshot "the focus lost and given back"

geometry() { xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p'; }
resized() { [ "$(geometry)" != "$before" ]; }
before=$(geometry)
xdotool windowsize "$win" 900 500 || fail "cannot resize the window"
until_true resized
note "resized from $before to $(geometry)"
screenshot "a resize"

xdotool key Escape
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  fail "still playing 10 s after Escape"
fi
wait "$pid"
