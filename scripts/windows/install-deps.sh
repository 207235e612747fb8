#!/usr/bin/env bash
# Installs the Debian packages that the Windows build needs, with the Linux build's (whose
# Qt host tools the cross-built Qt uses). The list is in scripts/install-deps.sh; only
# missing packages are installed, and only when we are root.
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/../install-deps.sh" --windows
