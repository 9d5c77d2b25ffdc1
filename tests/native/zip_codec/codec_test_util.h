#pragma once
// Helpers of the decoder tests: reference compressors, generated data, a bit writer for hand-made
// deflate streams, and readers/writers that fail on purpose.
#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "archivers/core/zip/decoders.h"
#include "base/byte_stream.h"

namespace zip_test {

using Bytes = std::vector<std::uint8_t>;

// Raw deflate (no zlib header) made by zlib.
inline Bytes zlibDeflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&s, data.size()) + 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&s, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? s.total_out : 0);
  deflateEnd(&s);
  return out;
}

struct ZlibResult {
  bool accepted = false;  // reached the end of the stream
  Bytes out;
};

// zlib's verdict on a raw deflate stream, output capped at `cap` bytes.
inline ZlibResult zlibInflate(const Bytes& in, std::size_t cap) {
  ZlibResult r;
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  std::uint8_t buf[65536];
  for (;;) {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    int rc = inflate(&s, Z_NO_FLUSH);
    std::size_t got = sizeof buf - s.avail_out;
    r.out.insert(r.out.end(), buf, buf + got);
    if (r.out.size() > cap) {
      r.out.resize(cap + 1);
      break;
    }
    if (rc == Z_STREAM_END) {
      r.accepted = true;
      break;
    }
    if (rc != Z_OK) break;
    if (got == 0 && s.avail_in == 0) break;
  }
  inflateEnd(&s);
  return r;
}

inline Bytes bzip2Compress(const Bytes& data, int level) {
  unsigned int len = static_cast<unsigned int>(data.size() + data.size() / 50 + 1024);
  Bytes out(len);
  int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                                    const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                    static_cast<unsigned int>(data.size()), level, 0, 0);
  out.resize(rc == BZ_OK ? len : 0);
  return out;
}

// Text-like data with some binary noise: compresses like real files do.
inline Bytes mixedData(std::size_t n, unsigned seed) {
  static const char* words[] = {"the ", "archive ", "folder ", "entry ", "size ", "zip ", "data ", "\r\n",
                                "window ", "match ", "length ", "0x1F ", "{ ", "} ", "return ", "static "};
  std::mt19937 rng(seed);
  Bytes v;
  v.reserve(n + 16);
  while (v.size() < n) {
    if (rng() % 16 == 0) {
      for (int i = 0; i < 12; ++i) v.push_back(static_cast<std::uint8_t>(rng()));
    } else {
      const char* w = words[rng() % 16];
      while (*w) v.push_back(static_cast<std::uint8_t>(*w++));
    }
  }
  v.resize(n);
  return v;
}

inline Bytes randomData(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Bits in deflate's order (least significant first); Huffman codes are written reversed by the caller.
class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      if (count_ == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(1u << count_);
      count_ = (count_ + 1) & 7;
    }
  }
  // A Huffman code, most significant bit first as deflate sends it.
  void code(std::uint32_t code, unsigned n) {
    for (unsigned i = n; i-- > 0;) bits((code >> i) & 1, 1);
  }
  void align() { count_ = 0; }
  Bytes bytes;

 private:
  unsigned count_ = 0;
};

// Fixed Huffman codes of deflate.
inline void fixedLiteral(BitWriter& w, unsigned sym) {
  if (sym < 144) w.code(0x30 + sym, 8);
  else if (sym < 256) w.code(0x190 + sym - 144, 9);
  else if (sym < 280) w.code(sym - 256, 7);
  else w.code(0xC0 + sym - 280, 8);
}

inline void fixedDistance(BitWriter& w, unsigned code) { w.code(code, 5); }

// Runs a decoder over `in` with a memory reader and writer.
struct Decoded {
  zip::DecodeResult result;
  Bytes out;
};

inline Decoded runInflate(const Bytes& in, std::uint64_t limit, bool deflate64) {
  base::MemoryReader r(in);
  base::VectorWriter w;
  Decoded d;
  d.result = zip::inflate(r, in.size(), w, limit, deflate64);
  d.out = std::move(w.bytes);
  return d;
}

inline Decoded runBunzip2(const Bytes& in, std::uint64_t limit) {
  base::MemoryReader r(in);
  base::VectorWriter w;
  Decoded d;
  d.result = zip::bunzip2(r, in.size(), w, limit);
  d.out = std::move(w.bytes);
  return d;
}

// A reader that reports an I/O error after `okBytes`.
class FailingReader : public base::ByteReader {
 public:
  FailingReader(const Bytes& data, std::size_t okBytes) : data_(data), ok_(okBytes) {}
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t left = ok_ - pos_;
    if (n > left) n = left;
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(pos_), data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n), dst);
    pos_ += n;
    if (n == 0) failed_ = true;
    return n;
  }
  bool failed() const override { return failed_ || pos_ == ok_; }

 private:
  const Bytes& data_;
  std::size_t ok_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// A writer that refuses once it has taken `capacity` bytes (a full disk).
class FullDiskWriter : public base::ByteWriter {
 public:
  explicit FullDiskWriter(std::size_t capacity) : capacity_(capacity) {}
  bool write(const std::uint8_t*, std::size_t n) override {
    if (n > capacity_ - taken_) return false;
    taken_ += n;
    return true;
  }

 private:
  std::size_t capacity_;
  std::size_t taken_ = 0;
};

inline std::string tempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/keldora_zip_codec_" + std::to_string(::getpid()) + "_" + name;
}

inline void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// The compressed data and method of the first entry of a small ZIP file (through its central directory).
struct RawEntry {
  unsigned method = 0;
  Bytes data;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

inline bool firstZipEntry(const Bytes& zipFile, RawEntry& e) {
  if (zipFile.size() < 22) return false;
  std::size_t eocd = zipFile.size() - 22;
  while (eocd > 0 && le32(zipFile, eocd) != 0x06054b50) --eocd;
  if (le32(zipFile, eocd) != 0x06054b50) return false;
  std::size_t cd = le32(zipFile, eocd + 16);
  if (cd + 46 > zipFile.size() || le32(zipFile, cd) != 0x02014b50) return false;
  e.method = le16(zipFile, cd + 10);
  e.crc = le32(zipFile, cd + 16);
  std::size_t packed = le32(zipFile, cd + 20);
  e.size = le32(zipFile, cd + 24);
  std::size_t local = le32(zipFile, cd + 42);
  std::size_t start = local + 30 + le16(zipFile, local + 26) + le16(zipFile, local + 28);
  if (start + packed > zipFile.size()) return false;
  e.data.assign(zipFile.begin() + static_cast<std::ptrdiff_t>(start),
                zipFile.begin() + static_cast<std::ptrdiff_t>(start + packed));
  return true;
}

// Compresses `data` with the 7z tool into a one-entry ZIP in the given method ("Deflate64", "Deflate").
inline bool sevenZipEntry(const Bytes& data, const std::string& method, const std::string& tag, RawEntry& e) {
  std::string src = tempPath(tag + ".bin"), zipPath = tempPath(tag + ".zip");
  writeFile(src, data);
  std::remove(zipPath.c_str());
  std::string cmd = "7z a -tzip -mm=" + method + " -mx=9 '" + zipPath + "' '" + src + "' >/dev/null 2>&1";
  bool ok = std::system(cmd.c_str()) == 0 && firstZipEntry(readFile(zipPath), e);
  std::remove(src.c_str());
  std::remove(zipPath.c_str());
  return ok;
}

}  // namespace zip_test

namespace zip_test {

// Canonical Huffman codes (most significant bit first) for the given lengths.
inline std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lens) {
  unsigned count[16] = {};
  for (auto l : lens) ++count[l];
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lens.size());
  for (std::size_t i = 0; i < lens.size(); ++i)
    if (lens[i]) codes[i] = next[lens[i]]++;
  return codes;
}

// A dynamic block header whose code-length code gives symbols 0..15 four bits each.
struct DynamicBlock {
  std::vector<std::uint8_t> lit, dist;
  std::vector<std::uint32_t> litCodes, distCodes;
  void writeHeader(BitWriter& w, bool final) {
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.bits(final ? 1 : 0, 1);
    w.bits(2, 2);
    w.bits(static_cast<std::uint32_t>(lit.size() - 257), 5);
    w.bits(static_cast<std::uint32_t>(dist.size() - 1), 5);
    w.bits(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i) w.bits(order[i] < 16 ? 4 : 0, 3);
    for (auto l : lit) w.code(l, 4);
    for (auto l : dist) w.code(l, 4);
    litCodes = canonicalCodes(lit);
    distCodes = canonicalCodes(dist);
  }
  void literal(BitWriter& w, unsigned sym) { w.code(litCodes[sym], lit[sym]); }
  void distance(BitWriter& w, unsigned sym) { w.code(distCodes[sym], dist[sym]); }
};

}  // namespace zip_test
