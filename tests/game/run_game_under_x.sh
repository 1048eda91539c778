#!/bin/sh
# run_game_under_x.sh GAME DIR STEP...: starts the game in DIR on the current X
# display (its output goes to DIR/out.txt), waits for its window, gives it the
# keyboard focus, then runs each STEP: "sleep SECONDS" waits, anything else is
# an xdotool command line, in which WINDOW stands for the game's window. Finally the game is stopped with SIGTERM; the exit
# status is the game's (3 when its window never appeared).
game=$1
dir=$2
shift 2
cd "$dir" || exit 2
"$game" > out.txt 2>&1 &
pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'Marrow Bright' | head -n 1)
if [ -z "$wid" ]; then
  kill -TERM "$pid"
  wait "$pid"
  exit 3
fi
xdotool windowfocus --sync "$wid"
# A few frames with the focus before the first step.
sleep 0.5
for step in "$@"; do
  case "$step" in
    sleep\ *) sleep "${step#sleep }" ;;
    *) xdotool $(printf '%s' "$step" | sed "s/WINDOW/$wid/g") ;;
  esac
done
sleep 0.5
kill -TERM "$pid"
wait "$pid"
