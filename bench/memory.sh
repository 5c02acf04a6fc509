#!/usr/bin/env bash
# The peak memory of quillon-tag does not grow with the number of files: FILES files (default
# 1,000) that each carry a 2 MiB cover picture are edited in one run (a title; the picture
# replaced by another of the same size, which is written in place), and the peak is held
# against the same edit of one file. Goal: at most twice the largest tag plus 4 MiB above it.
# Works in a scratch folder (about 2.2 GB for 1,000 files) and writes nothing into the checkout
# but its build folder.
# usage: bench/memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh time
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quillon-tag >/dev/null
tool=$PWD/$build/tools/quillon-tag
count=${FILES:-1000}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_STATE_HOME=$scratch/state
mkdir -m 700 "$XDG_STATE_HOME"
cd "$scratch"
python3 - <<'PY'
# Two JPEG-looking pictures of 2 MiB and an MPEG stream of 100 frames (128 kbit/s, 44.1 kHz).
size = 2 << 20
for name, fill in (("cover1.jpg", 1), ("cover2.jpg", 2)):
    with open(name, "wb") as f:
        f.write(b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00" + bytes([fill]) * (size - 11))
frame = bytes([0xFF, 0xFB, 0x90, 0x64]) + bytes(413)
with open("base.mp3", "wb") as f:
    f.write(frame * 100)
PY
"$tool" --picture cover1.jpg --v2 title=Base base.mp3 >/dev/null
tag=$(stat -c %s base.mp3)
mkdir files
for i in $(seq 1 "$count"); do cp base.mp3 "files/$i.mp3"; done

# Peak resident memory in KiB of quillon-tag with the given arguments.
peak() {
    /usr/bin/time -f %M "$tool" "$@" 2>&1 >/dev/null | tail -n 1
}
status=0
for edit in "--v2 title=Edited" "--picture cover2.jpg"; do
    # shellcheck disable=SC2086
    one=$(peak $edit files/1.mp3)
    # shellcheck disable=SC2086
    all=$(peak $edit files/*.mp3)
    limit=$((one + 2 * tag / 1024 + 4096))
    verdict=met
    [ "$all" -le "$limit" ] || { verdict="NOT met"; status=1; }
    printf '%-22s 1 file: %6d KiB  %d files: %6d KiB  (goal at most %d KiB: %s)\n' \
        "$edit" "$one" "$count" "$all" "$limit" "$verdict"
done
exit "$status"
