#!/usr/bin/env bash
# The real window on a private X server: the desktop program starts in a
# fresh working directory that holds a help file, with a stand-in engine as
# the only program on its search path. The test checks the window's title,
# position and size, types into a numeric field (letters and a point are
# discarded, digits kept), ticks a box, presses Start with the pointer and
# compares the arguments the stand-in received. Every wait has a limit.
# Usage: window_under_xvfb.sh <zorvidesk_Project> <help.rtf>
set -euo pipefail

program=$1
help=$2
tmp=$(mktemp -d)
xvfb_pid=
app_pid=

cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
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

mkdir -p "$tmp/bin" "$tmp/work" "$tmp/stub"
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

(cd "$tmp/work" && exec env PATH="$tmp/stub" "$tmp/bin/zorvidesk_Project") >"$tmp/app.log" 2>&1 &
app_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zorvi v1\.0$' | head -n 1) || true
[ -n "$wid" ] || fail "no window titled \"Zorvi v1.0\""
[ "$(xdotool getwindowname "$wid")" = "Zorvi v1.0" ] || fail "wrong title"
geometry=$(xdotool getwindowgeometry "$wid")
grep -q 'Geometry: 505x247' <<<"$geometry" || fail "wrong size: $geometry"
grep -q 'Position: 396,216' <<<"$geometry" || fail "wrong position: $geometry"

# Window coordinates: the Main sheet's client area starts at 4,22; the
# sample-size field lies in the group box at 312,5 + 107,19 (38 x 21), the
# "Convert" box at 321,189 and Start at 218,172 (80 x 41).
click() { xdotool mousemove --sync --window "$wid" "$1" "$2" click 1; }
click 442 56
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 30 'x1.2a3'
xdotool key Escape   # a form does not close on Escape
click 333 219
click 262 214

wait_for 200 test -f "$tmp/record" || fail "the stand-in engine was not started"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

work_dir=$(cd "$tmp/work" && pwd -P)
bin_dir=$(cd "$tmp/bin" && pwd -P)
expected="$work_dir"
for a in -nfis 15 -nfst 25 -n 123 -ar 0.005 -nprocs "$(getconf _NPROCESSORS_ONLN)" -hpdi 0.95 -bh 1 -bf 0 \
         -convert -od "$bin_dir/" alleles.txt -o output -s stats.txt; do
    expected+=$'\n'"[$a]"
done
actual=$(cat "$tmp/record")
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "the engine received other arguments"
fi
echo "window, typing and launch as expected"
