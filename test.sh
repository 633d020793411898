#!/usr/bin/env bash
# Installs what is missing, builds Quillet with assertions on and runs every
# test; the end-to-end tests start their own Xvfb. Then clang-tidy over the
# program's sources, and the tests once more in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), all but
# those of installing and packaging. With CI=true, as on CI, compiler
# warnings are errors. At the end it names the lanes that failed.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
install_packages $BUILD_PACKAGES $TEST_PACKAGES
werror=OFF
[ "${CI:-}" = true ] && werror=ON
build build-test Debug -DQUILLET_WERROR=$werror -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
build build-sanitize Debug -DQUILLET_SANITIZE=address,undefined

failed=""
echo "== Tests (build-test/)"
(cd build-test && ctest --output-on-failure -j2 --timeout 600) || failed+=" tests"

echo "== clang-tidy (.clang-tidy)"
if ! run-clang-tidy -p build-test -j"$(nproc)" -quiet "$PWD/(app|tabs|files|session|search|view|platform)/" \
    >build-test/clang-tidy.log 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' build-test/clang-tidy.log | grep -Ev '^clang-tidy|^[0-9]+ warnings? generated' || true
    failed+=" clang-tidy"
fi

echo "== Tests under the sanitizers (build-sanitize/)"
(cd build-sanitize && ctest -LE packaging --output-on-failure -j2 --timeout 900) || failed+=" sanitizers"

if [ -n "$failed" ]; then
    echo "FAILED:$failed" >&2
    exit 1
fi
echo "All lanes passed."
