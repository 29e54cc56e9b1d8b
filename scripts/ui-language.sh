# Sourced by wine-run after it has set the C locale: gives the Windows
# programs a user language (Wine takes it from LC_MESSAGES) while the system
# locale, and with it the ANSI and OEM code pages, stays the C one.
#
# OSTREL_LANG names the language as a glibc locale (de_DE.UTF-8, en_US.UTF-8,
# ...). Without it the user language is Italian: the program's original texts,
# which the tests expect unless they ask for another language.
#
# Wine reads LC_MESSAGES through setlocale, so the locale must exist; it is
# compiled once into a folder beside the Wine prefix (no system change). When
# it cannot be compiled, the whole locale is set, which gives the same user
# language but may change the code pages.
ostrel_ui_lang=${OSTREL_LANG:-it_IT.UTF-8}
ostrel_locales="$(dirname "$WINEPREFIX")/locales"
if [ ! -d "$ostrel_locales/$ostrel_ui_lang" ] && command -v localedef >/dev/null; then
  mkdir -p "$ostrel_locales"
  (
    flock 9
    # Made aside and moved in whole: a test that finds the folder, without
    # waiting for the lock, must find it complete.
    if [ ! -d "$ostrel_locales/$ostrel_ui_lang" ]; then
      rm -rf "$ostrel_locales/.making"
      # (localedef may end with a warning and still have made the locale.)
      localedef -i "${ostrel_ui_lang%%.*}" -f UTF-8 "$ostrel_locales/.making" >/dev/null 2>&1
      [ -d "$ostrel_locales/.making" ] && mv "$ostrel_locales/.making" "$ostrel_locales/$ostrel_ui_lang"
    fi
  ) 9>"$ostrel_locales.lock"
fi
if [ -d "$ostrel_locales/$ostrel_ui_lang" ]; then
  unset LC_ALL
  export LOCPATH="$ostrel_locales"
  export LC_MESSAGES="$ostrel_ui_lang" 2>/dev/null  # bash itself cannot load it: no matter
else
  export LC_ALL="$ostrel_ui_lang" LANG="$ostrel_ui_lang"
fi
