# Shared helpers of the scripts: sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# Installs the missing packages of the lists given (file names in scripts/), by default of
# deps.txt and deps-test.txt (building, running and testing); apt runs only when one is missing.
install_deps() {
    local lists=("$@")
    [ ${#lists[@]} -gt 0 ] || lists=(deps.txt deps-test.txt)
    local missing=()
    local pkg list
    for list in "${lists[@]}"; do
        while read -r pkg; do
            pkg="${pkg%%#*}"; pkg="$(echo "$pkg" | xargs)"
            [ -n "$pkg" ] || continue
            if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
                missing+=("$pkg")
            fi
        done < "$ROOT/scripts/$list"
    done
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

# Builds Release in build/release: the targets given (each with what it links), else everything.
build_release() {
    cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$ROOT/build/release" -j "$(jobs)" "${targets[@]}"
}

# Runs ctest in the build folder $1 with the remaining arguments the way the tests expect: a fresh
# home and XDG folders per run (removed afterwards), device traffic refused off loopback, and a
# private network namespace (loopback only) where the machine allows one. The caller may export
# more (sanitizer options).
run_ctest_isolated() {
    local build="$1"
    shift
    local runhome status=0
    runhome="$(mktemp -d "${TMPDIR:-/tmp}/qz-test-home.XXXXXX")"
    mkdir -p "$runhome/runtime" && chmod 700 "$runhome/runtime"
    local ctest=(ctest --test-dir "$build" --output-on-failure -j "$(jobs)" --timeout 600 "$@")
    local env=(HOME="$runhome" XDG_RUNTIME_DIR="$runhome/runtime" XDG_CONFIG_HOME="$runhome/config"
        XDG_DATA_HOME="$runhome/data" XDG_CACHE_HOME="$runhome/cache" XDG_STATE_HOME="$runhome/state"
        QT_QPA_PLATFORM=offscreen QZ_NET_LOOPBACK_ONLY=1)
    if unshare --net true 2>/dev/null; then
        echo "Running the tests in a private network namespace (loopback only)."
        env "${env[@]}" unshare --net bash -c 'ip link set lo up && exec "$@"' _ "${ctest[@]}" || status=$?
    else
        echo "A private network namespace is not possible here: running the tests without one." >&2
        env "${env[@]}" "${ctest[@]}" || status=$?
    fi
    rm -rf "$runhome"
    return "$status"
}
