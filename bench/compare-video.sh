#!/usr/bin/env bash
# The player's CPU use against a video player's, on this machine in one run: the default scene is
# rendered to a 10 s 1080p30 H.264 video, then mpv loops that video and the player plays the scene,
# one after the other, each alone on its own virtual X screen of 1920x1080. Each is measured over
# MEASURE seconds after WARMUP seconds: the CPU time of all its threads (utime + stime of
# /proc/PID/stat) over the wall time, in cores. The player's frame rate comes from its
# CORVANNE_FRAME_STATS reports.
#
#   bench/compare-video.sh [BUILD_DIR] [-- PLAYER_ARGUMENTS...]
#
# BUILD_DIR defaults to build/ next to this folder. Player arguments may also be given in
# CORVANNE_PLAYER_ARGS (split on spaces); CORVANNE_PLAYER_SETTINGS names a settings INI file for
# the player to start with (it otherwise starts with none, in a private configuration folder).
# WARMUP (default 3) and MEASURE (default 15) are in seconds. VIDEO names where the video is kept:
# when that file exists it is played as it is, so that several settings compare against one video.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build=$1
  shift
fi
player_args=()
if [ $# -gt 0 ]; then
  if [ "$1" != "--" ]; then
    echo "usage: $0 [BUILD_DIR] [-- PLAYER_ARGUMENTS...]" >&2
    exit 2
  fi
  shift
  player_args=("$@")
fi
if [ -n "${CORVANNE_PLAYER_ARGS:-}" ]; then
  read -r -a extra <<< "$CORVANNE_PLAYER_ARGS"
  player_args=("${extra[@]}" "${player_args[@]}")
fi
warmup=${WARMUP:-3}
measure=${MEASURE:-15}

render="$build/tools/corvanne-render"
player="$build/src/app/corvanne"
for program in "$render" "$player"; do
  if [ ! -x "$program" ]; then
    echo "compare-video: $program is not built (build the project first, or give its build folder)" >&2
    exit 1
  fi
done
# mpv and ffmpeg are for this comparison only: the project does not need them.
missing=()
for tool in mpv ffmpeg Xvfb; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "compare-video: missing ${missing[*]}; install them with: sudo apt-get install mpv ffmpeg xvfb" >&2
  exit 1
fi

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of every thread of the process, in clock ticks. The command name may hold spaces
# and parentheses: the fields are counted after the last ')'.
cpu_ticks() {
  local stat
  stat=$(< "/proc/$1/stat")
  stat=${stat##*) }
  awk '{ print $12 + $13 }' <<< "$stat"
}

start_screen() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.err" &
  xvfb_pid=$!
  started+=("$xvfb_pid")
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "compare-video: Xvfb did not start:" >&2
    cat "$work/xvfb.err" >&2
    exit 1
  fi
  display=":$(< "$work/display")"
}

stop() {
  kill "$1" 2> /dev/null || true
  wait "$1" 2> /dev/null || true
}

# measure NAME COMMAND...: runs the command on a fresh screen and sets `cores` (and leaves its
# standard error in $work/NAME.err, the part written while measuring in $work/NAME.measured.err).
run_and_measure() {
  local name=$1
  shift
  start_screen
  DISPLAY=$display "$@" > /dev/null 2> "$work/$name.err" &
  local pid=$!
  started+=("$pid")
  sleep "$warmup"
  if ! kill -0 "$pid" 2> /dev/null; then
    echo "compare-video: $name ended during the warm-up:" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
  local lines0 ticks0 time0 ticks1 time1
  lines0=$(wc -l < "$work/$name.err")
  ticks0=$(cpu_ticks "$pid")
  time0=$(date +%s.%N)
  sleep "$measure"
  ticks1=$(cpu_ticks "$pid")
  time1=$(date +%s.%N)
  tail -n +"$((lines0 + 1))" "$work/$name.err" > "$work/$name.measured.err"
  stop "$pid"
  stop "$xvfb_pid"
  cores=$(awk -v t="$((ticks1 - ticks0))" -v hz="$ticks_per_second" -v a="$time0" -v b="$time1" \
    'BEGIN { printf "%.3f", t / hz / (b - a) }')
}

echo "Load average before the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

video=${VIDEO:-$work/default-scene.mp4}
if [ -s "$video" ]; then
  echo "Playing the video $video"
else
  echo "Rendering the default scene to a 10 s 1920x1080 30 fps H.264 video..."
  "$render" --frames 300 --every 33.3333333 --size 1920x1080 --out - |
    ffmpeg -hide_banner -loglevel error -f rawvideo -pixel_format rgba -video_size 1920x1080 -framerate 30 -i - \
      -c:v libx264 -pix_fmt yuv420p -y "$video"
fi

echo "mpv: ${warmup} s warm-up, ${measure} s measured..."
run_and_measure mpv mpv --no-config --vo=x11 --hwdec=no --loop=inf --no-audio --fullscreen --geometry=1920x1080 \
  --no-terminal "$video"
mpv_cores=$cores

echo "corvanne${player_args[*]:+ ${player_args[*]}}: ${warmup} s warm-up, ${measure} s measured..."
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
if [ -n "${CORVANNE_PLAYER_SETTINGS:-}" ]; then
  mkdir -p "$work/config/Orvelle"
  cp "$CORVANNE_PLAYER_SETTINGS" "$work/config/Orvelle/Corvanne Maker.ini"
fi
run_and_measure corvanne env SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  CORVANNE_FRAME_STATS=1 "$player" "${player_args[@]}"
player_cores=$cores

# Reports read "corvanne: N frames, interval X ms (set Y ms), ..., render Z ms, scale S, ...";
# figures are found by the word before them.
frame_stats=$(awk '/^corvanne: [0-9]+ frames, interval/ {
    frames += $2
    for (i = 3; i < NF; ++i) {
      if ($i == "interval") interval += $2 * $(i + 1)
      else if ($i == "render") render += $2 * $(i + 1)
      else if ($i == "scale") { scale = $(i + 1); sub(/,$/, "", scale) }
    }
  }
  END {
    if (frames == 0) print "no frame report while measuring (one comes every 5 s)"
    else printf "%.1f fps (frame interval %.1f ms, render %.1f ms a frame, scale %s)",
                1000 * frames / interval, interval / frames, render / frames, scale
  }' "$work/corvanne.measured.err")

echo
printf '%-28s %s cores\n' "mpv (x11 output, software):" "$mpv_cores"
printf '%-28s %s cores, %s\n' "corvanne:" "$player_cores" "$frame_stats"
printf '%-28s %s\n' "corvanne / mpv:" "$(awk -v p="$player_cores" -v m="$mpv_cores" \
  'BEGIN { if (m > 0) printf "%.2f", p / m; else print "-" }')"
