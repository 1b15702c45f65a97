#!/usr/bin/env bash
# Windows Installer packages, run for real: wixl builds the example package
# of kit/msi (and a test package whose last deferred action fails) with the
# 64-bit netprepca.dll, and Wine's 64-bit msiexec runs them silently in a
# throwaway prefix. Checked: the hosts file after an install, a repair, a
# reinstall and an uninstall; byte for byte the hosts file after a rollback,
# with and without a hosts file beforehand; the log lines; the README's
# quotes of the example. The 32-bit package is built too, and run where the
# machine runs 32-bit programs. Run by test.sh; runs alone as well.
#   scripts/test-msi.sh
# Ends with "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/installers.sh"

enter_32bit_emulation "$0" "$@"
setup_32bit wixl msitools

x64="$NETPREP_BUILD/x64"
log "building netprepca.dll (64-bit, 32-bit), the failing test action and the stand-ins"
build_dll32 --target netprepca >/dev/null
# The failing action and the companion stand-in are the tests' doubles.
build_dll64 tests --target netprep netprepca netprep-call msifail companion-standin >/dev/null

work="$NETPREP_BUILD/msi"
rm -rf "$work"
mkdir -p "$work/x64" "$work/x86"

# wixl 0.101 writes rollback and commit actions as immediate ones and
# drops HideTarget; their types are set in the Custom Action table
# afterwards (a DLL action in the script, without impersonation: 3393
# rollback and 3649 commit, result ignored; 8192 more keeps the data out of
# the log). WiX's own tools write these types themselves.
ACTION_TYPES="NetprepHostsRollback=3393 NetprepHostsCommit=3649 NetprepIspRollback=11585 NetprepIspStore=11265"
fix_action_types() {
    local pair
    for pair in $ACTION_TYPES; do
        msibuild "$1" -q "UPDATE \`CustomAction\` SET \`Type\` = ${pair#*=} WHERE \`Action\` = '${pair%%=*}'"
    done
}

# build_package ARCH(x64|x86) CA_DLL WXS OUTPUT
build_package() {
    local arch=$1 dir="$work/$1" wxs=$3 out=$4
    cp "$2" "$dir/netprepca.dll"
    cp "$x64/bin/msifail.dll" "$dir/msifail.dll"
    printf 'netprep example\r\n' >"$dir/readme.txt"
    (cd "$dir" && wixl -a "$arch" -D NetprepCaDll=netprepca.dll -D ReadmeFile=readme.txt \
        -I "$NETPREP_ROOT/kit/msi" -o "$out" "$wxs" 2>"$dir/wixl-$(basename "$out" .msi).log") &&
        fix_action_types "$dir/$out"
}

log "building the packages"
for arch in x64 x86; do
    if [ $arch = x64 ]; then dll="$x64/bin/netprepca.dll"; else dll="$NETPREP_BUILD/i686/bin/netprepca.dll"; fi
    if build_package $arch "$dll" "$NETPREP_ROOT/kit/msi/example.wxs" example.msi &&
        build_package $arch "$dll" "$NETPREP_ROOT/tests/msi/failing.wxs" failing.msi; then
        pass
    else
        fail "wixl could not build the $arch packages (see $work/$arch/wixl-*.log)"
    fi
done
types=$(msiinfo export "$work/x64/example.msi" CustomAction | awk -F'\t' '/^Netprep(Hosts|Isp)/ { print $1 "=" $2 }' | sort | tr '\n' ' ')
expect "custom action types" "NetprepHostsCommit=3649 NetprepHostsEdit=3073 NetprepHostsRollback=3393 NetprepHostsSchedule=2049 NetprepIspForget=2113 NetprepIspRollback=11585 NetprepIspSchedule=2049 NetprepIspStore=11265 " "$types"

# -- Package -----------------------------------------------------------------
# The ZIP package holds both custom-action DLLs and the authoring files.
log "packaging"
build_dll32 -DNETPREP_DLL64="$x64/bin/netprep.dll" >/dev/null
rm -rf "$work/package"
(cd "$NETPREP_BUILD/i686" && cpack -G ZIP -B "$work/package" >/dev/null)
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
    "$work"/package/netprep-*-win32.zip 2>/dev/null || true)
for entry in bin/netprepca.dll x64/netprepca.dll installers/msi/netprep.wxi installers/msi/example.wxs; do
    if grep -qE "^netprep-[0-9.]+-win32/$entry\$" <<<"$listing"; then
        pass
    else
        fail "package: $entry missing"
    fi
done
rm -rf "$work/package/_CPack_Packages"

# -- README quotes -----------------------------------------------------------
# Each block the README marks with <!-- msi-snippet: FILE REGION --> is the
# region of that file between <!-- README: REGION --> and <!-- README: end -->.
xml_region() {
    awk -v region="$2" '
        $0 ~ "^[ \t]*<!-- README: " region " -->$" { inside = 1; next }
        inside && $0 ~ "^[ \t]*<!-- README: end -->$" { exit }
        inside { print }' "$1"
}
check_readme_quotes msi-snippet xml_region

# -- Wine --------------------------------------------------------------------
wine_session_start
log "Wine prefix $WINEPREFIX, display $DISPLAY"
etc=$(hosts_etc)
same_hosts() { local h; h=$(hosts_path); [ -n "$h" ] && cmp -s "$h" "$1"; }
seed="$work/hosts.seed"
printf '# hosts file of the tests\r\n127.0.0.1\tlocalhost\r\n::1\tlocalhost\r\n10.0.0.7\tintranet\r\n' >"$seed"

# msiexec ARCH LOG ARGUMENTS...: the status msiexec ends with, as the shell
# sees it: its low byte (1603, ERROR_INSTALL_FAILURE, is 67).
msiexec_status() {
    local arch=$1 log_file=$2 status=0
    shift 2
    local loader=$WINE64
    [ "$arch" = x86 ] && loader=$WINE32
    timeout 300 "$loader" msiexec "$@" /qn /l*v "$(winepath_of "$log_file")" \
        </dev/null >/dev/null 2>&1 || status=$?
    printf '%s' "$status"
}

# The installer's log as text (it may be written in UTF-16).
log_text() {
    if [ "$(head -c2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then
        iconv -f UTF-16LE -t UTF-8 "$1"
    else
        cat "$1"
    fi | tr -d '\r'
}

# has_line WHAT LOG TEXT: the log holds TEXT on some line.
expect_logged() {
    if grep -qF -- "$3" <(log_text "$2"); then pass; else fail "$1: the log lacks: $3"; fi
}

# The ISP record's key as `reg export` writes it (UTF-16), or "" when it
# does not exist. The record is where the package's actions see it: in the
# 32-bit registry view while run_package runs the x86 package.
record_key='HKLM\SOFTWARE\Quillmere'
record_view() { if [ "${record_arch:-x64}" = x86 ]; then echo /reg:32; else echo /reg:64; fi; }
export_record() {
    rm -f "$1"
    "$WINE64" reg export "$record_key" "$(winepath_of "$1")" /y "$(record_view)" \
        </dev/null >/dev/null 2>&1 || rm -f "$1"
}
# Sets the former record for a rollback test; "" removes it.
put_record() {
    "$WINE64" reg delete "$record_key" /f "$(record_view)" </dev/null >/dev/null 2>&1 || true
    [ -z "$1" ] || "$WINE64" reg import "$(winepath_of "$1")" "$(record_view)" </dev/null >/dev/null 2>&1
}
password='Pw!7secret'
isp_properties=(NETPREP_ISP_ENTRY=ExampleNet NETPREP_ISP_USER=jdoe NETPREP_ISP_DOMAIN=EXAMPLE
                "NETPREP_ISP_PASSWORD=$password")
former_record="$work/former-record.reg"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\Internet Netmeld\\PhoneBookEntries\\0000]\n"Name"="Older Entry"\n"NetUserName"="olduser"\n"NetPassword"="xyz"\n"Other"="kept"\n' >"$former_record"

# One architecture's package through every run.
run_package() {
    local arch=$1 dir="$work/$1" status first snapshots
    local record_arch=$1
    local msi ms_fail
    msi=$(winepath_of "$dir/example.msi")
    ms_fail=$(winepath_of "$dir/failing.msi")

    # Silent install.
    put_hosts "$seed"
    local t0 t1
    t0=$(date +%s%N)
    put_record ""
    status=$(msiexec_status "$arch" "$dir/install.log" /i "$msi" "${isp_properties[@]}")
    t1=$(date +%s%N)
    log "$arch: a silent install took $(( (t1 - t0) / 1000000 )) ms"
    expect "$arch install: msiexec status" 0 "$status"
    local hosts
    hosts=$(hosts_path)
    first=$(head -n1 "${hosts:-/dev/null}" | tr -d '\r')
    expect "$arch install: first hosts line" "$(printf '127.0.0.1\tnetprep-example')" "$first"
    if tail -n +2 "${hosts:-/dev/null}" | cmp -s - "$seed"; then pass; else fail "$arch install: the seeded lines changed"; fi
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepHostsEdit: InsertHostName("netprep-example") = 1, code 0'
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepHostsCommit: the copy for a rollback is deleted'
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepProbes: VerifyMicrosoftWinsock() = '
    snapshots=$(find "$etc" -maxdepth 1 -iname 'netprep-*' | wc -l)
    expect "$arch install: copies for a rollback left behind" 0 "$snapshots"
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepIspStore: StorePhoneBookRecord(entry "ExampleNet", user "jdoe") = 1, code 0'
    export_record "$dir/record.reg"
    local record
    record=$(iconv -f UTF-16LE -t UTF-8 "$dir/record.reg" 2>/dev/null | tr -d '\r' || true)
    local value
    for value in '"Name"="ExampleNet"' '"NetUserName"="jdoe"' '"DomainName"="EXAMPLE"' '"NetPassword"='; do
        if grep -qF -- "$value" <<<"$record"; then pass; else fail "$arch install: the record lacks $value"; fi
    done
    if grep -qF -- "$password" <<<"$record"; then fail "$arch install: the record holds the plain password"; else pass; fi
    local logs_with_password
    logs_with_password=$(grep -lF -- "$password" <(log_text "$dir/install.log") || true)
    expect "$arch install: the log holds no password" "" "$logs_with_password"
    # The stored form of the password travels in the deferred action's data.
    logs_with_password=$(grep -lE '(NetprepIspStore|NetprepIspRollback) = ' <(log_text "$dir/install.log") || true)
    expect "$arch install: the log holds no account data" "" "$logs_with_password"
    cp "${hosts:-/dev/null}" "$dir/hosts.installed"

    # A repair and a reinstall change nothing, each time. Wine's msiexec
    # answers /f with 1 (not done), so the repair is asked for with the
    # properties /f stands for.
    local run
    for run in repair-1 repair-2 reinstall-1 reinstall-2; do
        case $run in
        repair-*) status=$(msiexec_status "$arch" "$dir/$run.log" /i "$msi" REINSTALL=ALL REINSTALLMODE=pecms) ;;
        reinstall-*) status=$(msiexec_status "$arch" "$dir/$run.log" /i "$msi" REINSTALL=ALL REINSTALLMODE=vamus) ;;
        esac
        expect "$arch $run: msiexec status" 0 "$status"
        expect_logged "$arch $run" "$dir/$run.log" 'netprepca: NetprepHostsEdit: InsertHostName("netprep-example") = 1, code 0'

        if same_hosts "$dir/hosts.installed"; then pass; else fail "$arch $run: the hosts file changed"; fi
        # Run without the account's properties: the record stays as it is.
        expect_logged "$arch $run" "$dir/$run.log" 'netprepca: NetprepIspStore: nothing was scheduled; nothing done'
        export_record "$dir/record.$run"
        if cmp -s "$dir/record.reg" "$dir/record.$run"; then pass; else fail "$arch $run: the ISP record changed"; fi
    done

    # Silent uninstall: the name goes, every other line stays.
    status=$(msiexec_status "$arch" "$dir/uninstall.log" /x "$msi")
    expect "$arch uninstall: msiexec status" 0 "$status"
    if same_hosts "$seed"; then pass; else fail "$arch uninstall: the hosts file is not as seeded"; fi
    expect_logged "$arch uninstall" "$dir/uninstall.log" 'netprepca: NetprepHostsEdit: RemoveHostName("netprep-example") = 1, code 0'

    # A failure after netprep's steps rolls them back, byte for byte: a
    # hosts file without a final line end and with bytes after a 0x1A.
    printf '# kept as it is\n127.0.0.1   localhost\r\n\x1a tail' >"$dir/hosts.before-rollback"
    put_hosts "$dir/hosts.before-rollback"
    put_record "$former_record"
    export_record "$dir/record.before-rollback"
    status=$(msiexec_status "$arch" "$dir/rollback.log" /i "$ms_fail" "${isp_properties[@]}")
    expect "$arch rollback: msiexec status (1603)" 67 "$status"
    expect_logged "$arch rollback" "$dir/rollback.log" 'netprepca: NetprepHostsEdit: InsertHostName("netprep-rollback") = 1, code 0'
    expect_logged "$arch rollback" "$dir/rollback.log" 'netprepca: NetprepHostsRollback: hosts file restored from the copy = 1, code 0'
    if same_hosts "$dir/hosts.before-rollback"; then pass; else fail "$arch rollback: the hosts file is not as before"; fi
    expect_logged "$arch rollback" "$dir/rollback.log" 'netprepca: NetprepIspStore: StorePhoneBookRecord(entry "ExampleNet", user "jdoe") = 1, code 0'
    expect_logged "$arch rollback" "$dir/rollback.log" 'netprepca: NetprepIspRollback: the former record restored = 1, code 0'
    export_record "$dir/record.after-rollback"
    if [ -s "$dir/record.before-rollback" ] && cmp -s "$dir/record.before-rollback" "$dir/record.after-rollback"; then
        pass
    else
        fail "$arch rollback: the ISP record is not as before"
    fi
    logs_with_password=$(grep -lF -- "$password" <(log_text "$dir/rollback.log") || true)
    expect "$arch rollback: the log holds no password" "" "$logs_with_password"
    snapshots=$(find "$etc" -maxdepth 1 -iname 'netprep-*' -o -maxdepth 1 -iname 'hostsold.tmp' | wc -l)
    expect "$arch rollback: files left beside the hosts file" 0 "$snapshots"

    # No hosts file before: none after the rollback.
    put_hosts ""
    put_record ""
    status=$(msiexec_status "$arch" "$dir/rollback-nohosts.log" /i "$ms_fail" "${isp_properties[@]}")
    expect "$arch rollback without hosts file: msiexec status (1603)" 67 "$status"
    expect_logged "$arch rollback without hosts file" "$dir/rollback-nohosts.log" 'netprepca: NetprepHostsRollback: hosts file the edit created removed = 1, code 0'
    if [ -n "$(hosts_path)" ]; then fail "$arch rollback without hosts file: a hosts file is left"; else pass; fi
    expect_logged "$arch rollback without a record" "$dir/rollback-nohosts.log" 'netprepca: NetprepIspRollback: the keys the store created removed = 1, code 0'
    export_record "$dir/record.after-rollback-none"
    if [ -e "$dir/record.after-rollback-none" ]; then fail "$arch rollback without a record: the record's keys are left"; else pass; fi
    snapshots=$(find "$etc" -maxdepth 1 -iname 'netprep-*' | wc -l)
    expect "$arch rollback without hosts file: files left beside it" 0 "$snapshots"
    put_hosts "$seed"
}

run_package x64

# -- The package's own choices ----------------------------------------------
# The properties an author sets, through the 64-bit package: what a failure
# of each step does, the version probe, and the companion programs.
dir="$work/x64"
msi=$(winepath_of "$dir/example.msi")
# Property(S): NAME = VALUE, the last one msiexec logged, or "(unset)".
logged_property() {
    local value
    value=$(log_text "$1" | sed -n "s/^Property(S): $2 = //p" | tail -n1)
    printf '%s' "${value:-(unset)}"
}
uninstall_quietly() { msiexec_status x64 "$dir/cleanup.log" /x "$msi" >/dev/null; }

# A hosts edit that fails (a name over the 511 characters a hosts line
# holds): by default the installation fails and changes nothing; with
# NETPREP_HOSTS_FAILURE=ignore it goes on, logs why, and changes nothing.
long_name=$(printf 'a%.0s' $(seq 550))
for policy in fail ignore; do
    label="x64 hosts failure, NETPREP_HOSTS_FAILURE=$policy"
    put_hosts "$seed"
    status=$(msiexec_status x64 "$dir/hosts-$policy.log" /i "$msi" \
        "NETPREP_HOSTNAME=$long_name" "NETPREP_HOSTS_FAILURE=$policy")
    expect "$label: msiexec status" "$([ $policy = fail ] && echo 67 || echo 0)" "$status"
    expect_logged "$label" "$dir/hosts-$policy.log" "InsertHostName(\"$long_name\") = 0, code 111"
    if same_hosts "$seed"; then pass; else fail "$label: the hosts file changed"; fi
    snapshots=$(find "$etc" -maxdepth 1 -iname 'netprep-*' | wc -l)
    expect "$label: files left beside the hosts file" 0 "$snapshots"
done
expect_logged "x64 hosts failure ignored" "$dir/hosts-ignore.log" \
    'netprepca: NetprepHostsEdit: the failure is ignored (NETPREP_HOSTS_FAILURE=ignore)'
uninstall_quietly

# An account the library refuses (a password with a blank): by default the
# installation fails; with NETPREP_ISP_FAILURE=ignore it goes on without a
# record. Neither stores anything.
for policy in "" ignore; do
    label="x64 refused account, NETPREP_ISP_FAILURE=${policy:-(unset)}"
    put_record ""
    status=$(msiexec_status x64 "$dir/isp-${policy:-unset}.log" /i "$msi" \
        NETPREP_ISP_ENTRY=ExampleNet NETPREP_ISP_USER=jdoe "NETPREP_ISP_PASSWORD=has blank" \
        "NETPREP_ISP_FAILURE=$policy")
    expect "$label: msiexec status" "$([ -z "$policy" ] && echo 67 || echo 0)" "$status"
    expect_logged "$label" "$dir/isp-${policy:-unset}.log" \
        'netprepca: NetprepIspSchedule: NETPREP_ISP_PASSWORD = 0, code 86'
    export_record "$dir/record.refused"
    if [ -e "$dir/record.refused" ]; then fail "$label: a record was stored"; else pass; fi
    if grep -qF 'has blank' <(log_text "$dir/isp-${policy:-unset}.log"); then
        fail "$label: the log holds the password"
    else
        pass
    fi
done
uninstall_quietly

# NETPREP_NEWER: the version recorded under the set-up key against the
# version file the package names.
version_file="$WINEPREFIX/drive_c/netprep-version.txt"
printf '1.1.0\r\n' >"$version_file"
for installed in 1.2.0:1 1.0.9:0; do
    label="x64 probes, installed ${installed%%:*} against a 1.1.0 file"
    "$WINE64" reg add 'HKLM\SOFTWARE\Quillmere\Setup' /v Version /d "${installed%%:*}" /f \
        </dev/null >/dev/null 2>&1
    status=$(msiexec_status x64 "$dir/probes.log" /i "$msi" NETPREP_VERSION_VALUE=Version \
        'NETPREP_VERSION_FILE=C:\netprep-version.txt')
    expect "$label: msiexec status" 0 "$status"
    expect "$label: NETPREP_NEWER" "${installed#*:}" "$(logged_property "$dir/probes.log" NETPREP_NEWER)"
    expect_logged "$label" "$dir/probes.log" \
        "netprepca: NetprepProbes: NewerVersionInstalledW(\"Version\", \"C:\\netprep-version.txt\") = ${installed#*:}, code 0"
    uninstall_quietly
done
rm -f "$version_file"

# The same probe with a version file under a folder whose name the ANSI
# code page (1252 here) cannot spell: the property reaches the action in
# Unicode and the W export reads the file.
unicode_folder="$WINEPREFIX/drive_c/users/ユーザー Ελληνικά"
mkdir -p "$unicode_folder"
printf '1.1.0\r\n' >"$unicode_folder/version.txt"
label="x64 probes, a version file under C:\users\ユーザー Ελληνικά"
"$WINE64" reg add 'HKLM\SOFTWARE\Quillmere\Setup' /v Version /d 1.2.0 /f </dev/null >/dev/null 2>&1
status=$(msiexec_status x64 "$dir/probes-unicode.log" /i "$msi" NETPREP_VERSION_VALUE=Version \
    'NETPREP_VERSION_FILE=C:\users\ユーザー Ελληνικά\version.txt')
expect "$label: msiexec status" 0 "$status"
expect "$label: NETPREP_NEWER" 1 "$(logged_property "$dir/probes-unicode.log" NETPREP_NEWER)"
# The action logs the path in Unicode, but the log file is written in the
# ANSI code page, where the folder's name shows as '?'s.
if grep -qE '^netprepca: NetprepProbes: NewerVersionInstalledW\("Version", "C:\\users\\[^"]+\\version\.txt"\) = 1, code 0 ' \
    <(log_text "$dir/probes-unicode.log"); then
    pass
else
    fail "$label: the log lacks the NewerVersionInstalledW line with 1, code 0"
fi
uninstall_quietly
rm -rf "$unicode_folder"
"$WINE64" reg delete 'HKLM\SOFTWARE\Quillmere' /f </dev/null >/dev/null 2>&1 || true

# The companion programs, played by a stand-in with their five windows:
# each is asked to close before the files go in, unless the package keeps
# them with NETPREP_KEEP_COMPANIONS.
standin_log="$work/companion-standin.log"
for keep in "" 1; do
    label="x64 companions${keep:+, NETPREP_KEEP_COMPANIONS=1}"
    rm -f "$standin_log"
    "$WINE64" "$x64/bin/companion-standin.exe" --log "$(winepath_of "$work")\\companion-standin.log" \
        --reply 2 "${COMPANION_WINDOWS[@]}" </dev/null >/dev/null 2>&1 &
    standin_pid=$!
    running() { grep -q '= 1' <("$WINE64" "$x64/bin/netprep-call.exe" IsRunningIPM95 2>/dev/null); }
    wait_for 150 running || fail "$label: the stand-in did not start"
    status=$(msiexec_status x64 "$dir/companions.log" /i "$msi" ${keep:+NETPREP_KEEP_COMPANIONS=1})
    expect "$label: msiexec status" 0 "$status"
    for call in StopIPM95 StopINM95 StopINMSwitch StopINMClient95 CloseToolTrayIcon; do
        if [ -z "$keep" ]; then
            expect_logged "$label" "$dir/companions.log" "netprepca: NetprepStopCompanions: $call() = 1, code 0"
        elif grep -qF "NetprepStopCompanions: $call()" <(log_text "$dir/companions.log"); then
            fail "$label: $call was called"
        else
            pass
        fi
    done
    closes=$(grep -c '^close ' "$standin_log" 2>/dev/null || true)
    expect "$label: windows asked to close" "$([ -z "$keep" ] && echo 5 || echo 0)" "${closes:-0}"
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
    uninstall_quietly
done
put_hosts "$seed"

case $NETPREP_32BIT in
yes) run_package x86 ;;
no) echo "32-bit package NOT RUN: $NETPREP_NO32_REASON" ;;
*) fail "32-bit package: 32-bit Wine could not be set up: $NETPREP_NO32_REASON" ;;
esac
wine_session_stop
tally_summary
