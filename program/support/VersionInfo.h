#pragma once
// The version line of the about box, read from a program file's version resource.
#include <string>

// "ProductVersion : <value>" of the running program file ("None" for a missing value),
// or "No Version Info" when the file has none. Without a translation table nothing is
// assigned and `text` keeps what it held.
void GetVersionInfoText(std::string& text);

namespace support {

// The same for any file.
void versionInfoText(const std::string& fileName, std::string& text);

}  // namespace support
