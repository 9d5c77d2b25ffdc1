// UnLha32.dll as programs use it: loaded at run time, driven by command strings.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/header.h"
#include "archivers/core/result_codes.h"
#include "archivers/unlha32/unlha32.h"

namespace {

using UnlhaFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
using GetVersionFn = WORD(WINAPI*)();
using GetRunningFn = BOOL(WINAPI*)();
using CheckFn = BOOL(WINAPI*)(LPCSTR, int);
using CountFn = int(WINAPI*)(LPCSTR);
using QueryFn = BOOL(WINAPI*)(int);
using OpenFn = HARC(WINAPI*)(HWND, LPCSTR, DWORD);
using CloseFn = int(WINAPI*)(HARC);
using FirstFn = int(WINAPI*)(HARC, LPCSTR, INDIVIDUALINFO*);
using NextFn = int(WINAPI*)(HARC, INDIVIDUALINFO*);

// The pointers stay null until lib() fills them in. If the DLL doesn't load they all remain null,
// so the fixture checks module before a test calls through one.
struct Library {
  HMODULE module = nullptr;
  UnlhaFn unlha = nullptr;
  GetVersionFn getVersion = nullptr;
  GetRunningFn getRunning = nullptr;
  CheckFn check = nullptr;
  CountFn count = nullptr;
  QueryFn query = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  FirstFn first = nullptr;
  NextFn next = nullptr;
};

// Loads the DLL on the first call and hands back the same table afterwards. Initialisation of a
// function-level static is thread-safe in C++, which matters because helper threads call lib()
// too. The module is never freed, so the pointers stay valid until the process ends.
Library& lib() {
  static Library l = [] {
    Library x;
    std::string path = std::string("Z:") + KELDORA_UNLHA32_DLL;
    // LoadLibraryEx wants backslashes, and the altered search path needs an absolute name. A build
    // path such as /b/x.dll becomes Z:\b\x.dll.
    for (char& c : path) c = c == '/' ? '\\' : c;
    x.module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!x.module) return x;
    // GetProcAddress gives null for a missing export, and that null is kept as it is.
    // ExportsTheClassicSet is the test that reports it.
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(x.module, name)); };
    x.unlha = reinterpret_cast<UnlhaFn>(get("Unlha"));
    x.getVersion = reinterpret_cast<GetVersionFn>(get("UnlhaGetVersion"));
    x.getRunning = reinterpret_cast<GetRunningFn>(get("UnlhaGetRunning"));
    x.check = reinterpret_cast<CheckFn>(get("UnlhaCheckArchive"));
    x.count = reinterpret_cast<CountFn>(get("UnlhaGetFileCount"));
    x.query = reinterpret_cast<QueryFn>(get("UnlhaQueryFunctionList"));
    x.open = reinterpret_cast<OpenFn>(get("UnlhaOpenArchive"));
    x.close = reinterpret_cast<CloseFn>(get("UnlhaCloseArchive"));
    x.first = reinterpret_cast<FirstFn>(get("UnlhaFindFirst"));
    x.next = reinterpret_cast<NextFn>(get("UnlhaFindNext"));
    return x;
  }();
  return l;
}

// Paths here are code page 932, as programs pass them.
std::string tempRoot() {
  // GetTempPathA ends its result with a backslash, so the folder name is appended directly. The
  // name is fixed, and SetUp deletes that folder, so two runs must not overlap.
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  return std::string(tmp) + "unlha32_test";
}

void writeFile(const std::string& path, const std::string& data) {
  // The temporary stream is closed at the end of this statement, so the data is written out before
  // the DLL opens the file. The parent folder has to exist already.
  std::ofstream(path, std::ios::binary) << data;
}

// A file that can't be opened reads as an empty string, so comparing the result with non-empty
// content also catches a missing file.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// std::system waits for the command to end, so the old tree is dealt with before SetUp creates the
// new one. Output is dropped because the folder is often not there.
void removeTree(const std::string& path) {
  std::string cmd = "cmd /c rmdir /s /q \"" + path + "\" >nul 2>&1";
  std::system(cmd.c_str());
}

struct Call {
  int rc;
  std::string output;
};

Call unlha(const std::string& command, HWND owner = nullptr) {
  // The DLL is told 65534 while the zero-filled buffer has 65536 bytes. The two bytes beyond the
  // announced size stay zero unless they are overrun, so strlen finds an end.
  std::string buf(65536, '\0');
  int rc = lib().unlha(owner, command.c_str(), buf.data(), 65534);
  // Cuts off the zero padding, so searches and failure messages see just the text.
  buf.resize(std::strlen(buf.c_str()));
  return {rc, buf};
}

// Maps each member name to its unpacked size. An archive that can't be opened gives an empty map,
// which then fails the caller's comparison. Two members with the same name would collapse into one
// entry, so tests that care about duplicates need count() as well.
std::map<std::string, DWORD> listing(const std::string& archive, const char* wildcards = "*.*") {
  std::map<std::string, DWORD> out;
  HARC h = lib().open(nullptr, archive.c_str(), 0);
  if (!h) return out;
  INDIVIDUALINFO info;
  // Zero means that info holds a member. Any other code ends the walk, whether it is the end of
  // the archive or an error.
  for (int rc = lib().first(h, wildcards, &info); rc == 0; rc = lib().next(h, &info))
    out[info.szFileName] = info.dwOriginalSize;
  lib().close(h);
  return out;
}

// A made-up tree: the Japanese names carry trail bytes 0x5C (表, ソ) and 0x94 0x5C (能).
class Unlha32 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through a
    // null pointer when the DLL is absent.
    ASSERT_NE(lib().module, nullptr) << "UnLha32.dll not loaded";
    root_ = tempRoot();
    // Clears what an interrupted earlier run may have left, since TearDown would not have run
    // then.
    removeTree(root_);
    data_ = root_ + "\\data";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA(data_.c_str(), nullptr);
    CreateDirectoryA((data_ + "\\photos").c_str(), nullptr);
    // The second byte of ソ equals a backslash. Code that splits paths byte by byte would see a
    // folder break in the middle of the name, so these names catch any place that ignores lead
    // bytes.
    CreateDirectoryA((data_ + "\\photos\\\x83\x5C\x83\x74\x83\x67").c_str(), nullptr);  // ソフト
    CreateDirectoryA((data_ + "\\photos\\empty").c_str(), nullptr);
    writeFile(data_ + "\\photos\\\x95\x5C.txt", std::string(20000, 'h'));               // 表.txt
    writeFile(data_ + "\\photos\\\x83\x5C\x83\x74\x83\x67\\\x94\x5C.bin", binary_);     // ソフト\能.bin
    writeFile(data_ + "\\single.txt", "single file");
    CreateDirectoryA((root_ + "\\out").c_str(), nullptr);
  }
  void TearDown() override { removeTree(root_); }

  std::string root_, data_;
  // A generator with a fixed seed gives the same 70000 bytes on each run, so a failure can be
  // repeated. The top byte of x is used because the low bits of such a generator repeat after
  // short periods.
  std::string binary_ = [] {
    std::string s;
    unsigned x = 1;
    for (int i = 0; i < 70000; ++i) s += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
  }();
};

TEST_F(Unlha32, ExportsTheClassicSet) {
  const Library& l = lib();
  EXPECT_TRUE(l.unlha && l.getVersion && l.getRunning && l.check && l.count && l.query && l.open && l.close &&
              l.first && l.next);
  EXPECT_EQ(l.getVersion(), 106);
  // No command is in progress here. The overwrite test checks the opposite answer while a call is
  // waiting for its dialog.
  EXPECT_FALSE(l.getRunning());
  EXPECT_TRUE(l.query(classic::kIsArc));
  EXPECT_TRUE(l.query(classic::kIsArcFindNext));
  EXPECT_FALSE(l.query(17));  // no configuration dialog
}

TEST_F(Unlha32, PacksAsTheProgramAsksAndExtractsByteForByte) {
  // The name has no extension on purpose: the listing below looks for Packed.lzh, so the DLL has
  // to add it.
  std::string base = root_ + "\\out\\Packed";
  // A folder with its whole tree at maximum effort, then a file alone, as one packing run sends them.
  Call a1 = unlha("a \"" + base + "\" \"" + data_ + "\\\" \"photos\\*.*\" -x -r2 -jm4");
  // In that command the base folder ends in a backslash right before the closing quote. The DLL
  // must take it as part of the path and not as an escaped quote, or the arguments after it would
  // run together.
  ASSERT_EQ(a1.rc, 0) << a1.output;
  // The second call goes to the same archive. The listing below holds the members of both calls,
  // so adding must keep what was there.
  Call a2 = unlha("a \"" + base + "\" \"" + data_ + "\\single.txt\"");
  ASSERT_EQ(a2.rc, 0) << a2.output;
  EXPECT_NE(a2.output.find("single.txt"), std::string::npos) << a2.output;

  // Names are relative to the base folder, so data itself doesn't appear. Folders are members of
  // their own, with a trailing backslash and size 0, which is how the empty one survives. The 11
  // is the length of "single file".
  std::map<std::string, DWORD> expected{
      {"photos\\", 0},
      {"photos\\empty\\", 0},
      {"photos\\\x83\x5C\x83\x74\x83\x67\\", 0},
      {"photos\\\x83\x5C\x83\x74\x83\x67\\\x94\x5C.bin", 70000},
      {"photos\\\x95\x5C.txt", 20000},
      {"single.txt", 11},
  };
  EXPECT_EQ(listing(base + ".lzh"), expected);
  EXPECT_EQ(lib().count((base + ".lzh").c_str()), 6);
  EXPECT_TRUE(lib().check((base + ".lzh").c_str(), classic::kCheckFullCrc));
  // The only .bin member lies two folders down, so the pattern has to match below the top level as
  // well.
  EXPECT_EQ(listing(base + ".lzh", "*.bin").size(), 1u);

  // x into a destination that does not exist yet.
  std::string dest = root_ + "\\new\\dest\\";
  Call x = unlha("x \"" + base + ".lzh\" \"" + dest + "\"");
  ASSERT_EQ(x.rc, 0) << x.output;
  EXPECT_EQ(readFile(dest + "photos\\\x83\x5C\x83\x74\x83\x67\\\x94\x5C.bin"), binary_);
  EXPECT_EQ(readFile(dest + "photos\\\x95\x5C.txt"), std::string(20000, 'h'));
  EXPECT_EQ(readFile(dest + "single.txt"), "single file");
  EXPECT_TRUE(GetFileAttributesA((dest + "photos\\empty").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// Many small files are packed ahead and tested on worker threads, a long one is packed in
// pieces on them (at both efforts); everything comes back byte for byte.
TEST_F(Unlha32, ManyFilesAndALongOneGoThroughTheWorkerThreads) {
  std::string many = root_ + "\\many";
  CreateDirectoryA(many.c_str(), nullptr);
  std::map<std::string, std::string> files;
  unsigned x = 7;
  for (int i = 0; i < 60; ++i) {
    std::string body;
    // Lengths vary without a random source: i = 0 asks for 100 bytes, and i = 10 for 100 + 9970 %
    // 9000 = 1070. The body grows by whole rows, so it may end slightly longer.
    std::size_t len = 100 + (i * 997) % 9000;
    while (body.size() < len) body += "row " + std::to_string((x = x * 1103515245u + 12345u) >> 22) + " of file\r\n";
    files["f" + std::to_string(i) + ".txt"] = body;
  }
  std::string long_;
  while (long_.size() < 1500000) long_ += "line " + std::to_string((x = x * 1103515245u + 12345u) >> 20) + " of the long one\r\n";
  files["long.txt"] = long_;
  for (auto& f : files) writeFile(many + "\\" + f.first, f.second);

  // An empty string leaves the DLL's default effort in place. Its first character is then the
  // terminating zero, which picks the 5 in the file names below, while " -jm4" picks the 4. The
  // two rounds therefore never share an archive or a destination.
  for (const char* effort : {"", " -jm4"}) {
    std::string arc = root_ + "\\out\\many" + (effort[0] ? "4" : "5") + ".lzh";
    Call a = unlha("a \"" + arc + "\" \"" + many + "\\*.*\"" + effort);
    ASSERT_EQ(a.rc, 0) << a.output;
    // The 60 small files and long.txt make 61 members.
    EXPECT_EQ(listing(arc).size(), files.size());
    Call t = unlha("t \"" + arc + "\"");
    EXPECT_EQ(t.rc, 0) << t.output;
    EXPECT_TRUE(lib().check(arc.c_str(), classic::kCheckFullCrc));
    std::string dest = root_ + "\\back" + (effort[0] ? "4" : "5") + "\\";
    Call e = unlha("e \"" + arc + "\" \"" + dest + "\"");
    ASSERT_EQ(e.rc, 0) << e.output;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on a mismatch, about
    // 1.5 MB each for long.txt.
    for (auto& f : files) EXPECT_TRUE(readFile(dest + f.first) == f.second) << f.first << effort;
  }
}

TEST_F(Unlha32, OutputBufferIsCutAndMayBeAbsent) {
  std::string base = root_ + "\\out\\B";
  // A caller that wants no text passes null and 0, and the command must still run.
  EXPECT_EQ(lib().unlha(nullptr, ("a \"" + base + "\" \"" + data_ + "\\single.txt\"").c_str(), nullptr, 0), 0);
  char small[8];
  std::memset(small, 'z', sizeof small);
  // With a size of 6 the DLL may write five characters and the terminating zero, in small[0] to
  // small[5]. small[6] is the first byte past the announced size and must keep its 'z'.
  EXPECT_EQ(lib().unlha(nullptr, ("l \"" + base + "\"").c_str(), small, 6), 0);
  EXPECT_EQ(std::strlen(small), 5u);
  EXPECT_EQ(small[6], 'z');
}

// One command that must fail, with the code it returns and a piece of text its output must
// contain. The text matters where two failures share a code, as an unknown switch and an unknown
// command do.
struct CodeCase {
  const char* command;  // %R: the test folder
  int code;
  const char* reason;   // in the output buffer
};
class Unlha32Codes : public Unlha32, public ::testing::WithParamInterface<CodeCase> {};
TEST_P(Unlha32Codes, AreTheClassicOnes) {
  writeFile(root_ + "\\junk.lzh", std::string(1000, 'j'));
  std::string cmd = GetParam().command;
  // Each search starts again from the beginning, so the loop ends only because root_ itself
  // contains no %R.
  for (std::size_t at; (at = cmd.find("%R")) != std::string::npos;) cmd.replace(at, 2, root_);
  Call c = unlha(cmd);
  EXPECT_EQ(c.rc, GetParam().code) << c.output;
  EXPECT_NE(c.output.find(GetParam().reason), std::string::npos) << c.output;
}
INSTANTIATE_TEST_SUITE_P(
    Commands, Unlha32Codes,
    ::testing::ValuesIn(std::vector<CodeCase>{
        {"x \"%R\\missing.lzh\" \"%R\\o\\\"", archivers::kErrorNotFindArcFile, "0x8029"},
        {"x \"%R\\junk.lzh\" \"%R\\o\\\"", archivers::kErrorNotArcFile, "0x8019"},
        {"a \"%R\\n\" -r3 \"%R\\data\\single.txt\"", archivers::kErrorCommandName, "unknown switch: -r3"},
        {"z \"%R\\n\"", archivers::kErrorCommandName, "unknown command: z"},
        {"a \"%R\\n\" \"%R\\data\\none.txt\"", archivers::kErrorNotExist, "not found"},
    }));

// An archive built by hand: one stored member per name, optionally with a wrong CRC.
std::string craftArchive(const std::vector<std::pair<std::string, std::string>>& members, bool badCrc = false) {
  // Names go into the headers just as given, without any clean-up, so a test can store paths that
  // a packer would not normally produce.
  std::string out;
  for (const auto& [name, data] : members) {
    lzh::MemberHeader h;
    h.name = name;
    std::memcpy(h.methodId, lzh::methodId(lzh::Method::lh0), 6);
    h.method = lzh::Method::lh0;
    // Method lh0 stores the bytes unchanged, so both sizes are equal and the CRC is taken over the
    // same bytes that follow the header.
    h.packedSize = h.originalSize = data.size();
    h.crc16 = lzh::crc16(0, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    // XOR with a non-zero value always gives a different CRC, whatever the data.
    if (badCrc) h.crc16 ^= 0x5555;
    h.dosTime = 0x5A210000;
    std::vector<std::uint8_t> header = lzh::writeLevel2Header(h);
    out.append(header.begin(), header.end());
    out += data;
  }
  // An LZH archive ends with a zero byte where the next header size would stand.
  out += '\0';
  return out;
}

TEST_F(Unlha32, HostileArchivesWriteNothingOutsideTheDestination) {
  std::string arc = root_ + "\\hostile.lzh";
  writeFile(arc, craftArchive({{"..\\..\\evil1.txt", "x"},
                               {"C:\\evil2.txt", "x"},
                               {"\\evil3.txt", "x"},
                               {"sub\\..\\..\\evil4.txt", "x"},
                               {"CON", "x"},
                               {"fine.txt", "fine"}}));
  // Two levels below root_, so an escape lands where the test can look. If the dots were followed,
  // ..\..\evil1.txt would end up in root_, and sub\..\..\evil4.txt in root_\box.
  std::string dest = root_ + "\\box\\inner\\";
  Call x = unlha("x \"" + arc + "\" \"" + dest + "\"");
  // The call reports the refused names in its result, yet it goes on: fine.txt comes last in the
  // archive and must still be extracted.
  EXPECT_EQ(x.rc, archivers::kErrorInvalidPath) << x.output;
  EXPECT_EQ(readFile(dest + "fine.txt"), "fine");
  EXPECT_NE(x.output.find("evil1"), std::string::npos) << x.output;
  for (const char* evil : {"evil1.txt", "evil2.txt", "evil3.txt", "evil4.txt"}) {
    EXPECT_FALSE(exists(root_ + "\\" + evil)) << evil;
    EXPECT_FALSE(exists(root_ + "\\box\\" + evil)) << evil;
    EXPECT_FALSE(exists(std::string("C:\\") + evil)) << evil;
  }
  // A damaged member is reported and leaves no file behind.
  writeFile(arc, craftArchive({{"bad.txt", "payload"}}, true));
  Call crc = unlha("x \"" + arc + "\" \"" + dest + "\"");
  EXPECT_EQ(crc.rc, archivers::kErrorFileCrc) << crc.output;
  EXPECT_FALSE(exists(dest + "bad.txt"));
  EXPECT_FALSE(lib().check(arc.c_str(), classic::kCheckFullCrc));
  // Cut short inside the member data.
  std::string whole = craftArchive({{"cut.txt", std::string(500, 'c')}});
  // The file ends with 500 data bytes and the closing zero. Taking 200 off leaves 301 of the 500,
  // so the header is whole and promises more than there is.
  writeFile(arc, whole.substr(0, whole.size() - 200));
  Call cut = unlha("x \"" + arc + "\" \"" + dest + "\"");
  EXPECT_NE(cut.rc, 0) << cut.output;
  EXPECT_FALSE(exists(dest + "cut.txt"));
}

// Presses a button of the first visible window with this caption.
void pressWhenShown(const wchar_t* caption, WORD button, std::atomic<bool>& stop, std::function<void()> before = {}) {
  // Looks 600 times, 50 ms apart, so it gives up after about 30 seconds. Setting stop ends the
  // wait early when the call returned without showing the window.
  for (int i = 0; i < 600 && !stop; ++i) {
    HWND w = FindWindowW(nullptr, caption);
    if (w && IsWindowVisible(w)) {
      // Runs while the window is still up, so the caller can examine the state in the middle of
      // the DLL call.
      if (before) before();
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      return;
    }
    Sleep(50);
  }
}

TEST_F(Unlha32, AsksBeforeOverwritingAndRefusesASecondCallMeanwhile) {
  std::string arc = root_ + "\\out\\Q.lzh";
  ASSERT_EQ(unlha("a \"" + arc + "\" \"" + data_ + "\\single.txt\"").rc, 0);
  std::string dest = root_ + "\\q\\";
  CreateDirectoryA(dest.c_str(), nullptr);
  writeFile(dest + "single.txt", "mine");
  std::atomic<bool> stop{false};
  int during = 0;
  BOOL runningDuring = FALSE;
  // The test thread is blocked inside Unlha while the question is shown, so another thread has to
  // answer it.
  std::thread clicker(pressWhenShown, L"上書きの確認", IDNO, std::ref(stop), [&] {
    runningDuring = lib().getRunning();
    // The answer must be the already-running code and not a complaint about x.lzh, so the running
    // check has to come before the archive is looked up.
    during = lib().unlha(nullptr, "l x.lzh", nullptr, 0);
  });
  Call x = unlha("x \"" + arc + "\" \"" + dest + "\"");
  stop = true;
  // Joining first makes the values written by the clicker thread visible here, so the checks on
  // them must stay below this line.
  clicker.join();
  // Answering No is a choice and not an error, so the call still returns 0.
  EXPECT_EQ(x.rc, 0) << x.output;
  EXPECT_EQ(readFile(dest + "single.txt"), "mine");
  EXPECT_TRUE(runningDuring);
  EXPECT_EQ(during, archivers::kErrorAlreadyRunning);
  // -m1: no question; the existing file is kept.
  Call quiet = unlha("x -m1 \"" + arc + "\" \"" + dest + "\"");
  EXPECT_EQ(quiet.rc, 0);
  EXPECT_EQ(readFile(dest + "single.txt"), "mine");
  EXPECT_NE(quiet.output.find("kept"), std::string::npos) << quiet.output;
}

TEST_F(Unlha32, ProgressWindowOnlyWithoutDashNAndCancelLeavesTheArchiveValid) {
  std::string arc = root_ + "\\out\\C.lzh";
  ASSERT_EQ(unlha("a \"" + arc + "\" \"" + data_ + "\\single.txt\"").rc, 0);
  // A copy of the whole archive, so that the cancelled run can be compared byte by byte and not
  // just by its listing.
  std::string before = readFile(arc);
  // Enough data that maximum effort takes well over half a second.
  std::string big;
  big.reserve(24 << 20);
  unsigned x = 7;
  while (big.size() < (24u << 20)) {
    x = x * 1664525u + 1013904223u;
    // The top three bits are zero about once in eight times. Then one byte below 32 is added,
    // otherwise the 36-character phrase. The stray bytes break up the repetition, so the packer
    // has real work to do.
    big += (x >> 29) ? "some text that repeats now and then " : std::string(1, static_cast<char>(x >> 24));
  }
  writeFile(data_ + "\\big.bin", big);
  // -n: however long it takes, no window.
  {
    std::atomic<bool> stop{false}, seen{false};
    std::thread watcher([&] {
      while (!stop) {
        if (FindWindowW(nullptr, L"書庫の処理中")) seen = true;
        Sleep(20);
      }
    });
    writeFile(data_ + "\\part.bin", big.substr(0, 8u << 20));
    DWORD t0 = GetTickCount();
    Call quiet = unlha("a -n -jm4 \"" + root_ + "\\out\\N.lzh\" \"" + data_ + "\\part.bin\"");
    // Unsigned subtraction gives the right span even if the tick counter wraps in between.
    DWORD took = GetTickCount() - t0;
    stop = true;
    watcher.join();
    EXPECT_EQ(quiet.rc, 0) << quiet.output;
    EXPECT_FALSE(seen);
    // A very short run says little about the window, as it might not have been due yet. This is
    // only noted, because a fast machine is no failure.
    if (took < 600) std::printf("note: -n run took only %lu ms\n", static_cast<unsigned long>(took));
  }
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  std::atomic<bool> stop{false};
  HWND progressOwner = nullptr;
  // The owner is read before Cancel is pressed, since the progress window is gone by the time
  // Unlha returns.
  std::thread clicker(pressWhenShown, L"書庫の処理中", IDCANCEL, std::ref(stop),
                      [&] { progressOwner = GetWindow(FindWindowW(nullptr, L"書庫の処理中"), GW_OWNER); });
  Call c = unlha("a \"" + arc + "\" \"" + data_ + "\\big.bin\" -jm4", owner);
  stop = true;
  clicker.join();
  DestroyWindow(owner);
  EXPECT_EQ(c.rc, archivers::kErrorUserCancel) << c.output;
  EXPECT_EQ(progressOwner, owner);
  EXPECT_EQ(readFile(arc), before);
  EXPECT_TRUE(lib().check(arc.c_str(), classic::kCheckFullCrc));
}

TEST_F(Unlha32, SelfExtractingProgramExtractsItself) {
  std::string base = root_ + "\\out\\Packed";
  ASSERT_EQ(unlha("a \"" + base + "\" \"" + data_ + "\\\" \"photos\\*.*\" -x -r2").rc, 0);
  // The extension is in capitals here although the file was made as .lzh. File names ignore case
  // on Windows, and the program still has to land beside the archive as Packed.exe.
  Call s = unlha("s \"" + base + ".LZH\" -gw");
  ASSERT_EQ(s.rc, 0) << s.output;
  std::string exe = base + ".exe";
  ASSERT_TRUE(exists(exe));
  EXPECT_EQ(readFile(exe).substr(0, 2), "MZ");
  EXPECT_TRUE(lib().check(exe.c_str(), classic::kCheckFullCrc));  // the archive is found behind the stub

  // The space makes the quotes around the whole /d: argument necessary, which tests how the stub
  // splits its command line.
  std::string dest = root_ + "\\sfx out";
  std::string cmd = "\"" + exe + "\" /s \"/d:" + dest + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // If the program is still running after 60 seconds, the exit code read below is STILL_ACTIVE,
  // which is not 0, so a hang fails the test.
  WaitForSingleObject(pi.hProcess, 60000);
  // Starts as a failure, so the check can't pass if reading the exit code fails.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(readFile(dest + "\\photos\\\x83\x5C\x83\x74\x83\x67\\\x94\x5C.bin"), binary_);
  EXPECT_EQ(readFile(dest + "\\photos\\\x95\x5C.txt"), std::string(20000, 'h'));
}

TEST_F(Unlha32, SelfExtractingProgramThroughItsDialog) {
  std::string base = root_ + "\\out\\Dlg";
  ASSERT_EQ(unlha("a \"" + base + "\" \"" + data_ + "\\single.txt\"").rc, 0);
  ASSERT_EQ(unlha("s \"" + base + ".LZH\" -gw").rc, 0);
  std::string exe = base + ".exe";
  std::string dest = root_ + "\\via dialog\\\x95\x5C";  // 表: created with its parents
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + exe + "\"";
  ASSERT_TRUE(CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // The dialog proposes the program's own folder; we type another and press the extract button.
  HWND dialog = nullptr;
  // Waits up to about 10 seconds. The Sleep in the loop header also runs once after the window is
  // found, which gives the dialog a moment to fill its controls.
  for (int i = 0; i < 200 && !dialog; ++i, Sleep(50)) dialog = FindWindowW(nullptr, L"自己解凍書庫");
  ASSERT_NE(dialog, nullptr);
  wchar_t proposed[MAX_PATH] = {};
  GetDlgItemTextW(dialog, 301, proposed, MAX_PATH);
  std::wstring wideDest(MAX_PATH, L'\0');
  // With a length of -1 the returned count includes the terminating zero, so one is taken off:
  // "ab" returns 3 and the string becomes 2 long.
  wideDest.resize(MultiByteToWideChar(932, 0, dest.c_str(), -1, wideDest.data(), MAX_PATH) - 1);
  SetDlgItemTextW(dialog, 301, wideDest.c_str());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // The closing message box; its OK ends the program.
  HWND done = nullptr;
  for (int i = 0; i < 200 && !done; ++i, Sleep(50)) {
    done = FindWindowW(L"#32770", L"自己解凍書庫");
    // The extraction dialog and the message box have the same caption, so the search may return
    // the first dialog again. That handle, or a window not yet visible, counts as not found.
    if (done == dialog || (done && !IsWindowVisible(done))) done = nullptr;
  }
  ASSERT_NE(done, nullptr);
  PostMessageW(done, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::wstring outFolder(proposed);
  // The program lies in root_\out, so its own folder must end in "out", without a trailing
  // backslash.
  EXPECT_EQ(outFolder.substr(outFolder.size() - 3), L"out");
  EXPECT_EQ(readFile(dest + "\\single.txt"), "single file");
}

}  // namespace
