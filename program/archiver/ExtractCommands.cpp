/*
 * Builds the extraction commands as text; the LZH form is the ZIP form with the x command in
 * front.
 */
#include "archiver/ExtractCommands.h"

#include "archiver/PackCommands.h"

namespace archiver {

std::string extractLzhCommand(std::string_view archive, std::string_view destination) {
  return "x " + extractZipCommand(archive, destination);
}

std::string extractZipCommand(std::string_view archive, std::string_view destination) {
  return quoted(archive) + " " + quoted(destination);
}

}  // namespace archiver
