// keldora-hlp: builds the help file from its source, and turns a UTF-8 text into the
// code page 932 text with CRLF line ends that ships beside the program.
//   keldora-hlp [--set NAME=VALUE]... <project file> <output .hlp>   ("@NAME@" in the texts)
//   keldora-hlp --text <input UTF-8 text> <output text>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/hlp/help_source.h"
#include "tools/hlp/hlp_writer.h"

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

std::string windowsText(const std::string& inputPath) {
  std::ifstream in(inputPath, std::ios::binary);
  if (!in) throw hlp::SourceError(inputPath + ": cannot be read");
  std::string out, line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += hlp::toCp932(line, inputPath, number) + "\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string bytes, output;
    std::map<std::string, std::string> values;
    int first = 1;
    while (argc - first >= 2 && std::string(argv[first]) == "--set") {
      std::string pair = argv[first + 1];
      size_t eq = pair.find('=');
      if (eq == std::string::npos) break;
      values[pair.substr(0, eq)] = pair.substr(eq + 1);
      first += 2;
    }
    argv += first - 1;
    argc -= first - 1;
    if (argc == 4 && std::string(argv[1]) == "--text") {
      bytes = windowsText(argv[2]);
      output = argv[3];
    } else if (argc == 3) {
      bytes = hlp::writeHelpFile(hlp::loadProject(argv[1], values));
      output = argv[2];
    } else {
      std::fprintf(stderr, "usage: keldora-hlp <project> <output.hlp> | --text <input> <output>\n");
      return 2;
    }
    if (!writeFile(output, bytes)) {
      std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
