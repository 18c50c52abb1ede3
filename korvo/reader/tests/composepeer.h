// Independent readings of mail the reader wrote: Debian's crashmail scans a netmail out of
// a *.MSG area into a packet, and the JAM peer serves a message of a JAM base over NNTP.
#pragma once
#include <string>

#include "testsupport/peers.h"

struct PeerResult {
  bool ok = false;
  bool absent = false;  // the peer is not on this machine (or cannot run here): skip
  std::string why;
};

// The netmail file scanned by crashmail on a system of its own that routes everything to
// its hub: the one message of the packet it exports.
PeerResult scan_netmail(const std::string &msg_file, const std::string &scratch, peers::PackedMsg *packed);

// Head and body of message number of the JAM base (its path without extension) as the
// JAM peer serves them, the base copied below scratch first.
PeerResult serve_jam_message(const std::string &base, const std::string &scratch, int number, std::string *head,
                             std::string *body);

// Skips the test for an absent peer, fails it for a failed reading.
#define EXPECT_PEER_RAN(result)                                    \
  do {                                                             \
    const PeerResult &peer_result_ = (result);                     \
    if (peer_result_.absent) GTEST_SKIP() << peer_result_.why;     \
    ASSERT_TRUE(peer_result_.ok) << peer_result_.why;              \
  } while (0)
