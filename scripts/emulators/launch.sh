# shellcheck shell=bash
# Starts the real Cloud Firestore emulator and the real Firebase Authentication emulator, offline, on loopback.
# Shared by the test harness (scripts/harness/emulators) and the local services of scripts/run
# (scripts/local-services). Source it after lib.sh; it defines variables and functions only.
#
# Settings (environment): EMU_PROJECT (demo-tevu: a demo project never reaches Google), EMU_FIRESTORE_JAR (the
# jar of Google's apt package google-cloud-cli-firestore-emulator), FIREBASE_EMULATORS_PATH (firebase-tools'
# own cache of emulators, ~/.cache/firebase/emulators), EMU_FIREBASE_DIR (where scripts/setup installed
# firebase-tools and its Node.js), EMU_JAVA_OPTS, EMU_START_TIMEOUT (60 s).
#
# firebase-tools runs on the Node.js build that scripts/emulators/package.json pins (the npm registry's
# node-linux-<processor> package, installed beside it), never on the system's: Debian 12's own Node.js 18 is
# older than firebase-tools accepts, and every machine, CI's included, runs the emulators on the same one.
#
# The Cloud Firestore emulator is Google's package's jar where it is installed, else the jar that the pinned
# firebase-tools fetched into its cache ("setup:emulators:firestore", which scripts/setup runs).

EMU_PROJECT=${EMU_PROJECT:-demo-tevu}
EMU_FIRESTORE_JAR=${EMU_FIRESTORE_JAR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar}
EMU_FIREBASE_DIR=${EMU_FIREBASE_DIR:-$(tevu_firebase_dir)}
EMU_JAVA_OPTS=${EMU_JAVA_OPTS:--XX:TieredStopAtLevel=1 -XX:+UseSerialGC -Xss512k -Xmx256m}
emu_firebase_cli=$EMU_FIREBASE_DIR/node_modules/firebase-tools/lib/bin/firebase.js
# npm's name of this machine's processor; npm installs only the build whose "cpu" matches it.
case $(uname -m) in
    x86_64) emu_node_cpu=x64 ;;
    aarch64 | arm64) emu_node_cpu=arm64 ;;
    *) emu_node_cpu=$(uname -m) ;;
esac
emu_firebase_node=$EMU_FIREBASE_DIR/node_modules/node-linux-$emu_node_cpu/bin/node
emu_firebase_cache=${FIREBASE_EMULATORS_PATH:-$HOME/.cache/firebase/emulators}

# Where firebase-tools keeps the Firestore emulator's jar of its pinned version: the file name comes from its
# own list of downloads. Nothing while firebase-tools is not installed.
emu_firebase_firestore_jar() {
    local name
    name=$(sed -n 's/.*"downloadPathRelativeToCacheDir": *"\(cloud-firestore-emulator[^"]*\)".*/\1/p' \
        "$EMU_FIREBASE_DIR/node_modules/firebase-tools/lib/emulator/downloadableEmulatorInfo.json" 2> /dev/null)
    [[ -n $name ]] && echo "$emu_firebase_cache/${name%%$'\n'*}"
}

# The java arguments that start the Firestore emulator (Google's jar, else firebase-tools' one), or nothing
# when neither is there. Google's jar names no main class; firebase-tools runs its own jar with -jar.
emu_firestore_command() {  # -> EMU_FIRESTORE_COMMAND
    local jar
    EMU_FIRESTORE_COMMAND=()
    if [[ -f $EMU_FIRESTORE_JAR ]]; then
        EMU_FIRESTORE_COMMAND=(-cp "$EMU_FIRESTORE_JAR" com.google.cloud.datastore.emulator.firestore.CloudFirestore)
        return 0
    fi
    jar=$(emu_firebase_firestore_jar)
    [[ -n $jar && -f $jar ]] || return 1
    EMU_FIRESTORE_COMMAND=(-jar "$jar")
}

# Whether something listens on a loopback port.
emu_port_taken() { (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }

# A port nothing listens on, below the kernel's ephemeral range (outgoing connections, and the Firestore
# emulator's own extra listening ports, take theirs there), never handed out before by this shell.
emu_used_ports=" "
emu_free_port() {  # -> EMU_FREE_PORT (a variable, not output: the ports handed out must be remembered)
    local low _high p _i
    read -r low _high < /proc/sys/net/ipv4/ip_local_port_range 2> /dev/null || low=32768
    (( low > 21000 )) || low=32768
    for (( _i = 0; _i < 100; _i++ )); do
        p=$(( 20000 + RANDOM % (low - 20000) ))
        [[ $emu_used_ports == *" $p "* ]] && continue
        emu_used_ports+="$p "
        if ! emu_port_taken "$p"; then
            EMU_FREE_PORT=$p
            return 0
        fi
    done
    return 1
}

# Who speaks in the messages ("emulators", "tevu").
EMU_SPEAKER=${EMU_SPEAKER:-emulators}
emu_say() { echo "$EMU_SPEAKER: $*" >&2; }

# Says in one line why the pinned Node.js cannot run firebase-tools here, and nothing when it can: it must be
# installed, run on this system, and be a version that firebase-tools' own "engines" accept.
emu_node_missing() {
    local said
    if [[ ! -f $emu_firebase_node ]]; then
        if grep -q "\"node-linux-$emu_node_cpu\"" "$TEVU_ROOT/scripts/emulators/package.json"; then
            echo "the Node.js that runs firebase-tools is not installed ($emu_firebase_node): scripts/setup installs it with npm"
        else
            echo "firebase-tools runs on a Node.js build from the npm registry, and scripts/emulators/package.json names none for this processor ($(uname -m))"
        fi
        return
    fi
    # shellcheck disable=SC2016 # JavaScript, not shell
    said=$("$emu_firebase_node" -e '
        const [dir, node] = process.argv.slice(1);
        const tools = require(dir + "/node_modules/firebase-tools/package.json");
        if (!require(dir + "/node_modules/semver").satisfies(process.version, tools.engines.node)) {
            console.log(`Node.js ${process.version} (${node}) cannot run firebase-tools ${tools.version}, which asks for ${tools.engines.node}: scripts/emulators/package.json must pin a newer one`);
            process.exit(3);
        }' "$EMU_FIREBASE_DIR" "$emu_firebase_node" 2>&1)
    case $? in
        0) ;;
        3) echo "$said" ;;
        *) echo "the Node.js that runs firebase-tools ($emu_firebase_node) does not run here: ${said%%$'\n'*}" ;;
    esac
}

# Says in one line what is missing to run both, and nothing when all is there.
emu_missing() {
    local missing=() node
    if ! emu_firestore_command; then
        missing+=("the Cloud Firestore emulator is not installed: scripts/setup fetches it with firebase-tools into $emu_firebase_cache when this machine is online, or install Google's apt package google-cloud-cli-firestore-emulator ($EMU_FIRESTORE_JAR)")
    fi
    if ! command -v java > /dev/null; then
        missing+=("java is not installed (the Cloud Firestore emulator needs Java 17: scripts/setup installs Debian's openjdk-17-jre-headless)")
    fi
    if [[ ! -f $emu_firebase_cli ]]; then
        missing+=("the Firebase Authentication emulator is not installed ($emu_firebase_cli); scripts/setup installs it with npm")
    else
        node=$(emu_node_missing)
        [[ -z $node ]] || missing+=("$node")
    fi
    if ! command -v curl > /dev/null; then
        missing+=("curl is not installed (apt install curl)")
    fi
    (( ${#missing[@]} )) || return 0
    local text
    printf -v text '%s; ' "${missing[@]}"
    echo "${text%; }"
}

# With EMU_DETACH=1 the emulators run in a session of their own: a Ctrl+C in the terminal does not reach
# them, so that whoever started them can save their data before stopping them.
emu__detach() { (( ${EMU_DETACH:-0} )) && echo setsid; }

# EMU_LOG_DIR: where firestore.log and auth.log go. EMU_FIRESTORE_ARGS: extra options of the emulator.
emu_launch_firestore() {  # PORT -> EMU_FIRESTORE_PID
    local args=(--host=127.0.0.1 "--port=$1" "--project_id=$EMU_PROJECT" "${EMU_FIRESTORE_ARGS[@]}")
    emu_firestore_command
    # shellcheck disable=SC2046,SC2086 # the options are a list of words; detaching adds one or none
    $(emu__detach) java $EMU_JAVA_OPTS -Duser.language=en "${EMU_FIRESTORE_COMMAND[@]}" "${args[@]}" \
        > "$EMU_LOG_DIR/firestore.log" 2>&1 < /dev/null &
    EMU_FIRESTORE_PID=$!
    emu__unwatched
}

# Whoever started an emulator watches it by its PID and stops it: when it is killed, bash's own notice of the
# ended job ("line N: PID Killed …") would reach the user's terminal.
emu__unwatched() { disown "$!" 2> /dev/null; }

# EMU_AUTH_DIR: its working folder (firebase.json, firebase-tools' own configuration and temporary files).
# EMU_AUTH_ARGS: extra options of "firebase emulators:start".
# Its helpers (the hub, and the logging emulator when START_LOGGING_EMULATOR asks for it) get free ports of
# their own: left to firebase-tools they try 4400 and 4500 and the ports after them, which another
# emulator starting at the same time may take between its check and its start.
emu_launch_auth() {  # PORT -> EMU_AUTH_PID; fails when no free port is left for the helpers
    local wd=$EMU_AUTH_DIR hub logging
    emu_free_port || return 1
    hub=$EMU_FREE_PORT
    emu_free_port || return 1
    logging=$EMU_FREE_PORT
    mkdir -p "$wd/config" "$wd/tmp"
    cat > "$wd/firebase.json" << JSON
{
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": $1 },
    "hub": { "host": "127.0.0.1", "port": $hub },
    "logging": { "host": "127.0.0.1", "port": $logging },
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
JSON
    # CI=true keeps firebase-tools from checking for updates on the internet; its own configuration (which
    # holds no consent to usage reports) and temporary folders are private, so parallel runs stay apart.
    # exec: the recorded PID is the node process itself.
    ( cd "$wd" && exec $(emu__detach) env CI=true NO_UPDATE_NOTIFIER=1 XDG_CONFIG_HOME="$wd/config" TMPDIR="$wd/tmp" \
        "$emu_firebase_node" "$emu_firebase_cli" emulators:start --only auth --project "$EMU_PROJECT" --non-interactive \
        "${EMU_AUTH_ARGS[@]}" > "$EMU_LOG_DIR/auth.log" 2>&1 < /dev/null ) &
    EMU_AUTH_PID=$!
    emu__unwatched
}

# Ready: our process says it serves on our port, and the port answers (another server that took the port
# meanwhile would answer too; the log tells them apart).
emu_firestore_ready() {  # PORT
    grep -q "API endpoint: http://127.0.0.1:$1\$" "$EMU_LOG_DIR/firestore.log" 2> /dev/null \
        && [[ $(curl -s --max-time 1 "http://127.0.0.1:$1/" 2> /dev/null) == Ok* ]]
}

emu_auth_ready() {  # PORT
    grep -q "All emulators ready" "$EMU_LOG_DIR/auth.log" 2> /dev/null \
        && grep -q "127.0.0.1:$1 " "$EMU_LOG_DIR/auth.log" \
        && [[ $(curl -s --max-time 1 "http://127.0.0.1:$1/" 2> /dev/null) == *'"ready": true'* ]]
}

# One look at an emulator that is starting (firestore or auth), inside emu_start_both: marks it ready, or
# starts it again on other free ports when one of its ports was taken meanwhile; fails when it exited for
# good.
emu__look() {  # NAME
    local name=$1
    local -n port=EMU_${name^^}_PORT pid=EMU_${name^^}_PID
    if "emu_${name}_ready" "$port"; then
        ready[$name]=1
    elif ! tevu_alive "$pid"; then
        if (( tries[$name]++ < 3 )) && grep -qi "${port_taken[$name]}" "$EMU_LOG_DIR/$name.log" \
            && emu_free_port && port=$EMU_FREE_PORT && "emu_launch_$name" "$port"; then
            emu_say "a port of the ${title[$name]} emulator was taken while it started; trying again on $port"
        else
            emu_say "the ${title[$name]} emulator exited while starting:"; tail -n 20 "$EMU_LOG_DIR/$name.log" >&2
            EMU_FAILED=$name
            return 1
        fi
    fi
}

# Starts both on the given ports and waits until both answer, one dies, or EMU_START_TIMEOUT passes. When a
# port of one was taken meanwhile, that emulator is tried again on free ones, up to three times. Sets
# EMU_FIRESTORE_PORT, EMU_AUTH_PORT and the PIDs; on failure EMU_FAILED names the emulator that failed
# ("firestore", "auth", or "both" at the deadline) and whatever was started still runs (the caller stops it).
emu_start_both() {  # FIRESTORE_PORT AUTH_PORT
    local deadline name
    local -A ready=([firestore]=0 [auth]=0) tries=([firestore]=1 [auth]=1)
    local -A title=([firestore]=Firestore [auth]=Authentication)
    local -A port_taken=([firestore]="Address already in use" [auth]="not open\|in use\|EADDRINUSE")
    EMU_FIRESTORE_PORT=$1 EMU_AUTH_PORT=$2 EMU_FAILED=
    deadline=$(( $(date +%s) + ${EMU_START_TIMEOUT:-60} ))
    emu_launch_firestore "$EMU_FIRESTORE_PORT"
    if ! emu_launch_auth "$EMU_AUTH_PORT"; then
        emu_say "no free loopback port was found for the Authentication emulator's hub"
        EMU_FAILED=auth
        return 1
    fi
    while :; do
        for name in firestore auth; do
            (( ready[$name] )) || emu__look "$name" || return 1
        done
        (( ready[firestore] && ready[auth] )) && return 0
        if (( $(date +%s) >= deadline )); then
            emu_say "not ready within ${EMU_START_TIMEOUT:-60} s (firestore ready=${ready[firestore]}, auth ready=${ready[auth]}); logs in $EMU_LOG_DIR"
            EMU_FAILED=both
            return 1
        fi
        sleep 0.1
    done
}
