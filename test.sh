#!/usr/bin/env bash
# Installs what is missing, builds Quillet with assertions on and runs every
# test; the end-to-end tests start their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
install_packages $BUILD_PACKAGES $TEST_PACKAGES
build build-test Debug
cd build-test
ctest --output-on-failure -j2 --timeout 600
