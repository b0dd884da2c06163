#!/usr/bin/env bash
# The player on a virtual X display (no window manager): window type and states, stacking
# against a file manager's desktop window and a normal window, a screenshot of the default scene,
# suspend, resume, quit, SIGTERM, and replacement by a second player.
#
#   xvfb_test.sh PLAYER FAKE_DESKTOP [RENDER_TOOL [SCENE_FILE]]
set -euo pipefail

player=$1
fake_desktop=$2
render_tool=${3:-}
scene_file=${4:-}
width=320
height=240

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_support.sh"

# ---- The display and a private session ----
start_display "$width" "$height"
# The dialog stays closed so that the screenshot shows the scene.
printf '[General]\nShow%%20dialog=0\n' >"$settings"
# No buses: nothing may be autolaunched, the notification is simply skipped, and the machine's
# screen lock and battery have no say.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"

has_new_window() { local w; w=$(player_window); test -n "$w" && test "$w" != "${1:-}"; }
start_player() { # start_player LOG: sets player_pid and window
    timeout 200 "$player" >"$1" 2>&1 &
    player_pid=$!
    pids+=("$player_pid")
    wait_for 60 has_new_window "${window:-}" || { echo "no player window"; cat "$1"; return 1; }
    window=$(player_window)
}
# Stacking order, bottom first, of the root's mapped children.
stacking() { xwininfo -root -children | awk '/^ +0x/ {print $1}' | tac; }
position_of() { stacking | grep -n -i -x "$(printf '0x%x' "$1")" | cut -d: -f1; }
is_viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_viewable "$1"; }
mean_colour() { # mean_colour PNG GEOMETRY -> "r g b" in 0..1
    convert "$1" -crop "$2" +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# ---- Start ----
window=""
start_player "$work/player1.log"
first_pid=$player_pid
first_window=$window
# The player itself, not the timeout that runs it.
first_player=$(pgrep -P "$first_pid" | head -n1)
echo "player window $window on $DISPLAY"

type=$(xprop -id "$window" _NET_WM_WINDOW_TYPE)
states=$(xprop -id "$window" _NET_WM_STATE)
check "window type is desktop" grep -q '_NET_WM_WINDOW_TYPE_DESKTOP' <<<"$type"
for state in BELOW STICKY SKIP_TASKBAR SKIP_PAGER; do
    check "state $state" grep -q "_NET_WM_STATE_$state" <<<"$states"
done
check "on all workspaces" grep -q '= 4294967295' <<<"$(xprop -id "$window" _NET_WM_DESKTOP)"
geometry=$(xwininfo -id "$window")
check "covers the screen" bash -c "grep -q 'Width: $width' <<<'$geometry' && grep -q 'Height: $height' <<<'$geometry' \
    && grep -q 'Absolute upper-left X:  0' <<<'$geometry' && grep -q 'Absolute upper-left Y:  0' <<<'$geometry'"

# ---- Stacking: above a file manager's desktop, below a normal window ----
"$fake_desktop" 0 0 "$width" "$height" >"$work/fake" &
pids+=($!)
wait_for 10 test -s "$work/fake"
fake=$(head -n1 "$work/fake")
sleep 1.5
check "above a desktop window that raised itself" test "$(position_of "$window")" -gt "$(position_of "$fake")"

xlogo -geometry 80x60+230+170 &
pids+=($!)
wait_for 10 bash -c "xdotool search --onlyvisible --class xlogo | grep -q ." || true
logo=$(xdotool search --onlyvisible --class xlogo | head -n1)
xdotool windowraise "$window"
sleep 1.5
check "back below a normal window after being raised" \
    test "$(position_of "$window")" -lt "$(position_of "$logo")"
check "still above the desktop window" test "$(position_of "$window")" -gt "$(position_of "$fake")"

# ---- The default scene on screen ----
sleep 1
import -display "$DISPLAY" -window root "$work/shot.png"
read -r r g b <<<"$(mean_colour "$work/shot.png" 200x150+10+10)"
echo "screenshot mean colour: $r $g $b"
check "screenshot is not black" awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(r + g + b > 0.06) }'
check "screenshot is not the other desktop" awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(g < 0.9 || r + b > 0.3) }'
if [ -n "$render_tool" ]; then
    "$render_tool" --time 1 --size "${width}x${height}" --position fill --out "$work/headless.png"
    read -r hr hg hb <<<"$(mean_colour "$work/headless.png" 200x150+10+10)"
    echo "headless render mean colour: $hr $hg $hb"
    check "screenshot resembles a headless render" awk -v r="$r" -v g="$g" -v b="$b" -v hr="$hr" -v hg="$hg" -v hb="$hb" \
        'function d(x) { return x < 0 ? -x : x } BEGIN { exit !(d(r - hr) + d(g - hg) + d(b - hb) < 0.2) }'
fi

# ---- Suspend and resume ----
check "--suspend is accepted" timeout 20 "$player" --suspend
check "suspended: window unmapped" wait_for 5 is_unmapped "$window"
# Counted once the pause has settled: closing the audio device takes a while on a slow build.
check "suspended player has closed the audio device" \
    wait_for 5 bash -c "! cat /proc/$first_player/task/*/comm | grep -q '^SDLAudio'"
sleep 0.5
before=$(cpu_ticks "$first_player")
sleep 3
after=$(cpu_ticks "$first_player")
echo "CPU while suspended: $((after - before)) ticks in 3 s (1 tick = 10 ms; sampled, so a few ms can show as two)"
check "suspended player does (almost) no work" test $((after - before)) -le 2
check "--resume is accepted" timeout 20 "$player" --resume
check "resumed: window shown" wait_for 5 is_viewable "$window"
sleep 1.5
import -display "$DISPLAY" -window root "$work/resumed.png"
read -r r g b <<<"$(mean_colour "$work/resumed.png" 200x150+10+10)"
echo "after resume mean colour: $r $g $b"
check "scene shows again after resume" awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(r + g + b > 0.06 && (g < 0.9 || r + b > 0.3)) }'

# ---- A second player replaces the first ----
# It draws at twice the window size (scaled down when shown), which the software renderer would
# not choose by itself, and reports its frames.
export CORVANNE_RENDER_SCALE=2 CORVANNE_FRAME_STATS=1
start_player "$work/player2.log" || true
unset CORVANNE_RENDER_SCALE CORVANNE_FRAME_STATS
second_pid=$player_pid
check "the first player ended" wait_for 10 bash -c "! kill -0 $first_pid 2>/dev/null"
check "the second player shows its window" test -n "$window"
check "the second player runs" kill -0 "$second_pid"
check "a new window" test "$window" != "$first_window"
check "frame statistics reported" wait_for 15 grep -q 'frames, interval' "$work/player2.log"
grep 'frames, interval' "$work/player2.log" | head -n1
import -display "$DISPLAY" -window root "$work/doubled.png"
read -r r g b <<<"$(mean_colour "$work/doubled.png" 200x150+10+10)"
echo "doubled back buffer mean colour: $r $g $b"
check "scene shows at render scale 2" awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(r + g + b > 0.06 && (g < 0.9 || r + b > 0.3)) }'

# ---- Quit ----
check "--quit is accepted" timeout 20 "$player" --quit
check "the player ended" wait_for 10 bash -c "! kill -0 $second_pid 2>/dev/null"
check "--quit without a player fails" bash -c "! timeout 20 '$player' --quit 2>/dev/null"

# ---- An ordinary window, and a scene from a file ----
if [ -n "$scene_file" ]; then
    window=""
    timeout 100 "$player" --window --scene "$scene_file" >"$work/player3.log" 2>&1 &
    player_pid=$!
    pids+=("$player_pid")
    check "--window --scene shows a window" wait_for 60 has_new_window ""
    window=$(player_window)
    if [ -n "$window" ]; then
        check "an ordinary window is not a desktop window" \
            bash -c "! xprop -id '$window' _NET_WM_WINDOW_TYPE | grep -q DESKTOP"
    fi
    check "--quit ends it" timeout 20 "$player" --quit
    check "the windowed player ended" wait_for 10 bash -c "! kill -0 $player_pid 2>/dev/null"
fi
# ---- SIGTERM ends the player at once, as the Exit command does ----
socket="$XDG_RUNTIME_DIR/corvanne/control"
window=""
start_player "$work/player5.log" || true
term_pid=$(pgrep -P "$player_pid" | head -n1 || true)
check "the player listens on its control socket" test -S "$socket"
if [ -n "$term_pid" ]; then
    started=$(date +%s%N)
    kill -TERM "$term_pid"
    wait_for 5 bash -c "! kill -0 $term_pid 2>/dev/null" || true
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    echo "SIGTERM to exit: ${elapsed_ms} ms"
    check "SIGTERM ends the player in under a second" test "$elapsed_ms" -lt 1000
    check "the control socket is gone" test ! -e "$socket"
else
    check "the player process is found" false
fi

head -c 4096 /dev/urandom >"$work/bad.scene"
timeout 100 "$player" --window --scene "$work/bad.scene" >"$work/player4.log" 2>&1 &
bad_pid=$!
pids+=("$bad_pid")
check "a bad scene file gives the error message" \
    wait_for 60 grep -q 'Cannot open file: Wrong file format.' "$work/player4.log"
check "the message box is shown" wait_for 20 bash -c "xdotool search --onlyvisible --name '^Corvanne Manager$' | grep -q ."
kill "$bad_pid" 2>/dev/null || true

echo "$passes passed, $failures failed"
if [ "$failures" -ne 0 ]; then
    echo "--- first player log"; cat "$work/player1.log"
    echo "--- second player log"; cat "$work/player2.log" 2>/dev/null || true
    exit 1
fi
