#!/usr/bin/env bash
# A user's install into ~/.local from the build folder: the desktop entry
# becomes the default for text/plain, a file opened the way a file manager
# opens it reaches the editor, several files given to the entry at once open
# in one window, and the uninstall leaves nothing behind.
# Usage: install.sh BUILD_DIR
build=$1
. "$(dirname "$0")/common.sh"
need gio
use_private_home
prefix=$HOME/.local
app=org.quillet.Quillet

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quillet share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
    share/icons/hicolor/scalable/apps/$app.svg share/icons/hicolor/48x48/apps/$app.png \
    share/icons/hicolor/128x128/apps/$app.png share/icons/hicolor/256x256/apps/$app.png share/man/man1/quillet.1; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
# The manual page reads without a complaint from its formatter.
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/quillet.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page has faults: $warnings"
    MANWIDTH=80 man -l "$prefix/share/man/man1/quillet.1" 2>/dev/null | grep -q -- '--version' || fail "the manual page does not read"
fi
cp "$build/install_manifest.txt" "$work/manifest"

# Every start of the editor goes through a wrapper that notes its arguments.
mkdir -p "$work/bin"
cat >"$work/bin/quillet" <<WRAPPER
#!/bin/sh
printf '%s|' "\$@" >>"$work/starts"
echo >>"$work/starts"
exec "$prefix/bin/quillet" "\$@"
WRAPPER
chmod +x "$work/bin/quillet"
export PATH=$work/bin:$PATH
for type in text/plain text/markdown text/x-log; do
    handlers=$(gio mime "$type" | sed -n '/Registered/,$p')
    [[ $handlers == *"$app.desktop"* ]] || fail "the installed entry does not offer to open $type"
done
gio mime text/plain "$app.desktop" >/dev/null
[[ $(gio mime text/plain) == *"Default application for “text/plain”: $app.desktop"* ]] \
    || fail "the installed entry did not become the default for text/plain"

start_xvfb
docs=$work/docs
mkdir -p "$docs"
printf 'first\r\n' >"$docs/first.txt"
printf 'second\n' >"$docs/second.txt"
printf 'third\n' >"$docs/third.txt"

# A file manager's double click.
gio open "$docs/first.txt"
wait_for test -s "$work/starts" || fail "gio open did not start the editor"
wait_for title_is "first.txt - Quillet" || fail "gio open did not show first.txt; title: $(window_title || true)"
end_editor

# A file manager passing two files to the entry at once (%F): one process,
# one window, both files in it.
gio launch "$prefix/share/applications/$app.desktop" "$docs/second.txt" "$docs/third.txt"
wait_for title_is "third.txt - Quillet" || fail "the entry did not open third.txt; title: $(window_title || true)"
end_editor
[ "$(sed -n 2p "$work/starts")" = "$docs/second.txt|$docs/third.txt|" ] \
    || fail "the entry did not pass both files to one start: $(cat "$work/starts")"
session=$XDG_DATA_HOME/Quillet/session.ini
grep -qF "$docs/first.txt" "$session" || fail "first.txt is missing from the restored session"
grep -qF "$docs/second.txt" "$session" || fail "second.txt did not open in the same window"
grep -qF "$docs/third.txt" "$session" || fail "third.txt did not open in the same window"

# Uninstall as the README says.
xargs -d '\n' rm -f <"$work/manifest"
while IFS= read -r file; do
    [ ! -e "$file" ] || fail "left after uninstall: $file"
done <"$work/manifest"
update-desktop-database "$XDG_DATA_HOME/applications"
[[ $(gio mime text/plain) != *"$app.desktop"* ]] || fail "the uninstalled entry is still offered for text/plain"

# A staged install (DESTDIR, as packagers make) touches nothing under the
# live prefix, not even its desktop caches.
live=$work/live
mkdir -p "$live/share/applications"
DESTDIR=$work/stage cmake --install "$build" --prefix "$live" >/dev/null
[ -f "$work/stage$live/share/applications/$app.desktop" ] || fail "the staged install put no entry under DESTDIR"
[ -z "$(ls -A "$live/share/applications")" ] \
    || fail "a staged install changed the live prefix: $(ls -A "$live/share/applications")"
echo "PASS"
