# Sourced by test-installers.sh and test-msi.sh, after common.sh: what the
# installer systems need, and the checks of what an installer did to the
# machine and of the README's quotes. It changes nothing until called.

INNOSETUP_VERSION=6.4.1
INSTALLERS_PACKAGES=(nsis llvm lld clang unzip)


# decide_32bit with what the installer systems need: Debian's nsis, llvm
# (llvm-dlltool), lld and clang (the link check for Microsoft's linker) and
# unzip always; npm (unless one is installed) and Inno Setup's compiler where
# 32-bit programs run. A compiler that cannot be had demotes the 32-bit
# answer to "failed".
setup_installers() {
    decide_32bit "${INSTALLERS_PACKAGES[@]}" || return 1
    [ "$NETPREP_32BIT" = yes ] || return 0
    # npm may come with another build of Node.js than Debian's.
    if ! command -v npm >/dev/null && ! install_packages npm; then
        demote_32bit "npm could not be installed"
    elif ! ensure_iscc; then
        demote_32bit "Inno Setup's compiler could not be installed from npm"
    fi
}

# Inno Setup's compiler from npm, pinned, inside the build tree.
ISCC_DIR="$NETPREP_BUILD/tools/innosetup-$INNOSETUP_VERSION"
ISCC="$ISCC_DIR/node_modules/innosetup/bin/ISCC.exe"
ensure_iscc() {
    [ -f "$ISCC" ] && return 0
    log "installing innosetup@$INNOSETUP_VERSION from npm into $ISCC_DIR"
    mkdir -p "$ISCC_DIR"
    npm install --prefix "$ISCC_DIR" --no-audit --no-fund --no-save --loglevel=error \
        "innosetup@$INNOSETUP_VERSION" >/dev/null
    [ -f "$ISCC" ]
}

# ---- Checks ----------------------------------------------------------------

# The five companion program windows the stand-in (companion-standin.exe)
# plays, as its arguments.
COMPANION_WINDOWS=(
    --window AfxFrameOrView42s 'The Nms Application'
    --window AfxFrameOrView42s 'Internet Netmeld Client32'
    --window AfxFrameOrView42s 'The Nms Taskbar'
    --window NMCtlWndClass 'Netmeld Switch'
    --window QuillmerePostmeldWndClass 'Postmeld'
)

# The value a call logged: the text after "Export=" on the last such line.
logged() {
    local value
    value=$(grep -a "^$2=" "$1" 2>/dev/null | tail -n1 | cut -d= -f2- | tr -d '\r')
    printf '%s' "${value:-(nothing logged)}"
}

# expect_calls LABEL LOG EXPORT=RESULT ...
expect_calls() {
    local label=$1 log_file=$2 pair
    shift 2
    for pair in "$@"; do
        expect "$label: ${pair%%=*}" "${pair#*=}" "$(logged "$log_file" "${pair%%=*}")"
    done
}

# The session prefix's hosts file. Windows and Wine find a file whatever the
# case of its name; from Linux HOSTS and hosts are two files, and the library
# names the file HOSTS when it makes one. So the file is read as whichever
# exists, and written only after every spelling is removed.
hosts_etc() { printf '%s' "$WINEPREFIX/drive_c/windows/system32/drivers/etc"; }
# The hosts file's path, or "" when there is none.
hosts_path() { find "$(hosts_etc)" -maxdepth 1 -iname hosts | head -n1; }
# put_hosts FILE: the hosts file becomes a copy of FILE; "" leaves none.
put_hosts() {
    find "$(hosts_etc)" -maxdepth 1 -iname hosts -delete
    [ -z "$1" ] || cp "$1" "$(hosts_etc)/hosts"
}

# A registry value in the view 32-bit programs see, or "(absent)".
reg32_value() {
    local out
    out=$("$WINE32" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | grep -a "^    $2 ") ||
        { printf '(absent)'; return 0; }
    printf '%s' "$out" | sed -E 's/^ +[^ ]+ +REG_[A-Z_]+ *//'
}

# ---- Wine -------------------------------------------------------------------

unix_path_of() { printf '%s/drive_c/%s' "$WINEPREFIX" "$(printf '%s' "$1" | sed 's|^[Cc]:\\||; s|\\|/|g')"; }

# waits up to $1 tenths of a second for the command to succeed
wait_for() {
    local tenths=$1 i
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# ---- README snippets -----------------------------------------------------------

# The lines of FILE between "README: REGION" and "README: end" (comments of
# either ; or // form), exclusive.
example_region() {
    awk -v region="$2" '
        $0 ~ "^[ \t]*(;|//) README: " region "$" { inside = 1; next }
        inside && $0 ~ "^[ \t]*(;|//) README: end$" { exit }
        inside { print }' "$1"
}

# The fenced code block that follows the line MARKER in the Markdown file DOC:
#   doc_block DOC MARKER
doc_block() {
    awk -v marker="$2" '
        $0 == marker { found = 1; next }
        found && !fenced && /^```/ { fenced = 1; next }
        fenced && /^```$/ { exit }
        fenced { print }' "$1"
}


# Checks that every README block marked "<!-- MARKER: FILE REGION -->"
# quotes REGION of FILE exactly, as READ_REGION (a function taking the file's
# path and the region) gives it:
#   check_readme_quotes MARKER READ_REGION
check_readme_quotes() {
    local marker=$1 read_region=$2 file region quoted source_text snippets=0
    while read -r file region; do
        snippets=$((snippets + 1))
        quoted=$(doc_block "$NETPREP_ROOT/README.md" "<!-- $marker: $file $region -->")
        source_text=$("$read_region" "$NETPREP_ROOT/$file" "$region")
        if [ -z "$source_text" ]; then
            fail "README $marker $file $region: no such region in $file"
        elif [ "$quoted" = "$source_text" ]; then
            pass
        else
            fail "README $marker $file $region: differs from $file:"
            diff <(printf '%s\n' "$source_text") <(printf '%s\n' "$quoted") || true
        fi
    done < <(sed -n "s/^<!-- $marker: \([^ ]*\) \([^ ]*\) -->\$/\1 \2/p" "$NETPREP_ROOT/README.md")
    [ "$snippets" -gt 0 ] && pass || fail "README: no block marked $marker"
}
