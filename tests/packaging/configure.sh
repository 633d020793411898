#!/usr/bin/env bash
# Building the editor alone needs no Qt Test: a configuration without the
# tests succeeds where Qt Test cannot be found.
# Usage: configure.sh SOURCE_DIR
source_dir=$1
. "$(dirname "$0")/common.sh"
cmake -S "$source_dir" -B "$work/build" -DQUILLET_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
    >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "configuring without Qt Test failed"; }
echo "PASS"
