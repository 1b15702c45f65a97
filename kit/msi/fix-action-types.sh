#!/bin/sh
# Run on a package that wixl built with netprep.wxi, before it ships:
#   sh fix-action-types.sh example.msi
# wixl (msitools 0.101) writes Execute="rollback" and Execute="commit"
# actions as immediate ones and drops HideTarget. Such a package would
# never roll the hosts file or the account back, so netprep's schedule
# actions refuse to run in it. This sets the types netprep.wxi declares in
# the package's CustomAction table (msibuild and msiinfo come with wixl)
# and prints them. WiX's own tools write them right; a package they built
# needs nothing.
set -eu
if [ $# -eq 0 ]; then
    echo "usage: sh fix-action-types.sh PACKAGE.msi..." >&2
    exit 2
fi
# Each action's own bits: 0x400 in the script, 0x100 rollback, 0x200
# commit, 0x2000 data kept out of the log.
for msi in "$@"; do
    msiinfo export "$msi" CustomAction | tr -d '\r' | awk -F '\t' '
        function with(type, bits,    bit) {
            for (bit = 256; bit <= 8192; bit *= 2)
                if (int(bits / bit) % 2 == 1 && int(type / bit) % 2 == 0)
                    type += bit
            return type
        }
        $1 == "NetprepHostsRollback" { print $1, with($2, 1280) }
        $1 == "NetprepHostsCommit"   { print $1, with($2, 1536) }
        $1 == "NetprepIspRollback"   { print $1, with($2, 9472) }
        $1 == "NetprepIspStore"      { print $1, with($2, 9216) }' >"$msi.types"
    if [ "$(wc -l <"$msi.types")" -ne 4 ]; then
        rm -f "$msi.types"
        echo "fix-action-types.sh: $msi does not hold netprep.wxi's actions" >&2
        exit 1
    fi
    while read -r action type; do
        msibuild "$msi" -q "UPDATE \`CustomAction\` SET \`Type\` = $type WHERE \`Action\` = '$action'"
        echo "$msi: $action $type"
    done <"$msi.types"
    rm -f "$msi.types"
done
