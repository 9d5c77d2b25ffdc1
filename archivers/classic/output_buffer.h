#pragma once
// The caller's output buffer of the command exports, and the log that fills it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archivers/core/operation_callbacks.h"

namespace classic {

// Copies `text` into a buffer of `size` bytes: cut to size - 1 bytes and always
// NUL-terminated; a null buffer or a size of 0 receives nothing. A cut never splits a
// double-byte character of code page 932.
void copyToOutputBuffer(std::string_view text, char* buffer, std::size_t size) noexcept;

// Keeps an operation's whole log, one CRLF-ended line at a time, and passes progress and
// questions on to `inner`.
class OutputLog : public archivers::OperationCallbacks {
 public:
  explicit OutputLog(archivers::OperationCallbacks& inner) : inner_(inner) {}
  void beginEntry(const std::string& name, std::uint64_t size) override { inner_.beginEntry(name, size); }
  bool progress(std::uint64_t done, std::uint64_t total) override { return inner_.progress(done, total); }
  archivers::OverwriteAnswer askOverwrite(const std::string& path) override { return inner_.askOverwrite(path); }
  void log(const std::string& line) override {
    text_ += line;
    text_ += "\r\n";
  }

  const std::string& text() const { return text_; }

 private:
  archivers::OperationCallbacks& inner_;
  std::string text_;
};

}  // namespace classic
