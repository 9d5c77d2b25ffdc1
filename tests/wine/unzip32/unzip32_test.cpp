// UnZip32.dll as programs use it: loaded from its file, called through its exports, on
// archives made by zip and 7z (the fixture) and by hand; every tree is compared byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "archivers/classic/individual_info.h"
#include "tests/native/zip_archive/zip_builder.h"
#include "tests/wine/code_pages.h"
#include "tests/wine/whole_file.h"

namespace {

using UnZipFn = int(WINAPI*)(HWND, LPCSTR, LPSTR, DWORD);
using GetVersionFn = WORD(WINAPI*)();
using GetRunningFn = BOOL(WINAPI*)();
using CheckArchiveFn = BOOL(WINAPI*)(LPCSTR, int);
using GetFileCountFn = int(WINAPI*)(LPCSTR);
using QueryFunctionListFn = BOOL(WINAPI*)(int);
using OpenArchiveFn = HGLOBAL(WINAPI*)(HWND, LPCSTR, DWORD);
using CloseArchiveFn = int(WINAPI*)(HGLOBAL);
using FindFirstFn = int(WINAPI*)(HGLOBAL, LPCSTR, classic::INDIVIDUALINFO*);
using FindNextFn = int(WINAPI*)(HGLOBAL, classic::INDIVIDUALINFO*);

std::wstring wide(const std::string& utf8) { return codepages::wide(utf8, CP_UTF8); }
using codepages::narrow;

// The build's Unix paths as Windows sees them (Wine maps Z:\ to /).
std::wstring winPath(const std::string& unixPath) {
  // /b/corpus becomes Z:\b\corpus. The input must be an absolute path, since the drive is simply
  // put in front.
  std::wstring w = L"Z:" + wide(unixPath);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  return w;
}
// The exports take narrow strings, so paths are converted to code page 932 and not to whatever the
// system's own code page is.
std::string ansi(const std::wstring& w) { return narrow(w, 932); }

// Besides the prepared archives and the src tree, the tests create their own output folders in
// here.
const std::wstring kCorpus = winPath(KELDORA_UNZIP32_CORPUS);


// Adds everything below root to out, calling itself for each folder. rel is either empty or ends
// with a backslash, so it can be put straight in front of a name. A folder that doesn't exist adds
// nothing.
void treeOf(const std::wstring& root, const std::wstring& rel, std::map<std::string, std::string>& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((root + L"\\" + rel + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = fd.cFileName;
    // Without this skip the recursion would enter the same folder again and again.
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The trailing slash keeps an empty folder distinct from an empty file of the same name, as
      // both have empty contents.
      out[narrow(rel + name, CP_UTF8) + "/"] = "";
      treeOf(root, rel + name + L"\\", out);
    } else {
      out[narrow(rel + name, CP_UTF8)] = readWholeFile(root + L"\\" + rel + name);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}
// Relative paths with '/' between folders, UTF-8.
std::map<std::string, std::string> treeOf(const std::wstring& root) {
  std::map<std::string, std::string> raw, out;
  treeOf(root, L"", raw);
  for (auto& [k, v] : raw) {
    std::string key = k;
    // The walk leaves keys such as sub\a/, which become sub/a/. Replacing single bytes can't
    // damage a name, because in UTF-8 the bytes of a multi-byte character are all 0x80 or above.
    for (auto& c : key) {
      if (c == '\\') c = '/';
    }
    out[key] = v;
  }
  return out;
}

// Returns one line for each difference and an empty string when the trees match. The first loop
// finds missing and changed entries, the second those that nobody expected. Just names are listed,
// so large contents stay out of the failure message.
std::string diff(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
  std::string out;
  for (auto& [k, v] : want) {
    auto it = got.find(k);
    if (it == got.end()) out += "missing " + k + "\n";
    else if (it->second != v) out += "differs " + k + "\n";
  }
  for (auto& [k, v] : got) {
    if (!want.count(k)) out += "extra " + k + "\n";
  }
  return out;
}

void writeAll(const std::wstring& path, const std::string& data) {
  // CREATE_ALWAYS cuts off what an earlier run left. The share mode is 0, so the handle must be
  // closed before the DLL can open the file.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
  CloseHandle(h);
}

class UnZip32 : public ::testing::Test {
 public:
  // Runs once before the first test of a suite, and again for the suites derived from this class.
  // Loading the same DLL again gives the same module, so the static members simply get the same
  // values.
  static void SetUpTestSuite() {
    dll_ = LoadLibraryW(winPath(KELDORA_UNZIP32_DLL).c_str());
    ASSERT_NE(dll_, nullptr);
    unzip_ = fn<UnZipFn>("UnZip");
  }
  template <class F>
  static F fn(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll_, name)));
  }
  // The program's own call: a 65535-byte buffer and 65534 as its size.
  static int unzip(const std::string& cmd, std::string* log = nullptr) {
    std::string buf(65536, '\0');
    int r = unzip_(nullptr, cmd.c_str(), &buf[0], 65534);
    // Assigning from c_str() stops at the first zero, so the log holds the text without the
    // padding.
    if (log) *log = buf.c_str();
    return r;
  }
  // Gives "archive" "dest\" as a command. The last backslash stands right before the closing
  // quote, so the DLL must not take it as an escape.
  static std::string bare(const std::wstring& archive, const std::wstring& dest) {
    return "\"" + ansi(archive) + "\" \"" + ansi(dest) + "\\\"";
  }
  static HMODULE dll_;
  static UnZipFn unzip_;
};
HMODULE UnZip32::dll_ = nullptr;
UnZipFn UnZip32::unzip_ = nullptr;

// Extraction of each archive must give the same tree as the src folder, whichever way it was
// packed or encrypted.
struct CorpusCase {
  const char* file;
  const char* options;  // before the bare form; "" for the program's own command
  bool dialog;          // the password comes through the dialog
};

class Corpus : public UnZip32, public ::testing::WithParamInterface<CorpusCase> {};

// Answers the password dialog once it shows; on the way checks that the library refuses a
// second call while the first runs.
struct DialogAnswerer {
  // These are atomic because the test thread and the polling thread both use them.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::atomic<int> refusedWhileRunning{0};
  std::thread thread;
  void start(const wchar_t* password) {
    // Just the pointer is copied, so the password text must live as long as the thread does. The
    // test passes a literal.
    thread = std::thread([this, password] {
      while (!stop) {
        HWND dlg = FindWindowW(nullptr, L"パスワードの入力");
        if (dlg && IsWindowVisible(dlg)) {
          auto running = UnZip32::fn<GetRunningFn>("UnZipGetRunning");
          char buf[64];
          // The extraction is waiting for the dialog at this point, so the library must say that
          // it is running and refuse this call at once.
          if (running() && UnZip32::unzip_(nullptr, "-l x.zip", buf, sizeof buf) == 0x801F) ++refusedWhileRunning;
          SetDlgItemTextW(dlg, 301, password);
          // SendMessage returns after the dialog has handled the button, unlike PostMessage. This
          // keeps the next round from finding the same dialog and counting it twice.
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          ++answered;
        }
        Sleep(50);
      }
    });
  }
  // Also covers a test that ends early, since destroying a std::thread that is still joinable
  // terminates the process. After the test's own join, joinable() is false and nothing is done.
  ~DialogAnswerer() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

TEST_P(Corpus, ExtractsTheTreeByteForByte) {
  const CorpusCase& c = GetParam();
  std::wstring archive = kCorpus + L"\\" + wide(c.file);
  // The DLL has to create these folders itself, and the space checks the quoting.
  std::wstring dest = kCorpus + L"\\out\\" + wide(c.file) + L"\\new folder";
  DialogAnswerer answerer;
  if (c.dialog) answerer.start(L"secret");
  std::string log;
  int r = unzip(std::string(c.options) + bare(archive, dest), &log);
  EXPECT_EQ(r, 0) << log;
  EXPECT_EQ(diff(treeOf(dest), treeOf(kCorpus + L"\\src")), "") << log;
  if (c.dialog) {
    answerer.stop = true;
    answerer.thread.join();
    // Exactly one dialog for the whole archive: the password given once must serve for the members
    // that follow.
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(answerer.refusedWhileRunning, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, Corpus,
                         ::testing::Values(CorpusCase{"stored.zip", "", false}, CorpusCase{"deflate.zip", "", false},
                                           CorpusCase{"deflate64.zip", "", false}, CorpusCase{"bzip2.zip", "", false},
                                           CorpusCase{"zipcrypto.zip", "", true},
                                           CorpusCase{"aes256.zip", "-Psecret ", false},
                                           CorpusCase{"zip64.zip", "", false}, CorpusCase{"descriptor.zip", "", false},
                                           CorpusCase{"comment.zip", "", false}, CorpusCase{"sfx.exe", "", false}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so stored.zip is cut to "stored".
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

TEST_F(UnZip32, Cp932NamesBecomeTheirUnicodeNames) {
  ziptest::Member a;
  // Two of these characters have 0x5C as their second byte. Taken as a separator, it would break
  // the name into wrong folders, while the 0x2f is the one real separator.
  a.name = "\x95\x5c\x8e\xa6\x2f\x83\x5c\x83\x74\x83\x67.txt";  // 表示/ソフト.txt
  a.data = "shift_jis";
  a.method = 8;
  std::wstring dir = kCorpus + L"\\cp932";
  CreateDirectoryW(dir.c_str(), nullptr);
  writeAll(dir + L"\\names.zip", ziptest::buildZip({a}));
  std::string log;
  EXPECT_EQ(unzip(bare(dir + L"\\names.zip", dir + L"\\out"), &log), 0) << log;
  // The archive has no member for the folder, but the walk reports the one that was created for
  // the file.
  std::map<std::string, std::string> expected{{"表示/", ""}, {"表示/ソフト.txt", "shift_jis"}};
  EXPECT_EQ(diff(treeOf(dir + L"\\out"), expected), "") << log;
  // The log names the member in code page 932.
  EXPECT_NE(log.find("\x95\x5c\x8e\xa6\\\x83\x5c\x83\x74\x83\x67.txt"), std::string::npos) << log;
}

// The code is what the call returns, and expected is the whole tree that must be in the
// destination afterwards, no more and no less.
struct HostileCase {
  const char* label;
  std::vector<ziptest::Member> members;
  int code;
  std::map<std::string, std::string> expected;
};

ziptest::Member member(const std::string& name, const std::string& data) {
  ziptest::Member m;
  m.name = name;
  m.data = data;
  return m;
}

std::vector<HostileCase> hostileCases() {
  std::vector<HostileCase> v;
  for (const char* name : {"../evil.txt", "..\\evil.txt", "sub\\..\\..\\evil.txt", "C:\\keldora-evil.txt",
                           "\\\\server\\share\\evil.txt", "\\\\?\\C:\\evil.txt", "CON", "lpt1.txt", "ok.txt:ads"}) {
    // The bad name comes first and ok.txt second, so a refusal has to skip that member alone,
    // while the call still returns its error code.
    v.push_back({"unsafe", {member(name, "evil"), member("ok.txt", "ok")}, 0x8049, {{"ok.txt", "ok"}}});
  }
  // Windows treats the two names as the same file. The first one wins, and its content "1" must
  // not be replaced by the second.
  v.push_back({"caseOnly", {member("Read.txt", "1"), member("READ.TXT", "2")}, 0x8028, {{"Read.txt", "1"}}});
  ziptest::Member bad = member("crc.txt", "crc data");
  bad.overrideCrc = true;
  bad.crc = 1;
  v.push_back({"badCrc", {bad, member("ok.txt", "ok")}, 0x800C, {{"ok.txt", "ok"}}});
  // Both members hold the same four bytes, so the second one's size and CRC would fit the shared
  // data. That leaves the overlap itself as the reason to refuse it.
  ziptest::Member second = member("second.txt", "zzzz");
  second.pointAtPrevious = true;
  v.push_back({"overlap", {member("first.txt", "zzzz"), second}, 0x8017, {{"first.txt", "zzzz"}}});
  return v;
}

class Hostile : public UnZip32, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, NothingOutsideTheDestination) {
  const HostileCase& c = GetParam();
  // Each case gets its own folder. The part after the slash in the test name is added, so with
  // seed 0 the first case uses hostile0unsafe0.
  std::wstring dir = kCorpus + L"\\hostile" + std::to_wstring(::testing::UnitTest::GetInstance()->random_seed()) +
                     wide(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(
                         wide(::testing::UnitTest::GetInstance()->current_test_info()->name()).rfind(L'/') + 1);
  CreateDirectoryW(dir.c_str(), nullptr);
  writeAll(dir + L"\\h.zip", ziptest::buildZip(c.members));
  std::string log;
  EXPECT_EQ(unzip(bare(dir + L"\\h.zip", dir + L"\\out"), &log), c.code) << log;
  EXPECT_EQ(diff(treeOf(dir + L"\\out"), c.expected), "") << log;
  // The 2 stands for h.zip and the out folder. With ok.txt expected the count is 3, and a file
  // that escaped by one level would make it 4.
  EXPECT_EQ(treeOf(dir).size(), c.expected.size() + 2) << "written beside the destination";
  EXPECT_EQ(GetFileAttributesW(L"C:\\keldora-evil.txt"), INVALID_FILE_ATTRIBUTES);
}

// The index is needed because nine cases share the label "unsafe": they become unsafe0 to unsafe8,
// followed by caseOnly9.
INSTANTIATE_TEST_SUITE_P(Archives, Hostile, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.label) + std::to_string(info.index); });

TEST_F(UnZip32, AFailedMemberLeavesTheFileItWouldReplace) {
  std::wstring dir = kCorpus + L"\\replace";
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\out").c_str(), nullptr);
  writeAll(dir + L"\\out\\keep.txt", "mine");
  // The read-only mark makes replacing harder: -o has to get past it for the good archive further
  // down.
  SetFileAttributesW((dir + L"\\out\\keep.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ziptest::Member bad = member("keep.txt", "new data");
  bad.overrideCrc = true;
  writeAll(dir + L"\\bad.zip", ziptest::buildZip({bad}));
  std::string log;
  EXPECT_EQ(unzip("-o " + bare(dir + L"\\bad.zip", dir + L"\\out"), &log), 0x800C) << log;
  std::map<std::string, std::string> mine{{"keep.txt", "mine"}};
  // The old content must survive, so the new data can't be written over it before the CRC is
  // known. The comparison also fails if a temporary file is left in the folder.
  EXPECT_EQ(diff(treeOf(dir + L"\\out"), mine), "") << log;
  writeAll(dir + L"\\good.zip", ziptest::buildZip({member("keep.txt", "new data")}));
  // The same command with an intact member succeeds, which shows that the bad CRC, and not the
  // read-only mark, stopped the first try.
  EXPECT_EQ(unzip("-o " + bare(dir + L"\\good.zip", dir + L"\\out"), &log), 0) << log;
  std::map<std::string, std::string> replaced{{"keep.txt", "new data"}};
  EXPECT_EQ(diff(treeOf(dir + L"\\out"), replaced), "") << log;
}

TEST_F(UnZip32, ListingSetAndCompanions) {
  std::string archive = ansi(kCorpus + L"\\deflate.zip");
  EXPECT_EQ(fn<GetVersionFn>("UnZipGetVersion")(), 106);
  EXPECT_FALSE(fn<GetRunningFn>("UnZipGetRunning")());
  auto query = fn<QueryFunctionListFn>("UnZipQueryFunctionList");
  for (int f : {0, 1, 8, 16, 18, 19, 23, 24, 25, 26}) EXPECT_TRUE(query(f)) << f;
  EXPECT_FALSE(query(27));
  auto check = fn<CheckArchiveFn>("UnZipCheckArchive");
  EXPECT_TRUE(check(archive.c_str(), 0));
  EXPECT_TRUE(check(archive.c_str(), 2));
  EXPECT_FALSE(check(ansi(kCorpus + L"\\src\\text.txt").c_str(), 0));
  int count = fn<GetFileCountFn>("UnZipGetFileCount")(archive.c_str());
  EXPECT_GT(count, 30);

  HGLOBAL h = fn<OpenArchiveFn>("UnZipOpenArchive")(nullptr, archive.c_str(), 0);
  ASSERT_NE(h, nullptr);
  auto first = fn<FindFirstFn>("UnZipFindFirst");
  auto next = fn<FindNextFn>("UnZipFindNext");
  classic::INDIVIDUALINFO info;
  int seen = 0;
  bool kanji = false, noForm = false;
  // Zero means that info was filled, and the first other code ends the walk. The number of rounds
  // must agree with UnZipGetFileCount.
  for (int r = first(h, "*", &info); r == 0; r = next(h, &info)) {
    ++seen;
    std::string name = info.szFileName;
    kanji = kanji || name == ansi(L"日本語フォルダ\\表示.txt");
    noForm = noForm || name == "?n?c?d? ?.txt";
    if (name == "random.bin") {
      EXPECT_EQ(info.dwOriginalSize, 100000u);
      EXPECT_STREQ(info.szMode, "Deflate");
      EXPECT_EQ(info.uOSType, 2u);
    }
  }
  EXPECT_EQ(seen, count);
  EXPECT_TRUE(kanji);
  EXPECT_TRUE(noForm) << "a name without a code page 932 form shows '?'";
  // A new search on the same handle starts over with its own pattern, although the walk above has
  // already reached the end.
  EXPECT_EQ(first(h, "sub\\f1?.txt", &info), 0);
  EXPECT_EQ(fn<CloseArchiveFn>("UnZipCloseArchive")(h), 0);
  // Closing twice, or searching with a closed handle, must return an error code, so the DLL has to
  // know which handles are still open before it uses one.
  EXPECT_EQ(fn<CloseArchiveFn>("UnZipCloseArchive")(h), 0x8021);
  EXPECT_EQ(first(h, "*", &info), 0x8021);
  EXPECT_EQ(fn<OpenArchiveFn>("UnZipOpenArchive")(nullptr, ansi(kCorpus + L"\\src\\text.txt").c_str(), 0), nullptr);
}

TEST_F(UnZip32, OutputBufferIsCutAndTerminated) {
  std::string buf(64, 'Z');
  std::string cmd = "-l \"" + ansi(kCorpus + L"\\deflate.zip") + "\"";
  // A size of 10 leaves room for nine characters and the terminating zero in buf[0] to buf[9].
  // buf[10] is the first byte outside and must keep its 'Z'.
  EXPECT_EQ(unzip_(nullptr, cmd.c_str(), &buf[0], 10), 0);
  EXPECT_EQ(std::string(buf.c_str()).size(), 9u);
  EXPECT_EQ(buf[10], 'Z');
  EXPECT_EQ(unzip_(nullptr, nullptr, nullptr, 0), 0x801C);
  // A listing command without an archive name gets the same code as no command at all.
  EXPECT_EQ(unzip_(nullptr, "-l", &buf[0], 64), 0x801C);
  std::string missing = "\"" + ansi(kCorpus + L"\\none.zip") + "\" \"" + ansi(kCorpus + L"\\x") + "\\\"";
  EXPECT_EQ(unzip_(nullptr, missing.c_str(), &buf[0], 64), 0x8029);
}

}  // namespace
