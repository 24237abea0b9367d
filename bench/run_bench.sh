#!/usr/bin/env bash
# Renders the benchmark groove with velzor_render (effects off and on) and
# with Debian's fluidsynth (reverb off and on), and an idle instance's file
# (one note, then 300 s of silence) with effects on, one run at a time, each
# under /usr/bin/time -v, and checks the figures against the targets in
# README.md.
#
# usage: bench/run_bench.sh [BUILD_DIR]      (default: build-bench beside bench/)
#   REPEATS=N  runs of each command (default 3); the run with the median wall
#              time is reported
# Exit status: 0 when every target is met, 1 when one is missed, 2 on setup errors.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(realpath -m "${1:-$root/build-bench}")
repeats=${REPEATS:-3}
rate=44100
block=128
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

fail() { echo "run_bench: $*" >&2; exit 2; }

[[ $repeats =~ ^[1-9][0-9]*$ ]] || fail "REPEATS must be a positive whole number"
[ -x /usr/bin/time ] || fail "/usr/bin/time is missing (apt-get install -y time)"
command -v fluidsynth >/dev/null || fail "fluidsynth is missing (apt-get install -y fluidsynth fluid-soundfont-gm)"
[ -f "$soundfont" ] || fail "$soundfont is missing (apt-get install -y fluid-soundfont-gm)"

# Timings only mean something for an optimised build.
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR=$root
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$build_type" = Release ] || fail "$build is a '$build_type' build; use a Release build folder"
cmake --build "$build" --target velzor_render >/dev/null
render=$build/bench/velzor_render

work=$build/bench-run
mkdir -p "$work"
python3 "$here/make_groove.py" "$work/groove.mid"
python3 "$here/make_groove.py" "$work/idle.mid" --idle 300
cd "$work"

labels=(velzor velzor_fx velzor_idle fluid_r0 fluid_r1)
set_command() { # label -> cmd array
    case $1 in
        velzor)    cmd=("$render" --rate "$rate" --block "$block" groove.mid) ;;
        velzor_fx) cmd=("$render" --rate "$rate" --block "$block" --fx groove.mid) ;;
        velzor_idle) cmd=("$render" --rate "$rate" --block "$block" --fx idle.mid) ;;
        fluid_r0)  cmd=(fluidsynth -ni -q -F /dev/null -T raw -r "$rate" -z "$block" -R 0 -C 0 "$soundfont" groove.mid) ;;
        fluid_r1)  cmd=(fluidsynth -ni -q -F /dev/null -T raw -r "$rate" -z "$block" -R 1 -C 0 "$soundfont" groove.mid) ;;
    esac
}

# h:mm:ss or m:ss(.ss) -> seconds
wall_of() {
    sed -n 's/.*Elapsed (wall clock) time.*: //p' "$1" \
        | awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }'
}
rss_of() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
field_of() { tail -n 1 "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

# Round robin, so a change in the machine's load falls on every command alike.
for ((i = 1; i <= repeats; ++i)); do
    for label in "${labels[@]}"; do
        set_command "$label"
        echo "run $i/$repeats: ${cmd[*]}" >&2
        /usr/bin/time -v -o "$label.$i.time" "${cmd[@]}" >"$label.$i.out" 2>&1 \
            || { cat "$label.$i.out" >&2; fail "$label failed"; }
    done
done

declare -A wall rss p99 rtf cpu audio runs
for label in "${labels[@]}"; do
    runs[$label]=$(for ((i = 1; i <= repeats; ++i)); do printf '%s ' "$(wall_of "$label.$i.time")"; done)
    median_run=$(for ((i = 1; i <= repeats; ++i)); do echo "$(wall_of "$label.$i.time") $i"; done \
                 | sort -n | awk -v m=$(((repeats + 1) / 2)) 'NR == m { print $2 }')
    wall[$label]=$(wall_of "$label.$median_run.time")
    rss[$label]=$(rss_of "$label.$median_run.time")
    if [[ $label == velzor* ]]; then
        p99[$label]=$(field_of "$label.$median_run.out" p99_us)
        rtf[$label]=$(field_of "$label.$median_run.out" rtf)
        cpu[$label]=$(field_of "$label.$median_run.out" cpu_s)
        audio[$label]=$(field_of "$label.$median_run.out" audio_s)
        tail -n 1 "$label.$median_run.out" | sed "s/^/$label /"
    fi
done

audio_s=$(field_of velzor.1.out audio_s)
block_us=$(awk -v b=$block -v r=$rate 'BEGIN { printf "%.1f", b / r * 1e6 }')

echo
echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "groove: $audio_s s of audio; median of $repeats runs each; $block-sample blocks at $rate Hz"
printf '%-11s %8s %10s %11s  %s\n' command wall_s x_realtime max_rss_MB "wall_s of every run"
for label in "${labels[@]}"; do
    awk -v l="$label" -v w="${wall[$label]}" -v a="${audio[$label]:-$audio_s}" -v r="${rss[$label]}" -v all="${runs[$label]}" \
        'BEGIN { printf "%-11s %8.2f %9.0fx %11.1f  %s\n", l, w, a / w, r / 1024, all }'
done
echo

missed=0
check() { # description, value, comparison, target
    local verdict
    verdict=$(awk -v v="$2" -v t="$4" -v op="$3" \
        'BEGIN { ok = (op == ">=") ? (v >= t) : (v < t); print ok ? "met" : "MISSED" }')
    printf '%-52s %9s %2s %-9s %s\n' "$1" "$2" "$3" "$4" "$verdict"
    [ "$verdict" = met ] || missed=1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

check "speed vs fluidsynth -R 0, effects off (x)" "$(ratio "${wall[fluid_r0]}" "${wall[velzor]}")" ">=" 4
check "speed vs fluidsynth -R 1, effects on (x)" "$(ratio "${wall[fluid_r1]}" "${wall[velzor_fx]}")" ">=" 1.2
check "p99 block time with effects (us, block $block_us us)" "${p99[velzor_fx]}" "<" \
    "$(awk -v b="$block_us" 'BEGIN { printf "%.1f", b * 0.03 }')"
# An idle instance (effects on, silent after one note) against a busy one, in
# render CPU per second of audio: the files differ in length, and the
# process's start-up would outweigh an idle render's own cost.
idle_ratio=$(awk -v ic="${cpu[velzor_idle]}" -v ia="${audio[velzor_idle]}" -v bc="${cpu[velzor_fx]}" -v ba="${audio[velzor_fx]}" \
    'BEGIN { printf "%.4f", (ic / ia) / (bc / ba) }')
check "idle vs busy render CPU, effects on (fraction)" "$idle_ratio" "<" 0.05
max_rss=$(printf '%s\n' "${rss[velzor]}" "${rss[velzor_fx]}" | sort -n | tail -n 1)
min_fluid_rss=$(printf '%s\n' "${rss[fluid_r0]}" "${rss[fluid_r1]}" | sort -n | head -n 1)
check "peak RSS vs fluidsynth's (fraction)" "$(ratio "$max_rss" "$min_fluid_rss")" "<" 0.333
echo "render-only speed (CPU): ${rtf[velzor]}x effects off, ${rtf[velzor_fx]}x effects on, ${rtf[velzor_idle]}x idle with effects"
echo "render CPU: ${cpu[velzor_fx]} s for ${audio[velzor_fx]} s busy, ${cpu[velzor_idle]} s for ${audio[velzor_idle]} s idle (effects on)"

exit $missed
