#!/usr/bin/env bash
# The installer authors' kit, proven: builds the 32-bit netprep.dll twice and
# compares, links a program against each import library and runs it, makes
# the ZIP package, unpacks it into an empty folder and builds the example
# installers and the skeletons there with the guide's commands (NSIS, Unicode
# and ANSI, and Inno Setup), runs each silently under 32-bit Wine in a
# throwaway prefix (and its uninstaller), and checks what they did to the
# hosts file, the registry and the ISP record, and the result each call
# logged.
#   scripts/test-installers.sh
# Where the machine cannot run 32-bit programs, everything that needs none
# still runs (the builds, the package, the NSIS builds with makensis, the
# documents' quotes) and a line "... NOT RUN: <reason>" names what did not.
# Ends with "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/installers.sh"

enter_32bit_emulation "$0" "$@"
started=$(date +%s)
setup_installers
# The 64-bit DLL for the package, in the tree the tests use; whether that
# tree builds the tests stays as it is.
build_dll64 keep --target netprep netprepca
build_dll32 -DNETPREP_DLL64="$NETPREP_BUILD/x64/bin/netprep.dll"
dll32="$NETPREP_BUILD/i686/bin/netprep.dll"
bin32="$NETPREP_BUILD/i686/bin"

# -- Reproducible build ------------------------------------------------------
# Two more builds of this tree in directories of different names: the files
# must be identical to each other and name neither directory.
log "building the 32-bit DLL twice more to compare"
for tree in repro-a repro-b2; do
    rm -rf "${NETPREP_BUILD:?}/$tree"
    configure_and_build $tree -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$NETPREP_ROOT/cmake/toolchain-i686.cmake" \
        --target netprep netprep-call >/dev/null
done
for file in netprep.dll netprep-call.exe; do
    if cmp -s "$NETPREP_BUILD/repro-a/bin/$file" "$NETPREP_BUILD/repro-b2/bin/$file"; then
        pass
    else
        fail "reproducible build: $file differs between two builds of one tree"
    fi
    leaks=$(grep -a -c -e "$NETPREP_ROOT" -e "$NETPREP_BUILD" "$NETPREP_BUILD/repro-a/bin/$file" || true)
    expect "reproducible build: lines of $file naming the source or build folder" 0 "$leaks"
done
rm -rf "$NETPREP_BUILD/repro-a" "$NETPREP_BUILD/repro-b2"

# -- Package -----------------------------------------------------------------
log "packaging"
version=$(sed -n 's/^project(netprep VERSION \([0-9.]*\).*/\1/p' "$NETPREP_ROOT/CMakeLists.txt")
zip="$NETPREP_BUILD/i686/package/netprep-$version-win32.zip"
rm -f "$zip"
(cd "$NETPREP_BUILD/i686" && cpack -G ZIP >/dev/null)
if [ -f "$zip" ]; then
    pass
    unzip -l "$zip"
    listing=$(unzip -Z1 "$zip")
    for entry in bin/netprep.dll x64/netprep.dll bin/netprep-call.exe include/netprep.h \
        lib/netprep.def lib/libnetprep.dll.a lib/netprep.lib \
        installers/nsis/netprep.nsh installers/nsis/example.nsi \
        installers/inno/netprep.iss installers/inno/example.iss INSTALLERS.md LICENSE \
        bin/netprepca.dll x64/netprepca.dll installers/msi/netprep.wxi installers/msi/example.wxs; do
        if grep -qx "netprep-$version-win32/$entry" <<<"$listing"; then
            pass
        else
            fail "package: netprep-$version-win32/$entry missing"
        fi
    done
    # The packaged DLLs are the ones built here, of the right machines.
    unzip -p "$zip" "netprep-$version-win32/bin/netprep.dll" | cmp -s - "$dll32" && pass ||
        fail "package: bin/netprep.dll is not the 32-bit DLL built here"
    unzip -p "$zip" "netprep-$version-win32/x64/netprep.dll" |
        cmp -s - "$NETPREP_BUILD/x64/bin/netprep.dll" && pass ||
        fail "package: x64/netprep.dll is not the 64-bit DLL built here"
else
    fail "package: $zip was not made"
fi
# The version resource carries the project version.
file_version=$(i686-w64-mingw32-strings -el "$dll32" | grep -A1 -x FileVersion | tail -n1)
expect "VERSIONINFO FileVersion" "$version.0" "$file_version"

# -- The package as an author unpacks it -------------------------------------
# An empty folder, the zip, and the commands the guide gives: each installer
# folder must build as it is, with the DLL and the inputs the package holds.
unpacked="$NETPREP_BUILD/unpacked"
rm -rf "$unpacked" && mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
package_root="$unpacked/netprep-$version-win32"
guide="$package_root/INSTALLERS.md"
nsis_dir="$package_root/installers/nsis"
inno_dir="$package_root/installers/inno"
# guide_command DIR OUTPUT COMMAND...: runs COMMAND, as the guide writes it,
# in DIR; it must name no warning and leave OUTPUT behind.
guide_command() {
    local dir=$1 output=$2 out status=0
    shift 2
    grep -qF -- "$*" "$guide" && pass || fail "INSTALLERS.md does not give the command: $*"
    rm -f "$dir/$output"
    out=$(cd "$dir" && "$@" </dev/null 2>&1) || status=$?
    expect "unpacked package: $*: exit status" 0 "$status"
    [ "$status" -eq 0 ] || printf '%s
' "$out" | tail -n 5
    expect "unpacked package: $*: warnings" "" \
        "$(tr -d '\r' <<<"$out" | grep -iE '^warning|[0-9]+ warnings?:' || true)"
    [ -s "$dir/$output" ] && pass || fail "unpacked package: $* made no $output"
}
log "building the NSIS example and skeleton in the unpacked package"
guide_command "$nsis_dir" netmeld-example-setup.exe makensis example.nsi
mv -f "$nsis_dir/netmeld-example-setup.exe" "$nsis_dir/guide-unicode.exe" 2>/dev/null || true
guide_command "$nsis_dir" netmeld-example-setup.exe makensis -DANSI example.nsi
guide_command "$nsis_dir" skeleton-setup.exe makensis skeleton.nsi
# The installers the Wine runs use: the same folder, each with a log of its own.
for charset in unicode ansi; do
    define=()
    [ $charset = ansi ] && define=(-DANSI)
    out=$(cd "$nsis_dir" && makensis -V2 "${define[@]}" \
        "-DCALL_LOG=C:\\netprep-nsis-$charset.log" "-DOUTFILE=setup-$charset.exe" example.nsi 2>&1) ||
        fail "makensis ($charset): $out"
    expect "makensis ($charset): warnings" "" "$(grep -i warning <<<"$out" || true)"
done
# Every macro of the NSIS include, with each question in its ${If} form, in an
# installer and its uninstaller: it compiles without a warning in both
# character sets, and the macros' own lines stay out of makensis's output
# even at -V4 (they are written as NSIS's own headers are).
every_macro="$NETPREP_ROOT/tests/installers/every-macro.nsi"
for name in $(sed -n 's/^!define \(Netprep[A-Za-z0-9]*\) .*/\1/p' "$nsis_dir/netprep.nsh"); do
    grep -q "\${$name}" "$every_macro" && pass ||
        fail "tests/installers/every-macro.nsi does not use \${$name}"
done
for charset in unicode ansi; do
    define=()
    [ $charset = ansi ] && define=(-DANSI)
    status=0
    out=$(makensis -V4 "${define[@]}" "-X!addincludedir $nsis_dir" \
        "-DOUTFILE=$NETPREP_BUILD/every-macro-$charset.exe" "$every_macro" 2>&1) || status=$?
    expect "every macro ($charset): makensis exit status" 0 "$status"
    [ "$status" -eq 0 ] || printf '%s\n' "$out" | grep -v '^ + ' | tail -n 8
    expect "every macro ($charset): warnings" "" "$(grep -i warning <<<"$out" || true)"
    expect "every macro ($charset): lines of the macros' expansions at -V4" 0 \
        "$(grep -cE '^(StrCmp|Exch|Push|Pop|IntCmp|IntOp|Goto|Call|Sleep|StrCpy|ReadINIStr|Plugin command)' \
            <<<"$out" || true)"
done
# The Unicode installer that reads a version file under a folder whose name
# code page 1252 cannot spell (tests/installers/unicode-paths.nsi), built in
# the unpacked package as the examples are; it runs under Wine below.
cp "$NETPREP_ROOT/tests/installers/unicode-paths.nsi" "$NETPREP_ROOT/tests/installers/unicode-paths.iss" \
    "$nsis_dir/"
mv -f "$nsis_dir/unicode-paths.iss" "$inno_dir/"
# The installers that record an ISP account on a machine without Dial-Up
# Networking, silently and by hand; they run below.
cp "$NETPREP_ROOT/tests/installers/no-dial-up.nsi" "$nsis_dir/"
cp "$NETPREP_ROOT/tests/installers/no-dial-up.iss" "$inno_dir/"
status=0
out=$(cd "$nsis_dir" && makensis -V2 "-DCALL_LOG=C:\\netprep-nsis-no-dial-up.log" no-dial-up.nsi 2>&1) ||
    status=$?
expect "no-dial-up.nsi: makensis exit status" 0 "$status"
[ "$status" -eq 0 ] || printf '%s\n' "$out" | tail -n 5
expect "no-dial-up.nsi: warnings" "" "$(grep -i warning <<<"$out" || true)"
status=0
out=$(cd "$nsis_dir" && makensis -V2 -DOUTFILE=unicode-paths.exe unicode-paths.nsi 2>&1) || status=$?
expect "unicode-paths.nsi: makensis exit status" 0 "$status"
[ "$status" -eq 0 ] || printf '%s\n' "$out" | tail -n 5
expect "unicode-paths.nsi: warnings" "" "$(grep -i warning <<<"$out" || true)"
# The macros' answers in a real installer, both character sets; run below.
cp "$NETPREP_ROOT/tests/installers/macro-answers.nsi" "$nsis_dir/"
for charset in unicode ansi; do
    define=()
    [ $charset = ansi ] && define=(-DANSI)
    status=0
    out=$(cd "$nsis_dir" && makensis -V2 "${define[@]}" "-DCALL_LOG=C:\\netprep-macro-answers-$charset.log" \
        "-DOUTFILE=macro-answers-$charset.exe" macro-answers.nsi 2>&1) || status=$?
    expect "macro-answers.nsi ($charset): makensis exit status" 0 "$status"
    [ "$status" -eq 0 ] || printf '%s\n' "$out" | tail -n 5
    expect "macro-answers.nsi ($charset): warnings" "" "$(grep -i warning <<<"$out" || true)"
done
# The Inno Setup include declares each export of the DLL once in its list (the
# ISPP function makes the set-up and the uninstall declaration), and nothing
# the DLL does not export.
exports_def=$(sed -n 's/^ *\([A-Za-z0-9]*\) @[0-9]*$/\1/p' "$NETPREP_ROOT/frame/netprep.def" | sort)
declared=$(sed -n 's/^{#NetprepImport("\([A-Za-z0-9]*\)".*/\1/p' "$inno_dir/netprep.iss" | sort)
expect "netprep.iss: exports missing from its list" "" "$(comm -23 <(echo "$exports_def") <(echo "$declared") | xargs)"
expect "netprep.iss: declared twice or not exported" "" \
    "$({ comm -13 <(echo "$exports_def") <(uniq <<<"$declared"); uniq -d <<<"$declared"; } | xargs)"
# Inno Setup takes every line that starts with "[" for a section's name, in
# [Code] too: an argument list wrapped onto such a line stops the compiler.
for script in "$inno_dir"/*.iss; do
    expect "${script##*/}: lines starting with [ that are no section" "" \
        "$(grep -nE '^[[:space:]]*\[' "$script" | grep -vE ':\[[A-Za-z]+\][[:space:]]*$' | cut -d: -f1 | xargs)"
done
# The skeletons fit a page.
for skeleton in "$nsis_dir/skeleton.nsi" "$inno_dir/skeleton.iss"; do
    lines=$(wc -l <"$skeleton")
    [ "$lines" -lt 40 ] && pass || fail "${skeleton##*/}: $lines lines, 40 or more"
done

# -- Quoted code -------------------------------------------------------------
# Each code block the README or INSTALLERS.md marks with
# <!-- snippet: FILE REGION --> must be the region of that example installer
# between "README: REGION" and "README: end", verbatim; one marked
# <!-- file: PATH --> must be the whole file at PATH in the package.
for doc in "$NETPREP_ROOT/README.md" "$guide"; do
    quotes=0
    while read -r path; do
        quotes=$((quotes + 1))
        if [ ! -f "$package_root/$path" ]; then
            fail "${doc##*/}: quotes $path, which the package lacks"
        elif [ "$(doc_block "$doc" "<!-- file: $path -->")" = "$(tr -d '\r' <"$package_root/$path")" ]; then
            pass
        else
            fail "${doc##*/}: the quote of $path differs from the file:"
            diff <(tr -d '\r' <"$package_root/$path") <(doc_block "$doc" "<!-- file: $path -->") || true
        fi
    done < <(sed -n 's/^<!-- file: \([^ ]*\) -->$/\1/p' "$doc")
    if [ "${doc##*/}" = INSTALLERS.md ] && [ "$quotes" -lt 2 ]; then
        fail "INSTALLERS.md quotes $quotes of the two skeletons"
    fi
done
check_readme_quotes snippet example_region

# -- Wine --------------------------------------------------------------------
[ "$NETPREP_32BIT" = yes ] && wine_session_start && log "Wine prefix $WINEPREFIX, display $DISPLAY"
if [ "$NETPREP_32BIT" != yes ]; then
    if [ "$NETPREP_32BIT" = no ]; then
        echo "installers under 32-bit Wine NOT RUN: $NETPREP_NO32_REASON"
    else
        fail "installers under 32-bit Wine could not be set up: ${NETPREP_NO32_REASON:-no Wine session}"
    fi
    wine_session_stop
    log "finished in $(($(date +%s) - started)) s"
    tally_summary
    exit
fi

# -- Import libraries ----------------------------------------------------------
# A program linked against each import library, run beside the DLL: it starts
# only when the library named the exports as the DLL exports them.
log "linking programs against libnetprep.dll.a and netprep.lib"
linkdir="$NETPREP_BUILD/linkcheck"
rm -rf "$linkdir" && mkdir -p "$linkdir"
cp "$dll32" "$linkdir/"
check_src="$NETPREP_ROOT/tests/packaging/link_check.c"
i686-w64-mingw32-gcc -Wall -Wextra -Werror -I"$NETPREP_ROOT" "$check_src" \
    "$NETPREP_BUILD/i686/libnetprep.dll.a" -static -o "$linkdir/link-check-mingw.exe"
# Microsoft's ABI without its SDK: clang compiles for i686-pc-windows-msvc and
# lld-link, which reads the import libraries Microsoft's linker reads, links.
llvm-dlltool -m i386 -k -d "$NETPREP_ROOT/tests/packaging/kernel32.def" -l "$linkdir/kernel32.lib"
clang --target=i686-pc-windows-msvc -DLINK_CHECK_NO_SDK -O2 -Wall -Wextra -Werror \
    -c "$check_src" -o "$linkdir/link_check.obj"
lld-link /nologo /entry:LinkCheckStart /subsystem:console /nodefaultlib \
    /out:"$linkdir/link-check-msvc.exe" "$linkdir/link_check.obj" \
    "$NETPREP_BUILD/i686/netprep.lib" "$linkdir/kernel32.lib"
for flavour in mingw msvc; do
    status=0
    "$WINE32" "$linkdir/link-check-$flavour.exe" </dev/null >/dev/null 2>&1 || status=$?
    expect "program linked against the $flavour import library: exit code" 0 "$status"
done

# -- Installers ----------------------------------------------------------------
# The installers built in the unpacked package above, and Inno Setup's here.
stage="$package_root/installers"
log "building the Inno Setup example and skeleton in the unpacked package with ISCC $INNOSETUP_VERSION"
for script in example skeleton; do
    grep -qF "ISCC.exe $script.iss" "$guide" && pass || fail "INSTALLERS.md does not give: ISCC.exe $script.iss"
    output=Output/$([ $script = example ] && echo netmeld-example || echo skeleton)-setup.exe
    rm -f "$inno_dir/$output"
    status=0
    out=$(cd "$inno_dir" && "$WINE32" "$ISCC" "$script.iss" </dev/null 2>&1) || status=$?
    expect "unpacked package: ISCC.exe $script.iss: exit status" 0 "$status"
    [ "$status" -eq 0 ] || printf '%s\n' "$out" | tail -n 5
    expect "unpacked package: ISCC.exe $script.iss: warnings" "" \
        "$(tr -d '\r' <<<"$out" | grep -i '^warning' || true)"
    [ -s "$inno_dir/$output" ] && pass || fail "unpacked package: ISCC.exe $script.iss made no $output"
done
out=$("$WINE32" "$ISCC" "/O$(winepath_of "$inno_dir")" "/DExampleLog=C:\\netprep-inno.log" \
    "$(winepath_of "$inno_dir/example.iss")" </dev/null 2>&1) || fail "ISCC: $out"
expect "ISCC: warnings" "" "$(tr -d '\r' <<<"$out" | grep -i '^warning' || true)"

# The hosts file is read and written through hosts_path and put_hosts
# (installers.sh): the link check above has made it as HOSTS.
write_hosts() { put_hosts <(printf "$1"); }
setup_key='HKLM\SOFTWARE\Quillmere\Setup'
standin_log="$NETPREP_BUILD/companion-standin.$$.log"

# The machine as an older release left it: a legacy value, the recorded
# version, the old release's host name, an unattended ISP account, a network
# card bound beside the dial-up adapter, and every companion program running.
prepare_machine() {
    "$WINE32" reg delete 'HKLM\SOFTWARE\Quillmere' /f >/dev/null 2>&1 || true
    "$WINE32" reg add "$setup_key" /v LegacyPath /d 'C:\old' /f >/dev/null 2>&1
    "$WINE32" reg add "$setup_key" /v InstallDir /d 'C:\Netmeld' /f >/dev/null 2>&1
    "$WINE32" reg add "$setup_key" /v Version /d "$1" /f >/dev/null 2>&1
    "$WINE32" reg add 'HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Linkage' /v Bind \
        /t REG_MULTI_SZ /d '\Device\NdisWan4\0\Device\El90x1' /f >/dev/null 2>&1
    printf '[Netmeld]\r\nPhoneBookEntry=Office dial-up\r\nUsername=alice\r\nPassword=s3cret!\r\n' \
        >"$WINEPREFIX/drive_c/windows/NmSetup.ini"
    write_hosts '127.0.0.1\tlocalhost\r\n127.0.0.1\tnetmeld-old\r\n'
    rm -f "$standin_log"
    # The mail gateway handles its close half a second late, so a script
    # that does not wait for it finds it still running.
    "$WINE32" "$bin32/companion-standin.exe" --log "$(winepath_of "$NETPREP_BUILD")\\${standin_log##*/}" \
        --reply 2 --close-delay 500 "${COMPANION_WINDOWS[@]}" \
        --window CabinetWClass 'Control Panel' </dev/null >/dev/null 2>&1 &
    standin_pid=$!
    wait_for 150 control_panel_open || fail "$2: the stand-in companion program did not start"
}
control_panel_open() {
    grep -q '= 1' <("$WINE32" "$bin32/netprep-call.exe" IsControlPanelOpen 'Control Panel' 2>/dev/null)
}
# A stand-in whose windows an installer left open goes before the next one.
stop_standin() {
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
}
first_hosts_line() { head -n1 "$(hosts_path)" | tr -d '\r' | sed 's/\t/\\t/g'; }
hosts_lines_naming() { grep -c -a "$1" "$(hosts_path)" || true; }
hosts_files() { find "$(hosts_etc)" -maxdepth 1 -iname hosts | wc -l; }

# What every installer's set-up must have done. PhoneBookExists 3 and
# VerifyMicrosoftWinsock 0 are Wine's answers: its dial-up library has no
# entries, and its WSOCK32.DLL lacks the system's own exports.
check_install() {
    local label=$1 log_file=$2
    expect_calls "$label" "$log_file" \
        IsINMClientRunningApps=2 StopINMClient95=1 IsRunningINM95=1 StopINM95=1 \
        StopINMSwitch=1 CloseToolTrayIcon=1 StopIPM95AndWait=1 IsRunningIPM95=0 \
        CloseControlPanel=1 RegDBDeleteValue=1 GetVersionFromVersionFile=1 Version=1.1.0 \
        NewerVersionInstalled=0 PhoneBookExists=3 ConfigureISP=1 IpLoaded=1 \
        VerifyMicrosoftWinsock=0 RemoveOldHostName=1 CheckValidHostname=1 InsertHostName=1
    expect "$label: hosts file first line" '127.0.0.1\tnetmeld-gw' "$(first_hosts_line)"
    expect "$label: hosts lines naming netmeld-old (RemoveOldHostName)" 0 "$(hosts_lines_naming netmeld-old)"
    expect "$label: hosts lines naming localhost" 1 "$(hosts_lines_naming localhost)"
    expect "$label: hosts files, any case of the name" 1 "$(hosts_files)"
    expect "$label: LegacyPath (RegDBDeleteValue)" '(absent)' "$(reg32_value "$setup_key" LegacyPath)"
    expect "$label: InstallDir" 'C:\Netmeld' "$(reg32_value "$setup_key" InstallDir)"
    expect "$label: Version written from the version file" 1.1.0 "$(reg32_value "$setup_key" Version)"
    local record
    record=$("$WINE32" "$bin32/netprep-call.exe" --show-isp-record 2>/dev/null | tr -d '\r')
    expect "$label: ConfigureISP record Name" '"Office dial-up"' "$(sed -n 's/^  Name *= //p' <<<"$record")"
    expect "$label: ConfigureISP record DomainName" '""' "$(sed -n 's/^  DomainName *= //p' <<<"$record")"
    expect "$label: ConfigureISP record NetUserName" '"alice"' "$(sed -n 's/^  NetUserName *= //p' <<<"$record")"
    # The stored form, bytes above 127 included, and the password it restores to.
    expect "$label: ConfigureISP record NetPassword" "\"'1ml\\x83\\x82_\"" \
        "$(sed -n 's/^  NetPassword *= //p' <<<"$record")"
    expect "$label: ConfigureISP password restored" '"s3cret!"' "$(sed -n 's/^ *restored: //p' <<<"$record")"
    local window
    for window in 0 1 2 3 4 5; do
        grep -q "^close $window" "$standin_log" 2>/dev/null && pass ||
            fail "$label: companion window $window was not asked to close"
    done
}

check_uninstall() {
    local label=$1 log_file=$2
    expect_calls "$label" "$log_file" un.StopIPM95AndWait=0 un.RemoveHostName=1 un.RegDBDeleteValue=1
    expect "$label: hosts lines naming netmeld-gw" 0 "$(hosts_lines_naming netmeld-gw)"
    expect "$label: hosts lines naming localhost" 1 "$(hosts_lines_naming localhost)"
    expect "$label: Version (RegDBDeleteValue)" '(absent)' "$(reg32_value "$setup_key" Version)"
}

# A newer release on the machine: the set-up stops before it changes anything.
check_refused() {
    local label=$1 log_file=$2
    expect_calls "$label" "$log_file" NewerVersionInstalled=1 InsertHostName='(nothing logged)'
    expect "$label: Version kept" 1.2.0 "$(reg32_value "$setup_key" Version)"
    expect "$label: hosts lines naming netmeld-gw" 0 "$(hosts_lines_naming netmeld-gw)"
}

install_dir="$WINEPREFIX/drive_c/Program Files (x86)/Netmeld example"
gone() { [ ! -e "$1" ]; }
logged_line() { grep -q "^$2=" "$1" 2>/dev/null; }
plugin_dirs() { find "$WINEPREFIX/drive_c/users" -maxdepth 6 -type d -name 'ns*.tmp' | wc -l; }

for charset in unicode ansi; do
    label="NSIS $charset"
    log_file="$WINEPREFIX/drive_c/netprep-nsis-$charset.log"
    log "$label: installing silently"
    prepare_machine 1.0.9 "$label"
    status=0
    "$WINE32" "$stage/nsis/setup-$charset.exe" /S </dev/null >/dev/null 2>&1 || status=$?
    expect "$label: installer exit code" 0 "$status"
    check_install "$label" "$log_file"
    expect "$label: IsControlPanelOpen with a null title (any window)" 1 \
        "$(logged "$log_file" IsControlPanelOpen.null)"
    expect "$label: IsControlPanelOpen with an empty title" 0 "$(logged "$log_file" IsControlPanelOpen.empty)"
    # ${NetprepFree} unloaded the DLL, and the installer removed its plug-in folder.
    expect "$label: netprep.dll module handle after \${NetprepFree}" 0 "$(logged "$log_file" LoadedAfterFree)"
    expect "$label: plug-in folders left behind" 0 "$(plugin_dirs)"

    log "$label: uninstalling silently"
    # The uninstaller copies itself to the temporary folder and returns at
    # once; the copy does the work.
    "$WINE32" "$install_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
    wait_for 300 logged_line "$log_file" un.RegDBDeleteValue || true
    wait_for 100 gone "$install_dir" || fail "$label: $install_dir left behind"
    check_uninstall "$label uninstall" "$log_file"
    stop_standin
done

label="NSIS unicode, newer version installed"
log "$label"
rm -f "$WINEPREFIX/drive_c/netprep-nsis-unicode.log"
prepare_machine 1.2.0 "$label"
"$WINE32" "$stage/nsis/setup-unicode.exe" /S </dev/null >/dev/null 2>&1 || true
check_refused "$label" "$WINEPREFIX/drive_c/netprep-nsis-unicode.log"
expect "$label: installed files" absent "$([ -e "$install_dir" ] && echo present || echo absent)"
stop_standin
# A set-up that went on anyway must not spoil the next installer's checks.
rm -rf "$install_dir"

label="Inno Setup"
log_file="$WINEPREFIX/drive_c/netprep-inno.log"
log "$label: installing silently"
prepare_machine 1.0.9 "$label"
status=0
"$WINE32" "$stage/inno/netmeld-example-setup.exe" /VERYSILENT /SUPPRESSMSGBOXES \
    "/LOG=C:\\netprep-inno-setup.log" </dev/null >/dev/null 2>&1 || status=$?
expect "$label: installer exit code" 0 "$status"
check_install "$label" "$log_file"
# Inno Setup passes '' as a null pointer: any folder window.
expect "$label: IsControlPanelOpen('')" 1 "$(logged "$log_file" IsControlPanelOpen.empty)"
log "$label: uninstalling silently"
"$WINE32" "$install_dir/unins000.exe" /VERYSILENT /SUPPRESSMSGBOXES </dev/null >/dev/null 2>&1 || true
wait_for 300 logged_line "$log_file" un.RegDBDeleteValue || true
wait_for 100 gone "$install_dir" || fail "$label: $install_dir left behind"
check_uninstall "$label uninstall" "$log_file"
expect "$label uninstall: netprep.dll module handle after NetprepUninstFree" 0 \
    "$(logged "$log_file" un.LoadedAfterFree)"
stop_standin

label="Inno Setup, newer version installed"
log "$label"
rm -f "$log_file"
prepare_machine 1.2.0 "$label"
status=0
"$WINE32" "$stage/inno/netmeld-example-setup.exe" /VERYSILENT /SUPPRESSMSGBOXES \
    </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] && pass || fail "$label: installer exit code: expected non-zero, got 0"
check_refused "$label" "$log_file"
stop_standin

# -- Unicode paths ---------------------------------------------------------------
# A Unicode NSIS installer and an Inno Setup set-up read a version file under a
# folder named in Japanese, Greek and an emoji, compare it with the installed
# version and delete a value named in Japanese: the kit calls the Unicode
# twins, so the names reach the DLL whole (the ANSI exports would get '?'s).
out=$(cd "$inno_dir" && "$WINE32" "$ISCC" unicode-paths.iss </dev/null 2>&1) ||
    fail "ISCC unicode-paths.iss: $(tail -n 5 <<<"$out")"
unicode_folder="$WINEPREFIX/drive_c/netprep-ユーザー Ελληνικά 😀"
unicode_value='Versión ユーザー'
for installer in NSIS "Inno Setup"; do
    label="$installer, a version file under a Unicode folder"
    log "$label"
    log_file="$WINEPREFIX/drive_c/netprep-$([ "$installer" = NSIS ] && echo nsis || echo inno)-unicode-paths.log"
    rm -f "$log_file"
    mkdir -p "$unicode_folder"
    printf '1.1.0\r\n' >"$unicode_folder/version.txt"
    "$WINE32" reg delete 'HKLM\SOFTWARE\Quillmere' /f >/dev/null 2>&1 || true
    "$WINE32" reg add "$setup_key" /v Version /d 1.2.0 /f >/dev/null 2>&1
    "$WINE32" reg add "$setup_key" /v "$unicode_value" /d 1.2.0 /f >/dev/null 2>&1
    if [ "$installer" = NSIS ]; then
        "$WINE32" "$nsis_dir/unicode-paths.exe" /S </dev/null >/dev/null 2>&1 || true
    else
        # It installs nothing: its InitializeSetup answers False.
        "$WINE32" "$inno_dir/Output/unicode-paths.exe" /VERYSILENT /SUPPRESSMSGBOXES \
            </dev/null >/dev/null 2>&1 || true
    fi
    expect_calls "$label" "$log_file" GetVersionFromVersionFile=1 Version=1.1.0 \
        NewerVersionInstalled=1 NewerVersionInstalled.UnicodeName=1 RegDBDeleteValue=1
    if "$WINE32" reg query "$setup_key" /v "$unicode_value" >/dev/null 2>&1; then
        fail "$label: the value named $unicode_value is still there"
    else
        pass
    fi
    rm -rf "$unicode_folder"
done
"$WINE32" reg delete 'HKLM\SOFTWARE\Quillmere' /f >/dev/null 2>&1 || true

# -- The macros' answers -----------------------------------------------------------
# Each value macro and its ${If} form answer as the export does, a failure
# leaves the value empty, and the script's registers come through unchanged.
rm -f "$WINEPREFIX/drive_c/windows/NmSetup.ini"
"$WINE32" reg add "$setup_key" /v Version /d 1.2.0 /f >/dev/null 2>&1
for charset in unicode ansi; do
    label="NSIS $charset, the macros' answers"
    log "$label"
    log_file="$WINEPREFIX/drive_c/netprep-macro-answers-$charset.log"
    rm -f "$log_file"
    "$WINE32" "$nsis_dir/macro-answers-$charset.exe" /S </dev/null >/dev/null 2>&1 || true
    expect_calls "$label" "$log_file" CheckValidHostname.address=0 CheckValidHostname.name=1 \
        StopIPM95AndWait=0 GetVersionFromVersionFile='1 [1.1.0]' GetVersionFromVersionFile.missing='0 []' \
        ConfigureISPUnattended=-2 If.ValidHostname.name=yes If.ValidHostname.address=no \
        IfNot.IPM95Running=yes If.NewerInstalledThan=yes SetHostNameRules=0 SetHostNameRules.unknown=-1 \
        CheckValidHostname.wholeNames=0 SetHostNameRules.replaced=3 Registers='r0 r1 r2 r3' LoadedAfterFree=0
done
"$WINE32" reg delete 'HKLM\SOFTWARE\Quillmere' /f >/dev/null 2>&1 || true

# -- Without Dial-Up Networking ---------------------------------------------------
# NmSetup.ini names an entry and no RASAPI32.DLL loads. Silent, each installer
# ends within 30 s with nothing waiting for a person, and answers 0 with the
# reason in the library's support log (and in Inno Setup's own log). Run by
# hand, the box is shown and the installer waits until someone answers it.
out=$(cd "$inno_dir" && "$WINE32" "$ISCC" no-dial-up.iss </dev/null 2>&1) ||
    fail "ISCC no-dial-up.iss: $(tail -n 5 <<<"$out")"
printf '[Netmeld]\r\nPhoneBookEntry=Office dial-up\r\nUsername=alice\r\n' \
    >"$WINEPREFIX/drive_c/windows/NmSetup.ini"
box_text="Dial-Up Networking is not installed."
support_log="$WINEPREFIX/drive_c/netprep-support.log"
answer_log="$NETPREP_BUILD/box-answerer.$$.log"
without_dial_up() {
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;rasapi32=" NETPREP_LOG='C:\netprep-support.log' "$@"
}
for installer in NSIS "Inno Setup"; do
    if [ "$installer" = NSIS ]; then
        exe="$nsis_dir/no-dial-up.exe" silent=(/S)
        log_file="$WINEPREFIX/drive_c/netprep-nsis-no-dial-up.log"
    else
        exe="$inno_dir/Output/no-dial-up.exe"
        silent=(/VERYSILENT /SUPPRESSMSGBOXES '/LOG=C:\netprep-inno-no-dial-up-setup.log')
        log_file="$WINEPREFIX/drive_c/netprep-inno-no-dial-up.log"
    fi

    label="$installer without Dial-Up Networking, silent"
    log "$label"
    rm -f "$log_file" "$support_log" "$WINEPREFIX/drive_c/netprep-inno-no-dial-up-setup.log"
    status=0
    started_at=$SECONDS
    without_dial_up timeout 30 "$WINE32" "$exe" "${silent[@]}" </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -ne 124 ] && pass || fail "$label: still running after 30 s"
    log "$label: ended after $((SECONDS - started_at)) s"
    expect_calls "$label" "$log_file" ConfigureISP=0
    expect "$label: support log, the call and its reason" 1 \
        "$(grep -a -c -F "= 0, error 126: " "$support_log" 2>/dev/null | head -n1)"
    expect "$label: support log, the box not shown" 1 \
        "$(grep -a -c -F "[unattended, not shown: \"$box_text\"]" "$support_log" 2>/dev/null | head -n1)"
    if [ "$installer" != NSIS ]; then
        expect "$label: setup log, the reason" 1 "$(grep -a -c -F \
            "netprep: ConfigureISP = 0, error 126: " \
            "$WINEPREFIX/drive_c/netprep-inno-no-dial-up-setup.log" 2>/dev/null | head -n1)"
    fi

    label="$installer without Dial-Up Networking, run by hand"
    log "$label"
    rm -f "$log_file" "$answer_log"
    # The person at the screen: it waits for the box and answers it.
    "$WINE32" "$bin32/box-answerer.exe" "$(winepath_of "$NETPREP_BUILD")\\${answer_log##*/}" 60000 \
        "$box_text" </dev/null >/dev/null 2>&1 &
    answerer=$!
    status=0
    without_dial_up timeout 90 "$WINE32" "$exe" </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" -ne 124 ] && pass || fail "$label: still running after 90 s"
    status=0
    wait "$answerer" || status=$?
    expect "$label: the box was shown and answered (box-answerer's exit code)" 0 "$status"
    expect "$label: the box's caption" "Internet Service Provider Properties" \
        "$(sed -n 's/^caption=//p' "$answer_log" 2>/dev/null | tr -d '\r')"
    # The box comes before the call stores its window, so its owner is the
    # window an earlier call stored: none in a new process.
    expect "$label: the box's owner window" none \
        "$(sed -n 's/^owner=//p' "$answer_log" 2>/dev/null | tr -d '\r')"
    expect_calls "$label" "$log_file" ConfigureISP=0
done
rm -f "$WINEPREFIX/drive_c/windows/NmSetup.ini" "$answer_log"

# -- Skeletons -------------------------------------------------------------------
# Each skeleton of the guide, built above as the guide says, installs silently
# on a machine without the product and its uninstaller takes the lines out.
# Both edit under whole names with an IPv6 loopback line: another product's
# line for a longer name stays, and the uninstall leaves the hosts file byte
# for byte as it was.
skeleton_dir="$WINEPREFIX/drive_c/Program Files (x86)/Netmeld"
for skeleton in NSIS "Inno Setup"; do
    label="$skeleton skeleton"
    log "$label: installing and uninstalling silently"
    "$WINE32" reg delete 'HKLM\SOFTWARE\Quillmere' /f >/dev/null 2>&1 || true
    write_hosts '127.0.0.1\tlocalhost\r\n127.0.0.1\tnetmeld-gw2\r\n'
    cp "$(hosts_path)" "$NETPREP_BUILD/skeleton-hosts.before"
    status=0
    if [ "$skeleton" = NSIS ]; then
        "$WINE32" "$nsis_dir/skeleton-setup.exe" /S </dev/null >/dev/null 2>&1 || status=$?
    else
        "$WINE32" "$inno_dir/Output/skeleton-setup.exe" /VERYSILENT /SUPPRESSMSGBOXES \
            </dev/null >/dev/null 2>&1 || status=$?
    fi
    expect "$label: installer exit code" 0 "$status"
    expect "$label: hosts file" '127.0.0.1\tnetmeld-gw ::1\tnetmeld-gw 127.0.0.1\tlocalhost 127.0.0.1\tnetmeld-gw2 ' \
        "$(tr -d '\r' <"$(hosts_path)" | sed 's/\t/\\t/g' | tr '\n' ' ')"
    expect "$label: Version recorded" 1.1.0 "$(reg32_value "$setup_key" Version)"
    if [ "$skeleton" = NSIS ]; then
        "$WINE32" "$skeleton_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
    else
        "$WINE32" "$skeleton_dir/unins000.exe" /VERYSILENT /SUPPRESSMSGBOXES </dev/null >/dev/null 2>&1 || true
    fi
    # Neither uninstaller is waited for here (see the guide): the folder goes last.
    wait_for 300 gone "$skeleton_dir" || fail "$label: $skeleton_dir left behind"
    if cmp -s "$(hosts_path)" "$NETPREP_BUILD/skeleton-hosts.before"; then pass; else
        fail "$label uninstall: the hosts file is not byte for byte as before the install"; fi
    expect "$label uninstall: Version" '(absent)' "$(reg32_value "$setup_key" Version)"
done

wine_session_stop
rm -f "$standin_log" "$NETPREP_BUILD/skeleton-hosts.before"
log "finished in $(($(date +%s) - started)) s"
tally_summary
