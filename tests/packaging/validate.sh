#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators, and
# name each other, the executable and the icon consistently.
# Usage: validate.sh SOURCE_DIR
source_dir=$1
. "$(dirname "$0")/common.sh"
need desktop-file-validate appstreamcli
app=org.quillet.Quillet
entry=$source_dir/resources/$app.desktop
metainfo=$source_dir/resources/$app.metainfo.xml

out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
appstreamcli validate --no-net --pedantic --explain "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "appstreamcli validate"; }

value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Exec)" = "quillet %F" ] || fail "Exec must hand every file to one start: $(value Exec)"
[ "$(value Icon)" = "$app" ] || fail "Icon must be the installed icon's name: $(value Icon)"
[[ ";$(value Categories)" == *";TextEditor;"* ]] || fail "Categories lacks TextEditor"
[[ ";$(value MimeType)" == *";text/plain;"* ]] || fail "MimeType lacks text/plain"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$metainfo" || fail "metainfo launches another entry"
grep -q "<id>$app</id>" "$metainfo" || fail "metainfo id differs from the entry's name"
grep -q '<binary>quillet</binary>' "$metainfo" || fail "metainfo does not provide the executable"
echo "PASS"
