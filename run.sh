#!/usr/bin/env bash
# Installs what is missing, builds the editor alone and starts it with the
# given files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
start_dir=$PWD
cd "$here"
. scripts/common.sh
install_packages $BUILD_PACKAGES
build build-release Release -DQUILLET_TESTS=OFF
cd "$start_dir"
exec "$here/build-release/quillet" "$@"
