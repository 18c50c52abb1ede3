#!/usr/bin/env bash
# The toolset on the bundled demo data, each program that is built, in a scratch
# copy of demo/ so that the bundled files stay as they are.
# Argument: the folder of the built programs.
set -euo pipefail
bin=$(cd "${1:?usage: demo.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ftndemo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$here"/. "$work"/

section() { printf '\n=== %s\n' "$*"; }
# show CMD...: prints the command line, runs it, and reports its exit status.
show() {
  printf '$ %s\n' "$*"
  set +e
  "$@"
  local rc=$?
  set -e
  printf '(exit status %d)\n' "$rc"
}

if [[ -x "$bin/korvo" && -d "$work/korvo" ]]; then
  section "korvo: the reader's configuration report"
  (cd "$work/korvo" && show "$bin/korvo" -I -ckorvo.cfg)
  if [[ -x "$bin/korvo2e" ]]; then
    section "korvo2e: the OS/2 build on the same configuration takes its own If OS2 branch"
    (cd "$work/korvo" && printf '$ %s\n' "$bin/korvo2e -I -ckorvo.cfg | grep -E '^korvo/|Help file'" &&
      "$bin/korvo2e" -I -ckorvo.cfg | grep -E '^korvo/|Help file')
  fi
  if [[ -d "$work/korvo/lists" ]]; then
    section "korvo: areas taken from a FastEcho, a GEcho and a Veldra configuration"
    (cd "$work/korvo/lists" && show "$bin/korvo" -I -cfastecho.kcfg &&
      show "$bin/korvo" -I -cgecho.kcfg && VELDRA=./veldra.cfg show "$bin/korvo" -I -cveldra.kcfg)
  fi
fi

if [[ -x "$bin/lstcheck" && -d "$work/nodelist" ]]; then
  section "lstcheck and lstpatch: nodelist checksum and nodediff"
  (cd "$work/nodelist" && show "$bin/lstcheck" NODELIST.253 &&
    show "$bin/lstpatch" NODELIST.253 NODEDIFF.260 &&
    show "$bin/lstcheck" NODELIST.260 &&
    echo "--- the new list's first line:" && head -n 1 NODELIST.260 | tr -d '\r')
fi

if [[ -x "$bin/routix" ]]; then
  section "routix: routing for the Squish tosser from routix.cfg, routes.txt and the nodelist"
  (cd "$work/routix" && show "$bin/routix" routix.cfg && echo "--- route.cfg now holds:" && cat route.cfg)
fi

if [[ -x "$bin/vld2squish" && -d "$work/veldra" ]]; then
  section "vld2squish, vld2binkd, vld2korvo: one Veldra configuration for three other programs"
  (cd "$work/veldra" && export VELDRA=./config &&
    show "$bin/vld2squish" - &&
    show "$bin/vld2binkd" &&
    show "$bin/vld2korvo" korvo.cfg && echo "--- korvo.cfg:" && cat korvo.cfg)
fi

if [[ -x "$bin/fecfg2vld" ]]; then
  section "fecfg2vld: a FastEcho 1.46 configuration turned into Veldra configuration text"
  (cd "$work/fastecho" && show "$bin/fecfg2vld" fastecho.cfg veldra.cfg && echo "--- veldra.cfg begins:" && head -n 40 veldra.cfg)
fi

# The reader itself on the demo tree that the build made (demo/korvo with its message
# bases and compiled help, in the build folder beside bin/).
tree="$bin/../demo/korvo"
if [[ -x "$bin/korvo" && -f "$tree/korvo.hlp" ]]; then
  rm -rf "$work/reader" && cp -a "$tree" "$work/reader"
  if [[ -t 0 && -t 1 ]]; then
    section "korvo: the reader on the demo tree (Esc leaves an area, Esc in the area list ends it)"
    (cd "$work/reader" && show "$bin/korvo")
  elif command -v tmux >/dev/null 2>&1; then
    section "korvo: the reader on the demo tree, driven by keys under tmux (no terminal here)"
    bash "$here/korvo-tour.sh" "$bin/korvo" "$work/reader"
  else
    section "korvo: the reader needs a terminal, or tmux to drive it without one"
  fi
else
  section "korvo: the demo tree was not built (the target korvo_demo_tree of a build with tests)"
fi
