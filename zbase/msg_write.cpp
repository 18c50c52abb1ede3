// Writing *.MSG messages: the stored header, the address kludge lines a netmail
// message needs, the control information as kludge lines, the text and its NUL; and
// the two helpers that other programs call to write address lines themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ferronlib/fdio.h"
#include "zbase/msg_help.h"

int fidoPutTextFd = -1;

namespace {

// Gathers the pieces of one write that lie end to end, so that a message usually
// reaches its file in one system call.
struct Writer {
  FidoMsg *m = nullptr;
  std::string buf;
  off_t start = 0;
  bool ok = true;
  void put(off_t at, const void *data, size_t n) {
    if (!n) return;
    if (!buf.empty() && at != start + static_cast<off_t>(buf.size())) flush();
    if (buf.empty()) start = at;
    buf.append(static_cast<const char *>(data), n);
  }
  bool flush() {
    if (!buf.empty()) {
      ok = ok && zbWriteAt(m->fd, buf.data(), buf.size(), static_cast<uint64_t>(start));
      m->maxWritten = std::max<int64_t>(m->maxWritten, start + static_cast<off_t>(buf.size()));
      buf.clear();
    }
    return ok;
  }
};

// The INTL, FMPT and TOPT lines a netmail message needs and its control information
// lacks.
std::string addrKludges(const MsgHeader &h, const std::string &ctrl) {
  std::string out;
  char line[80];
  auto u = [](int16_t v) { return static_cast<unsigned>(static_cast<uint16_t>(v)); };
  bool sameZone = h.dest.zone == static_cast<int16_t>(zbapiSettings.defaultZone) && h.dest.zone == h.orig.zone;
  if (!sameZone && ctrl.find("\x01INTL") == std::string::npos) {
    std::snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", u(h.dest.zone), u(h.dest.net), u(h.dest.node),
                  u(h.orig.zone), u(h.orig.net), u(h.orig.node));
    out += line;
  }
  if (h.orig.point != 0 && ctrl.find("\x01" "FMPT") == std::string::npos) {
    std::snprintf(line, sizeof line, "\x01" "FMPT %u\r", u(h.orig.point));
    out += line;
  }
  if (h.dest.point != 0 && ctrl.find("\x01TOPT") == std::string::npos) {
    std::snprintf(line, sizeof line, "\x01TOPT %u\r", u(h.dest.point));
    out += line;
  }
  return out;
}

std::string boundedCtrl(const char *ctrl, uint32_t length) {
  if (!ctrl || !length) return {};
  return std::string(ctrl, strnlen(ctrl, length));
}

}  // namespace

int FidoWriteMsg(MsgHandle *msg, int append, MsgHeader *header, const char *text, uint32_t textLength, uint32_t,
                 uint32_t ctrlLength, const char *ctrl) {
  if (BadMsgHandle(msg)) return -1;
  FidoMsg *m = fidoMsg(msg);
  if (!zbModeWrites(m->mode)) return zbFail(ZB_ERR_DENIED);
  m->ctrlKnown = false;
  fidoPutTextFd = m->fd;
  std::string control = boundedCtrl(ctrl, ctrlLength);
  Writer out;
  out.m = m;
  bool wroteLines = false;
  if (header) {
    FidoMsgHeader rec;
    fidoRecordFromHeader(*header, &rec);
    uint8_t raw[FIDO_MSGHDR_SIZE];
    encode_fido_msghdr(&rec, raw);
    out.put(0, raw, sizeof raw);
    // Address lines go with the first header of a message being written, whether its
    // body comes now, later or never (a bare file attach); a header-only rewrite of a
    // stored message (marking it received, say) must not write them over its text.
    bool bodyFollows = text || (ctrl && ctrlLength);
    if (!append && !m->addrKludgesDone && (bodyFollows || m->startedEmpty)) {
      m->addrKludgesDone = true;
      if (m->area->echo == 0) {
        std::string lines = addrKludges(*header, control);
        out.put(FIDO_MSGHDR_SIZE, lines.data(), lines.size());
        m->addrKludgeLength = static_cast<uint16_t>(lines.size());
        wroteLines = !lines.empty();
      }
    }
  }
  off_t pos = static_cast<off_t>(FIDO_MSGHDR_SIZE) + m->addrKludgeLength;
  bool wroteCtrl = false;
  if (ctrl && ctrlLength) {
    char *lines = CtrlToKludgeText(control.c_str());
    if (!lines) return zbFail(ZB_ERR_NOMEM);
    size_t n = std::strlen(lines);
    out.put(pos, lines, n);
    std::free(lines);
    pos += static_cast<off_t>(n);
    wroteCtrl = true;
  }
  // Without text nothing after the control information is touched in a stored
  // message; a new one with kludge lines still gets its terminating NUL.
  if (!text && (!(wroteCtrl || wroteLines) || !m->startedEmpty)) return out.flush() ? 0 : zbFail(ZB_ERR_NODISK);
  if (!append && !header && !wroteCtrl && m->textEnd >= 0) pos = m->textEnd;
  if (append) {
    if (m->textEnd >= 0) {
      pos = m->textEnd;
    } else {
      // A piece added through a fresh handle goes over the stored text's final NUL.
      if (!out.flush()) return zbFail(ZB_ERR_NODISK);
      struct stat st;
      if (::fstat(m->fd, &st) != 0) return zbFail(ZB_ERR_BADFILE);
      pos = std::max<off_t>(st.st_size, static_cast<off_t>(FIDO_MSGHDR_SIZE));
      char last = 1;
      if (pos > static_cast<off_t>(FIDO_MSGHDR_SIZE) && zbReadAt(m->fd, &last, 1, pos - 1) && last == '\0') --pos;
    }
  }
  uint32_t n = text ? textLength : 0;
  out.put(pos, text, n);
  pos += n;
  m->textEnd = pos;
  // Every stored text ends with exactly one NUL, unless the caller's text ends with
  // one already.
  off_t end = pos;
  if (n == 0 || text[n - 1] != '\0') {
    out.put(pos, "", 1);
    end = pos + 1;
  } else {
    m->textEnd = pos - 1;
  }
  if (!out.flush()) return zbFail(ZB_ERR_NODISK);
  // A shorter rewrite must not leave the old text's tail behind.
  if (!append && (!m->startedEmpty || m->maxWritten > end)) {
    if (::ftruncate(m->fd, end) != 0) return zbFail(ZB_ERR_NODISK);
    m->maxWritten = end;
  }
  return 0;
}

int FidoEmitAddrKludges(const MsgHeader *header, const char *ctrl, int (*output)(const char *text)) {
  if (!header) return zbFail(ZB_ERR_BADARG);
  if (!output) return zbFail(ZB_ERR_BADHANDLE);
  std::string lines = addrKludges(*header, ctrl ? std::string(ctrl) : std::string());
  size_t total = 0;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\r', at);
    std::string line = lines.substr(at, end - at + 1);
    if (output(line.c_str()) != 0) return -1;
    total += line.size();
    at = end + 1;
  }
  return static_cast<int>(total);
}

int FidoPutText(const char *text) {
  if (!text || !*text) return zbFail(ZB_ERR_BADHANDLE);
  if (fidoPutTextFd < 0) return zbFail(ZB_ERR_BADFILE);
  if (!writeFull(fidoPutTextFd, text, std::strlen(text))) return zbFail(ZB_ERR_BADFILE);
  return 0;
}
