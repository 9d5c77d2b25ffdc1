#include "archiver/ExtractCommands.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtractCommands, QuoteTheArchiveAndTheDestination) {
  EXPECT_EQ(archiver::extractLzhCommand("C:\\dl\\photos.lzh", "C:\\out\\"), "x \"C:\\dl\\photos.lzh\" \"C:\\out\\\"");
  EXPECT_EQ(archiver::extractZipCommand("C:\\dl\\photos.zip", "C:\\out\\"), "\"C:\\dl\\photos.zip\" \"C:\\out\\\"");
  // A drive root keeps its one backslash; names with blanks and 0x5C trail bytes stay whole.
  EXPECT_EQ(archiver::extractLzhCommand("D:\\my files\\\x95\x5C.lzh", "C:\\"),
            "x \"D:\\my files\\\x95\x5C.lzh\" \"C:\\\"");
}

}  // namespace
