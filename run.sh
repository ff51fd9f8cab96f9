#!/usr/bin/env bash
# Installs what is missing (tools/setup.sh), builds the program (Release, in build/release) and
# starts it with the arguments given: ./run.sh [capture-file]
set -euo pipefail
cd "$(dirname "$0")"

tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORV_TESTS=OFF >/dev/null
cmake --build build/release --target quorvane
exec build/release/bin/quorvane "$@"
