#!/bin/bash
# xvfb_run.sh [-s 'SERVER OPTIONS'] COMMAND [ARG...]: runs COMMAND on a fresh
# Xvfb server of its own and exits with COMMAND's status.
# The server picks a free display number itself (-displayfd: it binds the
# first free one and then writes its number), so tests started at once never
# meet on one display, as they could when each chose a number that looked free
# and then started a server on it. COMMAND gets DISPLAY and an XAUTHORITY file
# holding a fresh cookie (the server admits only clients that show it).
# Status 70 when the server could not be started (its output then goes to
# stderr); the server is ended when COMMAND ends or this script is signalled.
set -u
options=""
if [ "${1:-}" = "-s" ]; then
  options=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: xvfb_run.sh [-s 'SERVER OPTIONS'] COMMAND [ARG...]" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb_run.XXXXXX") || exit 70
server=""
child=""
cleanup() {
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap 'cleanup; exit 129' HUP
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

# The server reads every cookie in its -auth file, whatever display it is
# written for; the client's entry for the real number is added once known.
cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$dir/Xauthority"
if ! xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>"$dir/xauth.err"; then
  echo "xvfb_run.sh: xauth failed: $(cat "$dir/xauth.err")" >&2
  cleanup
  exit 70
fi

mkfifo "$dir/displayfd" || { cleanup; exit 70; }
# -noreset: the server stays as it is when its last client leaves (a tool's
# query ending before the game connects), rather than starting over while the
# game's connection may be on its way.
# shellcheck disable=SC2086  # the options are words for the server
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$XAUTHORITY" $options 3>"$dir/displayfd" 2>"$dir/xvfb.err" &
server=$!
# The number comes once the server listens; a server that dies first closes
# the pipe and the read ends empty. The limit only catches one that hangs.
display=""
read -r -t 120 display <"$dir/displayfd"
case "$display" in
  '' | *[!0-9]*)
    echo "xvfb_run.sh: Xvfb did not start${display:+ (it wrote \"$display\")}: $(tail -n 5 "$dir/xvfb.err")" >&2
    cleanup
    exit 70
    ;;
esac
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
export DISPLAY=":$display"

# In the background (with this script's input) so that a signal to this
# script ends the wait at once: its trap ends the command and the server.
"$@" <&0 &
child=$!
wait "$child"
status=$?
child=""
cleanup
exit "$status"
