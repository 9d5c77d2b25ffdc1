// UnLha32.dll and UnZip32.dll at their edges, through their exports under Wine: names at the
// length limit, destinations with doubled or mixed separators past MAX_PATH, empty files and
// empty archives, a folder member with data, passwords outside code page 932, a second
// writer and a killed writer (real processes), and a volume that fills up.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archivers/classic/individual_info.h"
#include "archivers/core/lzh/codec.h"
#include "archivers/core/lzh/header.h"
#include "tests/native/zip_archive/zip_builder.h"
#include "tests/wine/code_pages.h"
#include "tests/wine/whole_file.h"

namespace {

// What each case gives, in one place. The README's list of result codes says what the user
// sees for each of these.
struct Expected {
  // The lookup key. expected() compares the whole text, so a change here has to be made in each
  // test that quotes it.
  const char* id;
  int code;
};
// One row can serve several assertions and both libraries: the 0x8005 row is checked after Unlha
// and UnZip extractions and after two adds. Changing a code therefore changes what all of those
// calls must return.
constexpr Expected kResults[] = {
    {"name of 247-255 characters: extract", 0},
    {"doubled or mixed separators past MAX_PATH: extract", 0},
    {"0-byte file: list, test, extract", 0x8019},  // not an archive
    {"end mark or end record only: list, test, extract", 0},
    {"folder member with data: extract, test", 0},
    {"password outside code page 932, typed in the dialog", 0},
    {"second writer while one adds: add, delete, convert", 0x8030},  // sharing violation
    {"reader while one adds: list, extract", 0},
    {"first writer, once let go", 0},
    {"after a killed writer: list, test, extract, add", 0},
    {"full volume: extract, add", 0x8005},  // not enough disk space
};

// Linear search by text. An unknown id records a non-fatal failure and yields -1, so the test runs
// on but is already marked failed, even if a call happens to return -1 as well.
int expected(const std::string& id) {
  for (const Expected& e : kResults)
    if (id == e.id) return e.code;
  ADD_FAILURE() << "no expected result for " << id;
  return -1;
}

using codepages::narrow;
using codepages::wide;

// Paths in this file are code page 932, as programs hand them to the libraries.
std::wstring longForm(const std::string& path) { return L"\\\\?\\" + wide(path, 932); }

// Replaces any file already there. The ASSERT leaves only this helper, not the calling test, and
// it needs a void return type, which is why nothing is returned here.
void writeAll(const std::string& path, const std::string& data) {
  HANDLE h = CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD put = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
  CloseHandle(h);
}
std::string readAll(const std::string& path) { return readWholeFile(longForm(path)); }
bool exists(const std::string& path) { return GetFileAttributesW(longForm(path).c_str()) != INVALID_FILE_ATTRIBUTES; }
// Creates the last component only, so parents have to be made first. A folder that already exists
// is left as it is, since the result is ignored.
void makeFolder(const std::string& path) { CreateDirectoryW(longForm(path).c_str(), nullptr); }
// The names in a folder (not below it).
std::set<std::string> namesIn(const std::string& folder) {
  // A folder that doesn't exist gives the same empty set as an empty one. Names come back as UTF-8
  // although paths in this file are code page 932, so a caller that builds a path from one has to
  // convert it.
  std::set<std::string> out;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((longForm(folder) + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring n = d.cFileName;
    if (n != L"." && n != L"..") out.insert(narrow(n, CP_UTF8));
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return out;
}
// Deletes depth first, because RemoveDirectoryW takes only an empty folder. On a path that doesn't
// exist the loop has nothing to visit and the final call merely fails, so it can be used before
// the folder was ever made.
void removeTree(const std::string& path) {
  for (const std::string& n : namesIn(path)) {
    std::string child = path + "\\" + narrow(wide(n, CP_UTF8), 932);
    DWORD a = GetFileAttributesW(longForm(child).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
      removeTree(child);
    } else {
      // DeleteFileW refuses a read-only file, so the attributes are reset first. An extracted file
      // may carry attributes stored in its archive.
      SetFileAttributesW(longForm(child).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(longForm(child).c_str());
    }
  }
  RemoveDirectoryW(longForm(path).c_str());
}

// A linear congruential generator: the same size and seed give the same bytes, so a test can
// recompute the expected contents instead of keeping them. Bits 23 to 30 of the state are used
// because the low bits repeat after short periods. With seed 1 the state becomes 1103527590, whose
// shift by 23 gives 131, the first byte. Such data hardly compresses, so members built from it
// stay large when packed.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
  return s;
}

// The two libraries, loaded by their full paths as a program would load them.
template <class Fn>
Fn entry(HMODULE m, const char* name) {
  // Going through void* avoids the compiler warning for a direct cast between unlike function
  // pointer types. The name must be a real export, since callers call the result straight away.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}
// Wine maps drive Z: to the Unix root, so /a/b.dll becomes Z:\a\b.dll. The altered search path
// needs such an absolute path with backslashes; it makes Windows look for the library's own
// dependencies beside it.
HMODULE load(const char* unixPath) {
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
// Loaded on first use and kept for the life of the process. A failed load is kept as null too,
// which the fixture's SetUp checks before a test body runs.
HMODULE lha() {
  static HMODULE m = load(KELDORA_UNLHA32_DLL);
  return m;
}
HMODULE zipLib() {
  static HMODULE m = load(KELDORA_UNZIP32_DLL);
  return m;
}
using CommandFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
using CheckFn = BOOL(WINAPI*)(LPCSTR, int);
using CountFn = int(WINAPI*)(LPCSTR);
using OpenFn = HANDLE(WINAPI*)(HWND, LPCSTR, DWORD);
using CloseFn = int(WINAPI*)(HANDLE);
using FirstFn = int(WINAPI*)(HANDLE, LPCSTR, void*);

struct Call {
  int rc;
  std::string log;
};
// The library is told of 65534 bytes in a zeroed buffer of 65536, so strlen meets a terminator
// even if the log fills the stated size. The string is then cut to the text actually written.
Call command(HMODULE m, const char* name, const std::string& line) {
  std::string buf(65536, '\0');
  int rc = entry<CommandFn>(m, name)(nullptr, line.c_str(), buf.data(), 65534);
  buf.resize(std::strlen(buf.c_str()));
  return {rc, buf};
}
Call unlha(const std::string& line) { return command(lha(), "Unlha", line); }
Call unzip(const std::string& line) { return command(zipLib(), "UnZip", line); }
// Plain wrapping with no escaping, which is enough because a Windows file name can't contain a
// quote. The command lines here are read by the libraries; argument() handles the rules of the C
// runtime.
std::string q(const std::string& path) { return "\"" + path + "\""; }

// Names in the archive as the listing exports see them.
std::set<std::string> listed(const std::string& archive) {
  std::set<std::string> out;
  // A failed open returns a marker that can't be a Windows file name, so a comparison with real
  // names fails and prints the reason.
  HANDLE h = entry<OpenFn>(lha(), "UnlhaOpenArchive")(nullptr, archive.c_str(), 0);
  if (!h) return {"<not opened>"};
  classic::INDIVIDUALINFO info;
  // The loop ends at the first nonzero code, whether that means no more members or an error. The
  // set drops order and duplicates, so a name stored twice would look the same as one stored once.
  for (int rc = entry<FirstFn>(lha(), "UnlhaFindFirst")(h, "*.*", &info); rc == 0;
       rc = entry<int(WINAPI*)(HANDLE, void*)>(lha(), "UnlhaFindNext")(h, &info))
    out.insert(info.szFileName);
  entry<CloseFn>(lha(), "UnlhaCloseArchive")(h);
  return out;
}

// A hand-made LZH archive: each member's header and data as given, then the end mark.
struct LzhMember {
  std::string name;
  std::string data;
  lzh::Method method = lzh::Method::lh0;
  // All bits set stands for "not given", because 0 is itself a valid size that a test may want to
  // put in the header.
  std::uint64_t originalSize = ~0ULL;  // the data's size unless set
};
// The data goes in exactly as given, with its length as the packed size and its CRC taken over
// those same bytes. That fits stored members; for a compressing method the caller would have to
// supply packed data, and the CRC would need to be that of the unpacked contents.
std::string lzhArchive(const std::vector<LzhMember>& members) {
  std::string out;
  for (const LzhMember& m : members) {
    lzh::MemberHeader h;
    h.name = m.name;
    h.method = m.method;
    std::memcpy(h.methodId, lzh::methodId(m.method), 6);
    h.packedSize = m.data.size();
    h.originalSize = m.originalSize == ~0ULL ? m.data.size() : m.originalSize;
    h.crc16 = lzh::crc16(0, reinterpret_cast<const std::uint8_t*>(m.data.data()), m.data.size());
    std::vector<std::uint8_t> header = lzh::writeLevel2Header(h);
    out.append(header.begin(), header.end());
    out += m.data;
  }
  // A zero byte where the next header would begin ends the archive. With no members the result is
  // that single byte, the same contents as the "end mark only" case below.
  return out + '\0';
}

class Edges : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through a
    // null module.
    ASSERT_NE(lha(), nullptr);
    ASSERT_NE(zipLib(), nullptr);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // GetTempPathW ends its result with a backslash, so the folder name is appended directly. The
    // name is fixed: leftovers of an interrupted run are cleared just below, and two runs sharing
    // a temporary folder would disturb each other.
    root_ = narrow(tmp, 932) + "keldora_edges";
    removeTree(root_);
    makeFolder(root_);
  }
  void TearDown() override { removeTree(root_); }
  std::string root_;
};

TEST_F(Edges, NamesUpToTheLimitExtractInBothLibraries) {
  for (std::size_t length : {247u, 251u, 255u}) {
    SCOPED_TRACE(length);
    // The extension counts towards the length: for 255 the name is 251 letters plus the four
    // characters of ".txt".
    std::string name = std::string(length - 4, 'n') + ".txt";
    std::string lzhOut = root_ + "\\lzh" + std::to_string(length);
    writeAll(root_ + "\\long.lzh", lzhArchive({{name, "long name"}}));
    Call x = unlha("x -n " + q(root_ + "\\long.lzh") + " " + q(lzhOut + "\\"));
    EXPECT_EQ(x.rc, expected("name of 247-255 characters: extract")) << x.log;
    EXPECT_EQ(readAll(lzhOut + "\\" + name), "long name");
    // The folder must hold this one name, so a temporary file left behind or a shortened name
    // fails here even when the contents were right.
    EXPECT_EQ(namesIn(lzhOut), std::set<std::string>{name});

    // Replacing an existing file of that name goes through a temporary one too.
    std::string zipOut = root_ + "\\zip" + std::to_string(length);
    makeFolder(zipOut);
    writeAll(zipOut + "\\" + name, "old");
    ziptest::Member m;
    m.name = name;
    m.data = "long name";
    writeAll(root_ + "\\long.zip", ziptest::buildZip({m}));
    Call z = unzip("-o -qq " + q(root_ + "\\long.zip") + " " + q(zipOut + "\\"));
    EXPECT_EQ(z.rc, expected("name of 247-255 characters: extract")) << z.log;
    EXPECT_EQ(readAll(zipOut + "\\" + name), "long name");
    EXPECT_EQ(namesIn(zipOut), std::set<std::string>{name});
  }
}

// Each level adds a backslash and 90 letters, so three levels add 273 characters to root_ and pass
// the 260 of MAX_PATH on their own. They are made one at a time because makeFolder creates only
// the last component.
TEST_F(Edges, DoubledAndMixedSeparatorsPastMaxPath) {
  std::string deep = root_;
  for (char c : {'a', 'b', 'c'}) {
    deep += "\\" + std::string(90, c);
    makeFolder(deep);
  }
  writeAll(root_ + "\\sep.lzh", lzhArchive({{"sub\\file.txt", "lzh"}}));
  ziptest::Member m;
  m.name = "sub//file.txt";  // a name with a doubled separator, as some writers store
  m.data = "zip";
  writeAll(root_ + "\\sep.zip", ziptest::buildZip({m}));
  for (const char* tail : {"\\out\\\\", "\\out/\\", "/out\\/\\", "\\\\out\\\\\\"}) {
    SCOPED_TRACE(tail);
    std::string dest = deep + tail;
    Call x = unlha("x -n " + q(root_ + "\\sep.lzh") + " " + q(dest));
    EXPECT_EQ(x.rc, expected("doubled or mixed separators past MAX_PATH: extract")) << x.log;
    EXPECT_EQ(readAll(deep + "\\out\\sub\\file.txt"), "lzh");
    Call z = unzip("-o -qq " + q(root_ + "\\sep.zip") + " " + q(dest));
    EXPECT_EQ(z.rc, expected("doubled or mixed separators past MAX_PATH: extract")) << z.log;
    // The ZIP member lands on the file the LZH extraction just wrote. The different contents show
    // that this second call really replaced it.
    EXPECT_EQ(readAll(deep + "\\out\\sub\\file.txt"), "zip");
    EXPECT_EQ(namesIn(deep + "\\out\\sub"), std::set<std::string>{"file.txt"});
    // Cleared so that the next tail can't pass on files left by this one.
    removeTree(deep + "\\out");
  }
}

struct EmptyCase {
  const char* label;
  bool zip;
  std::string bytes;
  bool isArchive;
};

TEST_F(Edges, EmptyFilesAreNoArchivesAndEmptyArchivesAreValid) {
  std::string endRecord;
  // The signature of the ZIP end of central directory record. The 18 zero bytes after it complete
  // the 22-byte record with zero entries, sizes and offset and no comment.
  ziptest::put32(endRecord, 0x06054b50);
  endRecord += std::string(18, '\0');
  const EmptyCase cases[] = {
      {"0-byte .lzh", false, "", false},
      {"end mark only", false, std::string(1, '\0'), true},
      {"0-byte .zip", true, "", false},
      {"end record only", true, endRecord, true},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string archive = root_ + (c.zip ? "\\empty.zip" : "\\empty.lzh");
    std::string out = root_ + "\\out";
    writeAll(archive, c.bytes);
    HMODULE m = c.zip ? zipLib() : lha();
    const char* prefix = c.zip ? "UnZip" : "Unlha";
    int code = expected(c.isArchive ? "end mark or end record only: list, test, extract"
                                    : "0-byte file: list, test, extract");
    // The archive check runs in two modes, 0 and 2, and both must give the same answer for each of
    // these files.
    EXPECT_EQ(entry<CheckFn>(m, (std::string(prefix) + "CheckArchive").c_str())(archive.c_str(), 0), c.isArchive);
    EXPECT_EQ(entry<CheckFn>(m, (std::string(prefix) + "CheckArchive").c_str())(archive.c_str(), 2), c.isArchive);
    // A valid empty archive counts 0 members, while a file that is no archive gives -1; the two
    // must stay distinguishable.
    EXPECT_EQ(entry<CountFn>(m, (std::string(prefix) + "GetFileCount").c_str())(archive.c_str()), c.isArchive ? 0 : -1);
    HANDLE h = entry<OpenFn>(m, (std::string(prefix) + "OpenArchive").c_str())(nullptr, archive.c_str(), 0);
    EXPECT_EQ(h != nullptr, c.isArchive);
    if (h) {
      classic::INDIVIDUALINFO info;
      EXPECT_EQ(entry<FirstFn>(m, (std::string(prefix) + "FindFirst").c_str())(h, "*", &info), -1);
      entry<CloseFn>(m, (std::string(prefix) + "CloseArchive").c_str())(h);
    }
    std::vector<Call> calls;
    if (c.zip) {
      calls = {unzip("-l " + q(archive)), unzip("-t -qq " + q(archive)), unzip("-qq " + q(archive) + " " + q(out + "\\"))};
    } else {
      calls = {unlha("l " + q(archive)), unlha("t -n " + q(archive)), unlha("x -n " + q(archive) + " " + q(out + "\\"))};
    }
    for (const Call& call : calls) EXPECT_EQ(call.rc, code) << call.log;
    EXPECT_EQ(readAll(archive), c.bytes);
    // Holds whether the library created the destination folder and left it empty or didn't create
    // it at all, because namesIn gives an empty set for both.
    EXPECT_EQ(namesIn(out), std::set<std::string>{});
    removeTree(out);
  }
}

TEST_F(Edges, FolderMemberWithDataExtractsAndTestsAlike) {
  // The folder entry carries five bytes of data. A reader that assumed folders have none would
  // look for the next header inside "stray" and miss in.txt, which the last check looks for.
  writeAll(root_ + "\\dir.lzh", lzhArchive({{"folder", "stray", lzh::Method::lhd}, {"folder\\in.txt", "inside"}}));
  Call x = unlha("x -n " + q(root_ + "\\dir.lzh") + " " + q(root_ + "\\out\\"));
  Call t = unlha("t -n " + q(root_ + "\\dir.lzh"));
  EXPECT_EQ(x.rc, expected("folder member with data: extract, test")) << x.log;
  EXPECT_EQ(t.rc, expected("folder member with data: extract, test")) << t.log;
  EXPECT_EQ(readAll(root_ + "\\out\\folder\\in.txt"), "inside");
}

// Traditional PKWARE encryption of a stored member, for a password's bytes.
std::string zipCrypto(const std::string& password, const std::string& plain, std::uint32_t crc) {
  const z_crc_t* table = get_crc_table();
  std::uint32_t k[3] = {0x12345678, 0x23456789, 0x34567890};
  // The order matters: the second key uses the first one's new value and the third uses the second
  // one's new value.
  auto update = [&](std::uint8_t c) {
    k[0] = table[(k[0] ^ c) & 0xFF] ^ (k[0] >> 8);
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
    k[2] = table[(k[2] ^ (k[1] >> 24)) & 0xFF] ^ (k[2] >> 8);
  };
  for (char c : password) update(static_cast<std::uint8_t>(c));
  std::string head = randomBytes(11, 7) + static_cast<char>(crc >> 24);
  std::string out;
  for (char p : head + plain) {
    std::uint16_t t = static_cast<std::uint16_t>(k[2] | 2);
    out += static_cast<char>(static_cast<std::uint8_t>(p) ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8));
    // The keys advance with the plain byte, not the encrypted one; a reader does the same after
    // decrypting, which keeps both key streams in step.
    update(static_cast<std::uint8_t>(p));
  }
  return out;
}

// Types the password into the library's dialog when it shows.
struct PasswordTypist {
  std::atomic<bool> stop{false};
  std::atomic<int> typed{0};
  std::thread thread;
  explicit PasswordTypist(std::wstring password) {
    // The thread starts in the constructor body, when stop and typed are already initialised, and
    // it holds its own copy of the password. It looks for the dialog about every 20 ms until told
    // to stop.
    thread = std::thread([this, password] {
      while (!stop) {
        HWND dlg = FindWindowW(nullptr, L"パスワードの入力");
        if (dlg && IsWindowVisible(dlg)) {
          SetDlgItemTextW(dlg, 301, password.c_str());
          // SendMessageW returns only after the dialog has handled the OK click, so the count goes
          // up after the password was taken. A dialog shown again would be answered again and push
          // the count past 1.
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          ++typed;
        }
        Sleep(20);
      }
    });
  }
  // Can be called twice: the test calls it for the count and the destructor calls it again, when
  // joinable() is false. The join is required, since destroying a thread that is still joinable
  // ends the program.
  int done() {
    stop = true;
    if (thread.joinable()) thread.join();
    return typed;
  }
  ~PasswordTypist() { done(); }
};

TEST_F(Edges, PasswordsOutsideCodePage932ComeThroughTheDialog) {
  struct PasswordCase {
    const wchar_t* typed;
    UINT writtenIn;  // the code page the other archiver wrote the password's bytes in
  };
  // The first password has a letter that code page 932 lacks. The other two are the same typed
  // characters written in different bytes, four in code page 932 (83 70 83 58) and six in UTF-8,
  // so the library can't pass both by using a single encoding.
  const PasswordCase cases[] = {{L"p\u00e4ssw0rd", CP_UTF8}, {L"\u30d1\u30b9", 932}, {L"\u30d1\u30b9", CP_UTF8}};
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(narrow(c.typed, CP_UTF8) + " in " + std::to_string(c.writtenIn));
    ziptest::Member m;
    m.name = "secret.txt";
    m.data = "only with the password";
    // Bit 0 of the ZIP flags marks the member as encrypted.
    m.flags = 1;
    m.packedOverride = zipCrypto(narrow(c.typed, c.writtenIn), m.data, ziptest::crcOf(m.data));
    writeAll(root_ + "\\locked.zip", ziptest::buildZip({m}));
    // Started before the call, because this thread is inside UnZip while the dialog is showing and
    // can't answer it itself.
    PasswordTypist typist(c.typed);
    Call z = unzip("-o -qq " + q(root_ + "\\locked.zip") + " " + q(root_ + "\\out\\"));
    EXPECT_EQ(typist.done(), 1);
    EXPECT_EQ(z.rc, expected("password outside code page 932, typed in the dialog")) << z.log;
    EXPECT_EQ(readAll(root_ + "\\out\\secret.txt"), "only with the password");
  }
}

// One argument of a command line, quoted as the C runtime reads it back.
std::wstring argument(const std::wstring& text) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only in front of a quote: there each is doubled and one more escapes
    // the quote, so one backslash and a quote become three backslashes and a quote. Before other
    // characters they are copied unchanged.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote and are doubled for the same reason;
  // otherwise a path ending in a backslash would swallow the quote and join the next argument.
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

// A first writer in its own process, held in the middle of its writes until let go.
class Writer {
 public:
  Writer(const std::string& folder, const std::string& line, unsigned long long pauseAfter) : folder_(folder) {
    static int serial = 0;
    // Process id plus a serial number keeps the event names of several writers, and of parallel
    // test runs, apart.
    name_ = L"keldora-edges-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    // Both events are created before the process starts, so that they exist when it looks for them
    // under the name on its command line. They are manual-reset: once set, they stay set.
    paused_ = CreateEventW(nullptr, TRUE, FALSE, (name_ + L".paused").c_str());
    resume_ = CreateEventW(nullptr, TRUE, FALSE, (name_ + L".resume").c_str());
    std::string exe = std::string("Z:") + KELDORA_ARCHIVER_CALL;
    for (char& c : exe) c = c == '/' ? '\\' : c;
    std::wstring cmd = argument(wide(exe, CP_UTF8)) + L" UnLha32 " + argument(wide(folder + "\\result.txt", 932)) + L" " +
                       argument(wide(line, 932)) + L" " + std::to_wstring(pauseAfter) + L" " + name_;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer.
    started_ = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
  }
  // Also covers a test that stops at an ASSERT while the writer is still held. Waiting for the
  // process to end releases its open files before TearDown deletes the folder; ending one that has
  // already finished does nothing.
  ~Writer() {
    if (started_) {
      TerminateProcess(pi_.hProcess, 9);
      WaitForSingleObject(pi_.hProcess, INFINITE);
      CloseHandle(pi_.hThread);
      CloseHandle(pi_.hProcess);
    }
    CloseHandle(paused_);
    CloseHandle(resume_);
  }
  // True once the writer stands in the middle of its writes.
  bool paused() {
    if (!started_) return false;
    // Waiting for the process as well means that a writer that exits early gives false at once
    // instead of after 60 seconds. Only index 0, the pause event, counts as success.
    HANDLE both[2] = {paused_, pi_.hProcess};
    return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
  }
  void kill() {
    TerminateProcess(pi_.hProcess, 9);
    WaitForSingleObject(pi_.hProcess, INFINITE);
  }
  // Lets it go on; its result code.
  int finish() {
    // The result file is read only after the process has ended, when its contents are complete.
    SetEvent(resume_);
    WaitForSingleObject(pi_.hProcess, INFINITE);
    return std::atoi(readAll(folder_ + "\\result.txt").c_str());
  }

 private:
  std::string folder_;
  std::wstring name_;
  HANDLE paused_, resume_;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// At 4194304 bytes this is four times kStopAt, and the tests fill it with randomBytes, so packing
// can't bring it below the stopping point.
constexpr std::size_t kLong = 4 << 20;        // a member long enough to stop in
constexpr unsigned long long kStopAt = 1 << 20;  // where the first writer stops

TEST_F(Edges, SecondWriterIsRefusedAndChangesNothingWhileReadersShare) {
  std::string arc = root_ + "\\two.lzh";
  writeAll(root_ + "\\a.txt", "first member");
  writeAll(root_ + "\\b.txt", "second member");
  writeAll(root_ + "\\c.txt", "the second writer's");
  writeAll(root_ + "\\long.bin", randomBytes(kLong, 3));
  ASSERT_EQ(unlha("a -n " + q(arc) + " " + q(root_ + "\\a.txt") + " " + q(root_ + "\\b.txt")).rc, 0);

  // The first writer is a separate process while the calls below run in this one, so a lock held
  // only in a process's memory wouldn't be enough to refuse them.
  Writer first(root_, "a -n " + q(arc) + " " + q(root_ + "\\long.bin"), kStopAt);
  ASSERT_TRUE(first.paused());
  // Taken while the writer is held, so the later comparison shows what the refused calls did and
  // not what the first writer had done by then.
  std::string during = readAll(arc);
  for (const std::string& line : {"a -n " + q(arc) + " " + q(root_ + "\\c.txt"), "d -n " + q(arc) + " a.txt",
                                  "s -n " + q(arc)}) {
    Call second = unlha(line);
    EXPECT_EQ(second.rc, expected("second writer while one adds: add, delete, convert")) << line << "\n" << second.log;
  }
  EXPECT_EQ(readAll(arc), during);
  // The "s" command would have produced this self-extracting file; its refusal must leave no trace
  // of one.
  EXPECT_FALSE(exists(root_ + "\\two.exe"));
  Call l = unlha("l " + q(arc));
  Call x = unlha("x -n " + q(arc) + " " + q(root_ + "\\out\\"));
  EXPECT_EQ(l.rc, expected("reader while one adds: list, extract")) << l.log;
  EXPECT_EQ(x.rc, expected("reader while one adds: list, extract")) << x.log;
  EXPECT_EQ(readAll(root_ + "\\out\\b.txt"), "second member");

  EXPECT_EQ(first.finish(), expected("first writer, once let go"));
  // The refused add and delete must have no late effect: c.txt is absent and a.txt is still there
  // beside the first writer's new member.
  EXPECT_EQ(listed(arc), (std::set<std::string>{"a.txt", "b.txt", "long.bin"}));
  Call t = unlha("t -n " + q(arc));
  EXPECT_EQ(t.rc, 0) << t.log;
}

TEST_F(Edges, KilledWriterLeavesEveryEarlierMemberAndTheNextAddWorks) {
  std::string arc = root_ + "\\killed.lzh";
  writeAll(root_ + "\\a.txt", "first member");
  writeAll(root_ + "\\long.bin", randomBytes(kLong, 5));
  writeAll(root_ + "\\more.bin", randomBytes(kLong, 6));
  writeAll(root_ + "\\c.txt", "after the kill");
  for (const std::string& line : {"a -n " + q(arc) + " " + q(root_ + "\\more.bin"), "d -n " + q(arc) + " a.txt",
                                  "s -n " + q(arc)}) {
    SCOPED_TRACE(line);
    removeTree(root_ + "\\out");
    DeleteFileW(longForm(arc).c_str());
    // Each command starts from a fresh archive that already holds long.bin, so that deleting a.txt
    // or converting also has enough data to write to reach the stopping point.
    ASSERT_EQ(unlha("a -n " + q(arc) + " " + q(root_ + "\\a.txt") + " " + q(root_ + "\\long.bin")).rc, 0);
    {
      Writer killed(root_, line, kStopAt);
      ASSERT_TRUE(killed.paused());
      killed.kill();
    }
    int code = expected("after a killed writer: list, test, extract, add");
    EXPECT_EQ(listed(arc), (std::set<std::string>{"a.txt", "long.bin"}));
    Call t = unlha("t -n " + q(arc));
    EXPECT_EQ(t.rc, code) << t.log;
    Call x = unlha("x -n " + q(arc) + " " + q(root_ + "\\out\\"));
    EXPECT_EQ(x.rc, code) << x.log;
    EXPECT_EQ(readAll(root_ + "\\out\\a.txt"), "first member");
    EXPECT_EQ(readAll(root_ + "\\out\\long.bin"), randomBytes(kLong, 5));
    // Adding again shows that the killed process left no lock or leftover file that blocks the
    // next writer.
    Call a = unlha("a -n " + q(arc) + " " + q(root_ + "\\c.txt"));
    EXPECT_EQ(a.rc, code) << a.log;
    EXPECT_EQ(listed(arc), (std::set<std::string>{"a.txt", "long.bin", "c.txt"}));
    EXPECT_EQ(unlha("t -n " + q(arc)).rc, 0);
  }
}

// On a small volume (a tmpfs of 1 MiB that the test's script mounts where it may).
class SmallVolume : public Edges {
 protected:
  void SetUp() override {
    const char* volume = std::getenv("KELDORA_SMALL_VOLUME");
    // Leaves before Edges::SetUp runs and before volume_ is set; the empty volume_ is what
    // TearDown tests to know there is nothing on the volume to remove.
    if (!volume || !*volume) GTEST_SKIP() << "no small volume mounted here";
    Edges::SetUp();
    volume_ = volume;
    removeTree(volume_ + "\\v");
    makeFolder(volume_ + "\\v");
    // From here on volume_ is the subfolder, so clean-up never touches the root of the mounted
    // volume.
    volume_ += "\\v";
    // 2 MiB of bytes that hardly compress can't fit on a 1 MiB volume, either extracted or packed
    // into an archive.
    writeAll(root_ + "\\big.bin", randomBytes(2 << 20, 9));
  }
  void TearDown() override {
    if (!volume_.empty()) removeTree(volume_);
    Edges::TearDown();
  }
  std::string volume_;
};

TEST_F(SmallVolume, ExtractionStopsWithTheDiskFullCodeAndLeavesNoPartialFile) {
  // The archive is built under root_, away from the small volume, so that only the extraction can
  // run out of space.
  ASSERT_EQ(unlha("a -n " + q(root_ + "\\big.lzh") + " " + q(root_ + "\\big.bin")).rc, 0);
  writeAll(volume_ + "\\keep.txt", "kept");
  Call x = unlha("x -n " + q(root_ + "\\big.lzh") + " " + q(volume_ + "\\"));
  EXPECT_EQ(x.rc, expected("full volume: extract, add")) << x.log;
  EXPECT_EQ(namesIn(volume_), std::set<std::string>{"keep.txt"});
  EXPECT_EQ(readAll(volume_ + "\\keep.txt"), "kept");

  ziptest::Member m;
  m.name = "big.bin";
  m.data = randomBytes(2 << 20, 9);
  writeAll(root_ + "\\big.zip", ziptest::buildZip({m}));
  // An older file of the same name has to survive the failed replacement, so the library may not
  // give it up before the new contents are completely written.
  writeAll(volume_ + "\\big.bin", "the old big.bin");
  Call z = unzip("-o -qq " + q(root_ + "\\big.zip") + " " + q(volume_ + "\\"));
  EXPECT_EQ(z.rc, expected("full volume: extract, add")) << z.log;
  EXPECT_EQ(namesIn(volume_), (std::set<std::string>{"big.bin", "keep.txt"}));
  EXPECT_EQ(readAll(volume_ + "\\big.bin"), "the old big.bin");
}

TEST_F(SmallVolume, AddingStopsWithTheDiskFullCodeAndLeavesTheArchiveAsItWas) {
  std::string arc = volume_ + "\\small.lzh";
  writeAll(root_ + "\\small.txt", "small");
  ASSERT_EQ(unlha("a -n " + q(arc) + " " + q(root_ + "\\small.txt")).rc, 0);
  std::string before = readAll(arc);
  Call a = unlha("a -n " + q(arc) + " " + q(root_ + "\\big.bin"));
  EXPECT_EQ(a.rc, expected("full volume: extract, add")) << a.log;
  EXPECT_EQ(readAll(arc), before);
  // No temporary or half-written archive may stay beside the original; it would also keep the
  // space in use.
  EXPECT_EQ(namesIn(volume_), std::set<std::string>{"small.lzh"});
  // A new archive that does not fit leaves nothing.
  Call fresh = unlha("a -n " + q(volume_ + "\\new.lzh") + " " + q(root_ + "\\big.bin"));
  EXPECT_EQ(fresh.rc, expected("full volume: extract, add")) << fresh.log;
  EXPECT_EQ(namesIn(volume_), std::set<std::string>{"small.lzh"});
}

}  // namespace
