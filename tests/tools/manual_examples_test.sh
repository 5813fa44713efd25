#!/bin/bash
# manual_examples_test.sh PACKSMITH LAUNCHER H2M: runs the EXAMPLES of
# packsmith's manual page as written, in order, in a temporary folder holding a
# client folder with the game: the installed template's path is the built
# Launcher, and the server listens on a free port instead of 8642.
set -euo pipefail
packsmith=$(realpath "$1") launcher=$(realpath "$2") h2m=$(realpath "$3")
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# The commands between .nf and .fi of [EXAMPLES], roff's escapes undone.
examples=$(sed -n '/^\[EXAMPLES\]/,/^\[/p' "$h2m" | sed -n '/^\.nf$/,/^\.fi$/p' | grep -v '^\.[nf][fi]$' |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g')
[ "$(grep -c '^packsmith ' <<<"$examples")" -ge 4 ] || { echo "FAIL: the examples hold too few commands:"; echo "$examples"; exit 1; } >&2

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/client" "$work/templates"
printf '#!/bin/sh\necho game\n' >"$work/client/Brindlefen.exe"
cp "$launcher" "$work/templates/Launcher"
script=$(sed -e "s#/usr/lib/brindlefen/#$work/templates/#g" -e "s#8642#$port#g" <<<"$examples")
cd "$work"
packsmith() { "$PACKSMITH" "$@"; }
export PACKSMITH=$packsmith
# Each command as written; serve stays in the background while the tree is asked for.
while IFS= read -r command; do
    while [[ $command == *\\ ]]; do
        IFS= read -r more
        command="${command%\\}${more}"
    done
    echo "+ $command"
    if [[ $command == "packsmith serve "* ]]; then
        eval "$command" >"$work/serve.log" 2>&1 &
        server=$!
        for _ in $(seq 50); do
            curl -sf "http://127.0.0.1:$port/files.xml" >/dev/null && break
            sleep 0.1
        done
        curl -sf "http://127.0.0.1:$port/files.xml" | grep -q 'Brindlefen.exe' || { echo "FAIL: the served list does not name the game" >&2; exit 1; }
        kill "$server"
        server=
    else
        eval "$command" || { echo "FAIL: $command" >&2; exit 1; }
    fi
done <<<"$script"
# The last publish handed out the restamped launcher.
"$packsmith" show client/Launcher | grep -q 'https://patch.example.org/brindlefen/' || { echo "FAIL: the launcher was not restamped" >&2; exit 1; }
grep -q '<self ' tree/files.xml || { echo "FAIL: the list has no self entry" >&2; exit 1; }
echo "the manual page's examples run as written"
