#pragma once
// How a running archive operation talks to its caller: progress with the chance to cancel,
// the overwrite question, and the log that ends up in the output buffer. The libraries
// answer these with their windows; tests and command-line tools answer them directly.
#include <cstdint>
#include <string>

namespace archivers {

enum class OverwriteAnswer { yes, no, yesToAll, noToAll, cancel };

class OperationCallbacks {
 public:
  virtual ~OperationCallbacks() = default;
  // The entry now being worked on (its name as shown to the user, code page 932).
  virtual void beginEntry(const std::string& /*name*/, std::uint64_t /*size*/) {}
  // Bytes of the current entry done so far; false asks the operation to stop (user cancel).
  virtual bool progress(std::uint64_t /*done*/, std::uint64_t /*total*/) { return true; }
  // An existing file is in the way of an extracted one.
  virtual OverwriteAnswer askOverwrite(const std::string& /*path*/) { return OverwriteAnswer::no; }
  // One line of the operation's log, without a line end.
  virtual void log(const std::string& /*line*/) {}
};

}  // namespace archivers
