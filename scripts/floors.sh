#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints what breaks the floors of the code, and exits 1 when it finds any:
#  - a numbered control (Label9, Command10 ...) declared in a public section
#    of a window's class;
#  - an include that runs up a floor or sideways: a folder of src/ includes
#    only headers of its own folder and of the floors below it, a companion
#    only its own folder, core, platform and services;
#  - a window header of one subsystem included by another subsystem's code.
# The build refuses the includes already (each library shows only its own
# headers); this says it in one place, with the file and line.
set -euo pipefail
cd "$(dirname "$0")/.."

found=0

# Numbered controls in public sections.
for header in $(find src companions -name '*.h' | sort); do
    awk '
        /^(class|struct) [A-Za-z]+.*[^;]$/ { access = ($1 == "struct") ? "public" : "private" }
        /^ *(public|protected|private)( Q_SLOTS)?:/ { sub(/^ */, ""); sub(/( Q_SLOTS)?:.*/, ""); access = $0 }
        access == "public" && /^ +[A-Za-z:]+ ?\* ?[A-Z][A-Za-z]*[0-9]+( = [^;]*)?;/ {
            print FILENAME ":" FNR ": public numbered control:" $0; bad = 1
        }
        END { exit bad }
    ' "$header" || found=1
done

# Includes up a floor or sideways.
floor() {
    case "$1" in
        platform) echo 1 ;; core | desktop) echo 2 ;; services) echo 3 ;; filters) echo 4 ;;
        scan) echo 5 ;; safearea) echo 6 ;; results) echo 7 ;; uninstall) echo 8 ;;
        app) echo 9 ;; *) echo 0 ;;
    esac
}
while IFS=: read -r file line text; do
    included=$(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' <<<"$text")
    [ -n "$included" ] || continue
    folder=$(cut -d/ -f2 <<<"$file")
    if [ "${file%%/*}" = companions ]; then
        case "$included" in "$folder" | platform | core | services) continue ;; esac
        echo "$file:$line: a companion includes $included:$text"; found=1
    elif [ "$included" != "$folder" ] &&
        { [ "$(floor "$included")" -ge "$(floor "$folder")" ] || [ "$(floor "$included")" = 0 ]; }; then
        echo "$file:$line: $folder includes a higher or sideways floor:$text"; found=1
    fi
done < <(grep -rn '^#include "' src companions --include='*.cpp' --include='*.h')

# Another subsystem's window header.
while IFS=: read -r file line text; do
    folder=$(cut -d/ -f2 <<<"$file")
    included=$(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' <<<"$text")
    [ "$folder" = app ] || [ "$included" = "$folder" ] || [ "$included" = services ] && continue
    echo "$file:$line: a window of $included included from $folder:$text"; found=1
done < <(grep -rn '^#include "[a-z]*/[A-Za-z]*Windows\?\.h"' src companions)

exit "$found"
