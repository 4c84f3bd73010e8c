#!/usr/bin/env bash
# Moyin's batch against common command-line tools on the same photos, PNG, JPEG, BMP and WebP out,
# and JPEG made smaller (long side 2000), with one job and with one per core: wall seconds and
# output bytes. The tools only decode, scale and encode; Moyin also draws a text label. Tools that
# are not installed are skipped (Debian: libvips-tools for vips, imagemagick for convert).
#
#   bench/compare_tools.sh [PHOTO_DIR] [BUILD_DIR]
#
# PHOTO_DIR defaults to the photos bench_batch makes (bench_batch --variants --files 8 first).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
photos="${1:-${TMPDIR:-/tmp}/moyin-bench-batch/in-8-4000x3000}"
build="${2:-$here/build}"
cli="$build/bin/moyin-cli"
cores="$(nproc)"
[ -d "$photos" ] || { echo "no photos in $photos (run bench_batch --variants --files 8 first)" >&2; exit 2; }
[ -x "$cli" ] || { echo "no $cli (build first)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/a.json" <<'EOF'
{"version": 1, "image_labels": [],
 "text_labels": [{"text": "© Moyin 2026", "font": "DejaVu Sans", "size": 48, "color": "#FFFFFF", "bold": true,
                  "italic": false, "underline": false, "strikeout": false, "left": 40, "top": 40}]}
EOF
count=$(ls "$photos"/*.jpg | wc -l)
mp=$(python3 - "$photos" <<'EOF'
import struct, sys, glob
total = 0
for f in glob.glob(sys.argv[1] + '/*.jpg'):
    d = open(f, 'rb').read()
    i = 2
    while i < len(d):
        m = d[i + 1]; n = struct.unpack('>H', d[i + 2:i + 4])[0]
        if m in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack('>HH', d[i + 5:i + 9]); total += w * h; break
        i += 2 + n
print(f'{total / 1e6:.0f}')
EOF
)
echo "$count JPEG photos, $mp megapixels, $cores cores"
printf '%-48s %8s %10s\n' "" "wall s" "MiB out"

run() { # label, output folder, command...
    local label="$1" out="$2"; shift 2
    rm -rf "$out"; mkdir -p "$out"
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || { printf '%-48s failed\n' "$label"; return; }
    t1=$(date +%s.%N)
    printf '%-48s %8.2f %10.1f\n' "$label" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
        "$(du -sb "$out" | awk '{print $1 / 1048576}')"
}

each() { # jobs, output folder, extension, tool command with {} for the input and {o} for the output
    local jobs="$1" out="$2" ext="$3"; shift 3
    ls "$photos"/*.jpg | parallel -j "$jobs" "$@" {} "$out/{/.}.$ext"
}

for fmt in png jpg bmp webp; do
    for jobs in 1 "$cores"; do
        run "moyin-cli batch $fmt, $jobs job(s)" "$work/moyin" \
            "$cli" batch --arrangement "$work/a.json" "$photos" --out-dir "$work/moyin" --format "$fmt" \
            --jobs "$jobs"
        if command -v vips > /dev/null; then
            run "vips copy $fmt, $jobs job(s)" "$work/vips" each "$jobs" "$work/vips" "$fmt" vips copy
        fi
        if convert -version 2> /dev/null | grep -q ImageMagick; then
            run "ImageMagick convert $fmt, $jobs job(s)" "$work/im" each "$jobs" "$work/im" "$fmt" convert
        fi
    done
done

for jobs in 1 "$cores"; do
    run "moyin-cli batch jpg --long-side 2000, $jobs job(s)" "$work/moyin" \
        "$cli" batch --arrangement "$work/a.json" "$photos" --out-dir "$work/moyin" --format jpg \
        --long-side 2000 --jobs "$jobs"
    if command -v vips > /dev/null; then
        # vips thumbnail also shrinks a JPEG while decoding it.
        run "vips thumbnail 2000 jpg, $jobs job(s)" "$work/vips" \
            parallel -j "$jobs" vips thumbnail {} "$work/vips/{/.}.jpg" 2000 ::: "$photos"/*.jpg
    fi
    if convert -version 2> /dev/null | grep -q ImageMagick; then
        run "ImageMagick -resize 2000x2000 jpg, $jobs job(s)" "$work/im" \
            parallel -j "$jobs" convert {} -resize 2000x2000 "$work/im/{/.}.jpg" ::: "$photos"/*.jpg
    fi
done
