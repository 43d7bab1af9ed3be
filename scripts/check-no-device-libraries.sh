#!/usr/bin/env bash
# Fails when one of the given programs loads a device library: sound
# (RtAudio, PulseAudio, ALSA), windows (GLFW, X11, xcb) or the GPU (EGL, GL,
# epoxy). The core modules, and the tests built on them alone, must build and
# run on a machine without any of them.
set -euo pipefail
status=0
for program in "$@"; do
    libraries="$(ldd "$program")"
    found="$(grep -Eo '\blib(rtaudio|pulse[a-z-]*|asound|glfw|X11|xcb[a-z-]*|EGL|GL|GLX|OpenGL|epoxy)\.so[^ ]*' <<<"$libraries" | sort -u || true)"
    if [[ -n "$found" ]]; then
        echo "$(basename "$program") loads device libraries:" >&2
        sed 's/^/    /' <<<"$found" >&2
        status=1
    else
        echo "$(basename "$program"): no device library"
    fi
done
exit "$status"
