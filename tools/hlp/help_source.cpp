/*
 * Reads a help project and its topic files into memory and checks them. loadProject reads the
 * project line by line, fills in placeholders and hands each topic file to parseTopic, which takes
 * the header lines and then gathers body lines into paragraphs whose text parseInline cuts into
 * runs. Titles, keywords and run text are converted to code page 932 on the way, while ids stay as
 * written. Source line numbers travel along so that errors can name their place. checkProject
 * comes last, since jumps can only be resolved once every topic is loaded.
 */
#include "tools/hlp/help_source.h"

#include <fstream>
#include <map>
#include <sstream>

#include "base/text_codec.h"
#include "tools/hlp/hlp_writer.h"

namespace hlp {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Accepts both line endings by dropping a carriage return at the end of a line. A newline at the
// end of the text does not add an empty last line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

bool validId(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A paragraph's text and the source line each of its pieces came from.
struct PendingText {
  std::string text;
  std::vector<std::pair<size_t, int>> lineStarts;  // offset in text, source line

  // Japanese lines join directly; a space stays between two words of Latin text.
  void join(const std::string& line, int number) {
    if (!text.empty() && !line.empty() && isAscii(text.back()) && isAscii(line.front()) && text.back() != ' ')
      text += ' ';
    // The offset is taken after the joining space was added, so that space still counts as part of
    // the previous line.
    lineStarts.emplace_back(text.size(), number);
    text += line;
  }
  int lineAt(size_t offset) const {
    int line = lineStarts.empty() ? 0 : lineStarts.front().second;
    for (const auto& [start, number] : lineStarts)
      if (start <= offset) line = number;
    return line;
  }
  bool empty() const { return text.empty(); }
  void clear() {
    text.clear();
    lineStarts.clear();
  }
};

// "**bold**" and "[text](id)" become runs; everything else is plain text.
std::vector<Run> parseInline(const PendingText& pending, const std::string& file) {
  // Scans the UTF-8 text once, collecting plain characters until a marker ends the run. "a **b**
  // [c](d)" gives "a ", a bold "b", " ", and "c" with a jump to d. The scan goes byte by byte,
  // which is sound because the ASCII marker characters cannot occur inside a multi-byte UTF-8
  // character.
  const std::string& utf8 = pending.text;
  std::vector<Run> runs;
  int line = pending.lineAt(0);
  bool bold = false;
  std::string plain;
  auto flush = [&] {
    if (plain.empty()) return;
    Run r;
    r.text = toCp932(plain, file, line);
    r.bold = bold;
    r.line = line;
    runs.push_back(r);
    plain.clear();
  };
  for (size_t i = 0; i < utf8.size();) {
    // A run takes the line of its first character, so the line is only updated while nothing is
    // collected.
    if (plain.empty()) line = pending.lineAt(i);
    if (utf8.compare(i, 2, "**") == 0) {
      // The collected text must go out before bold is toggled, because flush gives the run the
      // current setting.
      flush();
      bold = !bold;
      i += 2;
      continue;
    }
    if (utf8[i] == '[') {
      size_t close = utf8.find("](", i + 1);
      size_t end = close == std::string::npos ? std::string::npos : utf8.find(')', close + 2);
      // A bracket opens a jump only if no other one opens before its "](". In "[a [b](c)" the
      // first bracket stays plain text and the second starts the jump. With no further bracket,
      // find returns npos, which is greater than close.
      if (end != std::string::npos && utf8.find('[', i + 1) > close) {
        flush();
        line = pending.lineAt(i);
        Run r;
        r.text = toCp932(utf8.substr(i + 1, close - i - 1), file, line);
        r.jump = utf8.substr(close + 2, end - close - 2);
        r.bold = bold;
        r.line = line;
        if (r.text.empty()) throw SourceError(where(file, line, "a jump without text"));
        if (!validId(r.jump)) throw SourceError(where(file, line, "jump to an invalid topic id '" + r.jump + "'"));
        runs.push_back(r);
        i = end + 1;
        continue;
      }
    }
    plain += utf8[i++];
  }
  // Bold text may span joined lines but not paragraphs, since each paragraph is parsed by itself.
  if (bold) throw SourceError(where(file, pending.lineAt(0), "'**' is not closed"));
  flush();
  return runs;
}

}  // namespace

std::string where(const std::string& file, int line, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + message;
}

std::string toCp932(const std::string& utf8, const std::string& file, int line) {
  if (!base::isValidUtf8(utf8)) throw SourceError(where(file, line, "not UTF-8"));
  std::string cp932 = base::utf8ToCp932(utf8);
  // The text is converted back and compared, so a character that was replaced or changed in the
  // conversion raises an error instead of slipping into the help file.
  std::optional<std::string> back = base::cp932ToUtf8(cp932);
  if (!back || *back != utf8) throw SourceError(where(file, line, "a character that code page 932 does not have"));
  return cp932;
}

// The header runs up to the first blank line, so a file that starts with a blank line fails for
// want of an id. Checks stop at the first problem by throwing SourceError.
Topic parseTopic(const std::string& text, const std::string& file) {
  std::vector<std::string> lines = splitLines(text);
  Topic topic;
  topic.file = file;
  size_t n = 0;
  for (; n < lines.size() && !trim(lines[n]).empty(); ++n) {
    const std::string& l = lines[n];
    int lineNo = static_cast<int>(n) + 1;
    if (startsWith(l, "@id ")) {
      topic.id = trim(l.substr(4));
      topic.line = lineNo;
      if (!validId(topic.id))
        throw SourceError(where(file, lineNo, "topic id '" + topic.id + "' may hold only letters, digits, '_' and '.'"));
    } else if (startsWith(l, "@title ")) {
      topic.title = toCp932(trim(l.substr(7)), file, lineNo);
    } else if (startsWith(l, "@keywords ")) {
      std::string rest = l.substr(10);
      size_t start = 0;
      // Splits at semicolons and skips empty words. "a; b;" gives a and b; the last round starts
      // exactly at the end of the string and finds nothing, which is why the bound is inclusive.
      while (start <= rest.size()) {
        size_t semi = rest.find(';', start);
        std::string word = trim(rest.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (!word.empty()) topic.keywords.push_back(toCp932(word, file, lineNo));
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    } else {
      throw SourceError(where(file, lineNo, "header line must start with @id, @title or @keywords"));
    }
  }
  if (topic.id.empty()) throw SourceError(where(file, 1, "no @id line"));
  if (topic.title.empty()) throw SourceError(where(file, topic.line, "no @title line"));
  // The title becomes the first keyword, ahead of those listed, so each topic has at least one.
  topic.keywords.insert(topic.keywords.begin(), topic.title);

  // Body: gather paragraphs with the line each starts on.
  PendingText pending;
  ParagraphKind pendingKind = ParagraphKind::Body;
  // Closes the open paragraph and does nothing if there is none. It reads pendingKind at the
  // moment of the call, so callers must flush before they change the kind.
  auto flush = [&] {
    if (pending.empty()) return;
    Paragraph p;
    p.kind = pendingKind;
    p.runs = parseInline(pending, file);
    topic.paragraphs.push_back(p);
    pending.clear();
  };
  for (; n < lines.size(); ++n) {
    int lineNo = static_cast<int>(n) + 1;
    const std::string& raw = lines[n];
    std::string l = trim(raw);
    if (l.empty()) {
      flush();
      continue;
    }
    if (startsWith(l, "## ")) {
      flush();
      pendingKind = ParagraphKind::Heading;
      pending.join(trim(l.substr(3)), lineNo);
      // A heading is one line long: it is closed at once, so text right below it starts a new
      // paragraph even without a blank line.
      flush();
      continue;
    }
    if (startsWith(l, "- ")) {
      flush();
      pendingKind = ParagraphKind::Bullet;
      pending.join(trim(l.substr(2)), lineNo);
      continue;
    }
    if (pending.empty()) {
      // Whether a line continues a bullet is judged by the untrimmed text, and only a leading
      // space counts. Body paragraphs simply go on, indented or not.
      pendingKind = ParagraphKind::Body;
    } else if (pendingKind == ParagraphKind::Bullet && !startsWith(raw, " ")) {
      // An unindented line after a bullet starts a paragraph of its own.
      flush();
      pendingKind = ParagraphKind::Body;
    }
    pending.join(l, lineNo);
  }
  // The last paragraph may have no blank line after it.
  flush();
  return topic;
}

// The maps hold pointers into project.topics, which stays unchanged while they are in use. Ids
// have to differ in their hash as well as in their text.
void checkProject(const HelpProject& project) {
  std::map<std::string, const Topic*> byId;
  std::map<std::uint32_t, const Topic*> byHash;
  for (const Topic& t : project.topics) {
    // emplace leaves an existing entry alone, so on a duplicate the iterator points to the earlier
    // topic and the message can name both places.
    auto [it, fresh] = byId.emplace(t.id, &t);
    if (!fresh)
      throw SourceError(where(t.file, t.line, "topic id '" + t.id + "' is already used at " +
                                                  it->second->file + ":" + std::to_string(it->second->line)));
    auto [h, freshHash] = byHash.emplace(contextHash(t.id), &t);
    if (!freshHash)
      throw SourceError(where(t.file, t.line, "topic id '" + t.id + "' hashes like '" + h->second->id + "'"));
  }
  // This needs a loop of its own: a topic may jump to one that comes later in the project, so all
  // ids must be known first.
  for (const Topic& t : project.topics)
    for (const Paragraph& p : t.paragraphs)
      for (const Run& r : p.runs)
        if (!r.jump.empty() && !byId.count(r.jump))
          throw SourceError(where(t.file, r.line, "jump to a missing topic '" + r.jump + "'"));
  if (project.topics.empty()) throw SourceError("the project names no topic");
  if (!project.contents.empty() && !byId.count(project.contents))
    throw SourceError("the contents topic '" + project.contents + "' does not exist");
}

// Replaces each @name@ and goes on searching behind the inserted value, so a value that contains
// its own token cannot loop forever. Names are handled in the map's sorted order: with A = "@B@"
// and B = "x", "@A@" becomes "x", but a token of an earlier name brought in by a later value
// stays.
static std::string substitute(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string token = "@" + name + "@";
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
      text.replace(at, token.size(), value);
  }
  return text;
}

HelpProject loadProject(const std::string& projectPath, const std::map<std::string, std::string>& values) {
  std::string folder;
  size_t slash = projectPath.find_last_of('/');
  // The slash is kept, so topic names can be appended directly. Topic paths are relative to the
  // project file, not to the working directory.
  if (slash != std::string::npos) folder = projectPath.substr(0, slash + 1);
  HelpProject project;
  std::vector<std::string> lines = splitLines(substitute(readFile(projectPath), values));
  for (size_t n = 0; n < lines.size(); ++n) {
    int lineNo = static_cast<int>(n) + 1;
    std::string l = trim(lines[n]);
    if (l.empty() || l[0] == '#') continue;
    size_t space = l.find(' ');
    // Without a space, npos makes this the whole line, and the value is empty.
    std::string key = l.substr(0, space);
    std::string value = space == std::string::npos ? "" : trim(l.substr(space + 1));
    if (key == "title") {
      project.title = toCp932(value, projectPath, lineNo);
    } else if (key == "copyright") {
      project.copyright = toCp932(value, projectPath, lineNo);
    } else if (key == "contents") {
      project.contents = value;
    } else if (key == "topic") {
      std::string path = folder + value;
      // Placeholders are filled in before parsing, so they work in ids, titles and jumps too.
      project.topics.push_back(parseTopic(substitute(readFile(path), values), path));
    } else {
      throw SourceError(where(projectPath, lineNo, "unknown line '" + key + "'"));
    }
  }
  // The first topic serves as contents page if none is named. This comes before the check, so the
  // project being checked is already complete.
  if (project.contents.empty() && !project.topics.empty()) project.contents = project.topics.front().id;
  checkProject(project);
  return project;
}

}  // namespace hlp
