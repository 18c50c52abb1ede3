// The reader Korvo: its screens and commands over message handling, the configuration and
// the window library. A build's program chooses its words, host and platform layer and
// hands its command line to reader_main.
#pragma once

// What only the program can do for the reader: it alone knows the hosts.
struct ReaderBuild {
  // Installs the keys-only terminal host for the key-code display (-k), so that its lines
  // stay on the terminal's own screen; null keeps the host installed.
  void (*use_keys_host)();
};

// The whole reader: the one-shot jobs of the command line or a reading run; the exit
// status.
int reader_main(int argc, char **argv, const ReaderBuild &build = {});
