#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs the Debian packages the build
# needs when any is missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  rsync tzdata
  g++ cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-svg-dev qt6-websockets-dev qcoro-qt6-dev qtkeychain-qt6-dev
  nlohmann-json3-dev libssl-dev libsecp256k1-dev libargon2-dev libboost-dev libsodium-dev libwslay-dev zlib1g-dev libpng-dev libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev curl flac valgrind python3
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice gstreamer1.0-tools gstreamer1.0-plugins-base-apps ffmpeg coturn
  fonts-inter fonts-jetbrains-mono fonts-noto-color-emoji xdg-utils xvfb xauth tor
  python3-pyatspi at-spi2-core dbus
  libqrencode-dev zbar-tools libre2-dev
  libzip-dev unzip
  libxcb1-dev x11-utils openbox gstreamer1.0-x
  # the scripted try-outs drive the consoles and read their clipboard
  xdotool xclip
  nginx-light
  bubblewrap chromium libjpeg62-turbo-dev libvips-tools
  libcmark-dev unicode-data unicode-cldr-core qt6-image-formats-plugins
  imagemagick python3-cryptography rapidjson-dev librsvg2-bin
  libmpv-dev mpv libpocketsphinx-dev pocketsphinx-en-us pocketsphinx-testdata
  sox pulseaudio libpulse-dev libflac-dev
  libharfbuzz-dev fonts-lmodern
  # the formula tests' oracles: pandoc's MathML, LaTeX's boxes and numbers, dvipng's pictures
  pandoc texlive-latex-base dvipng
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The wallet tests run a local chain node from npm (tools/chain_node); a
# node.js from elsewhere serves as well as Debian's.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths below the checkout are hashed relative to it, so clones share the
# cache; the sloppiness lets ccache cache files built on a precompiled header.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs=$(nproc)
# CI (CI=true) fails on a compiler warning; a local build only shows it.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTELVANE_WERROR=$werror
elif [ "$werror" = ON ] && ! grep -q "^STELVANE_WERROR:BOOL=ON\$" build/CMakeCache.txt; then
  cmake -S . -B build -DSTELVANE_WERROR=ON
fi
cmake --build build -j"$jobs"
