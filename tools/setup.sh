#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvane needs that are missing:
#   tools/setup.sh run    what building and running the program needs (./run.sh)
#   tools/setup.sh test   that and what building and running every test needs (./test.sh)
# Root installs them itself; an ordinary user through sudo, asked once, for apt-get update and
# install together. Where that cannot be done, the one command to run as root is named and the
# script fails.
set -euo pipefail

RUN_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libwxgtk3.2-dev libgtk-3-dev libpcap-dev
    ieee-data fonts-liberation
)
TEST_PACKAGES=(
    "${RUN_PACKAGES[@]}"
    libgtest-dev libssl-dev
    xvfb xauth openbox xdotool wmctrl x11-utils x11-xserver-utils xdg-utils imagemagick python3-pil python3
    tesseract-ocr tesseract-ocr-eng trayer dunst
    tshark tcpdump linuxptp iproute2
    clang libclang-rt-14-dev bc
    locales git sudo
    tcpreplay ethtool dbus-daemon gdb libcap2-bin
)

case ${1:-} in
run)
    PACKAGES=("${RUN_PACKAGES[@]}")
    purpose="Building and running Quorvane"
    again=./run.sh
    ;;
test)
    PACKAGES=("${TEST_PACKAGES[@]}")
    purpose="Building and testing Quorvane"
    again=./test.sh
    ;;
*)
    echo "usage: tools/setup.sh run|test" >&2
    exit 2
    ;;
esac

# dpkg-query names each package it knows once a line; one it does not know is missing too.
declare -A installed=()
while read -r name status; do
    [[ $status == "install ok installed" ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
    [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    exit 0
fi

echo "$purpose needs these Debian packages, which are not installed: ${missing[*]}"
if command -v sudo >/dev/null; then
    echo "Installing them as root with sudo (apt-get update, then apt-get install):"
    if sudo -- sh -c "$install"; then
        exit 0
    fi
    echo "They were not installed (sudo or apt-get failed, as said above)." >&2
else
    echo "sudo is not installed, so they cannot be installed from here." >&2
fi
echo "Run this as root, then $again again:" >&2
# su's login shell: dpkg's scripts need the sbin folders on PATH, which plain su keeps out.
echo "    su - -c '$install'" >&2
exit 1
