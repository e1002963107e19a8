# Shared helpers of the scripts: sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# Installs the packages of scripts/deps.txt that are missing; apt runs only when one is.
install_deps() {
    local missing=()
    local pkg
    while read -r pkg; do
        pkg="${pkg%%#*}"; pkg="$(echo "$pkg" | xargs)"
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$ROOT/scripts/deps.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing missing packages: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Parallel jobs of the build and of ctest: QZ_JOBS when set, else every core.
jobs() {
    if [ -n "${QZ_JOBS:-}" ]; then echo "$QZ_JOBS"; else nproc 2>/dev/null || echo 4; fi
}

# Builds Release in build/release.
build_release() {
    cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$ROOT/build/release" -j "$(jobs)"
}
