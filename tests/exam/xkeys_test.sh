#!/usr/bin/env bash
# The program on a real X server (Xvfb) driven by real key events (xdotool): one press of O, the
# file name typed into the real save dialog, the answer question answered No. The release of O
# reaches the program while its dialog is open; afterwards no second export may start.
# usage: xkeys_test.sh <tolvane executable> <shipped folder>
set -u
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [ -z "${XKEYS_INNER:-}" ]; then
  XKEYS_INNER=1 exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
exe=$1 shipped=$2
app=$(mktemp -d) out=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$app" "$out"' EXIT
cp -r "$shipped"/. "$app"/
cp "$exe" "$app/tolvane"
# The helpers the program starts (the store helper for the range settings and the sign-in) sit
# beside it, as in the application folder.
for helper in tolvane-store tolvane-roster xlsread chmread; do
  cp "$(dirname "$exe")/$helper" "$app/"
done
unset QT_QPA_PLATFORM
"$app/tolvane" >"$out/log" 2>&1 &
pid=$!

fail() { echo "FAIL: $*"; cat "$out/log"; exit 1; }
# Waits for a visible window of the program whose title contains $1; prints its id. Titles are
# compared here, not by xdotool's pattern, which does not take Chinese reliably.
window() {
  local i w
  for i in $(seq 1 ${2:-60}); do
    for w in $(xdotool search --onlyvisible --pid "$pid" --name . 2>/dev/null); do
      case "$(xdotool getwindowname "$w" 2>/dev/null)" in
        *"$1"*) echo "$w"; return 0 ;;
      esac
    done
    sleep 0.25
  done
  return 1
}
focus() { xdotool windowraise "$1" windowfocus --sync "$1" 2>/dev/null; sleep 0.5; }

sleep 2
# The splash gives way after a few seconds; then Return on the sign-in window signs in for study.
sleep 4
signin=$(window 'Tolvane考试系统') || fail "no sign-in window"
focus "$signin"
xdotool key Return
main=$(window '学习模式') || fail "no main window after the study sign-in"
focus "$main"

xdotool key o
dialog=$(window '请选择导出位置并输入文件名称') || fail "O opened no save dialog"
focus "$dialog"
xdotool type --delay 20 "$out/keytest.doc"
sleep 0.3
# Return takes the name; a completion list the typing opened takes the first Return itself.
for attempt in 1 2 3; do
  window '请选择导出位置并输入文件名称' 1 >/dev/null || break
  xdotool key Return
  sleep 1
done
ask=$(window '提示' 80) || fail "no question after the save dialog"
focus "$ask"
xdotool key Escape   # 否: no answer document
sleep 4
if window '请选择导出位置并输入文件名称' 4 >/dev/null; then
  fail "one press of O started a second export"
fi
[ -f "$out/keytest.doc" ] || fail "the paper was not exported"
echo "PASS: one press of O, one export"
