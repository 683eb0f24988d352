# Sourced by scripts/install.sh and scripts/uninstall.sh: where a per-user installation
# of Tunebox puts things, and the helpers both need. Follows the XDG base directories.

# An XDG variable counts only when it holds an absolute path.
tb_xdg() {  # tb_xdg VALUE FALLBACK
  case "$1" in /*) echo "$1" ;; *) echo "$2" ;; esac
}

: "${HOME:?HOME is not set}"
tb_lib="$HOME/.local/lib/tunebox"
tb_bin="$HOME/.local/bin"
tb_manifest="$tb_lib/.install-manifest"
tb_data="$(tb_xdg "${XDG_DATA_HOME:-}" "$HOME/.local/share")"
tb_config="$(tb_xdg "${XDG_CONFIG_HOME:-}" "$HOME/.config")"
# The player's cache: the media controls' cover art (face-*.png).
tb_cache="$(tb_xdg "${XDG_CACHE_HOME:-}" "$HOME/.cache")/tunebox"
tb_apps="$tb_data/applications"
tb_icons="$tb_data/icons/hicolor"
tb_mime="$tb_data/mime"
tb_desktop_file="$tb_apps/tunebox.desktop"
tb_mime_type="application/x-tunebox-mix"
tb_mime_xml="$tb_mime/packages/tunebox.xml"
tb_icon_sizes="16 24 32 48 64 128 256"
tb_app_paths_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\Jukelet.exe'

# The manifest is one line per entry with tab-separated fields: a path holding a tab or a
# line break could not be told apart from the next field or entry, and would make the
# uninstall remove what it never installed. Such paths are refused before anything is
# touched.
tb_refuse_unlistable_paths() {  # tb_refuse_unlistable_paths PROGRAM
  local what path
  for what in "HOME=$HOME" "XDG_DATA_HOME=$tb_data" "XDG_CONFIG_HOME=$tb_config" \
    "TUNEBOX_REGISTRY=$(tb_hive_path)"; do
    path="${what#*=}"
    case "$path" in
      *$'\t'* | *$'\n'*)
        printf '%s: %s is "%q": a folder whose path holds a tab or a line break is not supported; nothing was changed\n' \
          "$1" "${what%%=*}" "$path" >&2
        exit 1
        ;;
    esac
  done
}

# The settings hive, as the player finds it (platform/SettingsStore).
tb_hive_path() {
  if [ -n "${TUNEBOX_REGISTRY:-}" ]; then echo "$TUNEBOX_REGISTRY"; else echo "$tb_config/tunebox/registry.ini"; fi
}

# Where xdg-mime records a default application.
tb_mimeapps_list() { echo "$tb_config/mimeapps.list"; }

# What the player writes into its program folder while it runs: not part of the
# bundle, not copied, removed with the installation.
tb_is_working_file() {  # tb_is_working_file PATH-IN-THE-PROGRAM-FOLDER
  case "$1" in
    VuruZize.wma | VuruZize.wav | Stamp.tmp | Skins/VuruZize.kvs | Skins/Current/*) return 0 ;;
    *) return 1 ;;
  esac
}

# A desktop entry's string value: backslashes doubled.
tb_desktop_string() { echo "${1//\\/\\\\}"; }

# One argument of a desktop entry's Exec line: quoted when it holds a reserved character,
# with ", `, $ and \ escaped inside the quotes, then written as a string value.
tb_desktop_exec_quote() {
  local s="$1"
  case "$s" in
    *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]*)
      s="${s//\\/\\\\}"
      s="${s//\"/\\\"}"
      s="${s//\`/\\\`}"
      s="${s//\$/\\\$}"
      s="\"$s\""
      ;;
  esac
  s="${s//\\/\\\\}"
  echo "${s//%/%%}"
}

# The desktop's caches of MIME types, menu entries and icons, where their tools exist.
tb_refresh_databases() {
  if command -v update-mime-database >/dev/null && [ -d "$tb_mime/packages" ]; then
    update-mime-database "$tb_mime" >/dev/null 2>&1 || echo "update-mime-database failed" >&2
  fi
  if command -v update-desktop-database >/dev/null && [ -d "$tb_apps" ]; then
    update-desktop-database -q "$tb_apps" || echo "update-desktop-database failed" >&2
  fi
  if command -v gtk-update-icon-cache >/dev/null && [ -d "$tb_icons" ]; then
    gtk-update-icon-cache -q -f -t "$tb_icons" >/dev/null 2>&1 || true
  fi
}
