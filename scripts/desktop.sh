# shellcheck shell=bash
# A private desktop of the kind Debian 12 installs, for running the show in
# scripts (sourced by scripts/e2e after session.sh): Weston's headless
# compositor with Xwayland, whose X server the show is a client of, and
# PipeWire with WirePlumber and pipewire-pulse on a D-Bus session bus of its
# own. Each runs in runtime, configuration and state folders inside the
# session directory, is started by itself and stopped by its pid in
# stop_desktop, which the caller runs from its EXIT trap.
#
#   start_desktop       starts them all, PipeWire with one null sink "vorn"
#                       at 48 kHz (the server's own rate), and exports what a
#                       client of this desktop has: DISPLAY (Xwayland),
#                       WAYLAND_DISPLAY, XDG_RUNTIME_DIR, the bus address,
#                       PULSE_SERVER (pipewire-pulse), and ALSA_CONFIG_PATH
#   stop_desktop        stops them, newest first
#   desktop_screenshot FILE
#                       the compositor's output as a PNG in FILE
#
# ALSA's default device is PipeWire's own ALSA plugin, as on a desktop with
# pipewire-alsa installed: that package conflicts with pulseaudio, which the
# other tests use, so scripts/install-deps unpacks it into
# build-deps/pipewire-alsa/ instead of installing it, and the ALSA
# configuration here is this machine's less PulseAudio's default device,
# plus pipewire-alsa's.

# shellcheck disable=SC2154 # session_dir is session.sh's, sourced first
desktop_dir="$session_dir/desktop"
desktop_pids=()
# What start_desktop exports, and their values before it (stop_desktop puts
# them back): "-" for a variable that was not set.
desktop_vars=(DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME
  DBUS_SESSION_BUS_ADDRESS PULSE_SERVER ALSA_CONFIG_PATH)
declare -A desktop_saved=()
desktop_alsa_plugin="$(pwd)/build-deps/pipewire-alsa"

stop_desktop() {
  local i
  for ((i = ${#desktop_pids[@]} - 1; i >= 0; i--)); do
    kill "${desktop_pids[$i]}" 2>/dev/null
  done
  # The daemon forked by dbus-daemon is no child of this shell: wait for it
  # by polling.
  for i in "${!desktop_pids[@]}"; do
    wait "${desktop_pids[$i]}" 2>/dev/null
    for _ in $(seq 50); do kill -0 "${desktop_pids[$i]}" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "${desktop_pids[$i]}" 2>/dev/null
  done
  desktop_pids=()
  local v
  for v in "${!desktop_saved[@]}"; do
    if [ "${desktop_saved[$v]}" = - ]; then unset "$v"; else export "$v=${desktop_saved[$v]:1}"; fi
  done
  desktop_saved=()
}

# Waits up to 10 s for COMMAND to succeed while the process PID lives.
desktop_wait() { # desktop_wait NAME PID LOG COMMAND...
  local name=$1 pid=$2 log=$3
  shift 3
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "desktop: $name did not start:" >&2
  tail -n 20 "$log" >&2
  return 1
}

# The ALSA configuration of a desktop with pipewire-alsa: every file of
# /etc/alsa/conf.d but PulseAudio's default device, then PipeWire's, its
# plugin from the unpacked package.
desktop_alsa_config() {
  local plugins=("$desktop_alsa_plugin"/usr/lib/*/alsa-lib)
  if [ ! -f "${plugins[0]}/libasound_module_pcm_pipewire.so" ]; then
    echo "desktop: PipeWire's ALSA plugin is missing from $desktop_alsa_plugin (scripts/install-deps unpacks it)" >&2
    return 1
  fi
  mkdir -p "$desktop_dir/alsa/conf.d"
  local f
  for f in /etc/alsa/conf.d/*.conf; do
    case "$f" in */99-pulse.conf) ;; *) ln -s "$f" "$desktop_dir/alsa/conf.d/" ;; esac
  done
  {
    echo "pcm_type.pipewire { lib \"${plugins[0]}/libasound_module_pcm_pipewire.so\" }"
    echo "ctl_type.pipewire { lib \"${plugins[0]}/libasound_module_ctl_pipewire.so\" }"
    echo "<$desktop_alsa_plugin/usr/share/alsa/alsa.conf.d/50-pipewire.conf>"
    echo "<$desktop_alsa_plugin/usr/share/alsa/alsa.conf.d/99-pipewire-default.conf>"
  } >"$desktop_dir/alsa/conf.d/99-pipewire.conf"
  sed "s|\"/etc/alsa/conf.d\"|\"$desktop_dir/alsa/conf.d\"|" /usr/share/alsa/alsa.conf >"$desktop_dir/alsa/alsa.conf"
  export ALSA_CONFIG_PATH="$desktop_dir/alsa/alsa.conf"
}

start_desktop() {
  local run="$desktop_dir/run" v
  for v in "${desktop_vars[@]}"; do
    if [ -n "${!v+set}" ]; then desktop_saved[$v]="=${!v}"; else desktop_saved[$v]=-; fi
  done
  mkdir -p "$run" "$desktop_dir/home" "$desktop_dir/state" "$desktop_dir/data" \
    "$desktop_dir/config/pipewire/pipewire.conf.d"
  chmod 700 "$run"
  export XDG_RUNTIME_DIR="$run" HOME="$desktop_dir/home" XDG_CONFIG_HOME="$desktop_dir/config" \
    XDG_STATE_HOME="$desktop_dir/state" XDG_DATA_HOME="$desktop_dir/data"
  desktop_alsa_config || return 1

  dbus-daemon --session --address="unix:path=$run/bus" --fork --print-pid=3 \
    3>"$desktop_dir/dbus.pid" >"$desktop_dir/dbus.log" 2>&1
  local dbus_pid
  dbus_pid=$(cat "$desktop_dir/dbus.pid" 2>/dev/null)
  if [ -z "$dbus_pid" ]; then
    echo "desktop: the D-Bus session bus did not start: $(cat "$desktop_dir/dbus.log")" >&2
    return 1
  fi
  desktop_pids+=("$dbus_pid")
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"

  # The sink: PipeWire's null sink, driving the graph at the server's rate.
  cat >"$desktop_dir/config/pipewire/pipewire.conf.d/vorn-sink.conf" <<'EOF'
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "vorn"
            node.description = "vorn test sink"
            media.class      = "Audio/Sink"
            object.linger    = true
            audio.position   = [ FL FR ]
            node.driver      = true
            priority.session = 2000
            priority.driver  = 2000
        }
    }
]
EOF
  pipewire >"$desktop_dir/pipewire.log" 2>&1 &
  desktop_pids+=($!)
  desktop_wait PipeWire $! "$desktop_dir/pipewire.log" pw-cli info 0 || return 1
  wireplumber >"$desktop_dir/wireplumber.log" 2>&1 &
  desktop_pids+=($!)
  pipewire-pulse >"$desktop_dir/pipewire-pulse.log" 2>&1 &
  desktop_pids+=($!)
  export PULSE_SERVER="unix:$run/pulse/native"
  # WirePlumber has made the sink the default one: a new stream goes there.
  desktop_wait "pipewire-pulse or WirePlumber" $! "$desktop_dir/wireplumber.log" \
    sh -c 'pactl info | grep -q "^Default Sink: vorn$"' || return 1

  # --debug lets weston-screenshooter take the output's picture.
  weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --xwayland \
    --socket=vorn-wayland --idle-time=0 --no-config --debug --log="$desktop_dir/weston.log" \
    >"$desktop_dir/weston.out" 2>&1 &
  desktop_pids+=($!)
  local weston_pid=$!
  export WAYLAND_DISPLAY=vorn-wayland
  desktop_wait Weston "$weston_pid" "$desktop_dir/weston.log" \
    grep -q 'xserver listening on display' "$desktop_dir/weston.log" || return 1
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$desktop_dir/weston.log" | head -1)
  export DISPLAY
  # The first X client starts Xwayland.
  desktop_wait Xwayland "$weston_pid" "$desktop_dir/weston.log" xdpyinfo
}

desktop_screenshot() { # desktop_screenshot FILE
  rm -rf "$desktop_dir/shots"
  mkdir -p "$desktop_dir/shots"
  (cd "$desktop_dir/shots" && timeout 10 weston-screenshooter >/dev/null 2>&1)
  local shots=("$desktop_dir"/shots/wayland-screenshot-*.png)
  [ -f "${shots[0]}" ] && mv "${shots[0]}" "$1"
}
