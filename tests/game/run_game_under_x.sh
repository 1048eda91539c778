#!/bin/sh
# run_game_under_x.sh GAME DIR STEP...: starts the game in DIR on the current X
# display (its output goes to DIR/out.txt), waits for its window, gives it the
# keyboard focus, then runs each STEP: "sleep SECONDS" waits, "until SECONDS
# TEXT" waits until the game has written TEXT (for SECONDS at most), "count
# SECONDS N TEXT" until it has written N lines holding TEXT, "exit SECONDS"
# until the game has ended by itself, "shot
# SECONDS FILE CHECK" takes screenshots of the whole screen into FILE (with
# ImageMagick's import) until the shell command CHECK succeeds (for SECONDS at
# most), "text TEXT" types TEXT as it stands (spaces and all) with xdotool
# type, "term SECONDS" sends SIGTERM and waits SECONDS at most for the game to
# end (else it is killed and the status is 5), "press SECONDS TEXT" presses
# the first mouse button where the mouse is and holds it once the game has
# written TEXT (see below), anything else is an xdotool command line, in which
# WINDOW stands for the game's window.
# Finally the game is stopped with SIGTERM; the exit status is the game's (3
# when its window never appeared or the X server never answered, 4 when it had to be killed, 6 when the window
# never got the keyboard focus, 7 when xdotool is missing: then the game is not
# started). Every xdotool
# call has a time limit, so nothing here waits for ever.
game=$1
dir=$2
shift 2
cd "$dir" || exit 2
# Without xdotool no window can be found: that is the cause, said at once.
if ! command -v xdotool >/dev/null 2>&1; then
  echo "missing xdotool: install the Debian package xdotool (./build.sh test installs the test packages)" > harness.txt
  exit 7
fi
# The X server answers before the game starts (60 s at most): the game is
# held to the X11 driver, and one that cannot reach the server ends at once
# saying so, rather than running unseen on another driver.
end=$(($(date +%s) + 60))
until timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1; do
  if [ "$(date +%s)" -ge "$end" ]; then
    echo "the X server on $DISPLAY never answered" > harness.txt
    exit 3
  fi
  sleep 0.1
done
# Whether the game is still running (an ended child stays a zombie until it is
# waited for, and kill -0 still reaches it).
running() {
  state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}
start() {
  SDL_VIDEODRIVER=x11 "$game" > out.txt 2>&1 &
  pid=$!
}
start

stop() {
  kill -TERM "$pid" 2>/dev/null
  n=0
  while running && [ "$n" -lt 200 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  if running; then
    kill -KILL "$pid"
    wait "$pid"
    exit 4
  fi
  wait "$pid"
}

# Windows come and go while the game starts (a search can meet one that is
# gone and fail): search again until the game's window is there.
# A loaded machine may take long to start it: the search ends on the window,
# or after 180 s.
# A game that could not reach the X server (a connection refused on a loaded
# machine) is started once more, its first output kept in out.first.txt.
wid=""
tries=2
end=$(($(date +%s) + 180))
while [ -z "$wid" ] && [ "$(date +%s)" -lt "$end" ]; do
  if ! running; then
    tries=$((tries - 1))
    grep -q 'SDL video failed' out.txt 2>/dev/null && [ "$tries" -gt 0 ] || break
    wait "$pid"
    mv out.txt out.first.txt
    start
  fi
  wid=$(timeout 5 xdotool search --onlyvisible --name 'Marrow Bright' 2>/dev/null | head -n 1)
  [ -n "$wid" ] || sleep 0.1
done
if [ -z "$wid" ]; then
  if running; then
    echo "the game's window never showed" > harness.txt
  else
    echo "the game ended before its window showed: $(tail -n 3 out.txt | tr '\n' ' ')" > harness.txt
  fi
  stop
  exit 3
fi
# The keyboard focus is an event to wait for: ask for it until the X server
# reports the game's window as the focused one (for 60 s at most). Without it
# no key can reach the game, so the run ends there with its own status (6)
# and the reason in DIR/harness.txt.
focused=""
end=$(($(date +%s) + 60))
while :; do
  timeout 5 xdotool windowfocus "$wid" 2>/dev/null
  if [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; then
    focused=1
    break
  fi
  [ "$(date +%s)" -lt "$end" ] || break
  sleep 0.2
done
if [ -z "$focused" ]; then
  echo "the game's window never got the keyboard focus" > harness.txt
  stop
  exit 6
fi
# A few frames with the focus before the first step.
sleep 0.5
for step in "$@"; do
  case "$step" in
    sleep\ *) sleep "${step#sleep }" ;;
    until\ *)
      rest=${step#until }
      limit=${rest%% *}
      text=${rest#* }
      n=0
      while ! grep -qF -- "$text" out.txt && [ "$n" -lt $((limit * 10)) ]; do
        sleep 0.1
        n=$((n + 1))
      done
      ;;
    count\ *)
      rest=${step#count }
      limit=${rest%% *}
      rest=${rest#* }
      want=${rest%% *}
      text=${rest#* }
      n=0
      while [ "$(grep -cF -- "$text" out.txt)" -lt "$want" ] && [ "$n" -lt $((limit * 10)) ]; do
        sleep 0.1
        n=$((n + 1))
      done
      ;;
    exit\ *)
      limit=${step#exit }
      n=0
      # An ended game stays a zombie ("Z") until stop waits for it.
      while state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) &&
        [ -n "$state" ] && [ "$state" != Z ] && [ "$n" -lt $((limit * 10)) ]; do
        sleep 0.1
        n=$((n + 1))
      done
      ;;
    shot\ *)
      rest=${step#shot }
      limit=${rest%% *}
      rest=${rest#* }
      file=${rest%% *}
      check=${rest#* }
      end=$(($(date +%s) + limit))
      until timeout 60 import -window root "$file" 2>/dev/null && sh -c "$check"; do
        [ "$(date +%s)" -lt "$end" ] || break
        sleep 0.5
      done
      ;;
    press\ *)
      # The debug GUI gives a press to what lay under the mouse in the frame
      # before: a press that reaches the game in the same frame as the move
      # that brought the mouse there goes past the window. So a press the game
      # has not answered with TEXT within two seconds is let go and made again,
      # until TEXT comes (for SECONDS at most).
      rest=${step#press }
      limit=${rest%% *}
      text=${rest#* }
      end=$(($(date +%s) + limit))
      while :; do
        timeout 10 xdotool mousedown 1
        n=0
        while ! grep -qF -- "$text" out.txt && [ "$n" -lt 20 ]; do
          sleep 0.1
          n=$((n + 1))
        done
        grep -qF -- "$text" out.txt && break
        timeout 10 xdotool mouseup 1
        [ "$(date +%s)" -lt "$end" ] || break
      done
      ;;
    text\ *) timeout 60 xdotool type --delay 50 "${step#text }" ;;
    term\ *)
      limit=${step#term }
      kill -TERM "$pid" 2>/dev/null
      n=0
      while state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) &&
        [ -n "$state" ] && [ "$state" != Z ] && [ "$n" -lt $((limit * 10)) ]; do
        sleep 0.1
        n=$((n + 1))
      done
      if kill -0 "$pid" 2>/dev/null && [ "$state" != Z ]; then
        kill -KILL "$pid"
        wait "$pid"
        exit 5
      fi
      ;;
    *) timeout 10 xdotool $(printf '%s' "$step" | sed "s/WINDOW/$wid/g") ;;
  esac
done
sleep 0.5
stop
