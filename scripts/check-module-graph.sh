#!/usr/bin/env bash
# Fails when the modules under engine/src include each other in a cycle.
# A module is a folder with its own CMakeLists.txt; a file belongs to the
# nearest such folder above it. An edge A -> B means a file of A includes a
# header of B. tsort (coreutils) finds the loops.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/engine/src"

mapfile -t modules < <(cd "$src" && find . -name CMakeLists.txt -printf '%h\n' | sed 's|^\./||' | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)

module_of() {
    local path="$1" m
    for m in "${modules[@]}"; do
        if [[ "$path" == "$m/"* ]]; then
            printf '%s\n' "$m"
            return
        fi
    done
}

edges="$(mktemp)"
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
    from="$(module_of "${file#./}")"
    [[ -n "$from" ]] || continue
    while IFS= read -r header; do
        to="$(module_of "$header")"
        [[ -n "$to" && "$to" != "$from" ]] || continue
        printf '%s %s\n' "$from" "$to"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/${file#./}")
done < <(cd "$src" && find . \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) | sort) >"$edges"
sort -u "$edges" -o "$edges"

if [[ "${1:-}" == "--edges" ]]; then
    cat "$edges"
fi

if ! tsort <"$edges" >/dev/null 2>"$edges.err"; then
    echo "engine/src: modules include each other in a cycle:" >&2
    sed "s/^tsort: -: input contains a loop:/ loop:/; s/^tsort: /    /" "$edges.err" >&2
    rm -f "$edges.err"
    exit 1
fi
rm -f "$edges.err"
echo "engine/src: module include graph has no cycle ($(wc -l <"$edges") edges)"
