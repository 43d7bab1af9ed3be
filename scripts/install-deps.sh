#!/usr/bin/env bash
# Installs the Debian packages of a list (default deps/debian-packages.txt)
# that are not installed yet. Does nothing (and needs no network) when all
# are present.
#
#   scripts/install-deps.sh [PACKAGE_LIST]
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
package_list="${1:-${repo_root}/deps/debian-packages.txt}"

if [[ ! -r "${package_list}" ]]; then
    echo "install-deps: cannot read ${package_list}" >&2
    exit 1
fi

packages=()
while IFS= read -r line || [[ -n "${line}" ]]; do
    line="${line%%#*}"
    line="${line//[[:space:]]/}"
    [[ -n "${line}" ]] && packages+=("${line}")
done < "${package_list}"

missing=()
for package in "${packages[@]}"; do
    # A removed-but-configured package still has a dpkg record, so the status
    # has to say "install ok installed", not merely exist.
    status="$(dpkg-query -W -f='${Status}' "${package}" 2>/dev/null || true)"
    if [[ "${status}" != "install ok installed" ]]; then
        missing+=("${package}")
    fi
done

# Debian's nodejs carries no npm, while a NodeSource nodejs carries its own
# and conflicts with Debian's npm package: Debian's npm is installed only when
# the command is still missing once the listed packages are in.
needs_npm=0
if [[ " ${packages[*]} " == *" nodejs "* ]]; then
    command -v npm >/dev/null 2>&1 || needs_npm=1
fi

if [[ ${#missing[@]} -eq 0 && ${needs_npm} -eq 0 ]]; then
    exit 0
fi

[[ ${#missing[@]} -gt 0 ]] && echo "install-deps: installing ${missing[*]}"

if [[ "$(id -u)" -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: missing packages and neither root nor sudo: ${missing[*]}" >&2
    exit 1
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
if [[ ${#missing[@]} -gt 0 ]]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [[ ${needs_npm} -eq 1 ]] && ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: installing npm (Debian's nodejs does not carry it)"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends npm
fi
