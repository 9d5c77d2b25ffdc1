// Extraction and adding on a volume that fills up: the disk-full code, no partial file,
// and what was there before stays as it was.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <set>
#include <sstream>

#include "archivers/core/result_codes.h"
#include "archivers/unlha32/runner.h"
#include "archivers/unzip32/runner.h"
#include "tests/native/zip_archive/zip_builder.h"

namespace {

using archivers::File;
using archivers::FileSystem;

// The POSIX file system, with every file under `volume` counted against `limit` bytes: a
// write that would pass it fails as a full disk does.
class SmallVolume : public FileSystem {
 public:
  // The limit is fixed for the object's life. `volume` is compared as text with slashes, so it
  // must be given without backslashes.
  SmallVolume(std::string volume, std::uint64_t limit)
      : real_(archivers::makePosixFileSystem()), volume_(std::move(volume)), limit_(limit) {}

  std::unique_ptr<File> openRead(const std::string& p) override { return real_->openRead(p); }
  // Files opened for writing are wrapped; openRead hands out the real file, as reading takes no
  // space.
  std::unique_ptr<File> create(const std::string& p) override { return counted(p, real_->create(p)); }
  std::unique_ptr<File> openUpdate(const std::string& p) override { return counted(p, real_->openUpdate(p)); }
  archivers::FileInfo stat(const std::string& p) override { return real_->stat(p); }
  bool makeDirectories(const std::string& p) override { return real_->makeDirectories(p); }
  bool removeFile(const std::string& p) override { return real_->removeFile(p); }
  bool removeDirectory(const std::string& p) override { return real_->removeDirectory(p); }
  bool rename(const std::string& a, const std::string& b) override { return real_->rename(a, b); }
  bool setTimes(const std::string& p, const archivers::FileTimes& t) override { return real_->setTimes(p, t); }
  bool setAttributes(const std::string& p, std::uint32_t a) override { return real_->setAttributes(p, a); }
  bool list(const std::string& f, std::vector<archivers::DirEntry>& e) override { return real_->list(f, e); }

  // The usage is summed from the files on each call and not kept as a counter, so deletions,
  // renames and truncations need no bookkeeping.
  std::uint64_t used() {
    std::uint64_t total = 0;
    walk(volume_, total);
    return total;
  }

 private:
  // Holds a reference to the volume, which must therefore outlive the open files.
  class CountedFile : public File {
   public:
    CountedFile(SmallVolume& v, std::unique_ptr<File> f) : v_(v), f_(std::move(f)) {}
    std::size_t read(std::uint8_t* d, std::size_t n) override { return f_->read(d, n); }
    bool write(const std::uint8_t* s, std::size_t n) override {
      std::uint64_t at = f_->tell(), size = f_->size();
      // Overwriting takes no new space: at position 10 with 20 bytes to write and a size of 25,
      // growth is 5; a write that ends inside the file gives 0.
      std::uint64_t growth = at + n > size ? at + n - size : 0;
      // The check comes before the real write, so a refused write stores nothing, not even the
      // part that would still fit.
      if (v_.used() + growth > v_.limit_) {
        failure_ = archivers::IoFailure::diskFull;
        return false;
      }
      return f_->write(s, n);
    }
    archivers::IoFailure writeFailure() const override { return failure_; }
    std::uint64_t size() override { return f_->size(); }
    bool seek(std::uint64_t o) override { return f_->seek(o); }
    std::uint64_t tell() override { return f_->tell(); }
    bool truncate(std::uint64_t s) override { return f_->truncate(s); }
    bool close() override { return f_->close(); }

   private:
    SmallVolume& v_;
    std::unique_ptr<File> f_;
    // The start value stands for failures of the real file; diskFull is set only when the limit
    // refuses a write.
    archivers::IoFailure failure_ = archivers::IoFailure::other;
  };

  std::unique_ptr<File> counted(const std::string& p, std::unique_ptr<File> f) {
    std::string path = p;
    for (char& c : path) c = c == '\\' ? '/' : c;
    // A failed open stays null, so callers still see it. Paths elsewhere go through uncounted. The
    // slashes are made alike first because one command line below names the volume with a
    // backslash at its end.
    if (!f || path.rfind(volume_, 0) != 0) return f;
    return std::make_unique<CountedFile>(*this, std::move(f));
  }
  void walk(const std::string& folder, std::uint64_t& total) {
    std::vector<archivers::DirEntry> entries;
    real_->list(folder, entries);
    for (const auto& e : entries) {
      if (e.info.isDirectory) {
        walk(folder + "/" + e.name, total);
      } else {
        total += e.info.size;
      }
    }
  }

  std::unique_ptr<FileSystem> real_;
  std::string volume_;
  std::uint64_t limit_;
};

class Quiet : public archivers::OperationCallbacks {};

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  // An existing empty file gives an empty string; a file that cannot be opened gives the marker.
  return f ? s.str() : "<missing>";
}
void writeFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

std::string randomBytes(std::size_t n) {
  std::string s(n, '\0');
  unsigned x = 9;
  // The fixed start value makes calls of the same length return the same bytes. They hold little
  // repetition, which keeps 2 MiB from packing down below the 1 MiB limit.
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
  return s;
}

class FullVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/full_volume_XXXXXX";
    root_ = mkdtemp(tmpl);
    volume_ = root_ + "/volume";
    fs_ = std::make_unique<SmallVolume>(volume_, 1 << 20);
    fs_->makeDirectories(volume_);
    // Written beside the volume and not through fs_, so the 2 MiB source does not count against
    // the 1 MiB.
    writeFile(root_ + "/big.bin", randomBytes(2 << 20));
    writeFile(root_ + "/small.txt", "small");
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::int32_t unlha(const std::string& line) {
    Quiet quiet;
    unlha32::Environment env{*fs_, quiet, nullptr};
    return unlha32::runCommandLine(line, env);
  }
  std::int32_t unzip(const std::string& line) {
    Quiet quiet;
    unzip32::RunContext context{*fs_, quiet, nullptr};
    std::string log;
    return unzip32::runCommandLine(line, context, log);
  }
  std::set<std::string> namesInVolume() {
    std::vector<archivers::DirEntry> entries;
    fs_->list(volume_, entries);
    std::set<std::string> names;
    for (const auto& e : entries) names.insert(e.name);
    return names;
  }

  std::string root_, volume_;
  std::unique_ptr<SmallVolume> fs_;
};

TEST_F(FullVolume, ExtractionAndAddingGiveTheDiskFullCodeAndLoseNothing) {
  // The source archives are made outside the volume, where the limit does not apply.
  ASSERT_EQ(unlha("a -n " + root_ + "/big.lzh " + root_ + "/big.bin"), 0);
  ziptest::Member m;
  m.name = "big.bin";
  m.data = randomBytes(2 << 20);
  writeFile(root_ + "/big.zip", ziptest::buildZip({m}));
  ASSERT_EQ(unlha("a -n " + volume_ + "/small.lzh " + root_ + "/small.txt"), 0);
  const std::string archiveBefore = readFile(volume_ + "/small.lzh");
  writeFile(volume_ + "/big.bin", "the old big.bin");

  struct Case {
    const char* what;
    std::string line;
    bool zip;
  };
  const Case cases[] = {
      {"LZH extraction", "x -n -m1 " + root_ + "/big.lzh " + volume_ + "/out/", false},
      {"ZIP extraction over an existing file", "-o -qq " + root_ + "/big.zip " + volume_ + "\\", true},
      {"LZH add to an existing archive", "a -n " + volume_ + "/small.lzh " + root_ + "/big.bin", false},
      {"LZH add to a new archive", "a -n " + volume_ + "/new.lzh " + root_ + "/big.bin", false},
  };
  // The cases share one volume in turn, so a leftover from one would show in the checks of the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.zip ? unzip(c.line) : unlha(c.line), archivers::kErrorDiskSpace);
    // The folder out, made by the first case, is expected to stay; new.lzh and temporary names are
    // not.
    EXPECT_EQ(namesInVolume(), (std::set<std::string>{"big.bin", "out", "small.lzh"}));
    EXPECT_EQ(readFile(volume_ + "/big.bin"), "the old big.bin");
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary content.
    EXPECT_TRUE(readFile(volume_ + "/small.lzh") == archiveBefore);
    EXPECT_LT(fs_->used(), 64u << 10);  // nothing partial left behind
  }
}

}  // namespace
