#pragma once
// The command strings that packing hands to Unlha, and the path splits they rest on.
// Pure text, so the exact strings are checked natively; paths are code page 932 bytes.
#include <string>
#include <string_view>

namespace archiver {

// The text in double quotes, as every path of a command is passed.
std::string quoted(std::string_view text);

// The chosen save name without its extension: "C:\out\Packed.lzh" and "C:\out\Packed"
// both give "C:\out\Packed"; "a.b.lzh" gives "a.b".
std::string archiveBasePath(std::string_view chosenPath);

// Folder of the base path; a drive root keeps its backslash ("C:\" for "C:\Packed").
std::string archiveFolder(std::string_view basePath);

// One list entry as Unlha's file arguments. A folder is named by its parent and a
// wildcard below it, recursing with relative paths: "C:\data\" "photos\*.*" -x -r2.
// `maximumCompression` appends -jm4.
std::string entryPiece(std::string_view entry, bool isFolder, bool maximumCompression);

// a "base" <entry piece>
std::string packCommand(std::string_view basePath, std::string_view piece);

// s "base.LZH" -gw: turns the new archive into a self-extracting program beside it.
std::string selfExtractCommand(std::string_view archiveBase);

// The files the two commands leave behind.
std::string packedArchivePath(std::string_view basePath);      // base + ".lzh"
std::string intermediateArchivePath(std::string_view archiveBase);  // base + ".LZH"
std::string selfExtractingPath(std::string_view archiveBase);  // base + ".exe"

}  // namespace archiver
