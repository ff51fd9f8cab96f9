#!/usr/bin/env bash
# Installs what building and testing Quorvane needs on Debian 12, only what is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libwxgtk3.2-dev libgtk-3-dev libpcap-dev libgtest-dev libssl-dev
    xvfb xauth openbox xdotool wmctrl fonts-liberation imagemagick python3-pil python3
    tesseract-ocr tesseract-ocr-eng trayer dunst
    ieee-data tshark tcpdump linuxptp iproute2
    clang libclang-rt-14-dev bc
    locales
    tcpreplay ethtool dbus-daemon gdb libcap2-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
