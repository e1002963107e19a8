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
    # Tests run under the German locale as well.
    if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "The locale de_DE.UTF-8 could not be generated." >&2
    fi
}

# Parallel jobs of the build and of ctest: QZ_JOBS when set, else every core.
jobs() {
    if [ -n "${QZ_JOBS:-}" ]; then echo "$QZ_JOBS"; else nproc 2>/dev/null || echo 4; fi
}

# Builds Release in build/release: the targets given (each with what it links), else everything.
build_release() {
    # Configured once; after that the build re-runs CMake by itself when a CMakeLists.txt changed,
    # so an unchanged tree starts at once.
    if [ ! -f "$ROOT/build/release/build.ninja" ]; then
        cmake -S "$ROOT" -B "$ROOT/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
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

# The ctest labels of the suites that run a second time under the German locale (scripts/test): the
# devices and their protocols, the apps, their settings forms and the device pages.
GERMAN_PASS_LABELS='^(devices|devices_livedata|devices_gui|device_forms|scpi|pindle|livedata|apps_.*)$'

# Makes de_DE.UTF-8 available: generated into the system's locales when missing (as root, as on CI),
# else into a folder of this run that LOCPATH names.
ensure_german_locale() {
    if locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ]; then
        echo "Generating the locale de_DE.UTF-8."
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
    else
        local dir="${TMPDIR:-/tmp}/qz-locales-$(id -u)"
        mkdir -p "$dir"
        [ -d "$dir/de_DE.UTF-8" ] || localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" || true
        export LOCPATH="$dir"
    fi
    if ! LC_ALL=de_DE.UTF-8 locale -k decimal_point 2>/dev/null | grep -q 'decimal_point=","'; then
        echo "The locale de_DE.UTF-8 cannot be made (package locales missing?)." >&2
        return 1
    fi
}
