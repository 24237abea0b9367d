#!/usr/bin/env bash
# Drives the real Windows program under Wine, in a fresh Wine prefix, on a
# virtual X display: checks that its window shows the editor, plays track 1
# through its instrument button into a WAV file (ALSA's default device, which
# Wine's audio driver uses, is routed to the file), saves a kit through the
# kit browser, closes the window with its close button, then checks that the
# program ended with status 0 and that the kit is in the Windows kit file,
# %APPDATA%\VelzorWTrial\VelzorWTrial.settings.
#
# usage: app_end_to_end_wine.sh <VelzorWTrial.exe> <folder for the screenshots>
set -euo pipefail

app="$1"
out="$2"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
resources="$(cd "$(dirname "$0")/../../resources" && pwd)"

work="$(mktemp -d)"
export HOME="$work/home"
mkdir -p "$HOME"
export WINEPREFIX="$work/wine"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/editor_session.sh"

# Wine's audio goes to ALSA's default device: here a WAV file (through the
# null device, which takes the samples at the pace of Wine's own timer).
wav="$work/played.wav"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$wav"
    format "wav"
}
EOF

start_virtual_display

# A fresh prefix, a crash that ends the program at once instead of showing
# Wine's dialog, and one server kept for the whole run.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -n 5 "$work/wineboot.log")"
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")"
[ -d "$appdata" ] || fail "no roaming application-data folder in the Wine prefix: $appdata"

wine "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

wait_for_window 600
sleep 3
locate_editor
click_pause=0.5 type_delay=80

# The editor's pixels: its background picture, drawn one to one, must show
# through wherever no control covers it (PNG decoding included).
import -window root "$out/velzor-wine-window.png"
convert "$out/velzor-wine-window.png" -crop "720x480+$editor_x+$editor_y" +repage "$work/editor.png"
different=$(compare -metric AE -fuzz 4% "$work/editor.png" "$resources/sambabackpan.png" null: 2>&1 || true)
matching=$(( 720 * 480 - ${different%% *} ))
echo "editor pixels matching the background picture: $matching of $(( 720 * 480 ))"
[ "$matching" -gt $(( 720 * 480 / 2 )) ] || fail "the window does not show the editor (only $matching pixels of the background)"

# Silence until the click, then track 1's note (instrument button at
# (52, 320, 45 x 20)).
[ -s "$wav" ] || fail "Wine's audio output never reached ALSA's default device"
sleep 1
before=$(stat -c %s "$wav")
click 74 330
sleep 3
python3 - "$wav" "$before" <<'PY' || fail "the WAV file does not carry track 1's note after the click"
import struct, sys
data = open(sys.argv[1], "rb").read()
before = int(sys.argv[2])
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
pos, fmt, start = 12, None, None
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    if tag == b"fmt ":
        fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
    if tag == b"data":
        start = pos + 8
        break
    pos += 8 + size
assert fmt is not None and start is not None, "no fmt or data chunk"
code, channels, rate, _, align, bits = fmt
body = data[start:]
body = body[: len(body) // align * align]
if code == 3 and bits == 32:
    values = struct.unpack("<%df" % (len(body) // 4), body)
elif code in (1, 0xFFFE) and bits == 16:
    values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(body) // 2), body)]
elif code in (1, 0xFFFE) and bits == 32:
    values = [v / 2147483648.0 for v in struct.unpack("<%di" % (len(body) // 4), body)]
else:
    raise SystemExit("unexpected WAV format %d with %d bits" % (code, bits))
assert channels == 2, channels
left, right = values[0::2], values[1::2]
quiet = max(0, (before - start) // align)
silent_before = max([abs(v) for v in left[:quiet] + right[:quiet]] or [0.0])
onset = next((i for i, v in enumerate(left) if abs(v) > 0.01), None)
assert onset is not None, "no note in the %.2f s written" % (len(left) / rate)
peak_l = max(abs(v) for v in left[onset:])
peak_r = max(abs(v) for v in right[onset:])
print("%d Hz, %d bits: silent for %.2f s before the click (peak %.5f), onset at %.2f s, peaks after %.3f %.3f"
      % (rate, bits, quiet / rate, silent_before, onset / rate, peak_l, peak_r))
assert silent_before < 0.001
assert onset >= quiet
assert peak_l > 0.01 and peak_r > 0.01
PY

save_kit_through_browser "Roda de Domingo"
import -window root "$out/velzor-wine-after-save.png"

close_with_its_button 200
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status: $(tail -n 5 "$work/app.log")"

expect_one_kit_named "$appdata/VelzorWTrial/VelzorWTrial.settings" "Roda de Domingo"
[ -s "$appdata/VelzorTrial/VelzorTrial.settings" ] || fail "the wrapper saved no settings of its own"

echo "PASS: under $(wine --version 2>/dev/null) the window showed the editor, track 1 played into Wine's ALSA output, a kit was saved to %APPDATA%\\VelzorWTrial\\VelzorWTrial.settings, the close button ended the program with status 0; screenshots in $out"
