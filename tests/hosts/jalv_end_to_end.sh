#!/usr/bin/env bash
# The LV2 bundle in Debian's jalv, headless, on a JACK dummy server of its own:
#  1. jalv plays the factory kit's eight notes, sent by velzor_jack_notes,
#     which records what comes back: silence before the first note, then
#     every note heard;
#  2. velzor_lv2_state (a liblilv host) sets the master level to 0.5 and
#     saves a state directory; `jalv -l` restores it and the same notes come
#     back at half the level.
# usage: jalv_end_to_end.sh BUNDLE PLUGIN_URI JACK_NOTES LV2_STATE WORK_DIR
set -euo pipefail
bundle=$1 uri=$2 notes=$3 saver=$4 work=$5

rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home"
# Only this build's bundle and the system's specifications, never a copy
# installed in ~/.lv2 under the same URI.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
export JACK_DEFAULT_SERVER="velzor_jalv_$$" JACK_NO_AUDIO_RESERVATION=1

pids=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 0.5
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=("$!")
jack_wait -w -t 10 > /dev/null

fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; exit 1; }

# Runs jalv with the given arguments, plays the notes into it, prints the
# recorder's measurements into $work/$name.txt.
play() {
    local name=$1; shift
    mkfifo "$work/$name.stdin"
    jalv -x -n velzor_lv2 "$@" < "$work/$name.stdin" > "$work/$name.jalv.log" 2>&1 &
    local jalv_pid=$!
    pids+=("$jalv_pid")
    exec 3> "$work/$name.stdin"   # jalv's console stays open while we play

    local ports=""
    for _ in $(seq 100); do
        ports=$(jack_lsp -t 2>/dev/null | paste - - | grep '^velzor_lv2:' || true)
        [ "$(echo "$ports" | grep -c 'audio')" -ge 2 ] && echo "$ports" | grep -q 'midi' && break
        sleep 0.1
    done
    local midi_in left right
    midi_in=$(echo "$ports" | awk '/midi/ { print $1; exit }')
    left=$(echo "$ports" | awk '/audio/ { print $1 }' | sed -n 1p)
    right=$(echo "$ports" | awk '/audio/ { print $1 }' | sed -n 2p)
    [ -n "$midi_in" ] && [ -n "$right" ] || fail "jalv shows no MIDI input and two audio outputs: $ports"

    "$notes" --midi-to "$midi_in" --left "$left" --right "$right" --lead 1 --gap 0.75 --tail 0.5 \
        > "$work/$name.txt" 2> "$work/$name.notes.log" || fail "velzor_jack_notes failed"

    exec 3>&-
    kill "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
    sed "s/^/$name: /" "$work/$name.txt"
}

play plain "$uri"

lead_peak=$(awk '/^lead_peak/ { print $2 }' "$work/plain.txt")
awk -v p="$lead_peak" 'BEGIN { exit !(p == 0) }' || fail "not silent before the first note (peak $lead_peak)"

heard=$(awk '/^note/ && $8 > 0.01 && $8 > 2 * $6 { n++ } END { print n + 0 }' "$work/plain.txt")
[ "$heard" -eq 8 ] || fail "$heard of the eight factory notes heard"

"$saver" "$uri" "$uri:level" 0.5 "$work/state" > "$work/saver.log" 2>&1 || fail "velzor_lv2_state failed"
[ -f "$work/state/state.ttl" ] || fail "no state.ttl saved"

play restored -l "$work/state"

ratio=$(paste <(awk '/^note/ { print $8 }' "$work/plain.txt") <(awk '/^note/ { print $8 }' "$work/restored.txt") \
        | awk '{ a += $1; b += $2 } END { printf "%.4f", b / a }')
echo "level after restoring a master level of 0.5: $ratio of the plain run"
awk -v r="$ratio" 'BEGIN { exit !(r > 0.49 && r < 0.51) }' || fail "restored level ratio $ratio, not 0.5"
echo "PASS: silence before the first note, 8 of 8 notes heard, restored state plays at level $ratio"
