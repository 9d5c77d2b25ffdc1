#pragma once
// The command strings that extraction hands to Unlha and UnZip. Pure text, so the exact
// strings are checked natively; paths are code page 932 bytes.
#include <string>
#include <string_view>

namespace archiver {

// x "archive" "destination\": every member with its folders, into the destination.
std::string extractLzhCommand(std::string_view archive, std::string_view destination);

// "archive" "destination\": UnZip's default command extracts everything.
std::string extractZipCommand(std::string_view archive, std::string_view destination);

}  // namespace archiver
