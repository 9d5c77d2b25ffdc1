# Shared set-up of scripts/run and scripts/test: packages, locale, builds, Wine prefix, X server.
# Sourced, not run. Every step checks first, so a second call costs next to nothing.

KELDORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KELDORA_PACKAGES=(
  cmake ninja-build g++ clang llvm zlib1g-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 fonts-wine xvfb xauth x11-utils xdotool imagemagick
  locales fonts-ipafont-gothic fonts-ipafont-mincho
  lhasa libarchive-tools p7zip-full jlha-utils unzip zip time
  default-jdk-headless
  libbz2-dev bzip2
  python3
  nettle-dev
)

log() { printf '== %s\n' "$*" >&2; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${KELDORA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  as_root apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

ensure_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  log "generating ja_JP.UTF-8"
  as_root sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
}

build_preset() {  # build_preset NAME
  log "building ($1)"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -- -k 0
}

# A fresh Wine prefix in build/wineprefix with code page 932 and the Japanese UI faces
# mapped to the IPA fonts, and a running wineserver so each start is quick.
export WINEDEBUG=-all
# No .NET or Gecko installers, and no mirroring of shortcuts into the Linux desktop menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=ja_JP.UTF-8
prepare_wine_prefix() {
  export WINEPREFIX="$KELDORA_ROOT/build/wineprefix"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  log "preparing a Wine prefix"
  wineboot --init >/dev/null 2>&1
  # Marlett (from fonts-wine) draws the title-bar buttons; this Wine build finds it only
  # among the prefix's own fonts, and without it the buttons read "0 1 r".
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # Desktop, Documents and the like as folders of the prefix, not links to the home folder:
  # the tests save shortcuts there, and runs side by side must not meet.
  local folder
  for folder in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$folder" ]; then rm -f "$folder" && mkdir -p "$folder"; fi
  done
  local key='HKCU\Software\Wine\Fonts\Replacements'
  local face
  for face in 'ＭＳ Ｐゴシック:IPAPGothic' 'ＭＳ ゴシック:IPAGothic' 'MS PGothic:IPAPGothic' \
              'MS Gothic:IPAGothic' 'MS UI Gothic:IPAPGothic' 'ＭＳ 明朝:IPAMincho' 'ＭＳ Ｐ明朝:IPAPMincho'; do
    wine reg add "$key" /v "${face%%:*}" /t REG_SZ /d "${face#*:}" /f >/dev/null 2>&1
  done
  # One virtual desktop for every program: windows are shown and hidden at once, without
  # waiting for a window manager that a virtual X server does not have.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1
}

# An X display for windows: the user's when there is one, else a virtual one.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local fdfile; fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  KELDORA_XVFB_PID=$!
  local i
  for i in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  log "virtual X server on $DISPLAY"
}

stop_display() {
  [ -n "${KELDORA_XVFB_PID:-}" ] && kill "$KELDORA_XVFB_PID" 2>/dev/null || true
}

setup_all() {
  install_packages
  ensure_locale
}
