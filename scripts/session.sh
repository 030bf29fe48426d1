# shellcheck shell=bash
# A private virtual display and a private sound server for running the show
# in scripts: sourced by the scripts that run the show or the page (e2e,
# faults, sanitize, memcheck, package-check, web-test and others). Each
# server is started by itself and stopped by its pid in stop_session, which
# the caller runs from its EXIT trap.
#
#   start_xvfb       Xvfb on a free display number; exports DISPLAY
#   start_pulse      PulseAudio with one null sink "vorn" and a socket of its
#                    own; exports PULSE_SERVER so that every client (pactl,
#                    parec, the OSS emulation in the program) uses it
#   oss_emulation DIR
#                    path of the program's OSS layer in DIR (a build folder,
#                    or /usr/lib/games/vorn where it is installed), to
#                    preload: the music's OSS output then reaches the server
#                    through ALSA's PulseAudio plugin, as the launcher has it
#   stop_session     stops both servers and removes the session directory
#   apart LOG        the program's console log with each of the main thread's
#                    "Waiting for ... thread to exit..." lines that fell
#                    inside a line the show thread writes a piece at a time
#                    (the intro's spinner, "Cleaning up." and its dots) moved
#                    to just before that line

session_dir=$(mktemp -d "${TMPDIR:-/tmp}/vorn-session-XXXXXX")
xvfb_pid=""
pulse_pid=""

stop_session() {
  local pid
  # A sound server that ended by itself (a crash or an assertion) took the
  # sink and its recording with it: its last lines say why.
  if [ -n "$pulse_pid" ] && ! kill -0 "$pulse_pid" 2>/dev/null; then
    echo "session: PulseAudio (pid $pulse_pid) had ended by itself before the session's end; its last lines:" >&2
    tail -n 20 "$session_dir/pulse.log" | sed 's/^/  /' >&2
  fi
  for pid in $pulse_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  pulse_pid=""
  xvfb_pid=""
  rm -rf "$session_dir"
}

start_xvfb() {
  # -displayfd makes Xvfb pick a free display number and write it to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$session_dir/display" \
    >"$session_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display=""
  for _ in $(seq 100); do
    display=$(cat "$session_dir/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "session: Xvfb did not start:" >&2
    cat "$session_dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "session: display $DISPLAY does not answer" >&2
  return 1
}

start_pulse() {
  mkdir -p "$session_dir/pulse"
  # HOME and the runtime path keep the server's cookie, pid file and state
  # inside the session directory, apart from any other server of this user.
  HOME="$session_dir/pulse" PULSE_RUNTIME_PATH="$session_dir/pulse" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no \
    --load="module-null-sink sink_name=vorn" \
    --load="module-native-protocol-unix socket=$session_dir/pulse.sock auth-anonymous=1" \
    >"$session_dir/pulse.log" 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER="unix:$session_dir/pulse.sock"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "session: PulseAudio did not start:" >&2
  cat "$session_dir/pulse.log" >&2
  return 1
}

oss_emulation() {
  local f
  f="$(cd "$1" 2>/dev/null && pwd)/libvorn-oss.so"
  if [ -f "$f" ]; then
    echo "$f"
    return 0
  fi
  echo "session: the OSS layer $f is missing (it is built with the program)" >&2
  return 1
}

apart() {
  perl -0pe '1 while s/^([^\n]+?)(Waiting for (?:libmikmod|vorn) thread to exit\.\.\.\n)/$2$1/m' "$1"
}
