#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG. The PNGs are
# committed, so building needs no SVG renderer; run this (it needs the Debian
# package librsvg2-bin) after changing resources/icons/quillet.svg.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" quillet.svg -o "quillet-$size.png"
done
