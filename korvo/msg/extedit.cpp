// The external editor: the private file, the command, and reading the text back.
#include "korvo/msg/extedit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "ferronlib/ioutil.h"
#include "korvo/core/records.h"
#include "korvo/core/textfile.h"
#include "korvo/editor/lines.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/childproc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"

namespace {

constexpr size_t EDITOR_LINE_MAX = 1000;

int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }

bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The editor may have written a new file in place of the old one: it is opened anew.
bool read_whole(const std::string &path, std::string &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// The Editor command is a template: "$f" stands for the file; without one the file is
// its last argument. Each word stays one argument, whatever the file name holds.
class EditorCommand {
 public:
  EditorCommand(const char *editor, const std::string &file)
      : words_(expandCommandTemplateArgs(editor, nullptr, file.c_str(), nullptr)) {
    for (char **w = words_; *w; ++w) argv_.push_back(*w);
    if (!argv_.empty() && !std::strstr(editor, "$f")) argv_.push_back(file.c_str());
    argv_.push_back(nullptr);
  }
  ~EditorCommand() { std::free(words_); }
  EditorCommand(const EditorCommand &) = delete;
  EditorCommand &operator=(const EditorCommand &) = delete;
  bool empty() const { return argv_.size() < 2; }
  const char *const *argv() const { return argv_.data(); }

 private:
  char **words_;
  std::vector<const char *> argv_;
};

bool editor_quoted(const std::string &text) { return line_is_quoted(text.c_str()) != 0; }

bool keeps_line_end(char first) {
  return first == '\1' || first == ' ' || std::strchr("!@#$%^&*~-_+=:;,./", first) != nullptr;
}

// ExtFormat: "<<" blocks pass unchanged, "<<" at a line's end is a hard line end, and a
// long plain line loses its line feed so that storing joins it with the next.
struct ExtFormat {
  bool in_block = false;
  std::string line(const std::string &text, bool first) {
    if (text == "<<\n") {
      const bool opens = !in_block;
      in_block = !in_block;
      return opens && first ? "" : "\n";
    }
    if (in_block) return text;
    const std::string body = text.substr(0, text.size() - 1);
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "<<") == 0)
      return body.substr(0, body.size() - 2) + "\r";
    if (static_cast<int>(text.size()) > display_width - 30 && !editor_quoted(text) &&
        !keeps_line_end(text[0]))
      return body;
    return text;
  }
};

// The texts of the lines taken over from the original (a reply's unquoted text), each as
// many times as it occurs: lines the editor gives back unchanged stay the original's, so
// that a copy or crosspost line of someone else's text never chooses recipients.
std::unordered_multiset<std::string> original_texts(const TextLine *lines) {
  std::unordered_multiset<std::string> texts;
  for (const TextLine *l = lines; l; l = l->next)
    if ((l->flags & LINE_FROM_ORIGINAL) && l->text) texts.insert(l->text);
  return texts;
}

// The text read back as lines; count says how many lines the file held.
TextLine *read_back(const std::string &path, int &count, std::unordered_multiset<std::string> &originals) {
  count = 0;
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  TextLineReader reader(file);
  ExtFormat format;
  const bool reformat = sw(SW_EXT_FORMAT) != 0;
  TextLine *head = nullptr, *tail = nullptr;
  std::string text;
  while (reader.next(text, EDITOR_LINE_MAX)) {
    if (text.empty() || text.back() != '\n') text += '\n';
    const auto original = originals.find(text);
    if (reformat) text = format.line(text, count == 0);
    ++count;
    tail = add_line_after(tail, text.c_str());
    if (!head) head = tail;
    if (original != originals.end()) {
      tail->flags |= LINE_FROM_ORIGINAL;
      originals.erase(original);
    }
  }
  std::fclose(file);
  return head;
}

}  // namespace

int run_external_editor(TextLine **lines) {
  const char *editor = reader_settings ? reader_settings->word[SET_EDITOR] : nullptr;
  if (!editor || !*editor) return -1;
  const PrivateTempFile file;
  if (!file.ok()) return -1;
  std::string before;
  for (const TextLine *l = *lines; l; l = l->next) before += l->text;
  if (!write_all(file.fd(), before)) return -1;
  const EditorCommand command(editor, file.path());
  if (command.empty()) return -1;
  run_child_program(command.argv(), -1);
  // Whether the user changed anything is a matter of the content: a save within the
  // clock's resolution, or a touch that changes only the time, must not decide it.
  std::string after;
  if (!read_whole(file.path(), after) || after == before) return -1;
  int count = 0;
  std::unordered_multiset<std::string> originals = original_texts(*lines);
  TextLine *text = read_back(file.path(), count, originals);
  free_lines(*lines);
  *lines = text;
  return count > 0 ? 1 : -1;
}
