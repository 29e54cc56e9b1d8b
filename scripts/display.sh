# Sourced by the runners: makes sure a display exists for Wine. Without one,
# Wine cannot create any window, so even a silent run needs it.
#
# ostrel_need_display: when DISPLAY is unset, starts Xvfb on a free display
# with a light window manager (openbox) on it, exports DISPLAY and sets
# OSTREL_OWN_XVFB and OSTREL_OWN_WM to their process ids. The window manager
# makes the display behave as a desktop does: a window that is shown gets the
# keyboard focus, and Wine does not wait two seconds for a hidden window's
# confirmation that only a window manager sends. OSTREL_NO_WM=1 leaves it out.
# ostrel_release_display: stops what ostrel_need_display started, after
# shutting down the Wine server that used it.

# The Wine server of Debian's wine64 package lives beside the loader, off the
# PATH; a server on the PATH (another packaging) is taken first.
ostrel_wineserver() {
  local server
  server=$(command -v wineserver 2>/dev/null || true)
  [ -n "$server" ] || server=/usr/lib/wine/wineserver
  [ -x "$server" ] || server=/usr/lib/wine/wineserver64
  "$server" "$@"
}

ostrel_need_display() {
  OSTREL_OWN_XVFB=""
  OSTREL_OWN_WM=""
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
  if [ "${OSTREL_NO_WM:-0}" != 1 ] && command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >/dev/null 2>&1 &
    OSTREL_OWN_WM=$!
    # Ready once it has claimed the screen (its check window on the root).
    for i in $(seq 1 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
  fi
}

ostrel_release_display() {
  [ -n "${OSTREL_OWN_XVFB:-}" ] || return 0
  # The Wine desktop process holds the display; end the server first.
  ostrel_wineserver -k >/dev/null 2>&1 || true
  if [ -n "${OSTREL_OWN_WM:-}" ]; then
    kill "$OSTREL_OWN_WM" 2>/dev/null || true
    wait "$OSTREL_OWN_WM" 2>/dev/null || true
    OSTREL_OWN_WM=""
  fi
  kill "$OSTREL_OWN_XVFB" 2>/dev/null || true
  wait "$OSTREL_OWN_XVFB" 2>/dev/null || true
  OSTREL_OWN_XVFB=""
}
