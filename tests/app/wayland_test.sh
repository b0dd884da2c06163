#!/usr/bin/env bash
# The player on the background layer of a headless sway (software rendering): the scene shows
# around a normal window and the window stays on top, a second output added while it runs gets
# its own surface (and its removal is followed, where sway can remove it), an output's scale is
# followed, a fullscreen window pauses it, desktop icons answer a virtual pointer and keyboard and
# share the clipboard with other programs, and --quit ends it. Then a headless weston, which has no layer-shell: the player says so and
# exits instead of crashing.
#
#   wayland_test.sh PLAYER [RENDER_TOOL [POINTER_TOOL]]
#
# Exits 77 (skipped) only when a compositor cannot start for reasons outside the player.
set -euo pipefail

player=$1
render_tool=${2:-}
pointer_tool=${3:-}
width=320
height=240
skip=77

# The scratch folder, the processes ended on exit, check and wait_for.
source "$(dirname "$0")/xvfb_support.sh"
# WAYLAND_TEST_KEEP=DIR keeps the screenshots and logs for a look.
keep_and_clean_up() {
    if [ -n "${WAYLAND_TEST_KEEP:-}" ]; then mkdir -p "$WAYLAND_TEST_KEEP" && cp "$work"/*.png "$work"/*.log "$WAYLAND_TEST_KEEP"/ 2>/dev/null || true; fi
    cleanup
}
trap keep_and_clean_up EXIT

mean_colour() { # mean_colour PNG GEOMETRY -> "r g b" in 0..1
    convert "$1" -crop "$2" +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]' info:
}
near() { # near "r g b" "r g b" LIMIT: the summed channel differences are below LIMIT
    awk -v a="$1" -v b="$2" -v limit="$3" 'function d(x) { return x < 0 ? -x : x }
        BEGIN { split(a, p, " "); split(b, q, " "); exit !(d(p[1] - q[1]) + d(p[2] - q[2]) + d(p[3] - q[3]) < limit) }'
}
far() { ! near "$@"; }

for tool in sway swaymsg grim foot weston convert wtype wl-copy wl-paste; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps)"; exit $skip; }
done

# sway refuses to run as root (it could not drop the privileges): as root the compositors run as
# nobody, in a runtime folder of their own; the player, grim and swaymsg reach them by path.
as_compositor=()
chmod 711 "$work"
mkdir -m 700 "$work/compositor"
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$work/compositor"
    as_compositor=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# The player's own session: runtime folder (control socket), settings, no buses, no sound.
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/Orvelle" "$HOME/Desktop" "$work/bin"
printf '[General]\nShow%%20dialog=0\n' >"$XDG_CONFIG_HOME/Orvelle/Corvanne Maker.ini"
# Opening a file records it instead.
printf '#!/bin/sh\necho "$@" >>"%s/opened.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
unset DISPLAY QT_QPA_PLATFORM WAYLAND_DISPLAY SWAYSOCK

# ---- Headless sway ----
# A floating window with a pure green background at a known place; no wallpaper client of sway's
# own; the second output is given a small size before it exists.
cat >"$work/sway.conf" <<EOF
swaybg_command -
default_floating_border none
output HEADLESS-1 resolution ${width}x${height} position 0 0
output HEADLESS-2 resolution ${width}x${height} position $width 0
for_window [app_id="probe"] floating enable, resize set 100 80, move absolute position 40 40
EOF
env -i PATH="$PATH" XDG_RUNTIME_DIR="$work/compositor" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman "${as_compositor[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=("$sway_pid")
if ! wait_for 20 bash -c "ls '$work/compositor'/sway-ipc.*.sock >/dev/null 2>&1 && test -S '$work/compositor/wayland-1'"; then
    echo "skipped: headless sway did not start"
    cat "$work/sway.log"
    exit $skip
fi
export WAYLAND_DISPLAY="$work/compositor/wayland-1"
swaysock=$(ls "$work/compositor"/sway-ipc.*.sock | head -n1)
sway_msg() { swaymsg -s "$swaysock" "$@" >/dev/null; }

env XDG_RUNTIME_DIR="$work/compositor" "${as_compositor[@]}" foot --app-id=probe \
    --override=colors.background=00ff00 --override=colors.alpha=1.0 sleep 300 >"$work/foot.log" 2>&1 &
pids+=($!)

# ---- The player ----
timeout 200 "$player" >"$work/player.log" 2>&1 &
player_pid=$!
pids+=("$player_pid")
check "the player draws on the first output" wait_for 60 grep -q 'drawing on Wayland output HEADLESS-1' "$work/player.log"
check "the probe window is mapped" wait_for 20 bash -c "swaymsg -s '$swaysock' -t get_tree | grep -q '\"app_id\": \"probe\"'"
# The first frame can take a while on the software renderer (shaders are compiled).
sway_grey="0.247059 0.247059 0.247059"
scene_shown() { # scene_shown OUTPUT PNG: the output shows something other than sway's own background
    grim -o "$1" "$2" 2>/dev/null && far "$(mean_colour "$2" 300x20+10+210)" "$sway_grey" 0.03
}
check "a frame reaches the first output" wait_for 60 scene_shown HEADLESS-1 "$work/shot.png"
sleep 1
grim -o HEADLESS-1 "$work/shot.png"
around=$(mean_colour "$work/shot.png" 320x30+0+200)
# Inside the window, away from the cursor in its corner.
window=$(mean_colour "$work/shot.png" 60x40+70+70)
echo "around the window: $around; in the window: $window"
check "the window is on top" near "$window" "0 1 0" 0.15
check "the scene shows around the window" awk -v c="$around" 'BEGIN { split(c, p, " "); exit !(p[1] + p[2] + p[3] > 0.06) }'
check "the scene is not the window's colour" far "$around" "0 1 0" 0.5
if [ -n "$render_tool" ]; then
    "$render_tool" --time 1 --size "${width}x${height}" --position fill --out "$work/headless.png"
    expected=$(mean_colour "$work/headless.png" 320x30+0+200)
    echo "headless render there: $expected"
    check "the scene resembles a headless render" near "$around" "$expected" 0.2
fi

# ---- A fullscreen window on every output pauses the player (foreign-toplevel) ----
real_player=$(pgrep -P "$player_pid" | head -n1)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$real_player/stat"; }
frames_drawn() { test "$(cpu_ticks)" -gt "$1"; }
before=$(cpu_ticks)
check "uncovered, the player draws" wait_for 10 frames_drawn $((before + 2))
sway_msg '[app_id="probe"] fullscreen enable'
sleep 2
before=$(cpu_ticks)
sleep 3
after=$(cpu_ticks)
echo "covered: $((after - before)) CPU ticks in 3 s"
check "covered by a fullscreen window, the player pauses" test $((after - before)) -le 2
sway_msg '[app_id="probe"] fullscreen disable'
before=$(cpu_ticks)
check "uncovered, frames again" wait_for 10 frames_drawn $((before + 2))

# ---- Desktop icons: drawn over the scene, clicked and typed at ----
if [ -n "$pointer_tool" ]; then
    sway_msg '[app_id="probe"] move scratchpad'
    sleep 0.5
    grim -o HEADLESS-1 "$work/no-icons.png"
    mkdir "$HOME/Desktop/Projects"
    echo notes >"$HOME/Desktop/notes.txt"
    folder_icon=40x40+26+10
    icons_shown() {
        grim -o HEADLESS-1 "$work/icons.png" &&
            far "$(mean_colour "$work/icons.png" $folder_icon)" "$(mean_colour "$work/no-icons.png" $folder_icon)" 0.2
    }
    check "icons for the new files show over the scene" wait_for 20 icons_shown
    pointer() { "$pointer_tool" $width $height "$@"; }
    # Folders first, then files, down the first column.
    pointer move 46 130 click left click left
    check "a double-click opens the file" wait_for 10 grep -q "file://$HOME/Desktop/notes.txt" "$work/opened.log"

    # The click gives the background the keyboard; the virtual keyboard needs a moment to appear.
    pointer move 46 30 click left
    wtype -s 300 -k F2 -s 100 Work -k Return
    check "F2 renames the selected icon" wait_for 10 test -d "$HOME/Desktop/Work"
    pointer move 46 130 click left
    wtype -s 300 -k Delete
    check "Delete moves it to the trash" wait_for 10 test -f "$HOME/.local/share/Trash/files/notes.txt"
    check "and off the desktop" test ! -e "$HOME/Desktop/notes.txt"

    # The clipboard is the seat's: other programs paste what the icons copied, and the other way.
    pointer move 46 30 click left
    wtype -s 300 -M ctrl -k c -m ctrl
    copied() { timeout 5 wl-paste -n -t text/uri-list 2>/dev/null | grep -q "file://$HOME/Desktop/Work"; }
    check "Ctrl+C offers the icon to other programs" wait_for 10 copied
    echo outside >"$work/outside.txt"
    wl-copy --foreground -t text/uri-list "file://$work/outside.txt" &
    pids+=($!)
    pointer move 200 200 click left
    wtype -s 300 -M ctrl -k v -m ctrl
    check "Ctrl+V copies another program's file onto the desktop" wait_for 10 test -f "$HOME/Desktop/outside.txt"

    pointer move 100 20 click right
    sleep 0.5
    grim -o HEADLESS-1 "$work/menu.png"
    menu=$(mean_colour "$work/menu.png" 80x20+130+100)
    echo "menu: $menu"
    check "a right-click on the background draws a menu there" \
        awk -v c="$menu" 'BEGIN { split(c, p, " "); exit !(p[1] + p[2] + p[3] > 2.2) }'
    wtype -s 300 -k Down -s 100 -k Return
    check "its first entry makes a folder" wait_for 10 test -d "$HOME/Desktop/New Folder"
fi

# ---- A second output, added while playing ----
sway_msg create_output
check "the player draws on the added output" wait_for 30 grep -q 'drawing on Wayland output HEADLESS-2' "$work/player.log"
check "a frame reaches the added output" wait_for 60 scene_shown HEADLESS-2 "$work/second.png"
if grim -o HEADLESS-2 "$work/second.png" 2>"$work/grim.log"; then
    second=$(mean_colour "$work/second.png" 300x220+10+10)
    echo "second output: $second"
    check "the scene shows on the added output" awk -v c="$second" 'BEGIN { split(c, p, " "); exit !(p[1] + p[2] + p[3] > 0.06) }'
else
    check "grim of the added output" false
    cat "$work/grim.log"
fi

# ---- An output that goes ----
# Headless outputs can be removed from sway 1.8 on ("output NAME unplug"); sway 1.7 has no way:
# disabling one fails ("Failed to commit output").
if swaymsg -s "$swaysock" output HEADLESS-2 unplug >/dev/null 2>&1; then
    check "the player lets the removed output go" wait_for 30 grep -q 'Wayland output HEADLESS-2 is gone' "$work/player.log"
    check "and keeps playing" kill -0 "$player_pid"
else
    echo "not checked: $(sway --version) cannot remove a headless output"
fi

# ---- Scale 2 on the first output: a buffer of the same pixels for half the logical size ----
sway_msg output HEADLESS-1 scale 2
check "the scaled output is redrawn at its pixel size" \
    wait_for 30 grep -q 'Wayland output HEADLESS-1 now 320x240 pixels (160x120 at scale 2)' "$work/player.log"
sleep 2
grim -o HEADLESS-1 "$work/scaled.png"
grim "$work/all.png"
scaled=$(mean_colour "$work/scaled.png" 320x240+0+0)
echo "scaled output: $scaled"
check "the scene shows on the scaled output" awk -v c="$scaled" 'BEGIN { split(c, p, " "); exit !(p[1] + p[2] + p[3] > 0.06) }'

# ---- Suspend and resume: frames stop (the last one stays shown) and go on ----
check "--suspend is accepted" timeout 20 "$player" --suspend
check "suspended, the player runs on" kill -0 "$player_pid"
check "--resume is accepted" timeout 20 "$player" --resume
check "resumed, a frame still reaches the output" wait_for 30 scene_shown HEADLESS-2 "$work/resumed.png"

# ---- Quit ----
check "--quit is accepted" timeout 20 "$player" --quit
check "the player ended" wait_for 15 bash -c "! kill -0 $player_pid 2>/dev/null"
wait "$player_pid" && code=0 || code=$?
check "it ended cleanly" test "$code" -eq 0
check "no protocol errors" bash -c "! grep -qi 'protocol error\|error in client communication' '$work/player.log' '$work/sway.log'"

# ---- The compositor goes away under a playing player ----
timeout 200 "$player" >"$work/orphan.log" 2>&1 &
player_pid=$!
pids+=("$player_pid")
check "a new player draws" wait_for 60 grep -q 'drawing on Wayland output' "$work/orphan.log"
sleep 1
kill "$sway_pid"
check "the player ends when the compositor is gone" wait_for 15 bash -c "! kill -0 $player_pid 2>/dev/null"
wait "$player_pid" && code=0 || code=$?
check "with an error, not a crash" test "$code" -eq 1
# Qt's Wayland platform has its own connection and ends the program first, with its own message.
check "saying why" grep -q 'connection to the Wayland compositor is lost\|The Wayland connection broke' "$work/orphan.log"

# ---- Forcing an unknown platform ----
"$player" --platform mir >"$work/mir.log" 2>&1 && code=0 || code=$?
check "an unknown --platform is refused" test "$code" -eq 2
check "and named" grep -q 'unknown platform "mir"' "$work/mir.log"

# ---- A socket that accepts and never answers: no hang ----
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(1)
c, _ = s.accept()
time.sleep(60)
' "$work/silent" &
pids+=($!)
wait_for 10 test -S "$work/silent"
WAYLAND_DISPLAY="$work/silent" timeout 30 "$player" >"$work/silent.log" 2>&1 && code=0 || code=$?
check "a compositor that never answers gets an error, not a hang" test "$code" -eq 1
check "and it says so" grep -q 'does not answer' "$work/silent.log"

# ---- Weston: no layer-shell ----
mkdir -m 700 "$work/weston"
if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$work/weston"; fi
env -i PATH="$PATH" XDG_RUNTIME_DIR="$work/weston" "${as_compositor[@]}" \
    weston --backend=headless-backend.so --socket=weston-1 --width=$width --height=$height --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids+=($!)
if wait_for 20 test -S "$work/weston/weston-1"; then
    WAYLAND_DISPLAY="$work/weston/weston-1" timeout 60 "$player" >"$work/gnome-like.log" 2>&1 && code=0 || code=$?
    cat "$work/gnome-like.log"
    check "without layer-shell the player exits with an error" test "$code" -eq 1
    check "it says why" grep -q 'does not offer the layer-shell protocol' "$work/gnome-like.log"
    check "it suggests --window" grep -q -- '--window' "$work/gnome-like.log"
else
    echo "weston did not start (the layer-shell-less case is not checked):"
    cat "$work/weston.log"
    check "headless weston starts" false
fi

echo "$passes passed, $failures failed"
if [ "$failures" -ne 0 ]; then
    echo "--- player log"
    cat "$work/player.log"
    echo "--- sway log (tail)"
    tail -n 30 "$work/sway.log"
    exit 1
fi
