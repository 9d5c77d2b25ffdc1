// Decoder throughput and peak memory against zlib, libbz2 and the Debian peers, in one run.
//
//   zip_codec_bench [work folder]
//
// Builds a ~100 MiB file of mixed text and binaries from the system's own files, packs it with
// zip (deflate), 7z (deflate64) and zip -Z bzip2, and times one extraction of each to nowhere:
// our decoders and the reference libraries each in a fresh process of this program, and
// `unzip -p`, `bsdtar -xOf`, `7z x -so`. Best of three; ratios are peer time / our time.
#include <bzlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archivers/core/zip/decoders.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kCorpusSize = 100ull << 20;

// Works on a descriptor that is already open and positioned, and leaves closing it to others.
class FdReader : public base::ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  // Repeats short reads until n bytes are there, so a smaller count means the end of the file or
  // an error. It knows nothing of the member's end: near it, the buffer may also hold archive
  // bytes that follow the packed data.
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = ::read(fd_, dst + done, n - done);
      if (got <= 0) {
        failed_ = got < 0;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }
  bool failed() const override { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// Counts the bytes it drops; decodeMode() compares the total with the size in the archive.
class NullWriter : public base::ByteWriter {
 public:
  bool write(const std::uint8_t*, std::size_t n) override {
    total += n;
    return true;
  }
  std::uint64_t total = 0;
};

// Reads the bytes 50 4B 05 06 as 0x06054b50. The top byte is cast first, as shifting a value of
// 0x80 or more by 24 would run into the sign bit of an int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Entry {
  unsigned method = 0;
  std::uint64_t offset = 0, packed = 0, size = 0;
  std::uint32_t crc = 0;
};

// The one entry of a small archive made by the tools (sizes may sit in the ZIP64 extra field).
bool findEntry(const std::string& path, Entry& e) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  fstat(fd, &st);
  // The end record takes 22 bytes and may be followed by a comment of up to 65535, so 70000 bytes
  // are enough to contain it wherever it starts.
  std::size_t tail = static_cast<std::size_t>(std::min<off_t>(st.st_size, 70000));
  std::vector<std::uint8_t> t(tail);
  pread(fd, t.data(), tail, st.st_size - static_cast<off_t>(tail));
  // The search runs backwards from the last place where the record fits, which is where it lies
  // when the archive has no comment.
  std::size_t i = tail - 22;
  while (i > 0 && le32(&t[i]) != 0x06054b50) --i;
  std::uint64_t cdOffset = le32(&t[i + 16]);
  // The central directory of one entry is small; read it whole.
  std::vector<std::uint8_t> cd(4096);
  std::uint64_t cdAt = cdOffset;
  if (cdOffset == 0xFFFFFFFF) {  // ZIP64: the end record locator precedes the end record
    std::uint64_t eocd64 = 0;
    // The locator takes the 20 bytes just before the end record and holds the offset of the ZIP64
    // end record at its byte 8. The 8-byte values are copied as they lie, which needs a
    // little-endian machine.
    std::memcpy(&eocd64, &t[i - 20 + 8], 8);
    std::vector<std::uint8_t> e64(56);
    pread(fd, e64.data(), 56, static_cast<off_t>(eocd64));
    std::memcpy(&cdAt, &e64[48], 8);
  }
  pread(fd, cd.data(), cd.size(), static_cast<off_t>(cdAt));
  // The positions are those of a central directory header: method at 10, CRC at 16, sizes at 20
  // and 24, name and extra lengths at 28 and 30, local header offset at 42.
  e.method = le16(&cd[10]);
  e.crc = le32(&cd[16]);
  e.packed = le32(&cd[20]);
  e.size = le32(&cd[24]);
  std::uint64_t local = le32(&cd[42]);
  std::size_t nameLen = le16(&cd[28]), extraLen = le16(&cd[30]);
  // Walks the extra records, each an id and a length of two bytes and then the data, starting
  // after the 46 fixed bytes and the name.
  for (std::size_t x = 46 + nameLen; x + 4 <= 46 + nameLen + extraLen;) {
    unsigned id = le16(&cd[x]), len = le16(&cd[x + 2]);
    if (id == 1) {
      std::size_t q = x + 4;
      // The ZIP64 record holds only the fields that are 0xFFFFFFFF in the header, in this fixed
      // order. q therefore moves on only past a value that was there: if only the packed size is
      // too large, it is the first value.
      if (e.size == 0xFFFFFFFF) std::memcpy(&e.size, &cd[q], 8), q += 8;
      if (e.packed == 0xFFFFFFFF) std::memcpy(&e.packed, &cd[q], 8), q += 8;
      if (local == 0xFFFFFFFF) std::memcpy(&local, &cd[q], 8);
    }
    x += 4 + len;
  }
  std::uint8_t lh[30];
  pread(fd, lh, 30, static_cast<off_t>(local));
  // Name and extra lengths are read from the local header again, since its extra field may differ
  // from the central one. A header at 0 with a 9-byte name and 28 extra bytes puts the data at 67.
  e.offset = local + 30 + le16(lh + 26) + le16(lh + 28);
  ::close(fd);
  return true;
}

// --- the measured side: one decode in this process, then exit -------------------------------

int decodeMode(const std::string& mode, const std::string& zipPath) {
  Entry e;
  if (!findEntry(zipPath, e)) return 2;
  int fd = ::open(zipPath.c_str(), O_RDONLY);
  lseek(fd, static_cast<off_t>(e.offset), SEEK_SET);
  FdReader reader(fd);
  NullWriter out;
  std::uint32_t crc = 0;
  if (mode == "ours") {
    zip::DecodeResult r;
    // In ZIP, method 8 is deflate, 9 is deflate64 and 12 is bzip2. The first two share one
    // function, told apart by its last argument.
    if (e.method == 8 || e.method == 9) r = zip::inflate(reader, e.packed, out, e.size, e.method == 9);
    else if (e.method == 12) r = zip::bunzip2(reader, e.packed, out, e.size);
    else return 3;
    if (r.status != zip::DecodeStatus::ok) return 4;
    crc = r.crc32;
  } else if (mode == "zlib") {
    std::vector<std::uint8_t> in(1 << 17), buf(1 << 20);
    z_stream s{};
    // The negative window size asks for raw deflate with a 32 KiB window, since a ZIP member
    // carries no zlib header or checksum.
    inflateInit2(&s, -15);
    int rc = Z_OK;
    // Runs until inflate reports the end of the stream or an error. The stream marks its own end,
    // so the packed size is not needed. Input is refilled only when used up, while the output
    // buffer is emptied after each call.
    while (rc == Z_OK) {
      if (s.avail_in == 0) {
        s.avail_in = static_cast<uInt>(reader.read(in.data(), in.size()));
        s.next_in = in.data();
      }
      s.next_out = buf.data();
      s.avail_out = static_cast<uInt>(buf.size());
      rc = inflate(&s, Z_NO_FLUSH);
      crc = static_cast<std::uint32_t>(::crc32(crc, buf.data(), static_cast<uInt>(buf.size() - s.avail_out)));
      out.total += buf.size() - s.avail_out;
    }
    inflateEnd(&s);
  } else if (mode == "libbz2") {
    std::vector<char> in(1 << 17), buf(1 << 20);
    bz_stream s{};
    BZ2_bzDecompressInit(&s, 0, 0);
    int rc = BZ_OK;
    while (rc == BZ_OK) {
      if (s.avail_in == 0) {
        s.avail_in = static_cast<unsigned>(reader.read(reinterpret_cast<std::uint8_t*>(in.data()), in.size()));
        s.next_in = in.data();
      }
      s.next_out = buf.data();
      s.avail_out = static_cast<unsigned>(buf.size());
      rc = BZ2_bzDecompress(&s);
      std::size_t got = buf.size() - s.avail_out;
      // zlib's CRC serves here too, because ZIP stores the same CRC-32 for every method, apart
      // from the checksums inside the bzip2 stream.
      crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<Bytef*>(buf.data()), static_cast<uInt>(got)));
      out.total += got;
    }
    BZ2_bzDecompressEnd(&s);
  } else {
    return 2;
  }
  // A decoder that stops early is caught here even if it reported no error, so a fast but wrong
  // run cannot enter the table.
  return (crc == e.crc && out.total == e.size) ? 0 : 5;
}

// --- the driver ------------------------------------------------------------------------------

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  bool ok = false;
};

// fork, not vfork: a vfork child would carry this process's peak memory into its own figure.
Run spawn(const std::vector<std::string>& argv) {
  // Built before the timer starts and before the fork, so preparing the arguments is not measured.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  // Gives the usage of this one child; the total over all children would carry the highest peak of
  // earlier runs along.
  wait4(pid, &status, 0, &ru);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = ru.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Returns the fastest of three runs, or the first failed one at once, so a decoder that fails once
// is shown as failed.
Run best(const std::vector<std::string>& argv) {
  Run b;
  for (int i = 0; i < 3; ++i) {
    Run r = spawn(argv);
    if (!r.ok) return r;
    if (!b.ok || r.seconds < b.seconds) b = r;
  }
  return b;
}

bool textLike(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".pm" || ext == ".py" || ext == ".txt" || ext == ".pl" ||
         ext == ".html" || ext == ".xml" || ext == ".c";
}

// About 60% text and 40% binaries, in a fixed order so that runs on one system compare.
bool buildCorpus(const std::string& path) {
  // A corpus of the exact size is taken as finished and used again, which saves the search through
  // the system folders.
  if (fs::exists(path) && fs::file_size(path) == kCorpusSize) return true;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::uint64_t total = 0;
  // The limit applies to the whole output and not to one root: each call goes on from the total
  // reached so far and does nothing more once the limit is met.
  auto add = [&](const char* root, bool wantText, std::uint64_t until) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // is_regular_file follows links, so links are excluded separately; otherwise a file could
      // enter the corpus under several names.
      if (it->is_regular_file(ec) && !it->is_symlink(ec) && textLike(it->path()) == wantText) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<char> buf(1 << 16);
    for (auto& f : files) {
      std::FILE* in = std::fopen(f.c_str(), "rb");
      if (!in) continue;
      std::size_t n;
      while (total < until && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        // Cuts the last block so that the total lands exactly on the limit: with 600 bytes to go,
        // a block of 65536 is cut to 600.
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, until - total));
        std::fwrite(buf.data(), 1, n, out);
        total += n;
      }
      std::fclose(in);
      if (total >= until) break;
    }
  };
  // Text stops at 62914560 bytes, and the next loop fills up to 104857600. If the system has too
  // little text, binaries take its place.
  for (const char* root : {"/usr/include", "/usr/share", "/usr/lib"}) add(root, true, kCorpusSize * 6 / 10);
  for (const char* root : {"/usr/bin", "/usr/lib", "/usr/libexec"}) add(root, false, kCorpusSize);
  std::fclose(out);
  return total == kCorpusSize;
}

bool shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Throughput is in units of 10^6 bytes and memory in MiB. The last column is this run's time over
// ours, so 1.0 s against 0.5 s prints 2.00x, and our own row prints 1.00x.
void row(const char* what, const Run& r, double ours, std::uint64_t size) {
  if (!r.ok) {
    std::printf("  %-22s   failed (unsupported or error)\n", what);
    return;
  }
  std::printf("  %-22s %8.3f s %8.0f MB/s %8.1f MiB   %5.2fx\n", what, r.seconds, size / r.seconds / 1e6,
              r.maxRssKb / 1024.0, r.seconds / ours);
}


struct Archive {
  const char* name;
  const char* file;
  const char* make;       // run in the work folder
  const char* reference;  // in-process library to compare with
};

// The reference name is also the mode word passed to --decode, so it must match one that
// decodeMode() knows. Deflate64 has none, as zlib's inflate does not decode it, and its reference
// row is left out.
const Archive kArchives[] = {
    {"deflate (zip -6)", "deflate.zip", "zip -q -6 deflate.zip mixed.bin", "zlib"},
    {"deflate64 (7z)", "deflate64.zip", "7z a -tzip -mm=Deflate64 -mx=5 deflate64.zip mixed.bin >/dev/null", nullptr},
    {"bzip2 (zip -Z bzip2)", "bzip2.zip", "zip -q -Z bzip2 bzip2.zip mixed.bin", "libbz2"},
};

// Runs in a child of its own, so that the measuring process stays small.
int prepare(const fs::path& work) {
  fs::create_directories(work);
  if (!buildCorpus((work / "mixed.bin").string())) {
    std::fprintf(stderr, "could not build the corpus in %s\n", work.c_str());
    return 1;
  }
  for (auto& a : kArchives)
    if (!fs::exists(work / a.file) && !shell("cd '" + work.string() + "' && " + a.make)) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // These two modes are how the program calls itself, and they must be recognised before the
  // argument is taken for a work folder.
  if (argc == 4 && std::string(argv[1]) == "--decode") return decodeMode(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--prepare") return prepare(argv[2]);

  std::string self = fs::canonical("/proc/self/exe").string();
  fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "keldora_zip_codec_bench";
  // spawn() sends the child's messages to /dev/null, so the failure has to be reported again here.
  if (!spawn({self, "--prepare", work.string()}).ok) {
    std::fprintf(stderr, "could not prepare the corpus and archives in %s\n", work.c_str());
    return 1;
  }
  std::printf("corpus: %s, %llu bytes (60%% text, 40%% binaries)\n", (work / "mixed.bin").c_str(),
              static_cast<unsigned long long>(kCorpusSize));
  std::printf("peak RSS of a process that does nothing (the floor of every figure): %.1f MiB\n",
              spawn({"true"}).maxRssKb / 1024.0);
  for (auto& a : kArchives) {
    std::string path = (work / a.file).string();
    Entry e;
    findEntry(path, e);
    std::printf("\n%s: %llu -> %llu bytes, method %u\n", a.name, static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.packed), e.method);
    std::printf("  %-22s %10s %13s %12s   %s\n", "decoder", "time", "throughput", "peak RSS", "ours faster by");
    // Measured before the peers because each row is printed relative to this time. If it fails
    // there is nothing to compare with, and the loop goes on to the next archive.
    Run ours = best({self, "--decode", "ours", path});
    if (!ours.ok) {
      std::printf("  ours failed\n");
      continue;
    }
    row("ours", ours, ours.seconds, e.size);
    if (a.reference) row(a.reference, best({self, "--decode", a.reference, path}), ours.seconds, e.size);
    row("unzip -p", best({"unzip", "-p", path}), ours.seconds, e.size);
    row("bsdtar -xOf", best({"bsdtar", "-xOf", path}), ours.seconds, e.size);
    row("7z x -so", best({"7z", "x", "-so", path}), ours.seconds, e.size);
  }
  return 0;
}
