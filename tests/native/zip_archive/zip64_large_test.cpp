// A ZIP64 archive with a member past 4 GiB and a member whose header lies past 4 GiB, made
// on the fly: the big member's bytes are never stored anywhere, the archive is a few header
// blocks around a run of zeros that the reader produces as it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "archivers/core/zip/decoders.h"
#include "archivers/core/zip/extract.h"
#include "zip_builder.h"

namespace {

using ziptest::put16;
using ziptest::put32;
using ziptest::put64;

// In 32 bits this would be cut down to 100, so a reader that drops the upper half reports a wildly
// different size instead of one that is nearly right.
constexpr std::uint64_t kBig = (4ull << 30) + 100;  // past what 32 bits hold

// head bytes, then `zeros` zero bytes, then tail bytes.
struct Layout {
  std::string head;
  std::uint64_t zeros = 0;
  std::string tail;
  std::uint64_t size() const { return head.size() + zeros + tail.size(); }
};

// Serves a Layout as a read-only file whose zeros are made up on each read. It keeps a reference,
// so the Layout must outlive each file opened on it.
class VirtualFile : public archivers::File {
 public:
  explicit VirtualFile(const Layout& l) : l_(l) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t done = 0;
    // Each pass serves one region only, so a read that crosses a border takes several. The head
    // built below is 57 bytes, so reading 100 bytes from offset 0 copies 57 from it and then fills
    // in 43 zeros. At the end of the layout the loop stops and the count comes back short.
    while (done < n && pos_ < l_.size()) {
      std::uint64_t p = pos_;
      std::size_t take;
      if (p < l_.head.size()) {
        // The minimum is taken in 64 bits because the zero run exceeds 32 bits. The result never
        // exceeds n - done, so storing it in a size_t loses nothing.
        take = std::min<std::uint64_t>(n - done, l_.head.size() - p);
        std::memcpy(dst + done, l_.head.data() + p, take);
      } else if (p < l_.head.size() + l_.zeros) {
        take = std::min<std::uint64_t>(n - done, l_.head.size() + l_.zeros - p);
        std::memset(dst + done, 0, take);
      } else {
        std::uint64_t t = p - l_.head.size() - l_.zeros;
        take = std::min<std::uint64_t>(n - done, l_.tail.size() - t);
        std::memcpy(dst + done, l_.tail.data() + t, take);
      }
      done += take;
      pos_ += take;
    }
    return done;
  }
  bool write(const std::uint8_t*, std::size_t) override { return false; }
  std::uint64_t size() override { return l_.size(); }
  // Any offset is accepted, even one past the end; the next read then returns 0.
  bool seek(std::uint64_t offset) override {
    pos_ = offset;
    return true;
  }
  std::uint64_t tell() override { return pos_; }
  bool truncate(std::uint64_t) override { return false; }
  bool close() override { return true; }

 private:
  const Layout& l_;
  std::uint64_t pos_ = 0;
};

// Counts what is written (and keeps small files) instead of touching the disk.
struct Sink : archivers::File {
  std::string kept;
  std::uint64_t written = 0;
  std::uint32_t crc = 0;
  std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
  bool write(const std::uint8_t* src, std::size_t n) override {
    // The limit is tested before the append and each append adds at most 4096 bytes, so kept stays
    // a prefix of the output and below 8 KiB even while gigabytes pass through.
    if (kept.size() < 4096) kept.append(reinterpret_cast<const char*>(src), std::min<std::size_t>(n, 4096));
    // The CRC is carried from one write to the next, so the result does not depend on how the
    // output is split into writes.
    crc = zip::crc32(crc, src, n);
    written += n;
    return true;
  }
  std::uint64_t size() override { return written; }
  bool seek(std::uint64_t) override { return false; }
  std::uint64_t tell() override { return written; }
  bool truncate(std::uint64_t) override { return false; }
  bool close() override { return true; }
};

// Holds what each created file received, keyed by its path. It lives outside the file system
// because the file objects are gone by the time the test looks.
struct Results {
  std::map<std::string, std::uint64_t> sizes;
  std::map<std::string, std::string> small;
  std::map<std::string, std::uint32_t> crcs;
};

class VirtualFs : public archivers::FileSystem {
 public:
  VirtualFs(const Layout& l, Results& r) : l_(l), r_(r) {}
  std::unique_ptr<archivers::File> openRead(const std::string& path) override {
    return path == "big.zip" ? std::make_unique<VirtualFile>(l_) : nullptr;
  }
  // The tallies reach Results only in the Recording's destructor, so they can be read once the
  // caller has let go of the file, not before.
  std::unique_ptr<archivers::File> create(const std::string& path) override {
    struct Recording : Sink {
      Results& r;
      std::string path;
      Recording(Results& res, std::string p) : r(res), path(std::move(p)) {}
      ~Recording() override {
        r.sizes[path] = written;
        r.small[path] = kept;
        r.crcs[path] = crc;
      }
    };
    return std::make_unique<Recording>(r_, path);
  }
  std::unique_ptr<archivers::File> openUpdate(const std::string&) override { return nullptr; }
  // Only the archive and the destination folder exist here. Other paths are reported as absent,
  // even after create() has been called for them.
  archivers::FileInfo stat(const std::string& path) override {
    archivers::FileInfo info;
    info.exists = path == "big.zip" || path == "out";
    info.isDirectory = path == "out";
    return info;
  }
  bool makeDirectories(const std::string&) override { return true; }
  // Erases just the size entry, which makes sizes the map that tells whether a file is still
  // there; small and crcs keep their old values.
  bool removeFile(const std::string& path) override { return r_.sizes.erase(path) > 0; }
  bool removeDirectory(const std::string&) override { return true; }
  bool rename(const std::string&, const std::string&) override { return false; }
  bool setTimes(const std::string&, const archivers::FileTimes&) override { return true; }
  bool setAttributes(const std::string&, std::uint32_t) override { return true; }
  bool list(const std::string&, std::vector<archivers::DirEntry>&) override { return false; }

 private:
  const Layout& l_;
  Results& r_;
};

// Feeds the zeros through a 1 MiB buffer, so kBig takes 4096 full rounds and a last one of 100
// bytes.
std::uint32_t crcOfZeros(std::uint64_t n) {
  std::vector<std::uint8_t> zeros(1 << 20);
  std::uint32_t crc = 0;
  while (n > 0) {
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, zeros.size()));
    crc = zip::crc32(crc, zeros.data(), take);
    n -= take;
  }
  return crc;
}

// Builds the head and tail around the zero run. Offsets are worked out from the sizes so far, so
// each must be taken before anything more is appended to the tail.
Layout makeArchive(std::uint32_t bigCrc) {
  Layout l;
  // Member 1: stored, its sizes only in the ZIP64 field.
  const std::string bigName = "big.bin";
  std::string& h = l.head;
  put32(h, 0x04034b50);
  put16(h, 45);
  put16(h, 0);
  put16(h, 0);
  put32(h, 0x5A216000);
  put32(h, bigCrc);
  // All ones in both 32-bit sizes tells the reader to take them from the ZIP64 extra field.
  put32(h, 0xFFFFFFFF);
  put32(h, 0xFFFFFFFF);
  put16(h, static_cast<std::uint32_t>(bigName.size()));
  // The extra field is 20 bytes: a 2-byte id, a 2-byte length and two 8-byte sizes.
  put16(h, 20);
  h += bigName;
  put16(h, 1);
  put16(h, 16);
  put64(h, kBig);
  put64(h, kBig);
  l.zeros = kBig;
  // Member 2: its local header starts past 4 GiB.
  const std::uint64_t secondAt = l.head.size() + kBig;
  const std::string tailName = "tail.txt", tailData = "tail";
  std::string& t = l.tail;
  put32(t, 0x04034b50);
  put16(t, 20);
  put16(t, 0);
  put16(t, 0);
  put32(t, 0x5A216000);
  put32(t, ziptest::crcOf(tailData));
  put32(t, static_cast<std::uint32_t>(tailData.size()));
  put32(t, static_cast<std::uint32_t>(tailData.size()));
  put16(t, static_cast<std::uint32_t>(tailName.size()));
  put16(t, 0);
  t += tailName + tailData;
  // At this point the tail holds only the second member, 30 + 8 + 4 = 42 bytes, so the directory
  // starts at 4294967495.
  const std::uint64_t cdAt = secondAt + t.size();
  std::string cd;
  auto central = [&](const std::string& name, std::uint32_t crc, std::uint32_t size32, std::uint32_t offset32,
                     const std::string& extra) {
    put32(cd, 0x02014b50);
    put16(cd, 45);
    put16(cd, 45);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0x5A216000);
    put32(cd, crc);
    put32(cd, size32);
    put32(cd, size32);
    put16(cd, static_cast<std::uint32_t>(name.size()));
    put16(cd, static_cast<std::uint32_t>(extra.size()));
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0);
    put32(cd, offset32);
    cd += name + extra;
  };
  // A ZIP64 field carries only the values whose 32-bit slots are all ones. The big member needs
  // its two sizes, since its offset is 0; the small one needs just its offset, hence a length of
  // 8.
  std::string bigExtra, tailExtra;
  put16(bigExtra, 1);
  put16(bigExtra, 16);
  put64(bigExtra, kBig);
  put64(bigExtra, kBig);
  put16(tailExtra, 1);
  put16(tailExtra, 8);
  put64(tailExtra, secondAt);
  central(bigName, bigCrc, 0xFFFFFFFF, 0, bigExtra);
  central(tailName, ziptest::crcOf(tailData), static_cast<std::uint32_t>(tailData.size()), 0xFFFFFFFF, tailExtra);
  t += cd;
  const std::uint64_t end64At = cdAt + cd.size();
  put32(t, 0x06064b50);
  // The record's length leaves out the signature and this field itself: 56 - 12 = 44.
  put64(t, 44);
  put16(t, 45);
  put16(t, 45);
  put32(t, 0);
  put32(t, 0);
  put64(t, 2);
  put64(t, 2);
  put64(t, cd.size());
  put64(t, cdAt);
  put32(t, 0x07064b50);
  put32(t, 0);
  put64(t, end64At);
  put32(t, 1);
  put32(t, 0x06054b50);
  put16(t, 0);
  put16(t, 0);
  // The counts, size and offset of the classic end record are all ones too, which sends the reader
  // through the locator to the ZIP64 end record.
  put16(t, 0xFFFF);
  put16(t, 0xFFFF);
  put32(t, 0xFFFFFFFF);
  put32(t, 0xFFFFFFFF);
  put16(t, 0);
  return l;
}

class Quiet : public archivers::OperationCallbacks {};

TEST(Zip64, MembersPastFourGibibytes) {
  const std::uint32_t crc = crcOfZeros(kBig);
  Layout layout = makeArchive(crc);
  Results results;
  VirtualFs fsys(layout, results);
  zip::ExtractOptions options;
  options.destination = "out";
  Quiet cb;
  zip::ExtractReport report = zip::extractArchive(fsys, "big.zip", options, cb);
  EXPECT_EQ(report.result, 0);
  EXPECT_EQ(report.done, 2u);
  // Indexing the map gives 0 for a file that was never recorded, so a missing member fails the
  // comparison instead of throwing.
  EXPECT_EQ(results.sizes["out/big.bin"], kBig);
  EXPECT_EQ(results.crcs["out/big.bin"], crc);
  EXPECT_EQ(results.small["out/tail.txt"], "tail");

  // Declaring one byte less than the data holds is caught at the limit, not after it.
  Layout shorter = makeArchive(crc);
  // The two sizes are the last 16 bytes of the head, low byte first. Taking 1 from the bytes at 41
  // and 49 turns 100 into 99, so both local sizes become kBig - 1 while the directory still says
  // kBig. No borrow is needed because the low byte is not 0.
  std::size_t at = shorter.head.size() - 16;  // the local ZIP64 sizes
  for (std::size_t k : {at, at + 8}) shorter.head[k] = static_cast<char>(static_cast<unsigned char>(shorter.head[k]) - 1);
  Results r2;
  VirtualFs fs2(shorter, r2);
  zip::extractArchive(fs2, "big.zip", options, cb);
  EXPECT_EQ(r2.sizes.count("out/big.bin"), 0u) << "the local header disagrees with the directory: rejected";
}

}  // namespace
