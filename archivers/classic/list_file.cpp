/*
 * Reads a whole list file into memory, then splits it at line feeds and appends the cleaned names.
 * The failure returns all come before the first append, so `names` is then unchanged.
 */
#include "archivers/classic/list_file.h"

#include <cstdint>
#include <memory>

namespace classic {

bool readListFile(archivers::FileSystem& fs, const std::string& path, std::vector<std::string>& names) {
  std::unique_ptr<archivers::File> f = fs.openRead(path);
  if (!f) return false;
  constexpr std::uint64_t kMaxListFile = 16u << 20;
  std::uint64_t size = f->size();
  if (size > kMaxListFile) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (f->read(reinterpret_cast<std::uint8_t*>(text.data()), text.size()) != text.size()) return false;
  std::size_t start = 0;
  // With start equal to the size, substr yields an empty line, which is skipped, and start then
  // moves past the end.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // No trail byte of code page 932 is a blank, a tab or a CR.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t lead = line.find_first_not_of(" \t");
    line = lead == std::string::npos ? std::string() : line.substr(lead);
    // Blanks were trimmed first, so those inside the quotes stay; a lone quote is kept as a name.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    if (!line.empty()) names.push_back(line);
    start = end + 1;
  }
  return true;
}

}  // namespace classic
