#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with libc++, under AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time. A developer
# tool, like the benchmarks: CI does not run it.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs default to every fuzz target built.
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (default nproc).
#
# Each target keeps its corpus in <build>/fuzz-corpus/<target> between runs
# and starts from the seeds in engine/tests/*/<target>_seeds. An input that
# crashes, hangs or trips a sanitizer is written to
# <build>/fuzz-findings/<target>-crash-… ; replay it with
# <build>/fuzz/<target> <file>. The script fails when any target found one.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo_root}"

seconds="${1:-60}"
if [[ ! "${seconds}" =~ ^[0-9]+$ || "${seconds}" -eq 0 ]]; then
    echo "fuzz: SECONDS must be a positive whole number, not '${seconds}'" >&2
    exit 2
fi
shift || true
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"

# The compiler and its runtimes are a developer tool, not part of the normal
# build, so they have a list of their own.
bash scripts/install-deps.sh deps/fuzz-packages.txt
# Configuring the tree finds every library the engine uses.
bash scripts/install-deps.sh

cmake -S . -B "${build_dir}" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_FUZZ=ON
cmake --build "${build_dir}" --target fuzz_targets -j "${jobs}"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for binary in "${build_dir}"/fuzz/*; do
        [[ -x "${binary}" ]] && targets+=("$(basename "${binary}")")
    done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "fuzz: no fuzz targets were built" >&2
    exit 1
fi

# Reports name functions and lines through the symbolizer of the same LLVM
# (an older one cannot read clang 16's debug information).
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}"

mkdir -p "${build_dir}/fuzz-findings"
failed=()
for target in "${targets[@]}"; do
    binary="${build_dir}/fuzz/${target}"
    if [[ ! -x "${binary}" ]]; then
        echo "fuzz: no such target: ${target}" >&2
        failed+=("${target}")
        continue
    fi
    corpus="${build_dir}/fuzz-corpus/${target}"
    mkdir -p "${corpus}"
    seeds=()
    while IFS= read -r folder; do seeds+=("${folder}"); done \
        < <(find engine/tests -type d -name "${target}_seeds" | sort)

    echo "== ${target}: ${seconds} s"
    # -timeout: one input taking this long counts as a hang.
    if ! "${binary}" -max_total_time="${seconds}" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="${build_dir}/fuzz-findings/${target}-" \
            "${corpus}" "${seeds[@]}"; then
        failed+=("${target}")
    fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: findings in ${failed[*]} (inputs in ${build_dir}/fuzz-findings)" >&2
    exit 1
fi
echo "fuzz: no findings in ${targets[*]}"
