#!/usr/bin/env bash
# Fails when a file under engine/src outside platform/ reaches the GPU, the
# PNG library or child processes directly: GL (gl…( ), EGL (egl…( ), libpng
# (png_…( ), posix_spawn, fork and the exec family, or their headers. Those
# are the platform layers' business; everything else calls the layers.
# Line comments are ignored, so a comment may still name a call.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/engine/src"

start='(^|[^A-Za-z0-9_])'
calls="${start}(gl[A-Z][A-Za-z0-9_]*|egl[A-Z][A-Za-z0-9_]*|png_[A-Za-z0-9_]+|posix_spawn[A-Za-z0-9_]*|v?fork|execl|execle|execlp|execv|execve|execvp|execvpe|fexecve)[[:space:]]*\\("
includes='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(epoxy/|GL/|EGL/|png\.h>|spawn\.h>)'

found="$(mktemp)"
trap 'rm -f "$found"' EXIT
while IFS= read -r file; do
    sed 's|//.*$||' "$src/$file" | grep -nE -e "$calls" -e "$includes" | sed "s|^|engine/src/$file:|" || true
done < <(cd "$src" && find . -path ./platform -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print |
         sed 's|^\./||' | sort) >"$found"

if [[ -s "$found" ]]; then
    echo "engine/src: GL, EGL, libpng or child processes reached outside platform/:" >&2
    sed 's/^/    /' "$found" >&2
    exit 1
fi
echo "engine/src: GL, EGL, libpng and child processes are reached only through platform/"

# The environment is read once, by the start-up's configuration (config/),
# through common/env.*; every other module is handed typed values. The window
# system may read DISPLAY, the display library's own variable. A read is a
# call of getenv or secure_getenv, any use of env_value (a call, or the
# function handed on as a lookup), or env_flag_is_on given a variable's name
# or a read instead of a value.
env_reads="${start}((secure_)?getenv[[:space:]]*\\(|env_value([^A-Za-z0-9_]|\$)|env_flag_is_on[[:space:]]*\\([[:space:]]*(\"|(std::)?(secure_)?getenv|(common::)?env_value))"
env_allowed='^(config/|common/env\.(cpp|hpp)$|platform/window/window_system\.cpp$)'

while IFS= read -r file; do
    sed 's|//.*$||' "$src/$file" | grep -nE -e "$env_reads" | sed "s|^|engine/src/$file:|" || true
done < <(cd "$src" && find . -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print | sed 's|^\./||' |
         grep -vE "$env_allowed" | sort) >"$found"

if [[ -s "$found" ]]; then
    echo "engine/src: the environment read outside the start-up's configuration:" >&2
    sed 's/^/    /' "$found" >&2
    exit 1
fi
echo "engine/src: the environment is read only by the start-up's configuration"
