#!/usr/bin/env bash
# Building the editor alone (as run.sh does) needs no Qt Test: a configuration
# without the tests succeeds where Qt Test cannot be found, and builds nothing
# but the editor.
# Usage: configure.sh SOURCE_DIR
source_dir=$1
. "$(dirname "$0")/common.sh"
cmake -S "$source_dir" -B "$work/build" -DQUILLET_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
    >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "configuring without Qt Test failed"; }
targets=$(cmake --build "$work/build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
[[ $targets != *tst_* ]] || fail "a configuration without the tests still has test targets"
[[ $targets == *quillet* ]] || fail "no editor target: $targets"
echo "PASS"
