/*
 * Runs the POSIX file system object against real files in a temporary directory. The fixture makes
 * the directory before a test body and deletes it afterwards, so files from one test do not reach
 * the next. One test takes a file through create, write, truncate, close, stat and read; the other
 * covers times and listing.
 */
#include "archivers/core/file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/keldora-fs-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  std::string root_;
  std::unique_ptr<archivers::FileSystem> fs_ = archivers::makePosixFileSystem();
};

TEST_F(PosixFileSystemTest, WritesTruncatesAndReadsBack) {
  ASSERT_TRUE(fs_->makeDirectories(root_ + "\\a\\b"));
  // The name uses backslashes below a root with slashes, so create, stat and openRead must map it
  // to the same host path.
  std::string path = root_ + "\\a\\b\\f.bin";
  auto f = fs_->create(path);
  ASSERT_TRUE(f);
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(f->write(data, sizeof data));
  ASSERT_TRUE(f->truncate(3));
  ASSERT_TRUE(f->close());
  archivers::FileInfo info = fs_->stat(path);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_EQ(info.size, 3u);
  auto r = fs_->openRead(path);
  std::uint8_t back[8] = {};
  EXPECT_EQ(r->read(back, sizeof back), 3u);
  EXPECT_EQ(back[2], 3);
}

TEST_F(PosixFileSystemTest, KeepsTimesAndListsWithoutFollowingLinks) {
  std::string path = root_ + "/t";
  ASSERT_TRUE(fs_->create(path)->close());
  archivers::FileTimes times;
  times.lastWrite = archivers::fileTimeFromUnix(1000000000);
  ASSERT_TRUE(fs_->setTimes(path, times));
  EXPECT_EQ(fs_->stat(path).times.lastWrite, times.lastWrite);
  ASSERT_EQ(symlink("/etc", (root_ + "/link").c_str()), 0);
  std::vector<archivers::DirEntry> entries;
  ASSERT_TRUE(fs_->list(root_, entries));
  // Only t and link are expected: a listing with "." or ".." in it would give more than 2.
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e.info.isSymlink, e.name == "link");
}

}  // namespace
