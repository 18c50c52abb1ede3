#!/usr/bin/env bash
# The toolset on the bundled demo data. Argument: the folder of the built programs.
set -euo pipefail
bin=${1:?usage: demo.sh BIN_DIR}
here=$(cd "$(dirname "$0")" && pwd)
echo "The demo runs each program that exists so far on the data in $here."
shopt -s nullglob
progs=("$bin"/*)
if [[ ${#progs[@]} -eq 0 ]]; then
  echo "No program is built yet: the libraries and their tests come first (./run test)."
fi
