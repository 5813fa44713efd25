#!/bin/bash
# deb_test.sh CPACK BUILD_DIR VERSION: builds the .deb files of BUILD_DIR, has
# lintian look at them, unpacks them with dpkg -x into a temporary root, as
# installing them would place the files, and runs what they hold from there.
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
expect "packages made" 2 "${#debs[@]}"
tool=$work/out/brindlefen-packsmith_${version}_amd64.deb
templates_deb=$work/out/brindlefen-launchers_${version}_amd64.deb
for deb in "$tool" "$templates_deb"; do
    [ -f "$deb" ] || { fail "no $(basename "$deb") among: $(ls "$work/out")"; exit 1; }
    expect "version of $(basename "$deb")" "$version" "$(dpkg-deb --field "$deb" Version)"
done
# packsmith goes to a headless publishing machine: no Qt.
[[ $(dpkg-deb --field "$tool" Depends) != *libqt6* ]] || fail "packsmith's package depends on Qt"
[[ $(dpkg-deb --field "$templates_deb" Depends) == *libcurl4* ]] || fail "the launchers' Depends does not name libcurl4"
[[ $(dpkg-deb --field "$templates_deb" Depends) == *"brindlefen-packsmith (= $version)"* ]] ||
    fail "the launchers' Depends does not name the packsmith that stamps them"
if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$tool" "$templates_deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.log")"
elif [ -n "${CI:-}" ]; then
    fail "lintian is not installed (scripts/setup installs it)"
fi

root=$work/root
for deb in "$tool" "$templates_deb"; do dpkg -x "$deb" "$root"; done
usr=$root/usr

# packsmith runs from the unpacked root and has its manual page, its bash
# completion and the server's configurations as examples.
expect "packsmith --version" "packsmith $version" "$("$usr/bin/packsmith" --version)"
expect "programs in bin/" packsmith "$(ls "$usr/bin")"
manual=$usr/share/man/man1/packsmith.1.gz
[ -s "$manual" ] || fail "no manual page at usr/share/man/man1/packsmith.1.gz"
for section in '^\.SH NAME' '^\.SH "EXIT STATUS"' '^\.SS stamp' '^\.SS publish' '^\.SS keygen' '\\-\\-base\\-address'; do
    zcat "$manual" | grep -q -- "$section" || fail "the manual page has no match for $section"
done
for page in packsmith launcher-cli; do
    man -M "$usr/share/man" -P cat "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
done
for example in nginx.conf php-fpm-pool.conf; do
    cmp -s "$usr/share/doc/brindlefen-packsmith/examples/$example" "$(dirname "$0")/../../server/$example" ||
        fail "examples/$example is not server/$example"
done
completes() { # WORDS... : what the completion offers for the last word
    PATH="$usr/bin:$PATH" bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _packsmith; echo "${COMPREPLY[*]}"' \
        sh "$usr/share/bash-completion/completions/packsmith" "$@"
}
expect "completion of a command" publish "$(completes packsmith pub)"
expect "completion of an option" "--no-deltas" "$(completes packsmith publish --no-d)"

# The launchers are templates: unstamped, and stamped by the installed packsmith.
templates=$usr/lib/brindlefen
[ -x "$templates/launcher-cli" ] || fail "no launcher-cli template under usr/lib/brindlefen"
for template in "$templates"/*; do
    readelf -S "$template" | grep -q '\.symtab' && fail "$(basename "$template") is not stripped"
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
echo "the .deb files install packsmith $version with its manual page and $(ls "$templates" | wc -l) unstamped, stripped launcher template(s)"
