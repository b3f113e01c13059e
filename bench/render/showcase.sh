#!/usr/bin/env bash
# The renderer benchmark: the showcase (the first map, 14 animated soldiers, effects, canvas HUD
# and a GUI window) rendered RUNS times for FRAMES frames in a window of the logical resolution
# (1000 x 562) under Xvfb, with Mesa's software renderer. Prints every run and the median.
#
#   bench/render/showcase.sh [BUILD_DIR] [FRAMES] [RUNS] [extra sitefall options...]
set -euo pipefail
build=${1:-build/release}
frames=${2:-600}
runs=${3:-5}
shift $(( $# > 3 ? 3 : $# )) || true
exe="$build/bin/sitefall"
[ -x "$exe" ] || { echo "no $exe: build the sitefall target first" >&2; exit 1; }
results=()
for i in $(seq "$runs"); do
  line=$(xvfb-run -a -s '-screen 0 1280x720x24' "$exe" --showcase --hidden --windowed --size 1000x562 \
           --benchmark-frames "$frames" "$@" 2>/dev/null | grep '^fps=')
  echo "$line"
  results+=("$(echo "$line" | sed 's/^fps=\([0-9.]*\).*/\1/')")
done
printf '%s\n' "${results[@]}" | sort -n | awk '{a[NR]=$1} END {print "median fps=" a[int((NR+1)/2)]}'
