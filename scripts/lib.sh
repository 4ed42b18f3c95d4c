# Shared by the entry points: where things live. Source it; it defines variables and functions only.

TEVU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Everything downloaded or compiled once lives outside the clone, so that a fresh clone (CI) is fast too.
export TEVU_CACHE=${TEVU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tevu}
TEVU_BUILD=${TEVU_BUILD:-$TEVU_ROOT/build}

tevu_log() { echo "tevu: $*" >&2; }

# An XDG base folder as tevu itself finds it: a variable that is unset, empty or not an absolute path counts
# as its default under the home folder.
tevu_xdg() {  # VARIABLE DEFAULT_UNDER_HOME
    local value=${!1:-}
    if [[ $value == /* ]]; then echo "$value"; else echo "$HOME/$2"; fi
}

# The folder where the pinned firebase-tools (the Authentication emulator) and the Node.js that runs it are
# installed.
tevu_firebase_dir() {
    local hash
    hash=$(cat "$TEVU_ROOT/scripts/emulators/package.json" "$TEVU_ROOT/scripts/emulators/package-lock.json" \
        | sha256sum | cut -c1-16)
    echo "$TEVU_CACHE/firebase-tools-$hash"
}

# The folder where the answer renderer's pinned script libraries (web/package.json) are installed; CMake
# computes the same name (src/web/CMakeLists.txt) to bundle them.
tevu_web_assets_dir() {
    local hash
    hash=$(cat "$TEVU_ROOT/web/package.json" "$TEVU_ROOT/web/package-lock.json" | sha256sum | cut -c1-16)
    echo "$TEVU_CACHE/web-assets-$hash"
}

# Ends every process that carries the harness marker in its environment (daemons that left their
# parent behind included). TERM first, KILL after 5 s. Prints the PIDs it had to end.
tevu_has_marker() {  # PID MARKER (bash builtins only: nothing spawned here carries the marker)
    local entry
    {
        while IFS= read -r -d '' entry; do
            [[ $entry == "TEVU_HARNESS_ID=$2" ]] && return 0
        done < "/proc/$1/environ"
    } 2> /dev/null
    return 1
}

tevu_alive() { [[ -e /proc/$1 ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

tevu_sweep_marker() {  # MARKER
    local marker=$1 dir pid found=() i alive
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
        tevu_has_marker "$pid" "$marker" && found+=("$pid")
    done
    (( ${#found[@]} )) || return 0
    local named=()
    for pid in "${found[@]}"; do named+=("$pid:$(cat "/proc/$pid/comm" 2> /dev/null)"); done
    kill -TERM "${found[@]}" 2>/dev/null
    for (( i = 0; i < 50; i++ )); do
        alive=0
        for pid in "${found[@]}"; do tevu_alive "$pid" && alive=1; done
        (( alive )) || break
        sleep 0.1
    done
    kill -KILL "${found[@]}" 2>/dev/null
    echo "${named[*]}"
}

# The user's own services configuration, as tevu finds it: the files named by TEVU_SERVICES (":" between
# them), else services.json in tevu's configuration folder when there is one; nothing otherwise.
tevu_user_services() {
    if [[ -n ${TEVU_SERVICES:-} ]]; then
        echo "$TEVU_SERVICES"
        return
    fi
    local file
    file=$(tevu_xdg XDG_CONFIG_HOME .config)/tevu/services.json
    [[ -e $file ]] && echo "$file"
    return 0
}

# Whether a services configuration names the sign-in service or the database: then they are hosted ones and
# the local accounts stay off. A file that cannot be read counts as naming them (tevu then says what is
# wrong with it, and contacts no service it might have named).
tevu_names_hosted_accounts() {  # FILES (":" between them)
    local file files=()
    IFS=: read -ra files <<< "$1"
    for file in "${files[@]}"; do
        [[ -n $file ]] || continue
        [[ -f $file && -r $file ]] || return 0
        grep -qzE '"(firebaseApiKey|firebaseProjectId|firebaseAuthBaseURL|firebaseTokenBaseURL|firestoreBaseURL)"[[:space:]]*:' \
            "$file" && return 0
    done
    return 1
}
