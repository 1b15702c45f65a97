#!/usr/bin/env bash
# The 32-bit DLL stands on Windows alone, runs on every processor it
# promises and stays small. Read from the file and from the linker's map
# beside it (netprep.map beside netprep.dll), without Wine:
#
#   check_dll32_freestanding.sh runtime      DLL ALLOWED_IMPORTS
#       a PE32 image for Windows 4.0 that imports only what both Windows 95
#       and NT 4.0 export (and only from the DLLs that list names); nothing
#       linked from a runtime, libgcc or a start-up file; no static
#       constructors, which nothing would run; no thread-local storage,
#       which systems before Vista do not set up in a DLL loaded at run time
#   check_dll32_freestanding.sh instructions DLL SSE2_CODE i386|i486
#       every instruction in the image runs on that processor, except in
#       the functions that SSE2_CODE names (one a line), which run only
#       where the system allows SSE2
#   check_dll32_freestanding.sh size         DLL MAX_BYTES
#       the file takes at most MAX_BYTES
set -u
what=${1:-} dll=${2:-}
here=$(dirname "$0")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$here/pe_checks.sh"

[ -n "$dll" ] || { echo "usage: $0 runtime|instructions|size DLL ..." >&2; exit 2; }
[ -f "$dll" ] || { echo "FAIL: $dll does not exist; build it first"; exit 1; }
map=${dll%.dll}.map
# The file as its tree names it: bin/netprep.dll, freestanding/netprep.dll.
label=$(basename "$(dirname "$dll")")/$(basename "$dll")

placed_sections() {
    [ -f "$map" ] || { echo "FAIL: no linker map $map beside the DLL" >&2; return 1; }
    list_placed_sections "$map"
}

check_runtime() {
    local allowed=$1 info sections version
    info=$($objdump -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }
    $objdump -f "$dll" | grep -q 'file format pei-i386' || fail "not a PE32 i386 file"
    # Windows 95 and NT 4.0 refuse an image that asks for a later system.
    for field in MajorOSystemVersion MajorSubsystemVersion; do
        version=$(awk -v f="$field" '$1 == f {print $2}' <<<"$info")
        [ "${version:-99}" -le 4 ] || fail "$field is ${version:-missing}, above 4"
    done
    grep -qE '^Entry 9 0+ 0+ ' <<<"$info" || fail "holds a thread-local storage directory"

    check_imports "$dll" "$allowed"

    sections=$(placed_sections) || exit 1
    # Objects of this build are named relative to its tree; anything found
    # by a library search has an absolute path, and only the system's
    # import libraries may be among it.
    # One line per library or start-up file, with the members it gave.
    local runtime
    runtime=$(awk '$4 ~ /^\// {print $4}' <<<"$sections" |
        grep -vE '/lib(kernel32|user32|advapi32|wsock32)\.a\(' | sort -u |
        sed -E 's|^.*/([^/(]+)(\((.*)\))?$|\1 \3|' |
        awk '{members[$1] = members[$1] (members[$1] == "" ? "" : " ") $2}
             END {for (file in members) print file (members[file] == "" ? "" : ": " members[file])}' | sort)
    while read -r linked; do
        [ -n "$linked" ] && fail "links $linked"
    done <<<"$runtime"
    local constructors
    constructors=$(awk '$3 ~ /^[.](ctors|dtors|init_array|fini_array|CRT[$]|tls)/ {print $3, $4}' <<<"$sections")
    while read -r section; do
        [ -n "$section" ] && fail "static constructor or thread-local data: $section"
    done <<<"$constructors"
    [ $failures -eq 0 ] && echo "$label: $import_count imports, all from Windows 95 and NT 4.0; no runtime, constructor or TLS"
}

check_instructions() {
    local sse2_list=$1 cpu=$2 sections ranges
    [ -f "$sse2_list" ] || { echo "FAIL: no list $sse2_list"; exit 1; }
    sections=$(placed_sections) || exit 1
    # Instructions a 486 does not have: conditional moves and the P6
    # compares, CPUID and the time-stamp counter, fast system calls, the
    # long NOPs, later integer extensions, and any MMX, SSE or AVX register.
    # Not TZCNT: its encoding is BSF with a REP prefix, which earlier
    # processors ignore, and the compiler writes it so only where the two
    # give the same result.
    local beyond='^(cmov|fcmov|fcomi|fucomi|cpuid|rdtsc|rdpmc|rdmsr|wrmsr|sysenter|sysexit|syscall|sysret|cmpxchg8b|cmpxchg16b|nop[wlq]|movbe|popcnt|lzcnt|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|crc32|prefetch|fxsave|fxrstor|xsave|xrstor|xgetbv|ldmxcsr|stmxcsr|emms|femms|lfence|sfence|mfence|clflush|movnti|rdrand|rdseed|fisttp|monitor|mwait|endbr)'
    # And those the 386 does not have either.
    [ "$cpu" = i386 ] && beyond="${beyond%)}|bswap|cmpxchg|xadd|invlpg|invd|wbinvd)"
    [ "$cpu" = i386 ] || [ "$cpu" = i486 ] || { echo "usage: CPU is i386 or i486" >&2; exit 2; }

    # The SSE2 functions' sections, by name.
    ranges=$(grep -v '^#' "$sse2_list" | grep -v '^$' | while read -r name; do
        awk -v n="$name" '$3 ~ /^[.]text/ && index($3, n) {print $1, $2, $3}' <<<"$sections"
    done)

    local report
    report=$($objdump -d --no-show-raw-insn "$dll" | awk -v beyond="$beyond" -v ranges="$ranges" -v sections="$sections" '
        function hex(text,   value, i) {
            text = tolower(text)
            value = 0
            for (i = 1; i <= length(text); i++)
                value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
            return value
        }
        # The placed section holding an address, for the report.
        function sectionAt(address,   i) {
            for (i = 1; i <= sectionCount; i++)
                if (address >= sectionStart[i] && address < sectionEnd[i])
                    return sectionName[i] " in " sectionObject[i]
            return "no section of the map"
        }
        BEGIN {
            rangeCount = split(ranges, lines, "\n")
            for (i = 1; i <= rangeCount; i++) {
                split(lines[i], f, " ")
                rangeStart[i] = f[1]; rangeEnd[i] = f[2]
            }
            sectionCount = split(sections, lines, "\n")
            for (i = 1; i <= sectionCount; i++) {
                split(lines[i], f, " ")
                sectionStart[i] = f[1]; sectionEnd[i] = f[2]
                sectionName[i] = f[3]; sectionObject[i] = f[4]
            }
        }
        /^ *[0-9a-f]+:\t/ {
            address = hex(substr($1, 1, length($1) - 1))
            text = $0
            sub(/^ *[0-9a-f]+:\t/, "", text)
            split(text, parts, " ")
            mnemonic = parts[1]
            if (mnemonic == "(bad)" || mnemonic == "") next
            ++instructions
            inSse2 = 0
            for (i = 1; i <= rangeCount; i++)
                if (address >= rangeStart[i] && address < rangeEnd[i]) { inSse2 = 1; break }
            if (inSse2) { ++sse2Instructions; next }
            if (mnemonic ~ beyond || text ~ /%[xyz]?mm[0-9]/ || text ~ /%k[0-7]/) {
                ++found
                if (found <= 20) printf "FAIL: %s at 0x%s in %s\n", text, substr($1, 1, length($1) - 1), sectionAt(address)
            }
        }
        END {
            if (found > 20) printf "FAIL: and %d more\n", found - 20
            printf "COUNT %d %d %d\n", instructions, sse2Instructions, found
        }')
    grep '^FAIL' <<<"$report"
    local counts
    counts=$(grep '^COUNT' <<<"$report")
    read -r _ instructions sse2_instructions found <<<"$counts"
    [ "${instructions:-0}" -gt 0 ] || fail "no instructions read from $dll"
    failures=$((failures + ${found:-0}))
    [ $failures -eq 0 ] && echo "$label: $instructions instructions, all for the $cpu" \
        "outside the SSE2 code ($sse2_instructions instructions in $(grep -c . <<<"$ranges") section(s))"
}

check_size() {
    local max=$1 size
    size=$(stat -c %s "$dll")
    [ "$size" -le "$max" ] || fail "$size bytes, more than $max"
    [ $failures -eq 0 ] && echo "$label: $size bytes (at most $max)"
}

case $what in
runtime) check_runtime "${3:?allowed imports}" ;;
instructions) check_instructions "${3:?SSE2 code list}" "${4:?i386 or i486}" ;;
size) check_size "${3:?most bytes}" ;;
*) echo "usage: $0 runtime|instructions|size DLL ..." >&2; exit 2 ;;
esac
[ $failures -eq 0 ]
