// Carbon copies and crossposts: the "cc:", "vc:", "bc:", "hc:" and "xc:" lines at the
// top of a text the user wrote turn one saved message into several stored ones.
#pragma once
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"

// TextLine flag of a line taken over from the message being answered, forwarded or
// redirected. Copy lines are honoured only in lines without it, so that text from
// outside can neither choose recipients nor make the reader open a local file.
constexpr int LINE_FROM_ORIGINAL = 0x10;
// Flags every line from first on as taken over.
void mark_lines_from_original(TextLine *first);

enum CarbonKind : int {
  COPY_NONE = 0,   // stored once
  COPY_CROSSPOST,  // "xc:" outside netmail
  COPY_LISTED,     // "cc:": "* Original to:" and "* Carbon Copies:" at the top
  COPY_VISIBLE,    // "vc:": "* Carbon Copies to:" with one line per recipient
  COPY_BLIND,      // "bc:" and "hc:": no list in the text
};

// What the first line asks for; a line taken over from an original asks for nothing.
CarbonKind copy_kind(const TextLine *first, bool netmail);

// One recipient of a carbon copy. For an Internet address or UUCP path the address has
// ADDR_INTERNET or ADDR_UUCP and text holds the address; for FTN addresses text holds
// the domain (may be empty).
struct CopyRecipient {
  std::string name;
  AddrRec address;  // its domain is null: text stands for it
  std::string text;
  AddrRec view() const;
};

// The recipients named by the copy lines at the top of the text ("?c:" lines the user
// wrote, from the first on): comma-separated names, "name!address", Internet addresses,
// or "~file" with one recipient per line. The lines are removed from the text.
std::vector<CopyRecipient> take_copy_recipients(MsgRec *message);
// The area tags of the "xc:" lines at the top of the text, upper-cased; the lines are
// removed.
std::vector<std::string> take_crosspost_tags(MsgRec *message);
// One entry of a copy line or recipient file as a recipient; names that nothing
// resolves get the current area's address.
CopyRecipient copy_recipient(const std::string &entry);

// The lines put at the top of each copy: of kind COPY_LISTED or COPY_VISIBLE for the
// recipients (the message's own recipient first), or the crosspost notice for the tags.
// Lists are continued on indented lines before they reach the editor margin.
std::vector<std::string> copy_list_notice(CarbonKind kind, const std::vector<CopyRecipient> &recipients);
std::vector<std::string> crosspost_notice(const std::vector<std::string> &tags);

// Stores the message in the current area through write_message, once, or once per
// carbon copy and per crossposted area as its first line asks; the reader's area is
// selected again afterwards. 1 when every store succeeded.
int save_with_copies(MsgRec *message);
