#!/usr/bin/env bash
# Installs the Debian packages a task needs; does nothing when they are all
# present, otherwise installs the missing ones non-interactively (as root, or
# through sudo).
#
#   install-deps.sh build   building and running the program (the default)
#   install-deps.sh test    the above, and what the tests, benchmarks and
#                           fuzzing need (GoogleTest, Google Benchmark, Xvfb, clang)
#   install-deps.sh fonts   the above build list, and what converting the
#                           console fonts again needs (display/fonts/README)
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  libcli11-dev libpng-dev libsdl2-dev
  libcairo2-dev libcups2-dev fonts-dejavu-core
  libcurl4-openssl-dev
  dpkg-dev
)
# libclang-rt-dev (the sanitizer runtimes) comes from the same source as
# clang and depends on the runtime of that clang's version, whichever it is.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils evilwm xfonts-base
  desktop-file-utils appstream lintian man-db
  clang libclang-rt-dev
  cups cups-client cups-bsd poppler-utils
  python3 openssl systemd
)
font_packages=(
  console-setup-linux zlib1g-dev
)

case "${1:-build}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  fonts) packages=("${build_packages[@]}" "${font_packages[@]}") ;;
  *) echo "usage: $0 [build|test|fonts]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
