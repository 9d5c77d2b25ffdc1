// Extraction speed and peak memory of our ZIP core against unzip, bsdtar and 7z, in one run:
// a tree of several thousand files and one file of about 100 MiB, both zipped by Info-ZIP's
// zip (deflate), and one member of 100 MiB of text and binaries mixed, in deflate (Info-ZIP's
// zip) and in bzip2 (7z), decoded on all threads and on one. Every tool runs as a child process;
// the best of three runs counts, and peak memory is the child's maximum resident set.
//   unzip_bench [work folder]                  run everything and print the table
//   unzip_bench --extract A.zip DEST [THREADS] (internal) extract with our core
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archivers/core/file_system.h"
#include "archivers/unzip32/runner.h"

namespace fs = std::filesystem;

namespace {

// Overrides nothing, so the extraction runs with the base class's default callbacks.
class Quiet : public archivers::OperationCallbacks {};

// The child side of a run. The log is printed only on failure, and runChild() sends it to
// /dev/null, so it can be read only when --extract is started by hand.
int extractWithOurs(const char* archive, const char* dest, unsigned threads) {
  auto fsys = archivers::makePosixFileSystem();
  Quiet cb;
  unzip32::RunContext ctx{*fsys, cb, nullptr, threads};
  std::string log;
  // The destination gets a backslash before its closing quote: for A.zip and out the line reads -o
  // "A.zip" "out\".
  std::string line = std::string("-o \"") + archive + "\" \"" + dest + "\\\"";
  int code = unzip32::runCommandLine(line, ctx, log);
  if (code != 0) std::fprintf(stderr, "%s", log.c_str());
  return code == 0 ? 0 : 1;
}

// Text-like data with numbers in it: compresses about 3:1, like documents and sources.
std::string sampleData(std::size_t n, std::mt19937& rng) {
  static const char* words[] = {"the ",    "archive ", "member ", "window ",  "deflate ", "folder\n", "file ",
                                "return ", "static ",  "const ",  "int ",     "value ",   "{\n",      "}\n",
                                "struct ", "= ",       "0x",      "buffer ",  "size ",    "length "};
  std::string s;
  // One round adds at most 14 characters, an 8-letter word plus five digits and a space, so the
  // last round cannot outgrow the 16 spare bytes.
  s.reserve(n + 16);
  while (s.size() < n) {
    // One random number makes both choices: the remainder by 20 picks the word, and the bits above
    // the lowest eight decide, about one time in five, whether a number follows. For r = 1280 the
    // word is "the " and, as 1280 >> 8 is 5, a number is added.
    unsigned r = rng();
    s += words[r % 20];
    if ((r >> 8) % 5 == 0) s += std::to_string(rng() % 100000) + ' ';
  }
  s.resize(n);
  return s;
}

// Text and the machine's own programs and libraries, a megabyte of each in turn.
std::string mixedData(std::size_t n, std::mt19937& rng) {
  std::string s;
  s.reserve(n);
  std::vector<fs::path> binaries;
  for (const char* dir : {"/usr/bin", "/usr/lib/x86_64-linux-gnu"}) {
    // With an error code given, a missing folder yields an empty listing instead of an exception.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file(ec) && e.file_size(ec) > (64u << 10)) binaries.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes the mix repeatable while the installed files
  // stay the same.
  std::sort(binaries.begin(), binaries.end());
  std::size_t next = 0;
  while (s.size() < n) {
    s += sampleData(1u << 20, rng);
    // Whole files are added until at least 1 MiB is reached, so a turn may run over: files of 700
    // and 600 KiB make one turn of 1300 KiB. next carries on across turns, so no file is used
    // twice, and once the list is used up only text follows.
    for (std::size_t got = 0; got < (1u << 20) && next < binaries.size(); ++next) {
      std::ifstream f(binaries[next], std::ios::binary);
      std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      s += b;
      got += b.size();
    }
  }
  s.resize(n);
  return s;
}

void writeFile(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct Measure {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// Output goes to /dev/null, so the terminal's speed does not enter the time. A tool that is not
// installed makes execvp fail, and exit code 127 then leaves ok false.
Measure runChild(const std::vector<std::string>& argv) {
  Measure m;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKb = ru.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// The destination is emptied before each run and outside the timed part, so no tool has to
// overwrite files. The last run's files stay in place, and main() counts them afterwards. One
// failed run ends the series and is returned as the result.
Measure best(const std::vector<std::string>& argv, const fs::path& dest) {
  Measure b;
  for (int i = 0; i < 3; ++i) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    Measure m = runChild(argv);
    if (!m.ok) return m;
    if (!b.ok || m.seconds < b.seconds) b = m;
  }
  return b;
}

// Adds up file contents only; folders count for nothing, so a source tree and its extracted copy
// can be compared.
std::uintmax_t treeBytes(const fs::path& root) {
  std::uintmax_t n = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--extract") == 0)
    return extractWithOurs(argv[2], argv[3], argc == 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 0);
  const std::string self = fs::canonical("/proc/self/exe").string();
  fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "keldora-unzip-bench";
  // Everything in the work folder is deleted here and again at the end, so the argument must name
  // a folder kept for this benchmark alone.
  fs::remove_all(work);
  fs::create_directories(work);

  // The fixed seed gives the same generated text and file sizes on each run.
  std::mt19937 rng(12345);
  std::fprintf(stderr, "making the corpus in %s ...\n", work.c_str());
  fs::path tree = work / "tree", big = work / "big";
  for (int i = 0; i < 5000; ++i) {
    std::size_t size = 512u << (rng() % 7);  // 512 B .. 32 KiB
    // Adds up to one byte less than the base size, so the largest base of 32768 can grow to 65535
    // bytes.
    size += rng() % size;
    // As 50 and 7 share no factor, the files spread over 350 folders with 14 or 15 files in each.
    writeFile(tree / ("dir" + std::to_string(i % 50)) / ("sub" + std::to_string(i % 7)) / ("file" + std::to_string(i) + ".txt"),
              sampleData(size, rng));
  }
  writeFile(big / "big.dat", sampleData(100u << 20, rng));
  fs::path mixed = work / "mixed";
  writeFile(mixed / "mixed.dat", mixedData(100u << 20, rng));
  struct Corpus {
    const char* label;
    fs::path src, zip;
    const char* packer;
  } corpora[] = {{"5000 files", tree, work / "tree.zip", "zip -q -r"},
                 {"one 100 MiB file", big, work / "big.zip", "zip -q -r"},
                 {"mixed, deflate", mixed, work / "mixed.zip", "zip -q -r"},
                 {"mixed, bzip2", mixed, work / "mixedbz.zip", "7z a -tzip -mm=BZip2 -bd"}};
  for (auto& c : corpora) {
    // Packing from inside the source folder stores relative names, so the extracted tree has the
    // same shape as the source.
    std::string cmd = "cd '" + c.src.string() + "' && " + c.packer + " '" + c.zip.string() + "' . >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "zip failed\n");
      return 1;
    }
  }

  // hardware_concurrency() may return 0, which is raised to 1; a machine with 16 threads prints 8.
  std::printf("keldora: %u decoding threads; keldora1: one thread\n", std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  std::printf("%-18s %-8s %9s %9s %10s %12s\n", "corpus", "tool", "seconds", "MiB/s", "peak MiB", "ours faster");
  int status = 0;
  for (auto& c : corpora) {
    const double mib = static_cast<double>(treeBytes(c.src)) / (1 << 20);
    fs::path dest = work / "out";
    // The order matters: the loop below knows our two entries by their positions 0 and 1 and takes
    // the others for peers.
    struct Tool {
      const char* name;
      std::vector<std::string> argv;
    } tools[] = {
        {"keldora", {self, "--extract", c.zip.string(), dest.string()}},
        {"keldora1", {self, "--extract", c.zip.string(), dest.string(), "1"}},
        {"unzip", {"unzip", "-q", "-o", c.zip.string(), "-d", dest.string()}},
        {"bsdtar", {"bsdtar", "-xf", c.zip.string(), "-C", dest.string()}},
        {"7z", {"7z", "x", "-y", "-o" + dest.string(), c.zip.string()}},
    };
    Measure ours;
    double fastestPeer = 0;
    std::vector<std::pair<const char*, Measure>> results;
    for (auto& t : tools) {
      Measure m = best(t.argv, dest);
      if (!m.ok) {
        std::printf("%-18s %-8s failed\n", c.label, t.name);
        status = 1;
        continue;
      }
      if (&t == &tools[1]) {
        // our own one-thread figure, beside the peers
      } else if (&t == &tools[0]) {
        ours = m;
        // Has to follow best() directly, while the folder still holds our own extraction.
        if (treeBytes(dest) != treeBytes(c.src)) {
          std::printf("%-18s keldora extracted the wrong amount\n", c.label);
          status = 1;
        }
      } else if (fastestPeer == 0 || m.seconds < fastestPeer) {
        fastestPeer = m.seconds;
      }
      results.push_back({t.name, m});
    }
    // Printed only after all tools have run. The last column divides by our time on all threads,
    // so that row shows 1.00x and a tool that takes twice as long shows 2.00x.
    for (auto& [name, m] : results) {
      std::printf("%-18s %-8s %9.3f %9.1f %10.1f %11.2fx\n", c.label, name, m.seconds, mib / m.seconds, m.peakKb / 1024.0,
                  m.seconds / ours.seconds);
    }
    if (ours.ok && fastestPeer > 0) {
      // With 1.2 s for the fastest peer and 0.4 s for ours this prints 3.00x.
      std::printf("%-18s keldora vs fastest peer: %.2fx throughput\n", c.label, fastestPeer / ours.seconds);
    }
  }
  fs::remove_all(work);
  return status;
}
