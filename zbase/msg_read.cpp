// Reading *.MSG messages: the stored header, the kludge lines at the head of the body
// as control information (with the address kludges applied to the header), the text
// from an offset, the sizes, and the recipient hash.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Reads the file in one piece and splits the body's kludge lines off, whatever the
// size of the caller's buffer, so that the text start never falls inside a kludge
// line. The header comes with it when asked for.
bool loadBody(FidoMsg *m, FidoMsgHeader *rec = nullptr, bool *haveRec = nullptr) {
  if (m->bodyKnown) return true;
  struct stat st;
  if (::fstat(m->fd, &st) != 0) {
    zbapiLastError = ZB_ERR_BADFILE;
    return false;
  }
  std::string &data = m->body;
  try {
    data.assign(static_cast<size_t>(st.st_size), '\0');
  } catch (const std::bad_alloc &) {
    zbapiLastError = ZB_ERR_NOMEM;
    return false;
  }
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::pread(m->fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      zbapiLastError = ZB_ERR_BADFILE;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  if (got >= FIDO_MSGHDR_SIZE && rec) {
    decode_fido_msghdr(reinterpret_cast<const uint8_t *>(data.data()), rec);
    *haveRec = true;
  }
  data.erase(0, std::min(got, FIDO_MSGHDR_SIZE));
  const char *start = data.c_str();
  char *ctrl = KludgesToCtrl(data.c_str(), &start, nullptr);
  if (!ctrl) {
    zbapiLastError = ZB_ERR_NOMEM;
    return false;
  }
  m->ctrl = ctrl;
  std::free(ctrl);
  m->textStart = static_cast<uint32_t>(start - data.c_str());
  m->bodyKnown = true;
  return true;
}

}  // namespace

int32_t FidoFetchMsg(MsgHandle *msg, MsgHeader *header, uint32_t offset, uint32_t textLength, char *text,
                     uint32_t ctrlLength, char *ctrl) {
  FidoMsg *m = readable(msg);
  if (!m) return -1;
  FidoMsgHeader rec;
  bool haveRec = false;
  if (!loadBody(m, header ? &rec : nullptr, &haveRec)) return -1;
  if (header) {
    if (!haveRec && !fidoReadRecord(m->fd, &rec)) return zbFail(ZB_ERR_BADFILE);
    fidoHeaderFromRecord(rec, header);
  }
  int32_t delivered = 0;
  if (text && textLength) {
    uint32_t size = static_cast<uint32_t>(m->body.size()) - m->textStart;
    uint32_t avail = offset < size ? size - offset : 0;
    uint32_t n = std::min(std::min(textLength, avail), static_cast<uint32_t>(INT32_MAX));
    std::memcpy(text, m->body.data() + m->textStart + (offset < size ? offset : size), n);
    if (n < textLength) text[n] = '\0';
    m->readOffset = offset + n;
    delivered = static_cast<int32_t>(n);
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
  if (!m || !loadBody(m)) return ZB_BADVALUE;
  return static_cast<uint32_t>(m->body.size()) - m->textStart;
}

uint32_t FidoCtrlSize(MsgHandle *msg) {
  FidoMsg *m = readable(msg);
  if (!m || !loadBody(m)) return ZB_BADVALUE;
  if (m->body.empty()) return ZB_BADVALUE;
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
