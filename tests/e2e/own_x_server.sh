#!/bin/bash
# own_x_server.sh [-s 'SERVER ARGS'] COMMAND [ARGS...]
# Runs COMMAND on a bare X server of its own (Xvfb, a 1280x1024x24 screen
# unless -s says otherwise) and ends the server after it; COMMAND's exit
# status is ours, 125 if the server did not start within 10 s. COMMAND
# finds the server's process in $QB_X_SERVER (to end it under a player).
# The server picks a free display number itself (-displayfd) once it takes
# connections. `xvfb-run -a` let two tests started together pick the same
# number: one then played on the other's server, which went away under it.
server_args=(-screen 0 1280x1024x24)
if [ "${1:-}" = -s ]; then
  read -r -a server_args <<<"$2"
  shift 2
fi
numbers=$(mktemp)
Xvfb -displayfd 3 "${server_args[@]}" -nolisten tcp 3>"$numbers" 2>/dev/null &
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
# Answering, before anything is run on it.
for _ in $(seq 1 100); do
  xdpyinfo -display ":$number" >/dev/null 2>&1 && break
  sleep 0.1
done
DISPLAY=":$number" QB_X_SERVER=$server "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
