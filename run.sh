#!/usr/bin/env bash
# Installs what building and running needs and is missing (tools/setup.sh run: through sudo for an
# ordinary user), builds the program (Release, in build/release) and starts it with the arguments
# given: ./run.sh [capture-file]
# The build runs as the clone's owner, also when root starts it (sudo ./run.sh in one's own clone),
# so the clone never holds a file of root's that its owner's next build could not replace; only
# the installation and the program itself then run as root.
set -euo pipefail
cd "$(dirname "$0")"

tools/setup.sh run

as_owner=()
builder=$(id -u)
owner=$(stat -c %u .)
if ((builder == 0 && owner != 0)); then
    if ! entry=$(getent passwd "$owner"); then
        echo "run.sh: the clone belongs to uid $owner, which names no user here; the build runs" \
            "only as the clone's owner" >&2
        exit 1
    fi
    IFS=: read -r _ _ _ group _ <<<"$entry"
    as_owner=(setpriv --reuid="$owner" --regid="$group" --init-groups --reset-env)
    builder=$owner
fi

# A build folder that holds another user's files (one an earlier run as root made) cannot be
# rebuilt by its owner: said with the mend, rather than as the compiler's "Permission denied".
if [[ -d build/release ]] && foreign=$(find build/release ! -uid "$builder" -print -quit 2>/dev/null) &&
    [[ -n $foreign ]]; then
    echo "run.sh: build/release holds files of $(stat -c %U "$foreign")'s ($foreign), which the" \
        "build, run as $(id -nu "$builder"), cannot replace: remove the folder" \
        "(sudo rm -rf build/release) and run ./run.sh again" >&2
    exit 1
fi

"${as_owner[@]}" cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORV_TESTS=OFF >/dev/null
"${as_owner[@]}" cmake --build build/release --target quorvane
exec build/release/bin/quorvane "$@"
