#!/bin/bash
# Runs under xvfb-run: starts the player with the given arguments, waits for
# its window, presses a key to end the key wait, lets it play for two
# seconds, presses Escape and passes on the player's exit code. The player's
# stdout is ours; our notes go to stderr.
"$@" &
pid=$!
for _ in $(seq 1 300); do
  xdotool search --name "Quellbrand - Zentrik Volkaroo" >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
xdotool key space
sleep 2
xdotool key Escape && echo "escape sent" >&2
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "still playing 10 s after Escape" >&2
  kill "$pid"
fi
wait "$pid"
