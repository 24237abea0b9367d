#!/usr/bin/env bash
# Drives the real stand-alone program: a JACK dummy server for audio, a
# virtual X display for the window, xdotool for the mouse and keyboard.
# Starts it over a wrapper settings file nested 200,000 elements deep (which
# must be kept aside byte for byte), plays track 1 through its instrument
# button and records the output, saves a kit through the kit browser, closes
# the window, then checks what the program left on disk. Two more starts over
# settings files that the program wrote (with a device set-up and its state)
# must leave those files alone.
#
# A last start runs while another process holds the kit file's lock: the
# window must show within 10 s and a save must say within a second that the
# kit file is in use.
#
# usage: app_end_to_end.sh <VelzorTrial binary> <folder for the screenshot>
set -euo pipefail

app="$1"
out="$2"
mkdir -p "$out"

work="$(mktemp -d)"
export HOME="$work/home"
mkdir -p "$HOME"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="velzor-e2e-$$"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/editor_session.sh"
start_virtual_display

jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
timeout 20 jack_wait -w >/dev/null 2>&1 || fail "JACK server did not start"

# The wrapper's own settings file, damaged: the framework's parser would
# recurse once per level and overflow its stack.
wrapper_file="$HOME/.config/VelzorTrial.settings"
wrapper_aside="$wrapper_file.unreadable"
mkdir -p "$HOME/.config"
python3 - "$wrapper_file" <<'PY'
import sys
depth = 200000
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="audioSetup">')
    f.write("<DEVICESETUP>" * depth + "</DEVICESETUP>" * depth)
    f.write("</VALUE>\n</PROPERTIES>\n")
PY
cp "$wrapper_file" "$work/damaged.settings"

# Starts the program and waits until it is up: its window shown and its
# outputs on the JACK server. Sets app_pid and window. The window exists
# (unmapped) before the program opens its audio device; a quit sent then
# interrupts the device's start, so nothing is sent before it is shown.
start_app() {
    "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)

    wait_for_window 100

    for _ in $(seq 1 50); do
        jack_lsp 2>/dev/null | grep -Eq '^VelzorTrial(-[0-9]+)?:out_1$' && return
        sleep 0.1
    done
    fail "the program's outputs never reached the JACK server: $(tail -n 5 "$work/app.log")"
}

start_app
cmp -s "$wrapper_aside" "$work/damaged.settings" || fail "the damaged wrapper settings file was not kept aside byte for byte"
[ ! -e "$wrapper_file" ] || fail "the damaged wrapper settings file is still in its place"

sleep 1
locate_editor

import -window root "$out/velzor-window.png"

# Track 1's instrument button sits at (52, 320, 45 x 20). jack_rec takes its
# own time to start: the recording is known to run once its first frames
# reach the file, and the click's place in it is measured from that moment.
jack_rec -f "$work/rec.wav" -d 6 VelzorTrial:out_1 VelzorTrial:out_2 >"$work/rec.log" 2>&1 &
rec_pid=$!
recording=""
for _ in $(seq 1 400); do
    if [ "$(stat -c %s "$work/rec.wav" 2>/dev/null || echo 0)" -gt 16384 ]; then recording=$(date +%s.%N); break; fi
    kill -0 "$rec_pid" 2>/dev/null || break
    sleep 0.05
done
[ -n "$recording" ] || fail "jack_rec never started recording: $(cat "$work/rec.log")"
sleep 0.5
clicked=$(date +%s.%N)
click 74 330
wait "$rec_pid" || fail "jack_rec failed"

# Everything the recording held before the click must be silent: at least the
# time between seeing its first frames and the click. The note must follow.
quiet=$(python3 -c "print($clicked - $recording)")
python3 - "$work/rec.wav" "$quiet" <<'PY' || fail "the recording does not carry track 1's sound on both channels, after the click"
import struct, sys, wave
with wave.open(sys.argv[1]) as w:
    channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
    data = w.readframes(frames)
assert channels == 2, channels
if width == 4:
    # jack_rec writes 32-bit float or int depending on its build: treat as float when plausible
    values = struct.unpack("<%df" % (len(data) // 4), data)
    if max(abs(v) for v in values) > 16:
        values = [v / 2147483648.0 for v in struct.unpack("<%di" % (len(data) // 4), data)]
elif width == 2:
    values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)]
else:
    raise SystemExit("unexpected sample width %d" % width)
left, right = values[0::2], values[1::2]
quiet = int(float(sys.argv[2]) * rate)
before = max(abs(v) for v in left[:quiet] + right[:quiet])
onset = next((i for i, v in enumerate(left) if abs(v) > 0.01), None)
assert onset is not None, "no note in the recording"
peak_l = max(abs(v) for v in left[onset:])
peak_r = max(abs(v) for v in right[onset:])
print("silent for %.2f s before the click: %.5f, onset at %.2f s, peaks after: %.3f %.3f"
      % (quiet / rate, before, onset / rate, peak_l, peak_r))
assert before < 0.001
assert onset >= quiet
assert peak_l > 0.01 and peak_r > 0.01
assert abs(peak_l - peak_r) < 0.2 * max(peak_l, peak_r)
PY

save_kit_through_browser "Roda de Domingo"
import -window root "$out/velzor-after-save.png"

close_with_its_button 100
wait "$app_pid" || fail "the program exited with an error: $(tail -n 5 "$work/app.log")"

kit_file="$HOME/.config/VelzorTrial/VelzorTrial.settings"
expect_one_kit_named "$kit_file" "Roda de Domingo"

[ -s "$wrapper_file" ] || fail "the wrapper saved no settings"
python3 - "$wrapper_file" <<'PY' || fail "the wrapper's saved state lacks disKit \"Samba Lento\""
import base64, re, struct, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
state = next(v.get("val") for v in root.iter("VALUE") if v.get("name") == "filterState")
# JUCE's MemoryBlock base-64: "<size>.<payload>" in its own alphabet.
size, payload = state.split(".", 1)
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0; count = 0; out = bytearray()
for ch in payload:
    bits |= alphabet.index(ch) << count
    count += 6
    while count >= 8:
        out.append(bits & 0xff); bits >>= 8; count -= 8
out = bytes(out[: int(size)])
magic, length = struct.unpack("<II", out[:8])
assert magic == 0x21324356
text = out[8 : 8 + length].decode("utf-8")
print(text[:200])
assert 'disKit="Samba Lento"' in text
PY

# Quits the program as the system does, which saves the device set-up.
quit_app() {
    kill -INT "$app_pid"
    for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not quit on SIGINT"; fi
    wait "$app_pid" || fail "the program exited with an error: $(tail -n 5 "$work/app.log")"
}

aside_count() { find "$HOME/.config" -maxdepth 1 -name '*unreadable*' | wc -l; }

# Files the program writes are readable: they are opened as they are and
# nothing more is kept aside. The device set-up is saved only once one was
# chosen; the JACK server's device named here is filled in by the program
# at its quit (rate, channels).
python3 - "$wrapper_file" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text = re.sub(r'\s*<VALUE name="audioSetup"[^>]*/>', "", text)
text = text.replace("<PROPERTIES>", '<PROPERTIES>\n  <VALUE name="audioSetup">\n    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>\n  </VALUE>', 1)
open(path, "w", encoding="utf-8").write(text)
PY
start_app
[ "$(aside_count)" -eq 1 ] || fail "a readable wrapper settings file was kept aside: $(ls "$HOME/.config")"
quit_app
grep -q 'audioDeviceRate="48000' "$wrapper_file" || fail "the program saved no device set-up: $(head -c 400 "$wrapper_file")"
grep -q 'name="filterState"' "$wrapper_file" || fail "the program's settings lost its state"

cp "$wrapper_file" "$work/written.settings"
start_app
cmp -s "$wrapper_file" "$work/written.settings" || fail "the start changed the wrapper settings file the program wrote"
[ "$(aside_count)" -eq 1 ] || fail "a wrapper settings file written by the program was kept aside: $(ls "$HOME/.config")"
cmp -s "$wrapper_aside" "$work/damaged.settings" || fail "the file kept aside changed"
quit_app

# Another process holds the kit file's lock, as an instance stopped in the
# middle of a save would: the window still shows within 10 s, and a save says
# within a second that the kit file is in use, leaving the file as it was.
kit_lock="$(dirname "$kit_file")/.$(basename "$kit_file").lock"
cp "$kit_file" "$work/kits-before-lock"
flock --no-fork "$kit_lock" sleep 120 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do flock -n "$kit_lock" true || break; sleep 0.1; done
flock -n "$kit_lock" true && fail "the lock holder never took the kit file's lock"

asked=$(date +%s.%N)
start_app
shown=$(date +%s.%N)
python3 -c "import sys; t = $shown - $asked; print('window shown %.2f s after the start while the lock was held' % t); sys.exit(t >= 10)" \
    || fail "the window took 10 s or more while another process held the kit lock"

sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
editor_x=$(( X + WIDTH - 720 - (WIDTH - 720) / 2 ))
editor_y=$(( Y + HEIGHT - 480 - (WIDTH - 720) / 2 ))
click 628 240           # "Save Kit"
click 628 205           # the kit-name field
xdotool type --delay 50 "Blocked"
sleep 0.3

# The problem line (572, 250, 112 x 20) shows orange-red text once the save gave up.
problem_area="112x20+$(( editor_x + 572 ))+$(( editor_y + 250 ))"
problem_shown() {
    import -window root "$work/shot.bmp"
    shot_taken=$(date +%s%N)
    convert "$work/shot.bmp" -crop "$problem_area" +repage txt:- \
        | awk -F'[(,)]' 'NR > 1 && $3 > 180 && $4 < 120 && $5 < 80 { red++ } END { exit !(red >= 20) }'
}
problem_shown && fail "the problem line shows before the save"
clicked=$(date +%s%N)
xdotool mousemove $(( editor_x + 628 )) $(( editor_y + 240 )) click 1   # "Save"
said=""
while [ $(( $(date +%s%N) - clicked )) -lt 1000000000 ]; do
    if problem_shown; then said=$shot_taken; break; fi
done
[ -n "$said" ] || fail "no problem line within a second of a save while the kit file was locked"
echo "the save said so $(( (said - clicked) / 1000000 )) ms after the click"
import -window root "$work/blocked.png"
cp "$work/blocked.png" "$out/velzor-kit-file-in-use.png"
cmp -s "$kit_file" "$work/kits-before-lock" || fail "a save while the kit file was locked changed it"
quit_app

echo "PASS: started over a damaged wrapper settings file (kept aside), played, saved a kit, quit cleanly, started again over the files it wrote, started and refused a save at once while another process held the kit lock; screenshots in $out"
