#!/usr/bin/env bash
# The real window on a private X server, as a user meets it. The desktop
# program starts with a fresh home directory, in a fresh working directory
# that holds a help file, with a stand-in engine as the only program on its
# search path. The test checks the window's title, position and size and
# its font; types into a numeric field (letters, a point and keys that type
# digits of other scripts are discarded, digits kept, the editing keys
# work); ticks a box and presses Start with the pointer; moves the focus
# with Tab and Shift+Tab round both ends of the tab order; unmaps and maps
# the window, then, under a window manager, minimises and restores it;
# presses Escape and Return in a field and on Start, and Space on Start;
# and compares the arguments the stand-in received each time. With the
# stand-in taken away, Start shows an error box that Return and Escape
# close, and Start works again once the stand-in is back. At the end the
# window is closed, the program must end with status 0, and neither the
# home directory nor /etc/fltk may have been written to. Every wait has a
# limit.
# Usage: window_under_xvfb.sh <zorvidesk_Project> <help.rtf>
set -euo pipefail

program=$1
help=$2
tmp=$(mktemp -d)
xvfb_pid=
app_pid=
wm_pid=

cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$tmp/app.log" ] && sed 's/^/program: /' "$tmp/app.log" >&2
    exit 1
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# What the toolkit's preference files under /etc look like before the run.
etc_state() { find /etc/fltk -exec stat -c '%n %s %Y' {} + 2>/dev/null | sort || true; }
etc_before=$(etc_state)

fc-list ':family=Liberation Sans' | grep -q . || fail "the window's font, Liberation Sans, is not installed"

mkdir -p "$tmp/bin" "$tmp/work" "$tmp/stub" "$tmp/home" "$tmp/wm-home"
cp "$program" "$tmp/bin/zorvidesk_Project"
cp "$help" "$tmp/work/help.rtf"
mv_command=$(command -v mv)
cat > "$tmp/stub/zorvirun" <<STUB
#!/bin/sh
pwd -P > "$tmp/record.tmp"
for a in "\$@"; do printf '[%s]\n' "\$a"; done >> "$tmp/record.tmp"
"$mv_command" "$tmp/record.tmp" "$tmp/record"
STUB
chmod +x "$tmp/stub/zorvirun"

# The server chooses a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
wait_for 100 grep -q '^[0-9][0-9]*$' "$tmp/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$tmp/display")"

(cd "$tmp/work" && exec env PATH="$tmp/stub" HOME="$tmp/home" "$tmp/bin/zorvidesk_Project") >"$tmp/app.log" 2>&1 &
app_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zorvi v1\.0$' | head -n 1) || true
[ -n "$wid" ] || fail "no window titled \"Zorvi v1.0\""
[ "$(xdotool getwindowname "$wid")" = "Zorvi v1.0" ] || fail "wrong title"
geometry=$(xdotool getwindowgeometry "$wid")
grep -q 'Geometry: 505x247' <<<"$geometry" || fail "wrong size: $geometry"
grep -q 'Position: 396,216' <<<"$geometry" || fail "wrong position: $geometry"

# Window coordinates: the Main sheet's client area starts at 4,22; the
# sample-size field lies in the group box at 312,5 + 107,19 (38 x 21), the
# "Convert" box at 321,189, Start at 218,172 (80 x 41), the statistics
# file's field at 74,110 and the prefix's at 114,78 (152 x 21 each).
click() { xdotool mousemove --sync --window "$wid" "$1" "$2" click 1; }
running() { kill -0 "$app_pid" 2>/dev/null; }
shown() { xdotool search --onlyvisible --name '^Zorvi v1\.0$' | grep -qx "$wid"; }
wm_state() { xprop -id "$wid" WM_STATE 2>/dev/null | grep -q "window state: $1"; }

# Presses Start with the pointer, or with the key given to
# key_and_expect, and compares what the stand-in received with the
# arguments given.
start_and_expect() {
    rm -f "$tmp/record"
    click 262 214
    expect_engine "$@"
}
key_and_expect() {
    local key=$1
    shift
    rm -f "$tmp/record"
    xdotool key "$key"
    expect_engine "$@"
}
expect_engine() {
    local step=$1
    shift
    wait_for 200 test -f "$tmp/record" || fail "the stand-in engine was not started ($step)"
    running || fail "the program ended"
    local expected="$work_dir" a
    for a in "$@"; do expected+=$'\n'"[$a]"; done
    local actual
    actual=$(cat "$tmp/record")
    if [ "$actual" != "$expected" ]; then
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        fail "the engine received other arguments ($step)"
    fi
}

work_dir=$(cd "$tmp/work" && pwd -P)
bin_dir=$(cd "$tmp/bin" && pwd -P)
nprocs=$(getconf _NPROCESSORS_ONLN)

# Typing: only digits reach the field, whatever the key code; Arabic-Indic,
# Persian and fullwidth digits and a Latin letter come with key codes of
# their own. Home, Delete, End, Left and BackSpace edit as usual.
click 442 56
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 30 'x1.2a3'
xdotool key Arabic_1 Farsi_2 U0FF13 eacute
xdotool key Home Delete End
xdotool type --delay 30 '45'
xdotool key Left BackSpace
xdotool key Escape   # a form does not close on Escape
click 333 219
start_and_expect typing -nfis 15 -nfst 25 -n 235 -ar 0.005 -nprocs "$nprocs" -hpdi 0.95 -bh 1 -bf 0 \
    -convert -od "$bin_dir/" alleles.txt -o output -s stats.txt

# Focus: after the click on Start the focus stays on Start, so Tab goes on
# to the output directory. From the last field Tab wraps round to the
# first ones and on to the sample size; from the prefix Shift+Tab wraps
# back to the statistics file. A field reached by Tab has its text selected.
xdotool key Tab
xdotool type --delay 30 'out/'
click 150 142
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab
xdotool type --delay 30 '9'
click 190 110
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab
xdotool type --delay 30 's.txt'
start_and_expect focus -nfis 15 -nfst 25 -n 9 -ar 0.005 -nprocs "$nprocs" -hpdi 0.95 -bh 1 -bf 0 \
    -convert -od out/ alleles.txt -o output -s s.txt

# Unmapped and mapped again, with no window manager: the program goes on.
xdotool windowunmap --sync "$wid"
wait_for 5 false || true
running || fail "the program ended when its window was unmapped"
xdotool windowmap --sync "$wid"
wait_for 50 shown || fail "the window did not come back"

# Minimised and restored under a window manager, with its own home.
HOME="$tmp/wm-home" openbox --sm-disable >"$tmp/wm.log" 2>&1 &
wm_pid=$!
wait_for 100 wm_state Normal || fail "the window manager did not take the window"
click 442 56
xdotool key End
xdotool type --delay 30 '7'
timeout 10 xdotool windowminimize --sync "$wid" || fail "the window was not minimised"
wait_for 50 wm_state Iconic || fail "the window is not iconic"
wait_for 5 false || true
running || fail "the program ended when its window was minimised"
timeout 10 xdotool windowmap --sync "$wid" || fail "the window was not restored"
wait_for 50 shown || fail "the window did not come back"
wait_for 50 wm_state Normal || fail "the window is not restored"
# Where a restored window goes is the window manager's choice; the pointer
# needs it on the screen.
xdotool windowmove "$wid" 100 100
moved() {
    local x y
    IFS=', ' read -r x y < <(xdotool getwindowgeometry "$wid" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
    [ -n "$x" ] && [ "$x" -le 150 ] && [ "$y" -le 150 ]
}
wait_for 50 moved || fail "the restored window could not be moved into view"
start_and_expect minimising -nfis 15 -nfst 25 -n 97 -ar 0.005 -nprocs "$nprocs" -hpdi 0.95 -bh 1 -bf 0 \
    -convert -od out/ alleles.txt -o output -s s.txt

# Enter and Escape. Escape closes nothing, neither in a field without a
# key filter (the input file) nor on Start. Return in the input-file field
# types nothing and leaves the focus there, so what is typed next arrives
# in that field. Return on Start, reached by Shift+Tab, presses it as Space
# does, and the focus stays on Start, where Space presses it again.
still_open() {
    wait_for 5 false || true
    running && shown || fail "the window closed on $1"
}
click 190 46
xdotool key Escape
still_open "Escape in the input-file field"
xdotool key End BackSpace BackSpace BackSpace BackSpace Return
xdotool type --delay 30 '.dat'
xdotool key shift+Tab shift+Tab shift+Tab Escape
still_open "Escape on Start"
key_and_expect Return enter -nfis 15 -nfst 25 -n 97 -ar 0.005 -nprocs "$nprocs" -hpdi 0.95 -bh 1 -bf 0 \
    -convert -od out/ alleles.dat -o output -s s.txt
key_and_expect space space -nfis 15 -nfst 25 -n 97 -ar 0.005 -nprocs "$nprocs" -hpdi 0.95 -bh 1 -bf 0 \
    -convert -od out/ alleles.dat -o output -s s.txt

# No engine: Start shows the application's error box (titled "Zorvi"),
# which Return and Escape each close; the window stays, and once the engine
# is back, Start starts it. The pointer leaves Start before each press, so
# that it moves (a move to where it is already never arrives).
away_and_start() { xdotool mousemove --sync --window "$wid" 200 200; click 262 214; }
box_shown() { xdotool search --onlyvisible --name '^Zorvi$' >/dev/null; }
mv "$tmp/stub/zorvirun" "$tmp/zorvirun.away"
for key in Return Escape; do
    away_and_start
    wait_for 100 box_shown || fail "no error box when the engine cannot be started ($key)"
    running || fail "the program ended when the engine could not be started"
    xdotool key "$key"
    wait_for 50 eval '! box_shown' || fail "$key did not close the error box"
    still_open "closing the error box with $key"
done
mv "$tmp/zorvirun.away" "$tmp/stub/zorvirun"
xdotool mousemove --sync --window "$wid" 200 200
start_and_expect "after a failed start" -nfis 15 -nfst 25 -n 97 -ar 0.005 -nprocs "$nprocs" -hpdi 0.95 -bh 1 \
    -bf 0 -convert -od out/ alleles.dat -o output -s s.txt

# Closed through the window manager: the program ends with status 0 and
# has written nothing.
xdotool key alt+F4
wait_for 100 eval '! running' || fail "the program did not end when its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
written=$(find "$tmp/home" -mindepth 1)
[ -z "$written" ] || fail "files were written to the home directory: $written"
[ "$(etc_state)" = "$etc_before" ] || fail "/etc/fltk was changed"
echo "window, typing, focus, minimising, Enter and Escape, launch, failed launch and closing as expected"
