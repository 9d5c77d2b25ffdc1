#pragma once
// The help text as written in docs/help/: a project file naming the title, the contents
// topic and the topic files, and one UTF-8 file per topic in a light mark-up. Reading it
// turns every text into code page 932 and checks what a help file cannot carry.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace hlp {

// A source fault, already worded as "file:line: what".
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A stretch of text in one face; `jump` names the topic it leads to, if any.
struct Run {
  std::string text;  // code page 932
  bool bold = false;
  std::string jump;
  int line = 0;
};

enum class ParagraphKind { Heading, Body, Bullet };

struct Paragraph {
  ParagraphKind kind = ParagraphKind::Body;
  std::vector<Run> runs;
};

struct Topic {
  std::string id;     // context id: letters, digits, '_' and '.'
  std::string title;  // code page 932
  std::vector<std::string> keywords;  // code page 932; the title is always one of them
  std::vector<Paragraph> paragraphs;
  std::string file;
  int line = 0;
};

struct HelpProject {
  std::string title;      // code page 932
  std::string copyright;  // code page 932
  std::string contents;   // id of the topic shown first
  std::vector<Topic> topics;
};

// One topic file's text (UTF-8). Lines before the first blank one are the header:
//   @id <context id>   @title <title>   @keywords <word>; <word>...
// The body: paragraphs separated by blank lines; "## " starts a heading, "- " a bullet
// (its next lines, indented, belong to it); "**bold**" and "[text](topic id)" inside.
Topic parseTopic(const std::string& text, const std::string& file);

// The project file: "title <text>", "copyright <text>", "contents <id>" and one
// "topic <file>" line per topic (relative to the project's folder), '#' starts a comment.
// Reads every topic and checks the whole: ids unique, jumps and contents resolvable.
// "@NAME@" anywhere in the texts stands for values[NAME] (the build gives the version so).
HelpProject loadProject(const std::string& projectPath, const std::map<std::string, std::string>& values = {});

// The same checks for topics already read (loadProject runs them).
void checkProject(const HelpProject& project);

// UTF-8 to code page 932 for a help text; a character that code page cannot hold is an
// error naming file and line.
std::string toCp932(const std::string& utf8, const std::string& file, int line);

// "file:line: message".
std::string where(const std::string& file, int line, const std::string& message);

}  // namespace hlp
