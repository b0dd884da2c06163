#!/usr/bin/env bash
# The desktop icons on a virtual X display (no window manager), driven with xdotool: icons over
# the scene, opening by double-click only, trusted and untrusted launchers, a drag that survives a
# restart, rename in place (and a refused clash), a new file showing up, copy and paste, Delete to
# the trash, and icons switched off. xdg-open and gio are stubs first on PATH that record what
# they were asked.
# The player is suspended once started: the scene stands still, so pictures can be compared.
#
#   desktop_icons_xvfb_test.sh PLAYER
set -euo pipefail

player=$1
width=640
height=480

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_support.sh"

start_display "$width" "$height"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
export XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
# Qt decides how to open URLs from the desktop it runs on; a generic one uses xdg-open.
unset XDG_CURRENT_DESKTOP KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID DESKTOP_SESSION
write_settings() { printf '[General]\nShow%%20dialog=0\nShow%%20desktop%%20icons=%s\n' "$1" >"$settings"; }
write_settings 1

# ---- Stubs that record what would have been opened or launched ----
mkdir -p "$work/bin"
for tool in xdg-open gio; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/opened.log"\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
export PATH="$work/bin:$PATH"
touch "$work/opened.log"
opened_count() { wc -l <"$work/opened.log"; }

# ---- The desktop folder ----
desktop="$HOME/Desktop"
mkdir -p "$desktop/Folder"
echo "notes" >"$desktop/notes.txt"
echo "keep" >"$desktop/.hidden"
echo "backup" >"$desktop/notes.txt~"
printf '[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n' >"$desktop/tool.desktop"
chmod 755 "$desktop/tool.desktop"
printf '[Desktop Entry]\nType=Application\nName=Unsafe\nExec=true\n' >"$desktop/unsafe.desktop"
chmod 644 "$desktop/unsafe.desktop"

# The grid: cells of 92 x 98 from the top left, filled column by column, folders first, then
# files in natural order: Folder, notes.txt, tool.desktop, unsafe.desktop.
cell_w=92
cell_h=98
icon_x() { echo $(($1 * cell_w + cell_w / 2)); }
icon_y() { echo $(($2 * cell_h + 30)); }
at_cell() { xdotool mousemove --sync "$(icon_x "$1" "$2")" "$(icon_y "$1" "$2")"; }
double_click() { at_cell "$1" "$2"; xdotool click --repeat 2 --delay 80 1; }
click() { at_cell "$1" "$2"; xdotool click 1; }

# White label pixels in a cell's label area: labels are white text with a dark outline.
label_whites() { # label_whites PNG COLUMN ROW
    convert "$1" -crop "$((cell_w - 8))x30+$(($2 * cell_w + 4))+$(($3 * cell_h + 58))" +repage \
        -colorspace gray -threshold 92% -format '%[fx:round(mean*w*h)]' info:
}
shot() { import -display "$DISPLAY" -window root "$1"; }

start_player() {
    timeout 200 "$player" >"$work/player.log" 2>&1 &
    player_pid=$!
    pids+=("$player_pid")
    wait_for 60 bash -c 'test -n "$(xdotool search --onlyvisible --name "^Corvanne$" 2>/dev/null)"' ||
        { echo "no player window"; cat "$work/player.log"; exit 1; }
    window=$(player_window)
    # Still: pictures stay comparable, and the icons must stay while the scene is paused.
    timeout 20 "$player" --suspend
    sleep 1
}
stop_player() {
    timeout 20 "$player" --quit || true
    wait_for 10 bash -c "! kill -0 $player_pid 2>/dev/null" || true
}

# ---- Icons over the scene ----
start_player
shot "$work/start.png"
is_viewable() { xwininfo -id "$window" | grep -q 'Map State: IsViewable'; }
check "paused with icons: the window stays" is_viewable
check "labels drawn in the first column" test "$(label_whites "$work/start.png" 0 1)" -gt 20
check "no icon in an empty cell" test "$(label_whites "$work/start.png" 3 1)" -lt 5
check "hidden and backup files are not shown" test "$(label_whites "$work/start.png" 0 4 2>/dev/null || echo 0)" -lt 5

# ---- Opening: a click opens nothing, a double-click exactly one URL ----
click 0 1
sleep 1
check "a single click opens nothing" test "$(opened_count)" -eq 0
double_click 0 1
wait_for 5 test "$(opened_count)" -ge 1 || true
sleep 0.5
check "a double-click opens exactly one URL" test "$(opened_count)" -eq 1
check "the URL is the file" grep -q "xdg-open file://$desktop/notes.txt" "$work/opened.log"

# ---- Launchers ----
: >"$work/opened.log"
double_click 0 2
wait_for 5 test "$(opened_count)" -ge 1 || true
check "a trusted launcher runs through gio launch" grep -q "^gio launch $desktop/tool.desktop\$" "$work/opened.log"
: >"$work/opened.log"
double_click 0 3
asked() { xdotool search --onlyvisible --name '^Untrusted launcher$' >/dev/null 2>&1; }
check "an untrusted launcher asks" wait_for 5 asked
question=$(xdotool search --onlyvisible --name '^Untrusted launcher$' | head -n1 || true)
[ -n "$question" ] && xdotool windowfocus --sync "$question" key Escape || true
wait_for 5 bash -c '! xdotool search --onlyvisible --name "^Untrusted launcher\$" >/dev/null 2>&1' || true
sleep 0.5
check "cancelled, it does not run" test "$(opened_count)" -eq 0
check "and stays untrusted" test "$(stat -c %a "$desktop/unsafe.desktop")" = 644

# ---- A drag moves the icon, and the move is kept ----
at_cell 0 1
xdotool mousedown 1
for step in 20 60 120 184; do xdotool mousemove --sync $(($(icon_x 0 1) + step)) "$(icon_y 0 1)"; done
xdotool mouseup 1
sleep 1.5
shot "$work/dragged.png"
check "dragged: the icon is in its new cell" test "$(label_whites "$work/dragged.png" 2 1)" -gt 20
state="$XDG_STATE_HOME/corvanne/desktop-icons.json"
check "the position is saved by file name" \
    python3 -c "import json,sys; c=json.load(open('$state'))['icons']['notes.txt']; sys.exit(not (c['column']==2 and c['row']==1))"
stop_player
start_player
shot "$work/restarted.png"
check "after a restart the icon is where it was dragged" test "$(label_whites "$work/restarted.png" 2 1)" -gt 20

# ---- Rename in place ----
click 2 1
xdotool key F2
xdotool type --delay 20 "renamed.txt"
xdotool key Return
check "F2 renames" wait_for 3 test -f "$desktop/renamed.txt"
check "the old name is gone" test ! -e "$desktop/notes.txt"
sleep 1
check "the position follows the new name" \
    python3 -c "import json,sys; c=json.load(open('$state'))['icons']; sys.exit(not ('renamed.txt' in c and 'notes.txt' not in c))"
echo "other" >"$desktop/other.txt"
sleep 1
click 2 1
xdotool key F2
xdotool type --delay 20 "other.txt"
xdotool key Return
refused() { xdotool search --onlyvisible --name '^Rename$' >/dev/null 2>&1; }
check "renaming onto an existing name is refused with a message" wait_for 5 refused
refusal=$(xdotool search --onlyvisible --name '^Rename$' | head -n1 || true)
[ -n "$refusal" ] && xdotool windowfocus --sync "$refusal" key Escape || true
sleep 0.5
check "both files unchanged" bash -c "test \"\$(cat '$desktop/renamed.txt')\" = notes && test \"\$(cat '$desktop/other.txt')\" = other"
xdotool windowfocus --sync "$window" key Escape || true

# ---- A new file appears within a second ----
shot "$work/before-new.png"
before=$(label_whites "$work/before-new.png" 1 0)
echo "a new file" >"$desktop/zz-new.txt"
sleep 1
shot "$work/after-new.png"
check "a new file appears within a second" test "$(label_whites "$work/after-new.png" 1 0)" -gt $((before + 20))

# ---- Copy and paste: a copy under a free name, the original untouched ----
click 1 0
xdotool key ctrl+c ctrl+v
check "Ctrl+C, Ctrl+V makes a copy beside it" wait_for 3 test -f "$desktop/zz-new (2).txt"
check "the copy has the original's content" cmp -s "$desktop/zz-new.txt" "$desktop/zz-new (2).txt"
check "no temporary left behind" bash -c "! ls -A '$desktop' | grep -q '^\\.corvanne'"

# ---- Delete moves to the trash ----
click 2 1
xdotool key Delete
check "Delete puts the file in the trash" wait_for 3 test -f "$XDG_DATA_HOME/Trash/files/renamed.txt"
check "and it left the desktop" test ! -e "$desktop/renamed.txt"
check "with its trash record" test -f "$XDG_DATA_HOME/Trash/info/renamed.txt.trashinfo"
stop_player

# ---- Icons off: nothing drawn, nothing opens ----
write_settings 0
: >"$work/opened.log"
start_player
shot "$work/off.png"
check "icons off: no labels drawn" test "$(label_whites "$work/off.png" 0 0)" -lt 5
double_click 0 0
sleep 1
check "icons off: a double-click opens nothing" test "$(opened_count)" -eq 0
check "icons off: the settings were not changed for anyone else" grep -q 'Show%20desktop%20icons=0' "$settings"
stop_player

# CORVANNE_ICONS_SHOTS=DIR keeps the screenshots, to look at.
if [ -n "${CORVANNE_ICONS_SHOTS:-}" ]; then cp "$work"/*.png "$CORVANNE_ICONS_SHOTS"/; fi
echo "$passes passed, $failures failed"
test "$failures" -eq 0
