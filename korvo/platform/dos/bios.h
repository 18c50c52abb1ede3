// BIOS and DOS helpers of the DOS build: keyboard, multitasker test, idle calls.
#pragma once

// The character of the next key, or its scan code shifted left by 8 when it has none.
int kbd_read_key();
int console_key_ready();
int desqview_present();

// Offered besides; the reader's waits use only release_time_slice.
void dos_idle_call();
void desqview_pause();
void release_time_slice();
unsigned largest_free_block();
