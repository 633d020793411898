#!/usr/bin/env bash
# The editor's executable carries none of the tests' fault seams: they are
# compiled only into what the tests link.
# Usage: noseams.sh NM EXECUTABLE
set -euo pipefail
nm_tool=$1
exe=$2
symbols=$("$nm_tool" -C "$exe")
# The symbols are readable at all: the writer is there under its own name.
grep -q 'files::replaceFileContent' <<<"$symbols" || { echo "FAIL: no symbols to look at in $exe" >&2; exit 1; }
seams=$(grep -E -i 'seam|fileOperationHook|mayProceed|injectFault|failWhen|fileOperationCount' <<<"$symbols" || true)
if [[ -n $seams ]]; then
    echo "FAIL: the editor carries test seams:" >&2
    echo "$seams" >&2
    exit 1
fi
echo "PASS"
