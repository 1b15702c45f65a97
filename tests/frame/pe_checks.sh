# What the checks of the 32-bit DLL read from the file and from the
# linker's map beside it, with the cross binutils and without Wine. Sourced
# by check_dll32_tables.sh and check_dll32_freestanding.sh, which define
# fail().

objdump=i686-w64-mingw32-objdump

# One "DLL!Function" line per import, DLL names in capitals. An import by
# ordinal reads "DLL!#ordinal", which no list allows.
list_imports() {
    $objdump -p "$1" | awk '
        /^The Import Tables/ { inImports = 1 }
        /^The Export Tables/ { inImports = 0 }
        inImports && /DLL Name:/ { dll = toupper($3); next }
        inImports && dll && /^\t[0-9a-f]+\t/ {
            if ($3 != "") print dll "!" $3; else print dll "!#" $2
        }'
}

# The DLLs it imports from, in capitals, one a line.
list_import_dlls() {
    $objdump -p "$1" | awk '/DLL Name:/ {print toupper($3)}'
}

# The entries of allowed-import lists ("DLL!Function"), comments left out.
allowed_entries() {
    grep -hv '^#' "$@" | grep -v '^$'
}

# Fails for every DLL the file imports from that no allowed entry names,
# and for every import that is not an allowed entry.
#   check_imports dll allowed-list...
check_imports() {
    local dll=$1 allowed name imports
    shift
    allowed=$(allowed_entries "$@")
    imports=$(list_imports "$dll")
    [ -n "$imports" ] || fail "no imports read"
    for name in $(list_import_dlls "$dll"); do
        grep -q "^$name!" <<<"$allowed" || fail "imports from $name"
    done
    while read -r entry; do
        [ -z "$entry" ] && continue
        grep -qixF "$entry" <<<"$allowed" || fail "imports $entry, not known in both Windows 95 and NT 4.0"
    done <<<"$imports"
    import_count=$(grep -c . <<<"$imports")
}

# The input sections the linker placed in the image, from its map: one
# "start end name object" line each, addresses as decimal numbers, the end
# excluded. A long section name stands alone on its line, with the
# address, size and object on the next.
list_placed_sections() {
    awk '
        function hex(text,   value, i) {
            text = tolower(text)
            sub(/^0x/, "", text)
            value = 0
            for (i = 1; i <= length(text); i++)
                value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
            return value
        }
        function emit(name, start, size, object,   s, z) {
            s = hex(start)
            z = hex(size)
            if (z > 0) printf "%.0f %.0f %s %s\n", s, s + z, name, object
        }
        /^Linker script and memory map/ { placed = 1; next }
        !placed { next }
        pending != "" {
            if ($1 ~ /^0x/ && $2 ~ /^0x/ && NF >= 3) emit(pending, $1, $2, $3)
            pending = ""
            next
        }
        /^ [.][A-Za-z_$.0-9]/ {
            if (NF == 1) { pending = $1; next }
            if ($2 ~ /^0x/ && $3 ~ /^0x/ && NF >= 4) emit($1, $2, $3, $4)
        }' "$1"
}
