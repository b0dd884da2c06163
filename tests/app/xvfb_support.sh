# Sourced by the tests that run the player on a virtual X display: a scratch folder `work` removed
# on exit with every process listed in `pids` ended, `check` and `wait_for`, and start_display,
# which starts Xvfb and gives the player a private session.

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 0.3
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
passes=0
check() { # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then
        echo "ok: $name"
        passes=$((passes + 1))
    else
        echo "FAILED: $name"
        failures=$((failures + 1))
    fi
}
wait_for() { # wait_for SECONDS COMMAND...: polls every 0.1 s.
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then return 1; fi
        sleep 0.1
    done
}

# start_display WIDTH HEIGHT: sets DISPLAY, runtime, config and home folders under `work`, and
# `settings` (the player's settings file, for the test to write).
start_display() {
    Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    wait_for 15 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    mkdir -p "$XDG_CONFIG_HOME/Orvelle" "$HOME"
    settings="$XDG_CONFIG_HOME/Orvelle/Corvanne Maker.ini"
    export QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
    unset WAYLAND_DISPLAY
    # The sanitizer build runs these tests too; leaks of the GL driver are not what they check.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
}

player_window() { xdotool search --onlyvisible --name '^Corvanne$' 2>/dev/null | head -n1; }
