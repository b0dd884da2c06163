#!/usr/bin/env bash
# The player's automatic pauses on a virtual X display with a private D-Bus: a fullscreen or
# maximised window over the screen, the screen saver and logind's lock, and the battery (set to
# pause). Each pauses the player as --suspend does (window unmapped, next to no CPU, no audio
# thread) and resumes it when its condition ends; the reasons combine with the user's suspend.
#
#   pause_rules_test.sh PLAYER FAKE_CLIENT FAKE_SESSION_SERVICES
set -euo pipefail

player=$1
fake_client=$2
fake_services=$3
width=320
height=240

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_support.sh"
# The helpers reading from fifos see them closed first.
trap 'exec 5>&- 6>&- 7>&- 2>/dev/null || true; cleanup' EXIT

# ---- The display, a private bus standing for both buses, and the session ----
start_display "$width" "$height"
dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
wait_for 15 test -s "$work/bus" || { echo "dbus-daemon did not start"; cat "$work/bus.log"; exit 1; }
bus=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS="$bus" DBUS_SYSTEM_BUS_ADDRESS="$bus"
# No dialog; the battery pauses instead of lowering the quality (which shows on no screen).
printf '[General]\nShow%%20dialog=0\nOn%%20battery=2\n' >"$settings"

mkfifo "$work/services.in"
"$fake_services" <"$work/services.in" >"$work/services.out" 2>"$work/services.log" &
services_pid=$!
pids+=("$services_pid")
exec 5>"$work/services.in"
wait_for 15 grep -q ready "$work/services.out" || { echo "no fake services"; cat "$work/services.log"; exit 1; }

# ---- The player ----
# A quality given for this run is accepted (what it draws at is not visible here).
timeout 170 "$player" --quality economy >"$work/player.log" 2>&1 &
pids+=($!)
wait_for 60 bash -c "xdotool search --onlyvisible --name '^Corvanne$' | grep -q ." || {
    echo "no player window"
    cat "$work/player.log"
    exit 1
}
window=$(player_window)
player_pid=$(pgrep -P "${pids[-1]}" | head -n1)
echo "player $player_pid, window $window on $DISPLAY, bus $bus"

is_viewable() { xwininfo -id "$window" | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_viewable; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$player_pid/stat"; }
audio_threads() { cat /proc/"$player_pid"/task/*/comm 2>/dev/null | grep -c '^SDLAudio' || true; }
test_no_audio_thread() { test "$(audio_threads)" -eq 0; }
# paused NAME: unmapped at once, the audio thread gone, then at most 2 CPU ticks (20 ms, under 1%) in
# 3 s. Ticks are sampled, so a few ms of housekeeping can show as two; they are counted once the
# pause has settled, as closing the audio device takes a while on a slow (sanitized) build.
paused() {
    check "$1: window unmapped" wait_for 5 is_unmapped
    check "$1: no audio thread" wait_for 5 test_no_audio_thread
    sleep 0.5
    local before after
    before=$(cpu_ticks)
    sleep 3
    after=$(cpu_ticks)
    echo "$1: $((after - before)) CPU ticks in 3 s"
    check "$1: (almost) no CPU" test $((after - before)) -le 2
}
# running NAME: the window back and frames drawn (CPU time rises).
running() {
    check "$1: window shown" wait_for 5 is_viewable
    local before
    before=$(cpu_ticks)
    check "$1: frames again" wait_for 5 bash -c "test \$(awk '{print \$14 + \$15}' /proc/$player_pid/stat) -gt $((before + 2))"
}
# stays_running NAME: nothing pauses it within a second.
stays_running() {
    sleep 1
    check "$1: still shown" is_viewable
}

running "started"
check "the audio device is open while playing" wait_for 5 test "$(audio_threads)" -ge 1

# ---- The user's suspend alone ----
check "--suspend is accepted" timeout 20 "$player" --suspend
paused "--suspend"
check "--resume is accepted" timeout 20 "$player" --resume
running "--resume"

# ---- A window covers the screen ----
mkfifo "$work/client.in"
"$fake_client" 0 0 "$width" "$height" <"$work/client.in" >"$work/client.out" &
pids+=($!)
exec 6>"$work/client.in"
wait_for 10 test -s "$work/client.out"
stays_running "a normal window over the screen"
echo fullscreen >&6
paused "a fullscreen window"
echo normal >&6
running "the window left fullscreen"
echo maximized >&6
paused "a maximised window"
echo hidden-fullscreen >&6
running "the window minimised"
echo fullscreen >&6
check "fullscreen again pauses" wait_for 5 is_unmapped
exec 6>&- # the window closes
running "the fullscreen window closed"

# A fullscreen window over a quarter of the screen leaves the scene to be seen.
mkfifo "$work/small.in"
"$fake_client" 0 0 $((width / 2)) $((height / 2)) <"$work/small.in" >"$work/small.out" &
pids+=($!)
exec 7>"$work/small.in"
wait_for 10 test -s "$work/small.out"
echo fullscreen >&7
stays_running "a fullscreen window over a quarter of the screen"
exec 7>&-

# ---- The screen locks ----
echo lock >&5
paused "the screen saver active"
echo unlock >&5
running "the screen saver ended"
echo session-lock >&5
check "the session locked: window unmapped" wait_for 5 is_unmapped
echo session-unlock >&5
running "the session unlocked"

# ---- Reasons combine ----
echo lock >&5
check "locked: window unmapped" wait_for 5 is_unmapped
check "--suspend while locked" timeout 20 "$player" --suspend
echo unlock >&5
sleep 1
check "unlocked but still suspended" is_unmapped
check "--resume" timeout 20 "$player" --resume
running "unlocked and resumed"

# ---- The services restart: the player follows the new owners ----
# Every process started since holds the input open too: the services are told to end instead.
echo quit >&5
check "the services ended" wait_for 10 bash -c "! kill -0 $services_pid 2>/dev/null"
: >"$work/services.out"
"$fake_services" <"$work/services.in" >"$work/services.out" 2>>"$work/services.log" &
services_pid=$!
pids+=("$services_pid")
check "the services started again" wait_for 15 grep -q ready "$work/services.out"
echo lock >&5
check "a restarted screen saver locks: window unmapped" wait_for 5 is_unmapped
echo unlock >&5
running "the restarted screen saver unlocks"

# ---- On battery ----
echo battery >&5
paused "on battery"
echo mains >&5
running "on mains"

check "--quit is accepted" timeout 20 "$player" --quit
check "the player ended" wait_for 10 bash -c "! kill -0 $player_pid 2>/dev/null"

# ---- --quality ----
check "--quality with an unknown value fails" bash -c "! timeout 20 '$player' --quality sharp 2>'$work/quality.err'"
check "--quality names the valid values" grep -q 'automatic, full, balanced or economy' "$work/quality.err"

echo "$passes passed, $failures failed"
if [ "$failures" -ne 0 ]; then
    echo "--- player log"; cat "$work/player.log"
    echo "--- services log"; cat "$work/services.log"
    exit 1
fi
