// Codec benchmark. Generates the corpus (16 MiB of text, 16 MiB of binaries unless --mib says
// otherwise), then measures, each in a fresh child process so that its peak RSS is the
// codec's own: our encoder per method and effort, our decoder on our streams and on jlha's,
// and jlha, lhasa, bsdtar and 7z on the same data. Prints a table and the target ratios.
//
//   lzh_codec_bench [--mib N] [--dir DIR] [--no-peers]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "archivers/core/lzh/codec.h"
#include "corpus.h"

namespace {

// Owns the descriptor it opens. The constructor does not report a failed open: read() then returns
// 0, and failed() returns true.
class FileReader : public base::ByteReader {
 public:
  FileReader(const char* path, std::uint64_t offset) : fd_(open(path, O_RDONLY)) {
    if (fd_ >= 0) lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
  }
  ~FileReader() override {
    if (fd_ >= 0) close(fd_);
  }
  // One system read may return less than was asked for, so the loop goes on until n bytes are
  // there. A count below n therefore means the end of the file or an error, and failed() tells
  // which: k is 0 at the end and negative on an error.
  std::size_t read(std::uint8_t* dst, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t k = ::read(fd_, dst + done, n - done);
      if (k <= 0) {
        failed_ = k < 0;
        break;
      }
      done += static_cast<std::size_t>(k);
    }
    return done;
  }
  bool failed() const override { return failed_ || fd_ < 0; }

 private:
  int fd_;
  bool failed_ = false;
};

class FileWriter : public base::ByteWriter {
 public:
  explicit FileWriter(const char* path) : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~FileWriter() override {
    if (fd_ >= 0) close(fd_);
  }
  // Writes everything or returns false, looping because the system may accept only part of a
  // block. If the constructor's open failed, the first write that is not empty returns false.
  bool write(const std::uint8_t* src, std::size_t n) override {
    while (n) {
      ssize_t k = ::write(fd_, src, n);
      if (k <= 0) return false;
      src += k;
      n -= static_cast<std::size_t>(k);
    }
    return true;
  }

 private:
  int fd_;
};

// Drops the decoded bytes, so the time of a decode run holds no output cost.
class NullWriter : public base::ByteWriter {
 public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
};

// Gives 0 for an empty file and also for one that cannot be examined.
std::uint64_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The offset counts from the start of the archive to the member's packed data, and the sizes are
// in bytes. child() takes the same three numbers as its last arguments for dec.
struct MemberInfo {
  std::string method;
  std::uint64_t offset = 0, packed = 0, original = 0;
};

// Just enough of a level-2 header (what the peers are asked to write here).
bool readMember(const std::string& archive, MemberInfo* m) {
  std::FILE* f = std::fopen(archive.c_str(), "rb");
  if (!f) return false;
  std::uint8_t h[24];
  // Byte 20 of an LHA header holds the header level. The positions read below are those of level
  // 2, so another level, or a file shorter than 24 bytes, is refused.
  bool ok = std::fread(h, 1, sizeof h, f) == sizeof h && h[20] == 2;
  std::fclose(f);
  if (!ok) return false;
  // Each byte is widened before its shift, so a top byte of 0x80 or more cannot reach a sign bit.
  auto le = [&](int at) { return std::uint64_t(h[at]) | (std::uint64_t(h[at + 1]) << 8) | (std::uint64_t(h[at + 2]) << 16) | (std::uint64_t(h[at + 3]) << 24); };
  m->method.assign(reinterpret_cast<char*>(h) + 2, 5);
  // At level 2 the first two bytes give the length of the whole header, extended headers included,
  // which is also where the first member's data begins: 0x35 0x00 means offset 53.
  m->offset = h[0] | (h[1] << 8);
  m->packed = le(7);
  m->original = le(11);
  return true;
}

// Child side: one codec run, timed; prints "seconds packedSize".
int child(int argc, char** argv) {
  // Both operations share argv[2] to argv[5]: operation, method, effort and input path. enc adds
  // an output path, which makes seven with the program name and --child; dec adds offset, packed
  // size and original size, which makes nine.
  if (argc < 7) return 2;
  std::string op = argv[2];
  lzh::Method method = lzh::methodFromId(argv[3]);
  // Any word but "max" selects the fast effort. A dec run passes "x" here, since the decoder is
  // not given the effort.
  lzh::Effort effort = std::strcmp(argv[4], "max") == 0 ? lzh::Effort::maximum : lzh::Effort::fast;
  auto t0 = std::chrono::steady_clock::now();
  std::uint64_t size = 0;
  if (op == "enc") {
    // Reader and writer are local to this block, so closing the output file still falls inside the
    // measured time.
    FileReader in(argv[5], 0);
    FileWriter out(argv[6]);
    lzh::EncodeResult r = lzh::encode(method, effort, in, out);
    if (r.status != lzh::CodecStatus::ok) return 3;
    size = r.packedSize;
  } else {
    // dec: input offset packed original
    if (argc < 9) return 2;
    FileReader in(argv[5], std::strtoull(argv[6], nullptr, 10));
    NullWriter out;
    std::uint16_t crc = 0;
    if (lzh::decode(method, in, std::strtoull(argv[7], nullptr, 10), std::strtoull(argv[8], nullptr, 10), out, &crc) !=
        lzh::CodecStatus::ok)
      return 3;
    size = std::strtoull(argv[8], nullptr, 10);
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // spawn() parses this line with sscanf, so the two formats have to change together.
  std::printf("%.6f %llu\n", s, static_cast<unsigned long long>(size));
  return 0;
}

// The value is the size printed by our own child and stays 0 for other programs. rssKiB relies on
// Linux reporting ru_maxrss in KiB.
struct RunResult {
  bool ok = false;
  double seconds = 0;  // wall clock
  double cpu = 0;      // user + system, all threads
  std::uint64_t value = 0;
  long rssKiB = 0;
};

// Runs argv, timing it from outside (process start included, as for the peers); our own
// child also prints its packed size, which `withValue` reads.
RunResult spawn(const std::vector<std::string>& args, bool withValue) {
  RunResult r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The child's standard output becomes the pipe, which is how its result line reaches the
    // parent. execv does not search PATH, so the first argument must be a path to the program; if
    // it cannot be started, the child exits with 127 and counts as failed.
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    std::vector<char*> av;
    for (const std::string& a : args) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    execv(av[0], av.data());
    _exit(127);
  }
  // The parent has to give up its own copy of the write end, or the read loop below would never
  // see the end of the output.
  close(pipefd[1]);
  // The output is drained before the wait, because a child that fills the pipe would block and
  // never exit.
  std::string text;
  char buf[256];
  ssize_t k;
  while ((k = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(k));
  close(pipefd[0]);
  int status = 0;
  struct rusage ru;
  // wait4 reports this one child together with the descendants it has waited for, so a tool run by
  // an inner shell is counted through that shell.
  wait4(pid, &status, 0, &ru);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.rssKiB = ru.ru_maxrss;
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  r.seconds = wall;
  if (withValue) {
    unsigned long long v = 0;
    double inner = 0;
    // Exit code 0 is not enough here: a run without a readable result line counts as failed too.
    r.ok = r.ok && std::sscanf(text.c_str(), "%lf %llu", &inner, &v) == 2;
    r.value = v;
  }
  return r;
}

// exec puts the command in place of the outer shell, so that shell does not remain as an extra
// process. The shell itself is needed for the redirections and the PATH search, which execv does
// not do.
RunResult shell(const std::string& cmd) { return spawn({"/bin/sh", "-c", "exec " + cmd}, false); }

// The machine is shared: the fastest of a few runs is the one least disturbed (wall clock
// and CPU time each taken at their best).
template <typename F>
RunResult bestOf(int runs, F&& f) {
  RunResult best = f();
  for (int i = 1; i < runs && best.ok; ++i) {
    RunResult r = f();
    if (!r.ok) return r;
    // Worked out before best may be overwritten. Runs of 1.0 s wall with 1.8 s CPU and 1.2 s wall
    // with 1.5 s CPU give 1.0 s and 1.5 s; the memory figure stays that of the run with the best
    // wall time.
    double cpu = std::min(best.cpu, r.cpu);
    if (r.seconds < best.seconds) best = r;
    best.cpu = cpu;
  }
  return best;
}

// Counts in MiB: 16777216 bytes in 0.5 s give 32.
double mbps(std::uint64_t bytes, double s) { return s > 0 ? bytes / 1048576.0 / s : 0; }

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the option loop and the corpus, because our own codec runs are this same
  // program started again with --child.
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);
  std::size_t mib = 16;
  std::string dir = "/tmp/lzh_codec_bench";
  bool peers = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mib") && i + 1 < argc) mib = std::strtoul(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) dir = argv[++i];
    else if (!std::strcmp(argv[i], "--no-peers")) peers = false;
  }
  mkdir(dir.c_str(), 0755);
  const std::string self = "/proc/self/exe";
  char exe[4096];
  // readlink adds no terminating zero, so one byte is held back for it.
  ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  if (n <= 0) return 1;
  exe[n] = 0;

  struct Corpus {
    const char* name;
    std::string path;
  };
  std::vector<Corpus> corpora = {{"text", dir + "/text.bin"}, {"binaries", dir + "/binaries.bin"}};
  {
    // The buffers live only in this block and are released before the first child starts. Each
    // temporary FileWriter closes its file at the end of its statement, so the children find it
    // complete.
    std::vector<std::uint8_t> t = lzhbench::makeText(mib << 20, 1);
    FileWriter(corpora[0].path.c_str()).write(t.data(), t.size());
    std::vector<std::uint8_t> b = lzhbench::makeBinaries(mib << 20);
    FileWriter(corpora[1].path.c_str()).write(b.data(), b.size());
  }

  struct Config {
    const char* method;
    const char* effort;
  };
  const Config configs[] = {{"-lh5-", "fast"}, {"-lh6-", "fast"}, {"-lh7-", "fast"}, {"-lh5-", "max"}, {"-lh7-", "max"}};

  std::printf("%-9s %-14s %10s %7s %9s %9s %8s %8s\n", "corpus", "coder", "packed", "ratio", "enc MB/s", "dec MB/s",
              "encRSS", "decRSS");
  // Each figure sets ours against a peer: below 1 is better for sizes, above 1 for speeds. Figures
  // whose peer step did not run stay 0.
  struct Ratios {
    double sizeFast = 0, speedFast = 0, sizeMax = 0, dec5 = 0, dec7 = 0;
    double cpuSpeedFast = 0, cpuDec5 = 0, cpuDec7 = 0;  // the same by CPU time
  };
  std::vector<Ratios> ratios;
  bool allOk = true;
  for (const Corpus& c : corpora) {
    std::uint64_t original = fileSize(c.path);
    Ratios rt;
    // Filled by the loop over our own configurations and used further down, when jlha's results
    // for the same corpus are known.
    std::uint64_t fastSize = 0, maxSize = 0;
    double fastSpeed = 0, fastCpu = 0;
    for (const Config& cfg : configs) {
      std::string packed = dir + "/" + c.name + cfg.method + cfg.effort + ".bin";
      int encRuns = std::strcmp(cfg.effort, "fast") == 0 ? 3 : 1;
      RunResult e = bestOf(encRuns, [&] { return spawn({exe, "--child", "enc", cfg.method, cfg.effort, c.path, packed}, true); });
      // Needs the packed size from the encoder's run, so the two cannot change places. Our stream
      // is read from offset 0, as it has no archive header in front.
      RunResult d = bestOf(5, [&] {
        return spawn({exe, "--child", "dec", cfg.method, "x", packed, "0", std::to_string(e.value), std::to_string(original)}, true);
      });
      allOk = allOk && e.ok && d.ok;
      std::printf("%-9s %s %-8s %10llu %6.2f%% %9.1f %9.1f %7ldM %7ldM%s\n", c.name, cfg.method, cfg.effort,
                  static_cast<unsigned long long>(e.value), 100.0 * e.value / original, mbps(original, e.seconds),
                  mbps(original, d.seconds), e.rssKiB / 1024, d.rssKiB / 1024, e.ok && d.ok ? "" : "  FAILED");
      if (!std::strcmp(cfg.method, "-lh5-") && !std::strcmp(cfg.effort, "fast")) {
        fastSize = e.value;
        fastSpeed = mbps(original, e.seconds);
        fastCpu = e.cpu;
      }
      if (!std::strcmp(cfg.method, "-lh7-") && !std::strcmp(cfg.effort, "max")) maxSize = e.value;
      unlink(packed.c_str());
    }
    if (peers) {
      for (const char* o : {"5", "7"}) {
        std::string archive = dir + "/" + c.name + "_jlha" + o + ".lzh";
        unlink(archive.c_str());
        std::string base = c.path.substr(c.path.rfind('/') + 1);
        RunResult j = bestOf(2, [&] {
          // Removed before each run, so that jlha creates the archive anew every time and does not
          // find the one from the run before.
          unlink(archive.c_str());
          return shell("sh -c 'cd " + dir + " && jlha a2o" + o + "q " + archive + " " + base + " >/dev/null 2>&1'");
        });
        MemberInfo m;
        if (!j.ok || !readMember(archive, &m)) {
          std::printf("%-9s jlha -o%s failed\n", c.name, o);
          allOk = false;
          continue;
        }
        std::printf("%-9s jlha -o%s       %10llu %6.2f%% %9.1f %9s %7ldM\n", c.name, o,
                    static_cast<unsigned long long>(m.packed), 100.0 * m.packed / original, mbps(original, j.seconds),
                    "", j.rssKiB / 1024);
        // Method, offset and sizes come from jlha's header, so this run decodes a stream that our
        // encoder had no part in.
        RunResult ours = bestOf(5, [&] {
          return spawn({exe, "--child", "dec", m.method, "x", archive, std::to_string(m.offset), std::to_string(m.packed),
                        std::to_string(m.original)}, true);
        });
        double best = 0, bestCpu = 1e9;
        const char* bestName = "";
        const std::pair<const char*, std::string> decoders[] = {
            {"lhasa", "lha pq " + archive + " >/dev/null"},
            {"bsdtar", "bsdtar -xOf " + archive + " >/dev/null"},
            {"7z", "7z e -so " + archive + " >/dev/null 2>&1"}};
        for (const auto& [name, cmd] : decoders) {
          const std::string& command = cmd;  // a lambda cannot capture a structured binding
          RunResult p = bestOf(5, [&] { return shell(command); });
          double s = mbps(original, p.seconds);
          std::printf("%-9s   %-6s decodes jlha -o%s %9s %9.1f %8s %7ldM%s\n", c.name, name, o, "", s, "", p.rssKiB / 1024,
                      p.ok ? "" : "  FAILED");
          if (p.ok && s > best) {
            best = s;
            bestName = name;
          }
          if (p.ok) bestCpu = std::min(bestCpu, p.cpu);
        }
        double oursSpeed = mbps(original, ours.seconds);
        std::printf("%-9s   ours   decodes jlha -o%s %9s %9.1f %8s %7ldM%s\n", c.name, o, "", oursSpeed, "",
                    ours.rssKiB / 1024, ours.ok ? "" : "  FAILED");
        (void)bestName;
        // Level 5 is set against our fast -lh5- and level 7 against our maximum -lh7-. If we pack
        // to 5.0 MB and jlha to 5.2 MB, the size ratio is 0.96.
        if (*o == '5') {
          rt.sizeFast = static_cast<double>(fastSize) / m.packed;
          rt.speedFast = fastSpeed / mbps(original, j.seconds);
          rt.dec5 = best > 0 ? oursSpeed / best : 0;
          // CPU figures are times, not speeds, so the peer's goes on top: 3.0 s for jlha and 0.5 s
          // for ours give 6.
          rt.cpuSpeedFast = fastCpu > 0 ? j.cpu / fastCpu : 0;
          rt.cpuDec5 = ours.cpu > 0 ? bestCpu / ours.cpu : 0;
        } else {
          rt.sizeMax = static_cast<double>(maxSize) / m.packed;
          rt.dec7 = best > 0 ? oursSpeed / best : 0;
          rt.cpuDec7 = ours.cpu > 0 ? bestCpu / ours.cpu : 0;
        }
      }
    }
    // Pushed once per corpus, also without peers, so ratios[i] belongs to corpora[i] in the tables
    // below.
    ratios.push_back(rt);
  }
  if (peers) {
    std::printf("\n%-9s %16s %16s %16s %16s %16s\n", "corpus", "fast size/o5", "fast speed/o5", "max size/o7",
                "dec lh5/best", "dec lh7/best");
    std::printf("%-9s %16s %16s %16s %16s %16s\n", "target", "<= 1.00", ">= 3.00", "<= 0.96", ">= 1.50", ">= 1.50");
    for (std::size_t i = 0; i < corpora.size(); ++i)
      std::printf("%-9s %16.3f %16.2f %16.3f %16.2f %16.2f\n", corpora[i].name, ratios[i].sizeFast, ratios[i].speedFast,
                  ratios[i].sizeMax, ratios[i].dec5, ratios[i].dec7);
    // CPU time is steadier than the wall clock on a busy machine (jlha's includes its JIT
    // and collector threads, which the wall clock hides).
    std::printf("%-9s %16s %16s %16s %16s %16s\n", "by CPU", "", "", "", "", "");
    for (std::size_t i = 0; i < corpora.size(); ++i)
      std::printf("%-9s %16s %16.2f %16s %16.2f %16.2f\n", corpora[i].name, "", ratios[i].cpuSpeedFast, "",
                  ratios[i].cpuDec5, ratios[i].cpuDec7);
  }
  // A missed target shows in the table but does not change the exit code.
  return allOk ? 0 : 1;
}
