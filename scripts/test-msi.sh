#!/usr/bin/env bash
# Windows Installer packages, built and run as an author builds them: the
# package zip is unpacked into an empty folder, and in its installers/msi
# the example package (and the test packages of tests/msi, copied in) is
# built with exactly the commands INSTALLERS.md gives, for both platforms.
# Wine's msiexec runs them silently in a throwaway prefix: the 64-bit
# package under the 64-bit msiexec, the 32-bit one under the 32-bit
# msiexec where the machine runs 32-bit programs. Checked: the hosts file
# after a failed install on a read-only hosts file, an install, a repair
# without the password, a reinstall, two major upgrades (RemoveExistingProducts
# late and early) and the uninstall of the last version; forced failures,
# with and without a hosts file and with a line another program appended
# meanwhile; the version check both ways; the log lines; the quotes of the
# example in the README. Run by test.sh; runs alone as well.
#   scripts/test-msi.sh
# Ends with "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/installers.sh"

enter_32bit_emulation "$0" "$@"
decide_32bit wixl msitools

suite_started=$(date +%s)
x64="$NETPREP_BUILD/x64"
log "building netprepca.dll (64-bit, 32-bit), the failing test action and the stand-ins"
build_dll32 --target netprepca >/dev/null
# The failing action and the companion stand-in are the tests' doubles.
build_dll64 tests --target netprep netprepca netprep-call msifail companion-standin >/dev/null

work="$NETPREP_BUILD/msi"
rm -rf "$work"
mkdir -p "$work/x64" "$work/x86"

# -- Package -----------------------------------------------------------------
# The ZIP package holds both custom-action DLLs and the authoring files.
log "packaging"
build_dll32 -DNETPREP_DLL64="$x64/bin/netprep.dll" >/dev/null
(cd "$NETPREP_BUILD/i686" && cpack -G ZIP -B "$work/package" >/dev/null)
rm -rf "$work/package/_CPack_Packages"
mkdir -p "$work/unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$work"/package/netprep-*-win32.zip "$work/unpacked"
package_root=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d -name 'netprep-*' | head -n1)
for entry in bin/netprepca.dll x64/netprepca.dll installers/msi/netprep.wxi installers/msi/example.wxs \
    installers/msi/version.txt installers/msi/fix-action-types.sh INSTALLERS.md; do
    if [ -f "$package_root/$entry" ]; then pass; else fail "package: $entry missing"; fi
done
guide="$package_root/INSTALLERS.md"
msidir="$package_root/installers/msi"

# -- Packages, built as the guide says ---------------------------------------
# guide_run COMMAND...: the guide gives the command, word for word; it runs
# in installers/msi of the unpacked package.
guide_run() {
    grep -qF -- "$*" "$guide" || fail "INSTALLERS.md does not give the command: $*"
    (cd "$msidir" && "$@") >>"$work/build.log" 2>&1
}
# The guide's commands for the example, with the package's own name in
# place of "example" for the test packages (copied in beside it).
cp "$NETPREP_ROOT"/tests/msi/{failing,upgrade-early,upgrade-late}.wxs "$x64/bin/msifail.dll" "$msidir/"
log "building the packages with the guide's commands"
for arch in x86 x64; do
    if [ $arch = x64 ]; then dll=../../x64/netprepca.dll suffix=-x64; else dll=../../bin/netprepca.dll suffix=; fi
    built=yes
    guide_run wixl -a $arch -D NetprepCaDll=$dll -o example$suffix.msi example.wxs || built=no
    # What a package built without the guide's second step does.
    [ $built = no ] || cp "$msidir/example$suffix.msi" "$msidir/unfixed$suffix.msi"
    guide_run sh fix-action-types.sh example$suffix.msi || built=no
    for name in failing upgrade-early upgrade-late; do
        (cd "$msidir" && wixl -a $arch -D NetprepCaDll=$dll -o $name$suffix.msi $name.wxs &&
            sh fix-action-types.sh $name$suffix.msi) >>"$work/build.log" 2>&1 || built=no
    done
    if [ $built = yes ]; then pass; else fail "the $arch packages do not build (see $work/build.log)"; fi
    types=$(msiinfo export "$msidir/example$suffix.msi" CustomAction | tr -d '\r' |
        awk -F'\t' '/^Netprep(Hosts|Isp)/ { print $1 "=" $2 }' | sort | tr '\n' ' ')
    expect "$arch custom action types" "NetprepHostsCommit=3649 NetprepHostsEdit=3073 NetprepHostsRollback=3393 NetprepHostsSchedule=2049 NetprepIspForget=2113 NetprepIspRollback=11585 NetprepIspSchedule=2049 NetprepIspStore=11265 " "$types"
done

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
# Another product's line for a longer name: the actions match whole names
# unless the package says otherwise, so it stays through every run.
printf '# hosts file of the tests\r\n127.0.0.1\tlocalhost\r\n::1\tlocalhost\r\n10.0.0.7\tintranet\r\n127.0.0.1\tnetprep-example2\r\n' >"$seed"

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

# Files netprep's runs may leave beside the hosts file: none may stay.
left_beside_hosts() {
    find "$etc" -maxdepth 1 \( -iname 'netprep-*' -o -iname 'hostsold.tmp' -o -iname 'hoststmp.tmp' \) | wc -l
}
# The installed version the probe reads, in the view of the package's DLL.
put_installed_version() {
    "$WINE64" reg delete 'HKLM\SOFTWARE\Quillmere\Setup' /f "$(record_view)" </dev/null >/dev/null 2>&1 || true
    [ -z "$1" ] || "$WINE64" reg add 'HKLM\SOFTWARE\Quillmere\Setup' /v Version /d "$1" /f "$(record_view)" \
        </dev/null >/dev/null 2>&1
}
user_line='192.168.7.7 printer.lan'

# One architecture's packages through every run.
run_package() {
    local arch=$1 dir="$work/$1" status first suffix=
    local record_arch=$1
    [ "$arch" = x64 ] && suffix=-x64
    local msi ms_fail ms_late ms_early
    msi=$(winepath_of "$msidir/example$suffix.msi")
    ms_fail=$(winepath_of "$msidir/failing$suffix.msi")
    ms_late=$(winepath_of "$msidir/upgrade-late$suffix.msi")
    ms_early=$(winepath_of "$msidir/upgrade-early$suffix.msi")
    local hosts

    # A read-only hosts file: the install fails with the edit's code, and
    # leaves the hosts file and its folder as they were.
    put_hosts "$seed"
    put_record ""
    put_installed_version ""
    chmod a-w "$(hosts_path)"
    status=$(msiexec_status "$arch" "$dir/readonly.log" /i "$msi")
    expect "$arch read-only hosts file: msiexec status (1603)" 67 "$status"
    expect_logged "$arch read-only hosts file" "$dir/readonly.log" 'netprepca: NetprepHostsEdit: InsertHostName("netprep-example") = 0, code 5'
    chmod u+w "$(hosts_path)"
    if same_hosts "$seed"; then pass; else fail "$arch read-only hosts file: the hosts file changed"; fi
    expect "$arch read-only hosts file: files left beside the hosts file" 0 "$(left_beside_hosts)"
    # The user clears the flag and adds a line of their own: it must
    # survive everything below.
    cp "$seed" "$dir/hosts.user"
    printf '%s\r\n' "$user_line" >>"$dir/hosts.user"
    put_hosts "$dir/hosts.user"

    # Silent install over an older installed version (the version check
    # lets it through).
    put_installed_version 1.0.9
    local t0 t1
    t0=$(date +%s%N)
    status=$(msiexec_status "$arch" "$dir/install.log" /i "$msi" "${isp_properties[@]}")
    t1=$(date +%s%N)
    log "$arch: a silent install took $(( (t1 - t0) / 1000000 )) ms"
    expect "$arch install: msiexec status" 0 "$status"
    hosts=$(hosts_path)
    first=$(head -n1 "${hosts:-/dev/null}" | tr -d '\r')
    expect "$arch install: first hosts line" "$(printf '127.0.0.1\tnetprep-example')" "$first"
    if tail -n +2 "${hosts:-/dev/null}" | cmp -s - "$dir/hosts.user"; then pass; else fail "$arch install: the other lines changed"; fi
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepHostsEdit: InsertHostName("netprep-example") = 1, code 0'
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepHostsCommit: the copy for a rollback is deleted'
    expect_logged "$arch install" "$dir/install.log" 'netprepca: NetprepProbes: VerifyMicrosoftWinsock() = '
    expect_logged "$arch install" "$dir/install.log" 'NewerVersionInstalledW("Version", "'
    expect "$arch install: NETPREP_NEWER, 1.0.9 installed" 0 "$(logged_property "$dir/install.log" NETPREP_NEWER)"
    expect "$arch install: copies for a rollback left behind" 0 "$(left_beside_hosts)"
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

    # A repair that names the account but gives no password keeps the
    # stored one; a reinstall without the account leaves the record alone.
    # Both insert the name again and leave the hosts file as it was. Wine's
    # msiexec answers /f with 1 (not done), so they are asked for with the
    # properties /f stands for.
    local run
    for run in repair reinstall; do
        case $run in
        repair) status=$(msiexec_status "$arch" "$dir/$run.log" /i "$msi" REINSTALL=ALL REINSTALLMODE=pecms \
            NETPREP_ISP_ENTRY=ExampleNet NETPREP_ISP_USER=jdoe NETPREP_ISP_DOMAIN=EXAMPLE) ;;
        reinstall) status=$(msiexec_status "$arch" "$dir/$run.log" /i "$msi" REINSTALL=ALL REINSTALLMODE=vamus) ;;
        esac
        expect "$arch $run: msiexec status" 0 "$status"
        expect_logged "$arch $run" "$dir/$run.log" 'netprepca: NetprepHostsEdit: InsertHostName("netprep-example") = 1, code 0'
        if same_hosts "$dir/hosts.installed"; then pass; else fail "$arch $run: the hosts file changed"; fi
        export_record "$dir/record.$run"
        if cmp -s "$dir/record.reg" "$dir/record.$run"; then pass; else fail "$arch $run: the ISP record changed"; fi
    done
    expect_logged "$arch repair" "$dir/repair.log" 'netprepca: NetprepIspSchedule: no password given to an installed product; the stored one is kept'
    expect_logged "$arch reinstall" "$dir/reinstall.log" 'netprepca: NetprepIspSchedule: NETPREP_ISP_ENTRY is empty and NmSetup.ini names no entry; no account is recorded'

    # A newer installed version stops a first install before it changes
    # anything.
    put_installed_version 9.0.0
    status=$(msiexec_status "$arch" "$dir/newer.log" /i "$ms_fail" NETPREP_VERSION_VALUE=Version \
        'NETPREP_VERSION_FILE=[SourceDir]version.txt')
    expect "$arch newer installed: msiexec status (1603)" 67 "$status"
    expect_logged "$arch newer installed" "$dir/newer.log" 'netprepca: NetprepRefuseNewer: a newer version is installed (NETPREP_NEWER = 1); the installation stops'
    expect_logged "$arch newer installed" "$dir/newer.log" 'version.txt") = 1, code 0'
    if grep -qF 'NetprepHostsSchedule' <(log_text "$dir/newer.log"); then fail "$arch newer installed: the hosts edit was scheduled"; else pass; fi
    put_installed_version ""

    # Major upgrades: RemoveExistingProducts after InstallFinalize (the old
    # version's removal runs after the new one inserted the name), then
    # early (before InstallInitialize). The name stays throughout.
    for run in upgrade-late upgrade-early; do
        local package=$ms_late
        [ $run = upgrade-early ] && package=$ms_early
        status=$(msiexec_status "$arch" "$dir/$run.log" /i "$package")
        expect "$arch $run: msiexec status" 0 "$status"
        if same_hosts "$dir/hosts.installed"; then pass; else fail "$arch $run: the hosts file is not as installed"; fi
    done
    expect "$arch upgrades: files left beside the hosts file" 0 "$(left_beside_hosts)"

    # Uninstalling the last version: the name goes, every other line stays.
    status=$(msiexec_status "$arch" "$dir/uninstall.log" /x "$ms_early")
    expect "$arch uninstall: msiexec status" 0 "$status"
    if same_hosts "$dir/hosts.user"; then pass; else fail "$arch uninstall: the hosts file is not as before the install"; fi
    expect_logged "$arch uninstall" "$dir/uninstall.log" 'netprepca: NetprepHostsEdit: RemoveHostName("netprep-example") = 1, code 0'

    # A failure after netprep's steps rolls them back, byte for byte while
    # the hosts file is as the edit left it: a hosts file without a final
    # line end and with bytes after a 0x1A.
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
    expect "$arch rollback: files left beside the hosts file" 0 "$(left_beside_hosts)"

    # Another program appends a line between the edit and the failure: the
    # rollback takes out the product's line alone, and the other line stays.
    put_hosts "$seed"
    put_record ""
    status=$(msiexec_status "$arch" "$dir/rollback-appended.log" /i "$ms_fail" "MSIFAIL_APPEND=$user_line")
    expect "$arch rollback after an appended line: msiexec status (1603)" 67 "$status"
    expect_logged "$arch rollback after an appended line" "$dir/rollback-appended.log" 'msifail: a line appended to the hosts file'
    expect_logged "$arch rollback after an appended line" "$dir/rollback-appended.log" 'netprepca: NetprepHostsRollback: hosts file changed since the edit: the edit'"'"'s lines undone, every other line kept = 1, code 0'
    if same_hosts "$dir/hosts.user"; then pass; else fail "$arch rollback after an appended line: the hosts file is not the seed and the appended line"; fi
    expect "$arch rollback after an appended line: files left beside the hosts file" 0 "$(left_beside_hosts)"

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
    expect "$arch rollback without hosts file: files left beside it" 0 "$(left_beside_hosts)"
    put_hosts "$seed"
}

# Property(S): NAME = VALUE, the last one msiexec logged, or "(unset)".
logged_property() {
    local value
    value=$(log_text "$1" | sed -n "s/^Property(S): $2 = //p" | tail -n1)
    printf '%s' "${value:-(unset)}"
}

run_package x64

# -- The package's own choices ----------------------------------------------
# The properties an author sets, through the 64-bit package: what a failure
# of each step does, the version probe, and the companion programs.
dir="$work/x64"
msi=$(winepath_of "$msidir/example-x64.msi")
uninstall_quietly() { msiexec_status x64 "$dir/cleanup.log" /x "$msi" >/dev/null; }

# A package built with wixl alone, without the guide's fix-action-types.sh:
# it must not install, and the log must say why and what to run.
put_hosts "$seed"
status=$(msiexec_status x64 "$dir/unfixed.log" /i "$(winepath_of "$msidir/unfixed-x64.msi")")
expect "x64 package without fix-action-types.sh: msiexec status (1603)" 67 "$status"
expect_logged "x64 package without fix-action-types.sh" "$dir/unfixed.log" \
    "netprepca: NetprepHostsSchedule: this package's NetprepHostsRollback is of type 2113, not a rollback action: wixl writes"
expect_logged "x64 package without fix-action-types.sh" "$dir/unfixed.log" 'run "sh fix-action-types.sh <package>.msi"'
if same_hosts "$seed"; then pass; else fail "x64 package without fix-action-types.sh: the hosts file changed"; fi

# A host name over the 500 characters InsertHostName takes is refused when
# the edit is scheduled, with the export's code: by default the
# installation fails; with NETPREP_HOSTS_FAILURE=ignore it goes on. Neither
# changes anything.
long_name=$(printf 'a%.0s' $(seq 550))
for policy in fail ignore; do
    label="x64 hosts failure, NETPREP_HOSTS_FAILURE=$policy"
    put_hosts "$seed"
    status=$(msiexec_status x64 "$dir/hosts-$policy.log" /i "$msi" \
        "NETPREP_HOSTNAME=$long_name" "NETPREP_HOSTS_FAILURE=$policy")
    expect "$label: msiexec status" "$([ $policy = fail ] && echo 67 || echo 0)" "$status"
    expect_logged "$label" "$dir/hosts-$policy.log" \
        "netprepca: NetprepHostsSchedule: NETPREP_HOSTNAME of 550 characters (500 at most) = 0, code 111"
    if same_hosts "$seed"; then pass; else fail "$label: the hosts file changed"; fi
    expect "$label: files left beside the hosts file" 0 "$(left_beside_hosts)"
done
uninstall_quietly

# Host name rules the package chooses: whole names and an IPv6 loopback
# line. The install writes both lines in one edit, the uninstall under the
# same rules leaves the hosts file byte for byte as before, a rollback takes
# both lines out and keeps a line another program appended meanwhile, and
# a value the actions do not know stops the installation before any edit.
label="x64 NETPREP_HOST_RULES=whole,ipv6"
put_hosts "$seed"
status=$(msiexec_status x64 "$dir/rules.log" /i "$msi" 'NETPREP_HOST_RULES=whole, ipv6')
expect "$label: msiexec status" 0 "$status"
{ printf '127.0.0.1\tnetprep-example\r\n::1\tnetprep-example\r\n'; cat "$seed"; } >"$dir/hosts.rules"
if same_hosts "$dir/hosts.rules"; then pass; else fail "$label: the hosts file is not both lines and the seed"; fi
expect_logged "$label" "$dir/rules.log" \
    'netprepca: NetprepHostsSchedule: InsertHostName "netprep-example" scheduled (rules: whole,ipv6; failure: '
status=$(msiexec_status x64 "$dir/rules-uninstall.log" /x "$msi" NETPREP_HOST_RULES=whole,ipv6)
expect "$label uninstall: msiexec status" 0 "$status"
if same_hosts "$seed"; then pass; else fail "$label uninstall: the hosts file is not as before the install"; fi
label="x64 NETPREP_HOST_RULES=ipv6, rollback after an appended line"
put_hosts "$seed"
status=$(msiexec_status x64 "$dir/rules-rollback.log" /i "$(winepath_of "$msidir/failing-x64.msi")" \
    NETPREP_HOST_RULES=ipv6 "MSIFAIL_APPEND=$user_line")
expect "$label: msiexec status (1603)" 67 "$status"
{ cat "$seed"; printf '%s\r\n' "$user_line"; } >"$dir/hosts.rules-rollback"
if same_hosts "$dir/hosts.rules-rollback"; then pass; else fail "$label: the hosts file is not the seed and the appended line"; fi
expect "$label: files left beside the hosts file" 0 "$(left_beside_hosts)"
label="x64 NETPREP_HOST_RULES=wholes"
put_hosts "$seed"
status=$(msiexec_status x64 "$dir/rules-unknown.log" /i "$msi" NETPREP_HOST_RULES=wholes)
expect "$label: msiexec status (1603)" 67 "$status"
expect_logged "$label" "$dir/rules-unknown.log" \
    'netprepca: NetprepHostsSchedule: NETPREP_HOST_RULES other than words among whole, ipv6 or none, joined by commas = 0, code 87'
if same_hosts "$seed"; then pass; else fail "$label: the hosts file changed"; fi
uninstall_quietly

# A tab in a property would shift every later field of the actions' data:
# it is refused where it is read, and nothing is stored.
put_record ""
status=$(msiexec_status x64 "$dir/tab.log" /i "$msi" "${isp_properties[@]}" "NETPREP_ISP_FAILURE=$(printf 'fa\til')")
expect "x64 tab in NETPREP_ISP_FAILURE: msiexec status (1603)" 67 "$status"
expect_logged "x64 tab in NETPREP_ISP_FAILURE" "$dir/tab.log" \
    'netprepca: NetprepIspSchedule: NETPREP_ISP_FAILURE is over 15 characters or holds a tab or a control character'
export_record "$dir/record.tab"
if [ -e "$dir/record.tab" ]; then fail "x64 tab in NETPREP_ISP_FAILURE: a record was stored"; else pass; fi
if same_hosts "$seed"; then pass; else fail "x64 tab in NETPREP_ISP_FAILURE: the hosts file changed"; fi

# No account property: the entry NmSetup.ini names is recorded, as
# ConfigureISP records it unattended.
printf '[Netmeld]\r\nPhoneBookEntry=IniNet\r\nUsername=iniuser\r\nPassword=Ini!pw7\r\n' \
    >"$WINEPREFIX/drive_c/windows/NmSetup.ini"
status=$(msiexec_status x64 "$dir/nmsetup.log" /i "$msi")
expect "x64 account from NmSetup.ini: msiexec status" 0 "$status"
expect_logged "x64 account from NmSetup.ini" "$dir/nmsetup.log" \
    'netprepca: NetprepIspStore: StorePhoneBookRecord(entry "IniNet", user "iniuser") = 1, code 0'
if grep -qF 'Ini!pw7' <(log_text "$dir/nmsetup.log"); then fail "x64 account from NmSetup.ini: the log holds the password"; else pass; fi
rm -f "$WINEPREFIX/drive_c/windows/NmSetup.ini"
uninstall_quietly
put_record ""

# The same probe with a version file under a folder whose name the ANSI
# code page (1252 here) cannot spell: the property reaches the action in
# Unicode and the W export reads the file, which names an older release
# than the one installed: the install stops.
unicode_folder="$WINEPREFIX/drive_c/users/ユーザー Ελληνικά"
mkdir -p "$unicode_folder"
printf '1.1.0\r\n' >"$unicode_folder/version.txt"
label="x64 probes, a version file under C:\users\ユーザー Ελληνικά"
"$WINE64" reg add 'HKLM\SOFTWARE\Quillmere\Setup' /v Version /d 1.2.0 /f </dev/null >/dev/null 2>&1
status=$(msiexec_status x64 "$dir/probes-unicode.log" /i "$msi" NETPREP_VERSION_VALUE=Version \
    'NETPREP_VERSION_FILE=C:\users\ユーザー Ελληνικά\version.txt')
expect "$label: msiexec status (1603)" 67 "$status"
expect "$label: NETPREP_NEWER" 1 "$(logged_property "$dir/probes-unicode.log" NETPREP_NEWER)"
# The action logs the path in Unicode, but the log file is written in the
# ANSI code page, where the folder's name shows as '?'s.
if grep -qE '^netprepca: NetprepProbes: NewerVersionInstalledW\("Version", "C:\\users\\[^"]+\\version\.txt"\) = 1, code 0 ' \
    <(log_text "$dir/probes-unicode.log"); then
    pass
else
    fail "$label: the log lacks the NewerVersionInstalledW line with 1, code 0"
fi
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

# A companion that never answers its close request (each window handles
# WM_CLOSE for ten minutes): a silent install must end within the bound
# the stop exports wait for a window in unattended mode, and log what each
# stop got.
label="x64 companion that never answers"
rm -f "$standin_log"
"$WINE64" "$x64/bin/companion-standin.exe" --log "$(winepath_of "$work")\\companion-standin.log" \
    --close-delay 600000 "${COMPANION_WINDOWS[@]}" </dev/null >/dev/null 2>&1 &
standin_pid=$!
wait_for 150 running || fail "$label: the stand-in did not start"
started=$(date +%s)
status=$(msiexec_status x64 "$dir/companions-hung.log" /i "$msi")
took=$(( $(date +%s) - started ))
log "$label: the silent install took $took s"
expect "$label: msiexec status" 0 "$status"
if [ "$took" -le 90 ]; then pass; else fail "$label: the install took $took s"; fi
for call in StopINM95 StopINMSwitch StopINMClient95 CloseToolTrayIcon; do
    expect_logged "$label" "$dir/companions-hung.log" "netprepca: NetprepStopCompanions: $call() = "
done
kill "$standin_pid" 2>/dev/null || true
wait "$standin_pid" 2>/dev/null || true
uninstall_quietly

case $NETPREP_32BIT in
yes) run_package x86 ;;
no) echo "32-bit package NOT RUN: $NETPREP_NO32_REASON" ;;
*) fail "32-bit package: 32-bit Wine could not be set up: $NETPREP_NO32_REASON" ;;
esac
wine_session_stop
log "the Windows Installer suite took $(( $(date +%s) - suite_started )) s"
tally_summary
