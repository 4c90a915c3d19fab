#!/bin/sh
# Builds docs/hello as a project of its own, and again with the plain compiler line that
# docs/writing-an-application.md shows, and runs both, to print what it shows:
#   application.sh <source> <build> <compiler>
set -eu

pc=$(mktemp -d)
plain=$(mktemp -d)
trap 'rm -rf "$pc" "$plain"' EXIT

cmake -S "$1/docs/hello" -B "$2/hello" -DCMAKE_CXX_COMPILER="$3"
cmake --build "$2/hello" -j 4

# The line as it stands, run from a tree whose build/ holds the libraries that CMake has just made.
line=$(sed -n '/^c++ /,/[^\\]$/p' "$1/docs/writing-an-application.md")
test -n "$line"
ln -s "$1/driver" "$1/platform" "$1/docs" "$plain"
ln -s "$2/hello/ixora" "$plain/build"
(cd "$plain" && eval "\"\$3\"${line#c++}")

# What the document shows that it prints: the block after the line that runs it.
shown=$(awk 'found && /^```/ { if (++fences == 3) exit; next } found && fences == 2; /hello\/hello$/ { found = 1 }' \
    "$1/docs/writing-an-application.md")
test -n "$shown"

cd "$pc"
"$2/bin/klboot" </dev/null
"$2/bin/klconfig" "$1/utilities/klconfig/board.cfg" </dev/null
for hello in "$2/hello/hello" "$plain/hello"; do
    status=0
    printed=$("$hello" </dev/null) || status=$?
    echo "$printed"
    test "$status" = 0
    test "$printed" = "$shown"
done
