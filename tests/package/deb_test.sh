#!/bin/bash
# deb_test.sh CPACK BUILD_DIR VERSION: builds the .deb of BUILD_DIR, unpacks it
# with dpkg -x into a temporary root, as installing it would place the files,
# and runs what it holds from there.
set -euo pipefail
cpack=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect WHAT EXPECTED ACTUAL
expect() { [ "$2" = "$3" ] || fail "$1: expected \"$2\", got \"$3\""; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
debs=("$work"/out/*.deb)
expect "packages made" 1 "${#debs[@]}"
deb=${debs[0]}
expect "package name" brindlefen "$(dpkg-deb --field "$deb" Package)"
expect "package version" "$version" "$(dpkg-deb --field "$deb" Version)"
[[ $(dpkg-deb --field "$deb" Depends) == *libcurl4* ]] || fail "Depends does not name libcurl4"

root=$work/root
dpkg -x "$deb" "$root"
usr=$root/usr

# packsmith runs from the unpacked root and has its manual page.
expect "packsmith --version" "packsmith $version" "$("$usr/bin/packsmith" --version)"
expect "programs in bin/" packsmith "$(ls "$usr/bin")"
manual=$usr/share/man/man1/packsmith.1
[ -s "$manual" ] || fail "no manual page at usr/share/man/man1/packsmith.1"
for section in '^\.SH NAME' '^\.SH "EXIT STATUS"' '^\.SS stamp' '^\.SS publish' '\\-\\-base\\-address'; do
    grep -q -- "$section" "$manual" || fail "the manual page has no match for $section"
done

# The launchers are templates: unstamped, and stamped by the installed packsmith.
templates=$usr/lib/brindlefen
[ -x "$templates/launcher-cli" ] || fail "no launcher-cli template under usr/lib/brindlefen"
for template in "$templates"/*; do
    if "$usr/bin/packsmith" show "$template" >/dev/null 2>"$work/show.err"; then
        fail "$(basename "$template") carries settings"
    fi
    grep -q "holds no settings" "$work/show.err" || fail "show $(basename "$template"): $(cat "$work/show.err")"
done
mkdir "$work/client"
cp "$templates/launcher-cli" "$work/client/unstamped"
set +e
(cd "$work/client" && ./unstamped) >/dev/null 2>"$work/unstamped.err"
status=$?
set -e
expect "exit code of the unstamped template" 1 "$status"
grep -q "No settings. Please use Packsmith.exe" "$work/unstamped.err" || fail "unstamped template: $(cat "$work/unstamped.err")"
"$usr/bin/packsmith" stamp "$templates/launcher-cli" -o "$work/client/launcher-cli" \
    --base-address http://127.0.0.1:1/ --skip-shortcut 1 --run-custom Game.exe >/dev/null
expect "stamped launcher-cli --version" "launcher-cli $version" "$("$work/client/launcher-cli" --version)"

[ "$failures" -eq 0 ] || exit 1
echo "the .deb installs packsmith $version with its manual page and $(ls "$templates" | wc -l) unstamped launcher template(s)"
