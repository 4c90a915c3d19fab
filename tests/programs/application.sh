#!/bin/sh
# Builds docs/hello as a project of its own, and runs it:   application.sh <source> <build> <compiler>
set -eu

pc=$(mktemp -d)
trap 'rm -rf "$pc"' EXIT

cmake -S "$1/docs/hello" -B "$2/hello" -DCMAKE_CXX_COMPILER="$3"
cmake --build "$2/hello" -j 4

cd "$pc"
"$2/bin/klboot" </dev/null
"$2/bin/klconfig" "$1/utilities/klconfig/board.cfg" </dev/null
"$2/hello/hello" </dev/null | grep -x 'Pipe 0 received: Hello, line!'
