#!/usr/bin/env bash
# The Debian package made by cpack from the build folder: its dependencies are
# computed from the executable, it holds everything a desktop needs, and the
# editor it holds, unpacked into a throw-away root, starts with a file.
# Usage: debpackage.sh BUILD_DIR
build=$1
. "$(dirname "$0")/common.sh"
need cpack dpkg-deb dpkg-shlibdeps file readelf
use_private_home

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/quillet_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6printsupport6; do
    [[ ", $depends" == *", $lib "* ]] || fail "the package does not depend on $lib: $depends"
done
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"

root=$work/root
dpkg -x "$deb" "$root"
app=org.quillet.Quillet
expected=$(
    echo ./usr/bin/quillet
    echo ./usr/share/applications/$app.desktop
    echo ./usr/share/metainfo/$app.metainfo.xml
    echo ./usr/share/man/man1/quillet.1
    echo ./usr/share/icons/hicolor/scalable/apps/$app.svg
    for size in 16 24 32 48 64 128 256; do
        echo ./usr/share/icons/hicolor/${size}x$size/apps/$app.png
    done
)
# Exactly these: no cache of the build machine, nothing outside /usr.
files=$(cd "$root" && find . -type f)
[ "$(sort <<<"$files")" = "$(sort <<<"$expected")" ] || fail "the package holds: $files"
! readelf -d "$root/usr/bin/quillet" | grep -q -E 'R(UN)?PATH' || fail "the packaged editor looks for libraries in the build folder"

start_xvfb
printf 'hello\n' >"$work/note.txt"
"$root/usr/bin/quillet" "$work/note.txt" >"$work/editor.log" 2>&1 &
pids+=($!)
disown
wait_for title_is "note.txt - Quillet" || { cat "$work/editor.log"; fail "the packaged editor did not show note.txt; title: $(window_title || true)"; }
end_editor
echo "PASS"
