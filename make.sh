#!/bin/sh
# make, on a machine that may not have it yet: ./make.sh demo, ./make.sh test.
set -eu
cd "$(dirname "$0")"
scripts/need make
exec make "$@"
