// The file request of the read loop (Ctrl-F): the files a listing offers in a pick list,
// names added by hand, and request netmails to the listing's author in the FreqArea area.
#pragma once

// The current message is the listing; the starting area is current again afterwards.
void build_file_request();
