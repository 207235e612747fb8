#!/usr/bin/env bash
# Writes tests/gnu-units-answers.txt: GNU units' answer to every question the comparison of
# the shipped units with GNU units asks (TestUnitsData::agreesWithGnuUnits). The Windows
# build compares with this table, since a Windows test cannot start GNU units; the Linux
# build asks GNU units and fails while the table gives other answers. Run it on Linux after
# a change of data/units.txt, with a build folder in which TestUnitsData is built:
#
#   scripts/gnu-units-table.sh [BUILD]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
program="$build/bin/TestUnitsData"
[ -x "$program" ] || { echo "gnu-units-table: no $program (cmake --build $build --target TestUnitsData)" >&2; exit 1; }
command -v units >/dev/null || { echo "gnu-units-table: GNU units is not installed (Debian package units)" >&2; exit 1; }

MORVEX_SOURCE_DIR=$PWD MORVEX_BIN_DIR="$build/bin" MORVEX_GNU_UNITS_TABLE=$PWD/tests/gnu-units-answers.txt \
    QT_QPA_PLATFORM=offscreen "$program" agreesWithGnuUnits
echo "gnu-units-table: wrote tests/gnu-units-answers.txt ($(grep -vc '^#' tests/gnu-units-answers.txt) answers)"
