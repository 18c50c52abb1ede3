#!/usr/bin/env bash
# A fixed walk through the reader on the demo tree under tmux, each screen printed as text:
# the start-up window, the area list after the start-up scan, a message of each kind of
# base, reading on, the message list, a search, a quoting reply, the group chooser and the
# question on leaving.
# Arguments: the reader's program (korvo, or korvo2e for the OS/2 build) and the demo tree
# to run it in.
set -euo pipefail
korvo=${1:?usage: korvo-tour.sh KORVO TREE}
tree=${2:?usage: korvo-tour.sh KORVO TREE}
sock=$(mktemp -u "${TMPDIR:-/tmp}/korvo-tour.XXXXXX")
tmux_() { tmux -S "$sock" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -f "$sock"' EXIT

screen() { tmux_ capture-pane -p -t tour; }
# wait_for TEXT: until the screen shows it (at most five seconds).
wait_for() {
  local i
  for i in $(seq 250); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  echo "korvo-tour: \"$1\" did not appear" >&2
  screen >&2
  exit 1
}
keys() { tmux_ send-keys -t tour "$@"; }
escape() { keys Escape; sleep 0.15; }
# shot TITLE: prints the screen under a title.
shot() {
  printf -- '\n--- %s\n' "$1"
  screen | sed 's/[[:space:]]*$//'
}

tmux_ new-session -d -s tour -x 80 -y 25 \
  "cd '$tree' && env TERM=tmux-256color LANG=C.UTF-8 '$korvo'; echo \"[exit status \$?]\"; sleep 60"
wait_for "Press a key to continue"
shot "the start-up window"
keys Enter
wait_for ">>Pick New Area:"
shot "the area list after the start-up scan: messages, new ones, last read (Enter)"
keys -l netmail
keys Enter
wait_for "Welcome to the demo point"
shot "typed \"netmail\", Enter: the *.MSG netmail area at its first message, a reply pointer to 2"
escape
keys -l demo
keys Enter
wait_for "Subj : Hello"
shot "Esc, typed \"demo\", Enter: the Squish echo"
keys Right
wait_for "Subj : Re: Hello"
shot "Right: the next message, the answer to the first"
keys M-l
wait_for "Msg"
shot "Alt-L: the message list"
keys Escape
wait_for "Subj : Re: Hello"
keys M-f
wait_for "Keyword Search"
keys -l promised
keys Enter
wait_for "Subj : A small file, uuencoded"
shot "Esc, Alt-F, \"promised\": the text search shows the message from the line with the word"
keys M-q
wait_for "Subj : A small file, uuencoded"
keys Enter Enter Enter
wait_for "ins──"
shot "Alt-Q, Enter through the header: the editor with the quoted original"
keys M-s
wait_for "of 33"
shot "Alt-S: the reply saved as message 33"
escape
keys -l hudson
keys Enter
wait_for "Welcome to board three"
shot "Esc, typed \"hudson\", Enter: the Hudson board"
escape
keys C-g
wait_for "Select Message Area Group"
shot "Esc, Ctrl-G: the area groups"
escape
escape
wait_for "Exit Korvo/"
shot "Esc: leaving the reader"
keys Enter
wait_for "[exit status"
printf -- '\n--- Enter: %s\n' "$(screen | grep -F '[exit status')"
