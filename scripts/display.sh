# Sourced by the runners: makes sure a display exists for Wine. Without one,
# Wine cannot create any window, so even a silent run needs it.
#
# ostrel_need_display: when DISPLAY is unset, starts Xvfb on a free display,
# exports DISPLAY and sets OSTREL_OWN_XVFB to its process id.
# ostrel_release_display: stops what ostrel_need_display started, after
# shutting down the Wine server that used it.

ostrel_need_display() {
  OSTREL_OWN_XVFB=""
  [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  OSTREL_OWN_XVFB=$!
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  export DISPLAY=":$n"
}

ostrel_release_display() {
  [ -n "${OSTREL_OWN_XVFB:-}" ] || return 0
  # The Wine desktop process holds the display; end the server first.
  wineserver -k >/dev/null 2>&1 || true
  kill "$OSTREL_OWN_XVFB" 2>/dev/null || true
  wait "$OSTREL_OWN_XVFB" 2>/dev/null || true
  OSTREL_OWN_XVFB=""
}
