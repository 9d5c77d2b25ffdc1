/*
 * Assembles packing commands and the file names that go with them, by joining strings without
 * touching a file. A list entry goes through entryPiece first, and packCommand then puts the
 * archive's base path in front of the result.
 */
#include "archiver/PackCommands.h"

#include "base/cp932.h"

namespace archiver {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

std::string archiveBasePath(std::string_view chosenPath) { return base::withoutExtension(chosenPath); }

std::string archiveFolder(std::string_view basePath) { return base::folderPart(basePath); }

std::string entryPiece(std::string_view entry, bool isFolder, bool maximumCompression) {
  std::string piece;
  if (isFolder) {
    // A drive root ("D:\") splits into "D:\" and an empty name, giving "\*.*".
    std::string parent = base::pathWithSeparator(entry);
    // The parent must be a prefix of the entry, separator included: "C:\data\photos" splits after
    // "C:\data\", leaving "photos", which becomes "photos\*.*".
    std::string name(entry.substr(parent.size()));
    piece = quoted(parent) + " " + quoted(name + "\\*.*") + " -x -r2";
  } else {
    piece = quoted(entry);
  }
  if (maximumCompression) piece += " -jm4";
  return piece;
}

std::string packCommand(std::string_view basePath, std::string_view piece) {
  std::string command = "a " + quoted(basePath) + " ";
  command += piece;
  return command;
}

std::string selfExtractCommand(std::string_view archiveBase) {
  // Named through intermediateArchivePath, so the command and callers asking for that path agree
  // on the spelling.
  return "s " + quoted(intermediateArchivePath(archiveBase)) + " -gw";
}

std::string packedArchivePath(std::string_view basePath) { return std::string(basePath) + ".lzh"; }

std::string intermediateArchivePath(std::string_view archiveBase) { return std::string(archiveBase) + ".LZH"; }

std::string selfExtractingPath(std::string_view archiveBase) { return std::string(archiveBase) + ".exe"; }

}  // namespace archiver
