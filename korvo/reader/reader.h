// The reader Korvo: its screens and commands over message handling, the configuration and
// the window library. A build's program chooses its words, host and platform layer and
// hands its command line to reader_main.
#pragma once

// The whole reader: the one-shot jobs of the command line or a reading run; the exit
// status.
int reader_main(int argc, char **argv);
