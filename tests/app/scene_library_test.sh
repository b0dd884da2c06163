#!/usr/bin/env bash
# The scene library on a virtual X display, driven through the tray menu's actions (triggered over
# the control socket with the menu test hook, as no tray can be clicked here): the list, a switch,
# the stored choice surviving a restart, the pictures of the settings dialog, a scene that does
# not load leaving the current one playing, a file sent by a second `corvanne FILE`, --status, and
# memory staying flat over 50 switches.
#
#   scene_library_test.sh PLAYER CONTROL_SEND SCENE_A SCENE_B
set -euo pipefail

player=$1
control_send=$2
scene_a=$3
scene_b=$4

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_support.sh"

start_display 640 400
printf '[General]\nShow%%20dialog=0\n' >"$settings"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
export XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/system" XDG_CACHE_HOME="$work/cache"
export CORVANNE_MENU_TEST_HOOK=1
# Under the sanitizers freed memory waits in a quarantine, which would read as growth below.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=0"
user_scenes="$XDG_DATA_HOME/corvanne/scenes"
mkdir -p "$user_scenes" "$work/system/corvanne/scenes" "$work/downloads"
cp "$scene_a" "$user_scenes/alpha.scene"
cp "$scene_b" "$work/system/corvanne/scenes/beta.scene"
# Cut short: the loader must say where it ran out.
head -c 100 "$scene_b" >"$user_scenes/broken.scene"
cp "$user_scenes/broken.scene" "$work/broken.orig"

# Library order: the built-in scene, then the user's (alpha, broken), then the system's (beta).
first_scene=41000
add_scene=40020
settings_item=40008

control() { "$player" "$@" 2>&1; }
status_of() { control --status; }
scene_is() { status_of | grep -q -x "scene: $1"; }
menu() { "$control_send" "trigger $1"; }

has_window() { test -n "$(player_window)"; }
start_player() { # start_player LOG: sets player_pid (the player itself)
    "$player" >"$1" 2>&1 &
    player_pid=$!
    pids+=("$player_pid")
    wait_for 60 has_window || { echo "no player window"; cat "$1"; return 1; }
    wait_for 20 scene_is "$2" || { echo "player not answering"; status_of; cat "$1"; return 1; }
}
mean_colour() { convert "$1" -crop "$2" +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:; }
not_black() { # not_black PNG
    local r g b
    read -r r g b <<<"$(mean_colour "$1" 200x150+10+10)"
    awk -v r="$r" -v g="$g" -v b="$b" 'BEGIN { exit !(r + g + b > 0.06) }'
}

start_player "$work/player1.log" "Built-in scene"
status=$(status_of)
echo "$status"
check "status: playing" grep -q -x 'state: playing' <<<"$status"
check "status: frames per second" grep -q -E '^frames per second: [0-9]+\.[0-9]$' <<<"$status"
check "status: render scale" grep -q -E '^render scale: [0-9]+\.[0-9]+$' <<<"$status"
sleep 2
check "status: frames are counted" grep -q -E '^frames per second: [1-9]' <<<"$(status_of)"

# ---- The list, as the Scene submenu's items ----
check "submenu item 0" grep -q -x 'ok Built-in scene' <<<"$(menu $first_scene)"
check "submenu item 1" grep -q -x 'ok alpha' <<<"$(menu $((first_scene + 1)))"
check "switched to alpha" wait_for 5 scene_is alpha
check "submenu item 3" grep -q -x 'ok beta' <<<"$(menu $((first_scene + 3)))"
check "switched to beta" wait_for 5 scene_is beta
check "no item past the library" grep -q '^error' <<<"$(menu $((first_scene + 4)))"
sleep 3 # the fade is over
import -display "$DISPLAY" -window "$(player_window)" "$work/beta.png"
check "beta is on screen after the fade" not_black "$work/beta.png"

# ---- A scene that does not load ----
reply=$(control --scene "$user_scenes/broken.scene" || true)
echo "$reply"
check "bad file: reported with the byte offset" grep -q 'at byte [0-9]' <<<"$reply"
check "bad file: the current scene plays on" scene_is beta
check "bad file: left as it was" cmp -s "$user_scenes/broken.scene" "$work/broken.orig"
check "bad file: the player lives" kill -0 "$player_pid"
sleep 1
import -display "$DISPLAY" -window "$(player_window)" "$work/after-bad.png"
check "bad file: the screen still shows a scene" not_black "$work/after-bad.png"

# ---- The choice survives a restart ----
menu $((first_scene + 1)) >/dev/null
check "chose alpha" wait_for 5 scene_is alpha
control --quit >/dev/null
wait_for 10 bash -c "! kill -0 $player_pid 2>/dev/null" || true
check "stored in the settings" grep -q "Scene%20file=$user_scenes/alpha.scene" "$settings"
start_player "$work/player2.log" alpha
check "alpha plays again after the restart" scene_is alpha

# ---- A file opened from the file manager (corvanne FILE) ----
cp "$scene_b" "$work/downloads/gamma.scene"
check "a second corvanne FILE switches the running player" control "$work/downloads/gamma.scene"
check "gamma plays" scene_is gamma
check "the running player was not replaced" kill -0 "$player_pid"
# The player offers to add a file from outside the library; its default button adds it.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
has_offer() { test -n "$(window_named 'Add scene to library')"; }
check "adding gamma is offered" wait_for 10 has_offer
xdotool windowfocus --sync "$(window_named 'Add scene to library')" key Return 2>/dev/null || true
gamma_added() { test -f "$user_scenes/gamma.scene"; }
check "gamma added to the library" wait_for 10 gamma_added
check "the stored choice follows the copy" wait_for 5 grep -q "Scene%20file=$user_scenes/gamma.scene" "$settings"

# ---- "Add scene..." in the menu: a file dialog, then the copy plays ----
cp "$scene_a" "$work/downloads/delta.scene"
menu $add_scene >/dev/null
has_file_dialog() { test -n "$(window_named 'Add scene')"; }
check "Add scene opens a file dialog" wait_for 10 has_file_dialog
sleep 0.5
xdotool windowfocus --sync "$(window_named 'Add scene')" type --delay 20 "$work/downloads/delta.scene" 2>/dev/null || true
xdotool key Return 2>/dev/null || true
delta_added() { test -f "$user_scenes/delta.scene"; }
check "the chosen file is copied into the library" wait_for 10 delta_added
check "and plays" wait_for 5 scene_is delta
check "the original stays" cmp -s "$scene_a" "$work/downloads/delta.scene"

# ---- The settings dialog's pictures ----
menu $settings_item >/dev/null
thumbnails="$XDG_CACHE_HOME/corvanne/thumbnails"
pictures() { find "$thumbnails" -name '*.png' ! -name '*.part.png' 2>/dev/null | wc -l; }
# Built-in, alpha and beta render; broken does not.
pictures_made() { test "$(pictures)" -ge 5; }
check "thumbnails made" wait_for 90 pictures_made
sleep 0.5
import -display "$DISPLAY" -window root "$work/dialog.png"
[ -n "${SCENE_TEST_KEEP:-}" ] && cp "$work/dialog.png" "$SCENE_TEST_KEEP/" || true
check "no picture of the broken scene" test "$(pictures)" -eq 5

# Escape hides the dialog, so that the screenshots below show the scene.
xdotool windowfocus --sync "$(window_named Settings)" key Escape 2>/dev/null || true
no_dialog() { test -z "$(window_named Settings)"; }
check "the dialog hides" wait_for 5 no_dialog

# ---- Memory over 50 switches ----
# Suspended, a switch takes effect at once (no fade to wait for); each new scene then plays a
# few frames, so that everything it makes on the device is made.
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$player_pid/status"; }
for i in $(seq 1 50); do
    control --suspend >/dev/null
    if [ $((i % 2)) -eq 0 ]; then control --scene "$user_scenes/alpha.scene" >/dev/null; else
        control --scene "$work/system/corvanne/scenes/beta.scene" >/dev/null; fi
    control --resume >/dev/null
    sleep 0.3
    [ "$i" -eq 10 ] && early=$(rss)
done
late=$(rss)
echo "resident memory after 10 switches: $early kB, after 50: $late kB"
check "memory stays flat over 50 switches" awk -v a="$early" -v b="$late" 'BEGIN { exit !(b <= a * 1.10 + 8192) }'
check "still playing after 50 switches" scene_is alpha
sleep 1
import -display "$DISPLAY" -window "$(player_window)" "$work/after-switches.png"
check "a scene switched while suspended shows after the resume" not_black "$work/after-switches.png"

control --quit >/dev/null || true
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
