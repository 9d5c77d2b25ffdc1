#pragma once
// The one gate every archive entry name passes before it touches the file system.
// It maps the stored name to a path relative to the destination folder, or rejects it
// with a reason. Both archive formats use it: LZH names arrive in code page 932, ZIP names
// decoded to UTF-8.
#include <string>
#include <string_view>

namespace archivers {

enum class NameEncoding { cp932, utf8 };

struct SafeName {
  bool ok = false;
  // Relative path, components joined by '\'; '.' and empty components dropped.
  // For a name stored with a trailing separator (a folder), no separator is kept.
  std::string path;
  // Why the name was rejected, in English, for the log ("parent reference '..'").
  std::string reason;
};

// Accepts '\' and '/' as separators. Rejects: "..", absolute, drive-letter, UNC and device
// paths, reserved device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case, with or without
// an extension), components ending in a dot or a blank, control characters, <>:"|?* (so
// also alternate data streams), and names that are empty once cleaned.
// Symbolic links are a kind of entry, not a name: each extractor refuses them itself.
SafeName sanitizeEntryName(std::string_view raw, NameEncoding encoding);

}  // namespace archivers
