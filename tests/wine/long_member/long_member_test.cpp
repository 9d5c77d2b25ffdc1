// One long member through the real UnLha32.dll and UnZip32.dll under Wine: packed over 8 MiB,
// it is decoded on the worker threads while the calling thread writes it in order, shows the
// progress and takes the Cancel. Sound, damaged well inside, and cancelled midway.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "archivers/classic/individual_info.h"
#include "archivers/core/result_codes.h"
#include "tests/wine/import_redirect.h"

namespace {

// From this packed size on, both libraries decode a member on their worker threads.
constexpr DWORD kDecodedOnWorkers = 8u << 20;

// The build's Unix paths as Windows sees them (Wine maps Z:\ to /); all of them ASCII.
std::string winPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}
const std::string kFixtures = winPath(KELDORA_LONG_MEMBER_FIXTURES);

std::string readAll(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string data;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size)) data.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  std::size_t at = 0;
  while (at < data.size() && ReadFile(h, &data[at], static_cast<DWORD>(data.size() - at), &got, nullptr) && got > 0)
    at += got;
  data.resize(at);
  CloseHandle(h);
  return data;
}
void writeAll(const std::string& path, const std::string& data) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD put = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
  CloseHandle(h);
}
// Everything in a folder, below it too.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> out;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::string n = d.cFileName;
    if (n == "." || n == "..") continue;
    out.insert(n);
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      for (const std::string& below : namesIn(folder + "\\" + n)) out.insert(n + "\\" + below);
  } while (FindNextFileA(h, &d));
  FindClose(h);
  return out;
}
void removeTree(const std::string& path) {
  std::set<std::string> names = namesIn(path);
  // In reverse order: what is below a folder sorts after it, so goes first.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::string p = path + "\\" + *it;
    if (!DeleteFileA(p.c_str())) RemoveDirectoryA(p.c_str());
  }
  RemoveDirectoryA(path.c_str());
}
// Where two strings first differ ("" when equal): a 21 MiB mismatch is no message to print.
std::string firstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  auto at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first;
  return "differs from byte " + std::to_string(at - got.begin()) + " (sizes " + std::to_string(got.size()) + " and " +
         std::to_string(want.size()) + ")";
}

HMODULE load(const char* unixPath) {
  return LoadLibraryExA(winPath(unixPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
template <class Fn>
Fn entry(HMODULE m, const std::string& name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name.c_str())));
}

struct Call {
  int rc;
  std::string log;
  DWORD ms;
};

// A library as a program drives it: its command strings for testing and extracting.
struct Library {
  HMODULE module;
  const char* prefix;  // of its export names
  bool zip;

  Call command(const std::string& line) const {
    std::string buf(65536, '\0');
    DWORD t0 = GetTickCount();
    int rc = entry<int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD)>(module, prefix)(nullptr, line.c_str(), buf.data(), 65534);
    DWORD ms = GetTickCount() - t0;
    buf.resize(std::strlen(buf.c_str()));
    return {rc, buf, ms};
  }
  static std::string q(const std::string& path) { return "\"" + path + "\""; }
  Call test(const std::string& arc) const { return command(zip ? "-t -qq " + q(arc) : "t -n " + q(arc)); }
  // With the progress window (which only shows once the work has run for a while) or without.
  Call extract(const std::string& arc, const std::string& dest, bool window) const {
    if (zip) return command(std::string(window ? "-o " : "-o -qq ") + q(arc) + " " + q(dest + "\\"));
    return command(std::string(window ? "x " : "x -n ") + q(arc) + " " + q(dest + "\\"));
  }
  // The one member as the listing exports see it.
  classic::INDIVIDUALINFO member(const std::string& arc) const {
    classic::INDIVIDUALINFO info{};
    HANDLE h = entry<HANDLE(WINAPI*)(HWND, LPCSTR, DWORD)>(module, std::string(prefix) + "OpenArchive")(nullptr, arc.c_str(), 0);
    if (!h) return info;
    entry<int(WINAPI*)(HANDLE, LPCSTR, void*)>(module, std::string(prefix) + "FindFirst")(h, "*", &info);
    entry<int(WINAPI*)(HANDLE)>(module, std::string(prefix) + "CloseArchive")(h);
    return info;
  }
};

const Library& unlha32() {
  static Library l{load(KELDORA_UNLHA32_DLL), "Unlha", false};
  return l;
}
const Library& unzip32() {
  static Library l{load(KELDORA_UNZIP32_DLL), "UnZip", true};
  return l;
}

struct LongCase {
  const char* label;
  const char* archive;  // in the fixture folder
  const Library& (*library)();
};
void PrintTo(const LongCase& c, std::ostream* os) { *os << c.label; }
const LongCase kCases[] = {
    {"lh7 (jlha)", "lh7.lzh", unlha32},
    {"deflate (Info-ZIP zip)", "deflate.zip", unzip32},
    {"bzip2 (7z)", "bzip2.zip", unzip32},
};

std::size_t threadsOfThisProcess() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  std::size_t n = 0;
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
    n += t.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snap);
  return n;
}

// Watches the library's file writes while it extracts: how many threads the process has at
// the first one (the workers decode while the calling thread writes), and, to cancel midway,
// holds them: the first write waits out the progress window's delay (half a second), so the
// window shows at the next progress; the first write after that finds the window and presses
// Cancel (posted: the library reads it the next time it pumps, and the wait lets that come).
class WriteWatch {
 public:
  static inline bool cancel = false;
  static inline bool pressed = false;
  static inline std::size_t threadsAtFirstWrite = 0;
  static inline unsigned long long written = 0, writtenWhenPressed = 0;

  WriteWatch(HMODULE m, bool cancelMidway) : module_(m) {
    cancel = cancelMidway;
    pressed = false;
    threadsAtFirstWrite = 0;
    written = writtenWhenPressed = 0;
    void* original = nullptr;
    hooked_ = imports::redirectImport(m, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(&writeFile), &original);
    real_ = reinterpret_cast<WriteFileFn>(original);
  }
  ~WriteWatch() {
    void* ours = nullptr;
    if (hooked_) imports::redirectImport(module_, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(real_), &ours);
  }
  bool hooked() const { return hooked_; }

 private:
  using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  static inline WriteFileFn real_ = nullptr;

  static BOOL WINAPI writeFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    if (threadsAtFirstWrite == 0) {
      threadsAtFirstWrite = threadsOfThisProcess();
      if (cancel) Sleep(700);
    } else if (cancel && !pressed) {
      if (HWND w = FindWindowW(nullptr, L"書庫の処理中")) {
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        pressed = true;
        writtenWhenPressed = written;
        Sleep(100);
      }
    }
    written += size;
    return real_(file, data, size, done, overlapped);
  }

  HMODULE module_;
  bool hooked_ = false;
};

class LongMember : public ::testing::TestWithParam<LongCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(lib().module, nullptr);
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    root_ = std::string(tmp) + "keldora_long_member";
    removeTree(root_);
    CreateDirectoryA(root_.c_str(), nullptr);
    out_ = root_ + "\\out";
    arc_ = kFixtures + "\\" + GetParam().archive;
    // Read once for the whole run: every case compares against it.
    static const std::string source = readAll(kFixtures + "\\long.bin");
    source_ = &source;
    ASSERT_GT(source_->size(), 20u << 20);
    classic::INDIVIDUALINFO m = lib().member(arc_);
    ASSERT_STREQ(m.szFileName, "long.bin");
    ASSERT_GE(m.dwCompressedSize, kDecodedOnWorkers);
  }
  void TearDown() override { removeTree(root_); }
  const Library& lib() const { return GetParam().library(); }

  std::string root_, out_, arc_;
  const std::string* source_ = nullptr;
};

TEST_P(LongMember, TestsAndExtractsByteForByte) {
  Call t = lib().test(arc_);
  EXPECT_EQ(t.rc, 0) << t.log;
  std::size_t before = threadsOfThisProcess();
  Call x{};
  {
    WriteWatch watch(lib().module, false);
    ASSERT_TRUE(watch.hooked());
    x = lib().extract(arc_, out_, false);
  }
  EXPECT_EQ(x.rc, 0) << x.log;
  EXPECT_GT(WriteWatch::threadsAtFirstWrite, before);
  EXPECT_EQ(namesIn(out_), std::set<std::string>{"long.bin"});
  EXPECT_EQ(firstDifference(readAll(out_ + "\\long.bin"), *source_), "");
  std::printf("  %s: test %lu ms, extract %lu ms, threads %zu before and %zu while writing\n", GetParam().label,
              static_cast<unsigned long>(t.ms), static_cast<unsigned long>(x.ms), before, WriteWatch::threadsAtFirstWrite);
}

TEST_P(LongMember, DamageWellInsideGivesTheDataErrorAndLeavesNoFile) {
  std::string bytes = readAll(arc_);
  bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);  // far past the first chunk
  std::string damaged = root_ + "\\damaged" + arc_.substr(arc_.rfind('.'));
  writeAll(damaged, bytes);
  Call t = lib().test(damaged);
  Call x = lib().extract(damaged, out_, false);
  EXPECT_TRUE(t.rc == archivers::kErrorFileCrc || t.rc == archivers::kErrorBrokenData) << std::hex << t.rc << "\n" << t.log;
  EXPECT_EQ(x.rc, t.rc) << x.log;
  EXPECT_EQ(namesIn(out_), std::set<std::string>{});
  std::printf("  %s: test %lu ms, extract %lu ms, code 0x%X\n", GetParam().label, static_cast<unsigned long>(t.ms),
              static_cast<unsigned long>(x.ms), static_cast<unsigned>(x.rc));
}

TEST_P(LongMember, CancelMidwayLeavesNoFile) {
  Call x{};
  {
    WriteWatch watch(lib().module, true);
    ASSERT_TRUE(watch.hooked());
    x = lib().extract(arc_, out_, true);
    EXPECT_TRUE(WriteWatch::pressed);
    EXPECT_LT(WriteWatch::writtenWhenPressed, source_->size() / 2);
  }
  EXPECT_EQ(x.rc, archivers::kErrorUserCancel) << x.log;
  EXPECT_EQ(namesIn(out_), std::set<std::string>{});
  EXPECT_EQ(FindWindowW(nullptr, L"書庫の処理中"), nullptr);
  std::printf("  %s: cancelled after %lu ms (700 of them held), %llu of %zu bytes written, pressed at %llu\n",
              GetParam().label, static_cast<unsigned long>(x.ms), WriteWatch::written, source_->size(),
              WriteWatch::writtenWhenPressed);
}

INSTANTIATE_TEST_SUITE_P(Forms, LongMember, ::testing::ValuesIn(kCases), [](const auto& info) {
  return std::string(info.param.archive).substr(0, std::string(info.param.archive).find('.'));
});

}  // namespace
