// The classic result codes: a text for each, and which one an operation reports.
#include "archivers/core/result_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace archivers;

TEST(ResultCodes, EveryCodeHasItsOwnText) {
  std::set<std::string> seen;
  for (std::int32_t code = kErrorDiskSpace; code <= kErrorHdrNoName; ++code) {
    std::string text = resultCodeText(code);
    EXPECT_NE(text, "warning") << std::hex << code;
    EXPECT_NE(text, "error") << std::hex << code;
    EXPECT_TRUE(seen.insert(text).second) << "the same text twice: " << text;
  }
  EXPECT_STREQ(resultCodeText(0x9000), "error");
}

TEST(ResultCodes, TheMoreSevereCodeIsKept) {
  struct {
    std::int32_t kept, met, expected;
  } cases[] = {
      {kOk, kOk, kOk},
      {kOk, kErrorNotExist, kErrorNotExist},                    // a warning beats success
      {kErrorNotExist, kErrorFileCrc, kErrorNotExist},          // of two warnings the first stays
      {kErrorNotExist, kErrorCannotWrite, kErrorCannotWrite},   // an error beats a warning
      {kErrorCannotWrite, kErrorNotExist, kErrorCannotWrite},
      {kErrorCannotWrite, kErrorBrokenData, kErrorCannotWrite},  // of two errors the first stays
      {kErrorFileCrc, kOk, kErrorFileCrc},
  };
  for (const auto& c : cases) EXPECT_EQ(moreSevere(c.kept, c.met), c.expected) << std::hex << c.kept << " " << c.met;
}

}  // namespace
