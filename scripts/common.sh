# The library of the project's scripts: package set-up, the one decision on
# 32-bit programs, the builds, a throwaway Wine session, and the tally of
# passes and failures with its summary line. Sourced by demo.sh, test.sh,
# bench-hosts.sh, test-native.sh, test-installers.sh and test-msi.sh
# (the last two through installers.sh as well). Source it; it changes
# nothing until called.

NETPREP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
NETPREP_BUILD=${NETPREP_BUILD:-$NETPREP_ROOT/build}
# Never more than two compile jobs: the machines this runs on have two cores.
NETPREP_JOBS=${NETPREP_JOBS:-2}
# The loaders by path: neither is on PATH, and /usr/bin/wine picks one by
# whatever happens to be installed.
WINE32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

NETPREP_PACKAGES=(cmake ninja-build googletest wine wine64 wine64-tools
                  g++-mingw-w64-i686 g++-mingw-w64-x86-64 xvfb xauth e2fsprogs)
# 32-bit Wine, installed only where the kernel runs 32-bit programs.
NETPREP_PACKAGES_32=(wine32:i386)

log() { printf '==> %s\n' "$*"; }

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named Debian packages that are missing, as root or
# through sudo, adding the i386 architecture first when one of them is a
# 32-bit package. Fails when anything could not be installed.
install_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        package_installed "$pkg" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386 || return 1
    fi
    as_root apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# The packages the builds and the Wine session need (decide_32bit adds 32-bit
# Wine where it can run).

# Whether this kernel runs 32-bit x86 programs: a minimal 32-bit ELF that
# only exits with status 42 is started. On failure the reason is in
# NETPREP_NO32_REASON.
kernel_runs_32bit() {
    NETPREP_NO32_REASON=
    local probe="$NETPREP_BUILD/exit42-i386.elf" output status=0
    mkdir -p "$NETPREP_BUILD"
    # ELF header, one loadable segment at 0x08048000, then
    # mov eax,1; mov ebx,42; int 0x80 (exit(42)).
    printf '%b' \
        '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
        '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
        '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
        '\x00\x00\x00\x00' \
        '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
        '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
        '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
    chmod +x "$probe"
    output=$("$probe" 2>&1) || status=$?
    rm -f "$probe"
    if [ "$status" -eq 42 ]; then
        # A binfmt_misc entry that hands 32-bit x86 programs to an emulator
        # makes the probe pass. Only our own is taken (see
        # enter_32bit_emulation): under another, such as Debian 12's qemu
        # 7.2, Wine takes about a minute per program start.
        local entry
        for entry in /proc/sys/fs/binfmt_misc/*; do
            [ -f "$entry" ] && grep -qx enabled "$entry" 2>/dev/null || continue
            grep -q '^magic 7f454c4601[0-9a-f]\{26\}0300$' "$entry" || continue
            # Our own handler, in the namespace enter_32bit_emulation made.
            [ -n "${NETPREP_EMULATED_32BIT:-}" ] &&
                [ "$(sed -n 's/^interpreter //p' "$entry")" = "$NETPREP_QEMU" ] && return 0
            NETPREP_NO32_REASON="32-bit x86 programs run here only under emulation"
            NETPREP_NO32_REASON+=" ($(sed -n 's/^interpreter //p' "$entry")), too slow for the suites"
            return 1
        done
        return 0
    fi
    NETPREP_NO32_REASON="this kernel does not run 32-bit x86 programs"
    NETPREP_NO32_REASON+=" (a minimal 32-bit ELF gave status $status${output:+: ${output##*: }})"
    [ -n "${NETPREP_NO_EMULATION:-}" ] && NETPREP_NO32_REASON+=", and $NETPREP_NO_EMULATION"
    return 1
}

# -- 32-bit programs under emulation -----------------------------------------
# Some kernels run no 32-bit code at all (the virtual machines these scripts
# run on in CI are such). There the scripts that run 32-bit programs run
# themselves again, as root, inside a user and mount namespace of their own
# whose binfmt_misc hands 32-bit x86 programs to qemu-i386, user-mode
# emulation: every 32-bit program then runs as it would, its instructions
# translated. Nothing outside the namespace sees the handler, and the user
# ids inside are those outside (apt and Wine work as ever).
#
# The emulator is qemu-i386 from Debian's qemu-user, version 8 or later,
# taken from the release's backports (else from the release itself) and
# unpacked into the build tree; the machine's packages are not touched.
# Debian 12's qemu 7.2 does not honour MAP_FIXED_NOREPLACE, so Wine's
# reservation of its address space turns into some 130,000 mmap calls, each
# a scan of the emulator's page table: about a minute per program start,
# against half a second with 10.0.
NETPREP_QEMU=$NETPREP_BUILD/qemu/qemu-i386

# The version of an emulator binary ("10.0.2"), or nothing.
qemu_version() { "$1" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9][0-9.]*\).*/\1/p'; }

# Puts qemu-i386 (8 or later) at $NETPREP_QEMU. Apt runs with lists and a
# cache of its own in the build tree, so the machine's apt set-up is left as
# it is; the mirror is the one the machine's own release comes from.
fetch_qemu() {
    local version
    version=$(qemu_version "$NETPREP_QEMU")
    [ "${version%%.*}" -ge 8 ] 2>/dev/null && return 0
    log "fetching qemu-i386 from Debian's qemu-user"
    local dir="$NETPREP_BUILD/qemu/fetch" codename uri suite deb
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    uri=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v release="$codename" '$2 == release { print $1; exit }')
    [ -n "$codename" ] && [ -n "$uri" ] || return 1
    for suite in "$codename-backports" "$codename"; do
        rm -rf "$dir"
        mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/parts"
        echo "deb [arch=$(dpkg --print-architecture)] $uri $suite main" >"$dir/sources.list"
        local apt=(apt-get -qq -o Dir::Etc::SourceList="$dir/sources.list"
                   -o Dir::Etc::SourceParts="$dir/parts" -o Dir::State::Lists="$dir/lists"
                   -o Dir::Cache="$dir/cache" -o APT::Sandbox::User=root)
        "${apt[@]}" update >/dev/null 2>&1 &&
            (cd "$dir" && "${apt[@]}" download "qemu-user/$suite" >/dev/null 2>&1) || continue
        deb=$(ls "$dir"/qemu-user_*.deb 2>/dev/null | head -n1)
        [ -n "$deb" ] && dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/qemu-i386 >"$dir/qemu-i386" &&
            chmod +x "$dir/qemu-i386" || continue
        version=$(qemu_version "$dir/qemu-i386")
        [ "${version%%.*}" -ge 8 ] 2>/dev/null || continue
        mv "$dir/qemu-i386" "$NETPREP_QEMU"
        rm -rf "$dir"
        return 0
    done
    rm -rf "$dir"
    return 1
}

# Called first thing by a script that runs 32-bit programs, with its own
# path and arguments:
#   enter_32bit_emulation "$0" "$@"
# Where the kernel runs 32-bit programs, or this already is the namespace, it
# returns at once. Otherwise it runs the script again in the namespace and
# exits with its status; when it cannot (not root, no emulator to be had,
# NETPREP_EMULATE_32BIT=no), it returns with the reason in
# NETPREP_NO_EMULATION, for the "NOT RUN" line.
enter_32bit_emulation() {
    [ -z "${NETPREP_EMULATED_32BIT:-}" ] || return 0
    kernel_runs_32bit && return 0
    if [ "${NETPREP_EMULATE_32BIT:-yes}" = no ]; then
        NETPREP_NO_EMULATION="NETPREP_EMULATE_32BIT=no turns their emulation off"
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        NETPREP_NO_EMULATION="emulating them needs root"
        return 0
    fi
    log "this kernel runs no 32-bit programs: they will run under emulation"
    if ! fetch_qemu; then
        NETPREP_NO_EMULATION="qemu-i386 8 or later could not be had from Debian's packages"
        return 0
    fi
    local version fifo="$NETPREP_BUILD/qemu/start.$$" pid ours theirs status=0
    version=$(qemu_version "$NETPREP_QEMU")
    rm -f "$fifo"
    if ! mkfifo "$fifo"; then
        NETPREP_NO_EMULATION="the namespace for their emulation could not be made"
        return 0
    fi
    # The child waits until its user ids are mapped, then mounts its own
    # binfmt_misc, registers the emulator (F: opened now, so it is found
    # whatever the mounts) and becomes the script.
    NETPREP_EMULATED_32BIT="qemu-i386 $version" unshare --user --mount --propagation private -- \
        bash -c '
            read -r go <"$1" && [ "$go" = go ] || exit 96
            mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || exit 97
            printf ":netprep-i386:M::%s:%s:%s:OCF" \
                "\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00" \
                "\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff" \
                "$2" >/proc/sys/fs/binfmt_misc/register || exit 98
            shift 2
            exec bash "$@"' netprep-emulation "$fifo" "$NETPREP_QEMU" "$@" &
    pid=$!
    ours=$(readlink /proc/self/ns/user)
    for _ in $(seq 100); do
        theirs=$(readlink "/proc/$pid/ns/user" 2>/dev/null) || break
        [ "$theirs" != "$ours" ] && break
        sleep 0.05
    done
    if [ -n "$theirs" ] && [ "$theirs" != "$ours" ] &&
        echo "0 0 65536" >"/proc/$pid/uid_map" && echo "0 0 65536" >"/proc/$pid/gid_map" &&
        timeout 10 bash -c 'echo go >"$1"' fifo "$fifo"; then
        rm -f "$fifo"
        trap 'kill -TERM $pid 2>/dev/null' INT TERM HUP
        log "32-bit programs run under $NETPREP_QEMU ($version), in a namespace of this run's own"
        # A signal interrupts wait; the script's own end is waited for.
        while :; do
            status=0
            wait "$pid" || status=$?
            kill -0 "$pid" 2>/dev/null || break
        done
        exit "$status"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$fifo"
    NETPREP_NO_EMULATION="the namespace for their emulation could not be made"
    return 0
}

# The one answer to "does this run use 32-bit programs?", decided once, with
# what they need:
#   decide_32bit [more Debian packages]
#   decide_32bit --not-asked REASON   (the run asked for 64-bit only)
# Installs the packages every run needs and the ones named, and 32-bit Wine
# where the kernel runs 32-bit programs (natively, or under the emulation
# enter_32bit_emulation set up). Sets NETPREP_32BIT to
#   yes     32-bit programs run here;
#   no      this run does not run them: the caller prints a loud
#           "NOT RUN: $NETPREP_NO32_REASON" line and skips the 32-bit parts;
#   failed  they run here, but what they need failed: a failure of the run,
#           with the reason in NETPREP_NO32_REASON.
# NETPREP_32BIT_NATIVE is yes where the kernel itself runs them, no under
# emulation (where they run, but too slowly to be timed). Fails only when
# the packages every run needs could not be installed. Nothing else sets
# these variables; a later step that finds what the 32-bit parts need
# missing says so with demote_32bit.
decide_32bit() {
    NETPREP_32BIT=no
    NETPREP_32BIT_NATIVE=no
    if [ "${1:-}" = --not-asked ]; then
        NETPREP_NO32_REASON=$2
        install_packages "${NETPREP_PACKAGES[@]}"
        return
    fi
    if kernel_runs_32bit; then
        [ -n "${NETPREP_EMULATED_32BIT:-}" ] || NETPREP_32BIT_NATIVE=yes
        if install_packages "${NETPREP_PACKAGES[@]}" "$@" "${NETPREP_PACKAGES_32[@]}"; then
            NETPREP_32BIT=yes
            return 0
        fi
        NETPREP_32BIT=failed
        NETPREP_NO32_REASON="32-bit Wine (wine32:i386) could not be installed"
    fi
    install_packages "${NETPREP_PACKAGES[@]}" "$@"
}

# After decide_32bit said yes: something the 32-bit parts need is missing
# (REASON), which makes the run's 32-bit answer "failed".
demote_32bit() {
    NETPREP_32BIT=failed
    NETPREP_NO32_REASON=$1
}

# Configures a build tree, $NETPREP_BUILD/TREE, and builds it: all of it, or
# the targets named after --target. The source is the project unless
# --source DIR names another. Every tree gets NETPREP_JOBS jobs and CI's
# switch that makes warnings errors (NETPREP_WERROR, ON when CI=true).
#   configure_and_build TREE [--source DIR] [cmake arguments] [--target T...]
configure_and_build() {
    local tree=$1 source=$NETPREP_ROOT werror=OFF configure=() targets=()
    shift
    while [ $# -gt 0 ]; do
        case $1 in
        --source) source=$2; shift 2 ;;
        --target) shift; targets=("$@"); break ;;
        *) configure+=("$1"); shift ;;
        esac
    done
    [ "${CI:-}" = true ] && werror=ON
    cmake -S "$source" -B "$NETPREP_BUILD/$tree" -G Ninja -DNETPREP_WERROR=$werror -Wno-dev \
        ${configure[@]+"${configure[@]}"} >/dev/null || return 1
    cmake --build "$NETPREP_BUILD/$tree" -j "$NETPREP_JOBS" \
        ${targets[@]+--target "${targets[@]}"}
}

# The 32-bit deliverable, build/i686/bin/netprep.dll, built with the win32
# thread model; more arguments go to configure_and_build.
build_dll32() {
    log "building the 32-bit netprep.dll"
    configure_and_build i686 -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$NETPREP_ROOT/cmake/toolchain-i686.cmake" "$@"
}

# The 64-bit DLL, with its tests when asked, and more arguments for
# configure_and_build after that:
#   build_dll64 [tests|keep] [arguments]
# "tests" builds the tests too, "keep" leaves the tree's own setting, and
# without either the tests are off. The tests include the static check of
# the 32-bit deliverable's tables.
build_dll64() {
    local tests=(-DNETPREP_TESTS=OFF) said=off
    case ${1:-} in
    tests) tests=(-DNETPREP_TESTS=ON); said=on; shift ;;
    keep) tests=(); said="as the tree has them"; shift ;;
    esac
    log "building the 64-bit netprep.dll (tests: $said)"
    configure_and_build x64 -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$NETPREP_ROOT/cmake/toolchain-x86_64.cmake" \
        ${tests[@]+"${tests[@]}"} -DNETPREP_DLL32="$NETPREP_BUILD/i686/bin/netprep.dll" "$@"
}

# The 32-bit tests, built with the posix thread model that GoogleTest needs;
# they load the deliverable itself, not a rebuild of it.
build_tests32() {
    log "building the 32-bit tests (they load $NETPREP_BUILD/i686/bin/netprep.dll)"
    configure_and_build i686-tests -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$NETPREP_ROOT/cmake/toolchain-i686-tests.cmake" \
        -DNETPREP_TESTS=ON -DNETPREP_DLL_UNDER_TEST="$NETPREP_BUILD/i686/bin/netprep.dll"
}

# Both DLLs, and the 64-bit tests when asked (build_all tests).
build_all() {
    build_dll32
    build_dll64 ${1:+"$1"}
}

# Starts an X server and a Wine prefix of our own inside the build tree (or in
# NETPREP_PREFIX_PARENT, a folder of the caller's, for the benchmarks);
# wine_session_stop removes both. Where decide_32bit said yes, it also checks
# that 32-bit Wine runs a program (demote_32bit if not). The teardown is armed before anything is
# started, so a set-up that fails half way leaves nothing behind. Returns
# non-zero, with the reason on stderr, when the session cannot be made.
wine_session_start() {
    export WINEPREFIX="${NETPREP_PREFIX_PARENT:-$NETPREP_BUILD}/wineprefix.$$"
    export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap wine_session_stop EXIT
    # A signal ends the script through the EXIT trap as well.
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"

    # Xvfb writes its display number to the descriptor only once it accepts
    # clients; no number within 20 s, or an Xvfb that exited, is a failure.
    local fdfile="$NETPREP_BUILD/xvfb-display.$$" display=
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    NETPREP_XVFB_PID=$!
    for _ in $(seq 200); do
        display=$(head -n1 "$fdfile" 2>/dev/null)
        [ -n "$display" ] && break
        kill -0 "$NETPREP_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$fdfile"
    if [ -z "$display" ]; then
        echo "netprep: the virtual X server (Xvfb) did not come up" >&2
        return 1
    fi
    export DISPLAY=":$display"

    # A persistent server, and a boot with stdio detached, so that the
    # services Wine starts do not hold a test runner's pipes open.
    "$WINESERVER" -p || { echo "netprep: wineserver did not start" >&2; return 1; }
    if ! timeout 300 "$WINE64" wineboot -i </dev/null >/dev/null 2>&1; then
        echo "netprep: wineboot could not make the Wine prefix $WINEPREFIX" >&2
        return 1
    fi
    local reg
    for reg in "$NETPREP_ROOT"/tests/support/prefix.reg "$NETPREP_ROOT"/tests/*/prefix.reg; do
        [ -f "$reg" ] || continue
        wine_import_reg "$reg" || { echo "netprep: could not import $reg" >&2; return 1; }
    done
    local keepalive
    for keepalive in "$NETPREP_BUILD"/{x64,i686-tests}/bin/keepalive.exe; do
        if [ -x "$keepalive" ]; then
            wine_exec "$keepalive" </dev/null >/dev/null 2>&1 &
            break
        fi
    done
    # A run that means to use 32-bit programs checks that 32-bit Wine runs one.
    if [ "${NETPREP_32BIT:-}" = yes ] && ! wine_runs_32bit; then
        demote_32bit "$NETPREP_NO32_REASON"
    fi
    return 0
}

# Ends our Wine server and its programs, our X server, and removes the
# prefix. Safe to call at any point of wine_session_start, and twice.
wine_session_stop() {
    trap - EXIT INT TERM HUP
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        # -k exits 1 when no server runs; that is not an error here.
        "$WINESERVER" -k 2>/dev/null || true
        timeout 20 "$WINESERVER" -w 2>/dev/null || true
    fi
    if [ -n "${NETPREP_XVFB_PID:-}" ]; then
        kill "$NETPREP_XVFB_PID" 2>/dev/null || true
        wait "$NETPREP_XVFB_PID" 2>/dev/null || true
        NETPREP_XVFB_PID=
    fi
    if [ -n "${WINEPREFIX:-}" ]; then
        rm -rf "$WINEPREFIX" || true
    fi
    return 0
}

# The Windows path of a Unix file (Wine maps Z: to /).
winepath_of() { printf 'Z:%s' "$(realpath "$1" | sed 's|/|\\|g')"; }

# Imports a REGEDIT4 file into the session's prefix.
wine_import_reg() { "$WINE64" regedit /S "$(winepath_of "$1")" </dev/null >/dev/null 2>&1; }

# Runs a Windows program under the loader its architecture needs, read from
# the machine field of its PE header (0x014C: i386):
#   wine_exec program.exe [arguments]
wine_exec() {
    local exe=$1 machine
    machine=$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$exe") + 4 ))" -N2 "$exe" | tr -d ' \n')
    if [ "$machine" = 4c01 ]; then "$WINE32" "$@"; else "$WINE64" "$@"; fi
}

# Runs a 64-bit Windows program or tool under Wine.
wine_run() { "$WINE64" "$@"; }

# Whether 32-bit Windows programs run in this session: a 32-bit program
# that only exits with status 32 is built and started. On failure the
# reason is in NETPREP_NO32_REASON.
wine_runs_32bit() {
    NETPREP_NO32_REASON=
    if [ ! -x "$WINE32" ]; then
        NETPREP_NO32_REASON="32-bit Wine ($WINE32, package wine32:i386) is not installed"
        return 1
    fi
    local exe="$NETPREP_BUILD/exit32-i686.exe" status=0
    if ! printf 'int main(void) { return 32; }\n' |
        i686-w64-mingw32-gcc -x c - -o "$exe" 2>/dev/null; then
        NETPREP_NO32_REASON="the 32-bit compiler could not build a test program"
        return 1
    fi
    timeout 120 "$WINE32" "$exe" </dev/null >/dev/null 2>&1 || status=$?
    rm -f "$exe"
    [ "$status" -eq 32 ] && return 0
    NETPREP_NO32_REASON="32-bit Wine did not run a 32-bit program (status $status, expected 32)"
    return 1
}

# ---- The tally ---------------------------------------------------------------
# Every script counts its checks here and ends with the summary line that
# test.sh and CI read: "N passed, N failed".

NETPREP_PASSED=0
NETPREP_FAILED=0

# pass [N]: N checks (1 by default) passed.
pass() { NETPREP_PASSED=$((NETPREP_PASSED + ${1:-1})); }
# fail MESSAGE: one check failed; says which.
fail() { NETPREP_FAILED=$((NETPREP_FAILED + 1)); printf 'FAIL %s\n' "$*"; }
# failed_checks N: N checks failed, already reported by their own program.
failed_checks() { NETPREP_FAILED=$((NETPREP_FAILED + $1)); }

# expect WHAT EXPECTED GOT
expect() {
    if [ "$2" = "$3" ]; then pass; else fail "$1: expected $2, got $3"; fi
}

# Prints "N passed, N failed" and fails when anything failed.
tally_summary() {
    printf '%d passed, %d failed\n' "$NETPREP_PASSED" "$NETPREP_FAILED"
    [ "$NETPREP_FAILED" -eq 0 ]
}

# ---- Suites ------------------------------------------------------------------
# test.sh's rows: each suite, or each of the other test scripts, as one row
# of the summary, counted in the tally. A failure to set up or to run counts
# as one failed test, which did not run.

NETPREP_ROWS=()

# record TITLE RAN FAILED [NOTE]
record() {
    NETPREP_ROWS+=("$(printf '%-36s %5d ran %5d failed%s' "$1" "$2" "$3" "${4:+  ($4)}")")
    [ "$2" -gt "$3" ] && pass $(($2 - $3))
    failed_checks "$3"
}

# Prints the rows and the summary line; fails when anything failed.
rows_summary() {
    printf '%s\n' ${NETPREP_ROWS[@]+"${NETPREP_ROWS[@]}"}
    tally_summary
}

# Gives each test program of a build tree the Windows version of SYSTEM
# (win95, nt40 or default), by its exe name; Windows 95 programs always get
# Windows 95:
#   set_system TREE SYSTEM
set_system() {
    local tree=$1 system=$2 family exe value
    local regfile="$NETPREP_BUILD/$tree/system-$system.reg"
    {
        echo REGEDIT4
        while read -r family exe; do
            [ -n "$exe" ] || continue
            case $family/$system in
            win95/* | */win95) value='"win95"' ;;
            */nt40) value='"nt40"' ;;
            *) value=- ;;
            esac
            printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s]\n"Version"=%s\n' "$exe" "$value"
        done <"$NETPREP_BUILD/$tree/test-programs.txt"
    } >"$regfile"
    wine_import_reg "$regfile"
}

# Runs the tests of one tree that carry LABELS under SYSTEM, in the Wine
# session, with more ctest arguments if given, as one row:
#   run_suite TITLE TREE SYSTEM LABELS [ctest arguments]
run_suite() {
    local title=$1 tree=$2 system=$3 labels=$4
    shift 4
    if ! set_system "$tree" "$system"; then
        record "$title" 0 1 "the Windows version could not be set"
        return
    fi
    log "running: $title"
    local output="$NETPREP_BUILD/$tree/ctest-$system.log" status=0 ran=0 failed=0 counts
    # One test at a time: the tests share the prefix's hosts file and windows.
    ctest --test-dir "$NETPREP_BUILD/$tree" --output-on-failure -j1 -L "$labels" "$@" 2>&1 |
        tee "$output" || status=$?
    counts=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$output" | tail -n1 || true)
    if [ -n "$counts" ]; then
        failed=${counts%% *}
        ran=${counts##* }
    fi
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        record "$title" "$ran" 1 "ctest failed with status $status; see $output"
    else
        record "$title" "$ran" "$failed"
    fi
}

# Runs another of the project's test scripts as one row, from the
# "N passed, N failed" line it ends with:
#   run_script TITLE SCRIPT [arguments]
run_script() {
    local title=$1 script=$2 status=0 counts
    shift 2
    local output="$NETPREP_BUILD/$(basename "$script" .sh).log"
    log "running: $title"
    "$NETPREP_ROOT/scripts/$script" "$@" 2>&1 | tee "$output" || status=$?
    counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$output" | tail -n1 || true)
    if [ -z "$counts" ]; then
        record "$title" 0 1 "no summary; exit status $status; see $output"
        return
    fi
    local passed=${counts%% *} failed
    failed=${counts#*, }
    failed=${failed%% *}
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        record "$title" "$passed" 1 "exit status $status; see $output"
    else
        record "$title" $((passed + failed)) "$failed"
    fi
}
