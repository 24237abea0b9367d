# Sourced by the end-to-end scripts: a virtual display, the program's window,
# clicks on its editor, saving a kit through the kit browser and closing the
# window with its close button. The caller defines fail, work, pids and,
# once the program runs, app_pid.

# Starts Xvfb on a free display and points DISPLAY at it.
start_virtual_display() {
    local display="" n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || fail "no free X display"

    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# Waits up to $1 tenths of a second for the window titled VelzorTrial; sets window.
wait_for_window() {
    window=""
    for _ in $(seq 1 "$1"); do
        window=$(xdotool search --onlyvisible --name '^VelzorTrial$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "no window titled VelzorTrial: $(tail -n 5 "$work/app.log")"
}

# The editor fills the bottom of the wrapper's window (720 x 480 below its
# title bar), centred across. Sets X, Y, WIDTH, HEIGHT, editor_x, editor_y.
locate_editor() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    editor_x=$(( X + WIDTH - 720 - (WIDTH - 720) / 2 ))
    editor_y=$(( Y + HEIGHT - 480 - (WIDTH - 720) / 2 ))
}

# A click at (x, y) in the editor.
click() { xdotool mousemove $(( editor_x + $1 )) $(( editor_y + $2 )) click 1; sleep "${click_pause:-0.3}"; }

# Saves the current kit under the name $1 through the kit browser.
save_kit_through_browser() {
    click 628 240           # "Save Kit" (593, 230, 70 x 20)
    click 628 205           # the kit-name field (578, 195, 100 x 20)
    xdotool type --delay "${type_delay:-50}" "$1"
    sleep 0.3
    click 628 240           # "Save" shares the "Save Kit" place
}

# Clicks the close button at the right end of the wrapper's own title bar, as
# a user does (the wrapper then saves its state), and waits up to $1 tenths
# of a second for the program to end.
close_with_its_button() {
    xdotool mousemove $(( X + WIDTH - 17 )) $(( Y + 14 )) click 1
    for _ in $(seq 1 "$1"); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not quit after its window was closed"; fi
}

# The kit file at $1 holds one kit, named $2, in slot 0.
expect_one_kit_named() {
    [ -s "$1" ] || fail "no kit settings file at $1"
    grep -q "name=\"kitname0\" val=\"$2\"" "$1" || fail "the kit settings file lacks the saved kit: $(head -c 400 "$1")"
    grep -q 'name="popnum" val="1"' "$1" || fail "popnum is not 1"
}
