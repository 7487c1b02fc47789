#!/usr/bin/env bash
# A private PulseAudio server for the sound tests: one null sink as the default sink, its own
# runtime folder (mode 0700), no autospawn, no D-Bus, nothing of the user's own sound set-up.
#
# Sourced by scripts/test: starts the server, exports PULSE_SERVER and registers the stop by
# PID in kv_cleanups. Run as a program (tests that are started alone, the benchmark, tests
# that need a server of their own): starts the server, prints PULSE_SERVER=... and
# PULSE_PID=... and FOLDER=... lines and leaves it running; the caller stops it by that PID.

kv_pulse_start() {
  local dir pid i
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kvpulse.XXXXXX") || return 1
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=kvnull sink_properties=device.description=kvnull
set-default-sink kvnull
PA
  # The server is told not to exit when idle and not to daemonise, so its PID is the one we
  # stop; HOME and the state folders point into the private folder so nothing of the user's
  # configuration is read or written.
  HOME="$dir" XDG_CONFIG_HOME="$dir" XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir" \
    PULSE_STATE_PATH="$dir" DBUS_SESSION_BUS_ADDRESS=disabled: \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --disable-shm=yes --log-target=file:"$dir/server.log" </dev/null >/dev/null 2>&1 &
  pid=$!
  for ((i = 0; i < 100; i++)); do
    if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
      KV_PULSE_SERVER="unix:$dir/native"
      KV_PULSE_PID=$pid
      KV_PULSE_FOLDER=$dir
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "pulse.sh: the sound server did not start; its log:" >&2
  cat "$dir/server.log" >&2 2>/dev/null
  kill "$pid" 2>/dev/null
  rm -rf "$dir"
  return 1
}

if [[ "${BASH_SOURCE[0]}" != "$0" ]]; then
  kv_pulse_start || return 1
  export PULSE_SERVER=$KV_PULSE_SERVER
  kv_cleanups+=("kill $KV_PULSE_PID; wait $KV_PULSE_PID 2>/dev/null; rm -rf '$KV_PULSE_FOLDER'")
else
  set -u
  kv_pulse_start || exit 1
  echo "PULSE_SERVER=$KV_PULSE_SERVER"
  echo "PULSE_PID=$KV_PULSE_PID"
  echo "FOLDER=$KV_PULSE_FOLDER"
fi
