// Reading *.MSG messages: the stored header, the kludge lines at the head of the body
// as control information (with the address kludges applied to the header), the text
// from an offset, the sizes, and the recipient hash.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "zbase/msg_help.h"

namespace {

// The handle when it may be read; NULL (error 1 or 10) otherwise.
FidoMsg *readable(MsgHandle *msg) {
  if (BadMsgHandle(msg)) return nullptr;
  FidoMsg *m = fidoMsg(msg);
  if (zbModeReads(m->mode)) return m;
  zbapiLastError = ZB_ERR_DENIED;
  return nullptr;
}

// The first piece of a body read to find its kludge lines; a longer run of them is
// read on in pieces twice as long.
constexpr size_t kFirstPiece = 4096;

// Bytes after the header (0 for a file shorter than one); -1 when unknown.
int64_t bodySize(const FidoMsg *m) {
  struct stat st;
  if (::fstat(m->fd, &st) != 0) return -1;
  return st.st_size > static_cast<off_t>(FIDO_MSGHDR_SIZE) ? st.st_size - static_cast<off_t>(FIDO_MSGHDR_SIZE) : 0;
}

// Reads up to n bytes of the body from offset `at`; the bytes read, or -1.
int64_t readBody(const FidoMsg *m, char *buf, size_t n, uint64_t at) {
  return zbReadUpTo(m->fd, buf, n, FIDO_MSGHDR_SIZE + at);
}

// Splits the kludge lines off the head of the body. Only as much of the body is read
// as it takes to see the first line that is not a kludge (whatever the size of the
// caller's buffer, so that the text start never falls inside a kludge line), never
// the whole of a large message.
bool loadCtrl(FidoMsg *m) {
  if (m->ctrlKnown) return true;
  const int64_t size = bodySize(m);
  if (size < 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  std::string head;
  size_t want = static_cast<size_t>(std::min<int64_t>(size, kFirstPiece));
  for (;;) {
    const size_t had = head.size();
    int64_t got = 0;
    try {
      head.resize(want);
    } catch (const std::bad_alloc &) {
      zbapiLastError = ZB_ERR_NOMEM;
      return false;
    }
    if (want > had && (got = readBody(m, head.data() + had, want - had, had)) < 0) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    head.resize(had + static_cast<size_t>(got));
    const bool whole = head.size() < want || static_cast<int64_t>(head.size()) >= size;
    const char *start = head.c_str();
    char *ctrl = KludgesToCtrl(head.c_str(), &start, nullptr);
    if (!ctrl) {
      zbapiLastError = ZB_ERR_NOMEM;
      return false;
    }
    size_t text = static_cast<size_t>(start - head.c_str()), line = text;
    while (line < head.size() && (head[line] == '\r' || head[line] == '\n')) ++line;
    // The scan has decided once the line after the kludges shows its first five
    // bytes (enough to tell it from "AREA:").
    if (whole || line + 5 <= head.size()) {
      m->ctrl = ctrl;
      std::free(ctrl);
      m->textStart = static_cast<uint32_t>(text);
      m->ctrlKnown = true;
      return true;
    }
    std::free(ctrl);
    want = static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(head.size()) * 2));
  }
}

}  // namespace

int32_t FidoFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t offset, uint32_t textLength, char *text,
                     uint32_t ctrlLength, char *ctrl) {
  FidoMsg *m = readable(msg);
  if (!m) return -1;
  FidoMsgHeader rec;
  if (header && !fidoReadRecord(m->fd, &rec)) return zbFail(ZB_ERR_BADFILE);
  if (!loadCtrl(m)) return -1;
  if (header) fidoHeaderFromRecord(rec, header);
  int32_t delivered = 0;
  if (text && textLength) {
    const int64_t size = bodySize(m);
    if (size < 0) return zbFail(ZB_ERR_BADFILE);
    const uint64_t end = static_cast<uint64_t>(size);
    const uint64_t from = std::min<uint64_t>(uint64_t{m->textStart} + offset, end);
    const auto n = static_cast<size_t>(std::min<uint64_t>({textLength, end - from, INT32_MAX}));
    const int64_t got = readBody(m, text, n, from);
    if (got < 0) return zbFail(ZB_ERR_BADFILE);
    if (static_cast<uint64_t>(got) < textLength) text[got] = '\0';
    m->readOffset = offset + static_cast<uint32_t>(got);
    delivered = static_cast<int32_t>(got);
  }
  if (header) CtrlApplyAddrKludges(m->ctrl.c_str(), &header->orig, &header->dest);
  if (ctrl && ctrlLength) {
    size_t n = std::min(static_cast<size_t>(ctrlLength) - 1, m->ctrl.size());
    std::memcpy(ctrl, m->ctrl.data(), n);
    ctrl[n] = '\0';
  }
  zbapiLastError = ZB_ERR_NONE;
  return delivered;
}

int FidoSetReadOffset(MsgHandle *msg, uint32_t offset) {
  FidoMsg *m = readable(msg);
  if (!m) return -1;
  m->readOffset = offset;
  return 0;
}

uint32_t FidoGetReadOffset(MsgHandle *msg) {
  FidoMsg *m = readable(msg);
  return m ? m->readOffset : ZB_BADVALUE;
}

uint32_t FidoTextSize(MsgHandle *msg) {
  FidoMsg *m = readable(msg);
  if (!m || !loadCtrl(m)) return ZB_BADVALUE;
  const int64_t size = bodySize(m);
  if (size < 0) return ZB_BADVALUE;
  return static_cast<uint32_t>(std::max<int64_t>(size - m->textStart, 0));
}

uint32_t FidoCtrlSize(MsgHandle *msg) {
  FidoMsg *m = readable(msg);
  if (!m || !loadCtrl(m) || bodySize(m) <= 0) return ZB_BADVALUE;
  return static_cast<uint32_t>(m->ctrl.size()) + 1;
}

uint32_t FidoRecipientHash(AreaHandle *area, uint32_t number) {
  if (BadAreaHandle(area)) return 0;
  if (number < 1 || number > area->count) {
    zbapiLastError = ZB_ERR_NOTFOUND;
    return 0;
  }
  FidoAreaData *d = fidoData(area);
  FidoMsgHeader rec;
  if (uint16_t error = fidoReadRecordOf(fidoPathOf(d, d->files[number - 1]), &rec)) {
    zbapiLastError = error;
    return 0;
  }
  MsgHeader h;
  fidoHeaderFromRecord(rec, &h);
  uint32_t hash = MsgNameHash(h.to);
  if (h.attr & MSGATTR_RECEIVED) hash |= RECEIVED_HASH_BIT;
  return hash;
}
