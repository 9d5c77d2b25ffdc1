// keldora.exe as users run it: started under Wine with files as arguments, more files
// dropped on its window, the create button pressed and the save dialog answered by
// e2e_driver.exe; the test then reads what the archiver library was told and what is
// on disk, and lets the Debian peers check real archives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_codec.h"

namespace fs = std::filesystem;

namespace {

// The driver report and the library log hold code page 932 bytes, so a Japanese expectation goes
// through here before it is compared with them.
std::string sjis(const std::string& utf8) { return base::utf8ToCp932(utf8); }

// How Wine names a Unix path (the Z: drive is the root folder).
std::string winPath(const fs::path& p) {
  // Expects an absolute path: "/tmp/x/out" becomes "Z:\tmp\x\out", while a relative one would come
  // out without the root backslash. The bytes of the names stay UTF-8; only the separators change.
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return "Z:" + s;
}

std::string shellQuote(const std::string& s) {
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. Spaces, backslashes and double
  // quotes pass through the shell unchanged.
  std::string out = "'";
  for (char c : s) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> lines(const fs::path& file) {
  // A file that does not exist gives an empty list, not an error; the tests rely on this to read
  // "no log" as "no library call". The bytes are kept as they are, apart from the line ends, LF or
  // CR LF.
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

struct Report {
  // Stays -1 when the command did not end by a normal exit, so it cannot be taken for success.
  int driverExit = -1;
  std::vector<std::pair<std::string, std::string>> records;
  std::vector<std::string> values(const std::string& key) const {
    // Returns the values of one key in the order the driver wrote them, and an empty list for a
    // key that never came. Comparing the whole list therefore also checks how often something was
    // reported.
    std::vector<std::string> v;
    for (const auto& [k, value] : records)
      if (k == key) v.push_back(value);
    return v;
  }
};

class ProgramEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function only, which is why a derived SetUp has to ask
    // IsSkipped() before it goes on.
    if (!getenv("WINEPREFIX") || !getenv("DISPLAY"))
      GTEST_SKIP() << "needs the Wine prefix and display that scripts/test prepares";
    exe_ = fs::path(KELDORA_DIST) / "keldora.exe";
    fake_ = fs::path(KELDORA_WINDOWS_BUILD) / "tests/wine/fakes/recording/UnLha32.dll";
    ASSERT_TRUE(fs::exists(exe_)) << exe_ << ": build the windows preset first";
    ASSERT_TRUE(fs::exists(KELDORA_E2E_DRIVER));
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/keldora-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set only once the folder exists. TearDown also runs after a skip or a failed assertion in
    // SetUp, and an empty root_ tells it that there is nothing to remove.
    root_ = pattern;
    for (const char* d : {"prog", "data", "out"}) fs::create_directories(root_ / d);
    // The program runs from a copy in its own folder, so each test decides which libraries and
    // help file lie beside it.
    fs::copy_file(exe_, root_ / "prog/keldora.exe");
    // The variable reaches the program through the shell and Wine, hence the Windows form of the
    // path.
    setenv("KELDORA_FAKE_LOG", winPath(root_ / "fake.log").c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole test process: a script left set here would steer the
    // library in the next test.
    unsetenv("KELDORA_FAKE_LOG");
    unsetenv("KELDORA_FAKE_SCRIPT");
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Puts the DLL beside the program under its own file name. The recording library and the real
  // one are both called UnLha32.dll, and copy_file throws if the target exists, so a test can use
  // one of them, not both.
  void useLibrary(const fs::path& dll) { fs::copy_file(dll, root_ / "prog" / dll.filename()); }

  fs::path data(const std::string& name) { return root_ / "data" / name; }
  void makeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a program under Wine looks for it.
    std::ofstream(p, std::ios::binary) << text;
  }

  // The stored settings the run starts from: no help file on a first run, and the
  // archive kind and switches the test names.
  void storeSettings(bool sfx, bool packOpenDir = false, bool compWin = false, bool packToExit = false,
                     const std::string& moreLines = "") {
    // Writes a .reg file and imports it with regedit. The import merges: a value not listed here
    // keeps what an earlier run left in the prefix, which, unlike root_, is shared by the tests.
    // SFX and LZH are always stored as opposites. moreLines must be complete .reg lines, already
    // escaped and ended by CR LF.
    fs::path reg = root_ / "settings.reg";
    std::ofstream out(reg, std::ios::binary);
    auto flag = [](bool on) { return on ? "\"1\"" : "\"0\""; };
    out << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Keldora\\Setting]\r\n"
        << "\"FirstOpen\"=\"0\"\r\n\"SFX\"=" << flag(sfx) << "\r\n\"LZH\"=" << flag(!sfx) << "\r\n"
        << "\"PackToExit\"=" << flag(packToExit) << "\r\n\"PackOpenDir\"=" << flag(packOpenDir) << "\r\n"
        << "\"CompWin\"=" << flag(compWin) << "\r\n"
        << moreLines;
    // Closed by hand because regedit reads the file while `out` is still in scope; unflushed text
    // would be missing from the import.
    out.close();
    std::string command = "wine regedit /s " + shellQuote(winPath(reg)) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  Report drive(const std::vector<std::string>& programArgs, const std::vector<std::string>& steps) {
    fs::path reportFile = root_ / "report.txt";
    // Builds one shell command: the words between the program and "--" are the program's own
    // arguments, those after it are the driver's steps, carried out on the running window. The
    // Japanese locale makes Wine use code page 932, and the timeout turns a hang into exit code
    // 124 instead of blocking the test run.
    std::string command = "LANG=ja_JP.UTF-8 WINEDEBUG=-all timeout 240 wine " + shellQuote(KELDORA_E2E_DRIVER) +
                          " --report " + shellQuote(winPath(reportFile)) + " --start " +
                          shellQuote(winPath(root_ / "prog/keldora.exe"));
    for (const auto& a : programArgs) command += " " + shellQuote(a);
    command += " --";
    for (const auto& s : steps) command += " " + shellQuote(s);
    command += " </dev/null >" + shellQuote((root_ / "driver.out").string()) + " 2>&1";
    Report report;
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked first.
    report.driverExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The report is read even when the driver failed, because its "error" record is what the tests
    // print in that case.
    for (const std::string& line : lines(reportFile)) {
      size_t tab = line.find('\t');
      // Only the first tab splits: "list<tab>4" becomes {"list", "4"}, and later tabs stay in the
      // value. A line without a tab becomes a key with an empty value.
      report.records.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return report;
  }

  std::vector<std::string> libraryLog() { return lines(root_ / "fake.log"); }

  fs::path root_;
  fs::path exe_;
  fs::path fake_;
};

// One line of the recording library's log. The columns before the command are the same for every
// call expected here, so the tests spell out only the command.
std::string call(const std::string& command) { return "Unlha\t0\t65534\t" + command; }
// Adds quotes without escaping anything: a folder that ends in a backslash keeps it right before
// the closing quote, just as the program sends it.
std::string q(const std::string& s) { return "\"" + s + "\""; }

TEST_F(ProgramEndToEnd, PacksArgumentsAndDroppedFilesThroughTheLibrary) {
  useLibrary(fake_);
  setenv("KELDORA_FAKE_SCRIPT", "0+out", 1);
  makeFile(data("a.txt"), "a");
  makeFile(data("b b.txt"), "b");
  makeFile(data("photos/x.jpg"), "x");
  makeFile(data("c.txt"), "c");
  storeSettings(/*sfx=*/true);

  const std::string out = winPath(root_ / "out");
  // Two files come in as arguments and two entries by dropping, so both ways of filling the list
  // feed one packing run.
  Report r = drive({winPath(data("a.txt")), winPath(data("b b.txt"))},
                   {"--drop", winPath(data("photos")), winPath(data("c.txt")), "--list", "--pack", "--save",
                    out + "\\Packed.lzh", "--answer", "--close"});
  ASSERT_EQ(r.driverExit, 0) << (r.values("error").empty() ? "" : r.values("error")[0]);
  // The folder counts as one entry: a.txt, "b b.txt", photos and c.txt make 4, however many files
  // photos holds.
  EXPECT_EQ(r.values("list"), std::vector<std::string>{"4"});
  EXPECT_EQ(r.values("message"), std::vector<std::string>{out + sjis(" へ圧縮しました")});

  // The name typed into the dialog was Packed.lzh; the library must be given it without the
  // extension.
  const std::string base = out + "\\Packed";
  const std::string dataDir = winPath(root_ / "data") + "\\";
  // Order matters here: one "a" call for each list entry, in list order, and the "s" call last,
  // since it works on the finished archive. For the folder, the parent and the pattern are
  // separate arguments, so "photos" remains part of the pattern.
  EXPECT_EQ(libraryLog(), (std::vector<std::string>{
                              call("a " + q(base) + " " + q(dataDir + "a.txt")),
                              call("a " + q(base) + " " + q(dataDir + "b b.txt")),
                              call("a " + q(base) + " " + q(dataDir) + " " + q("photos\\*.*") + " -x -r2"),
                              call("a " + q(base) + " " + q(dataDir + "c.txt")),
                              call("s " + q(base + ".LZH") + " -gw"),
                          }));
  // The recording library made both files; the intermediate archive is gone.
  EXPECT_TRUE(fs::exists(root_ / "out/Packed.exe"));
  EXPECT_FALSE(fs::exists(root_ / "out/Packed.lzh"));
}

TEST_F(ProgramEndToEnd, FailedEntryKeepsTheListAndClaimsNothing) {
  useLibrary(fake_);
  // One result for each of the three files, the middle one being nonzero: b.txt is the entry that
  // fails.
  setenv("KELDORA_FAKE_SCRIPT", "0+out,0x8020,0+out", 1);
  makeFile(data("a.txt"), "a");
  makeFile(data("b.txt"), "b");
  makeFile(data("c.txt"), "c");
  storeSettings(/*sfx=*/false);
  // No --answer step here: --no-box watches for a box that should not come, and --list reads the
  // window afterwards.
  Report r = drive({winPath(data("a.txt")), winPath(data("b.txt")), winPath(data("c.txt"))},
                   {"--pack", "--save", winPath(root_ / "out") + "\\Packed", "--no-box", "3000", "--list", "--close"});
  ASSERT_EQ(r.driverExit, 0) << (r.values("error").empty() ? "" : r.values("error")[0]);
  // The streamed text is evaluated only when the check fails, so [0] is never read from an empty
  // list.
  EXPECT_TRUE(r.values("box").empty()) << r.values("box")[0];
  EXPECT_EQ(r.values("list"), std::vector<std::string>{"3"});
  // Three calls show that c.txt was still handed over after b.txt had failed; stopping at the
  // failure would leave two.
  EXPECT_EQ(libraryLog().size(), 3u);
}

TEST_F(ProgramEndToEnd, NeverLoadsALibraryFromTheFolderItWasStartedIn) {
  // A library planted beside the documents, the program started there, none beside it.
  fs::copy_file(fake_, root_ / "data/UnLha32.dll");
  makeFile(data("a.txt"), "a");
  storeSettings(/*sfx=*/false);
  // Makes the folder with the planted library the current folder of the program.
  setenv("KELDORA_DRIVER_CWD", winPath(root_ / "data").c_str(), 1);
  Report r = drive({winPath(data("a.txt"))}, {"--pack", "--save", winPath(root_ / "out") + "\\Packed", "--answer",
                                              "--list", "--close"});
  // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
  // TearDown does not clear this variable.
  unsetenv("KELDORA_DRIVER_CWD");
  ASSERT_EQ(r.driverExit, 0) << (r.values("error").empty() ? "" : r.values("error")[0]);
  ASSERT_EQ(r.values("message").size(), 1u);
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the text; whatever follows it is left open.
  EXPECT_EQ(r.values("message")[0].rfind(sjis("Lzhﾌｧｲﾙの圧縮・解凍には UnLha32.dll が必要です"), 0), 0u)
      << r.values("message")[0];
  EXPECT_EQ(r.values("list"), std::vector<std::string>{"1"});
  // The planted copy is the recording library, so a call into it would have left a line in the
  // log.
  EXPECT_TRUE(libraryLog().empty());
}

TEST_F(ProgramEndToEnd, FirstRunOpensTheHelpAndComesInFrontOfIt) {
  fs::copy_file(fs::path(KELDORA_DIST) / "Keldora.hlp", root_ / "prog/Keldora.hlp");
  // No settings at all: a first run (the key may not be there).
  ASSERT_EQ(std::system("wine reg delete 'HKCU\\Keldora' /f >/dev/null 2>&1; true"), 0);
  // Wine hands the driver its arguments in code page 932, converted from this UTF-8.
  Report r = drive({}, {"--viewer", "Keldora ヘルプ", "--close"});
  ASSERT_EQ(r.driverExit, 0) << (r.values("error").empty() ? "" : r.values("error")[0]);
  ASSERT_EQ(r.values("viewer").size(), 1u);
  // Both records must name the program's window, not the help viewer that was opened on the same
  // run.
  EXPECT_EQ(r.values("front"), std::vector<std::string>{"Brennix File Packer"});
  EXPECT_EQ(r.values("top"), std::vector<std::string>{"Brennix File Packer"});
}

// Real archives: the library of the archivers team packs a tree with Japanese names.
class RealLibraryEndToEnd : public ProgramEndToEnd {
 protected:
  void SetUp() override {
    ProgramEndToEnd::SetUp();
    // A skip or a fatal failure in the base SetUp returns only to this point; without the check
    // the code below would work with an empty root_.
    if (IsSkipped() || HasFatalFailure()) return;
    fs::path real = fs::path(KELDORA_DIST) / "UnLha32.dll";
    if (!fs::exists(real)) GTEST_SKIP() << "no UnLha32.dll in dist/ yet";
    useLibrary(real);
    // In code page 932 表 is 95 5C and ソ is 83 5C. Code that looks for the backslash byte without
    // regard to double-byte characters would cut these names in two.
    makeFile(data(u8"資料/表計算.txt"), "spreadsheet notes\n");
    makeFile(data(u8"資料/ソース/メモ.txt"), std::string(5000, 'k'));
    makeFile(data("readme.txt"), "read me\n");
  }
  Report pack(bool sfx, const std::string& name) {
    storeSettings(sfx);
    return drive({winPath(data(u8"資料")), winPath(data("readme.txt"))},
                 {"--pack", "--save", winPath(root_ / "out") + "\\" + name, "--answer", "--close"});
  }
  // Extracts with lhasa and compares every file with the original.
  void expectPeerExtracts(const fs::path& archive) {
    fs::path into = root_ / "peer";
    fs::create_directories(into);
    // No target is passed to the tool, which extracts into the current folder, hence the cd first.
    std::string command = "cd " + shellQuote(into.string()) + " && lha xq " + shellQuote(archive.string()) +
                          " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "lhasa could not extract " << archive;
    for (const char* rel : {u8"資料/表計算.txt", u8"資料/ソース/メモ.txt"}) {
      // A file that cannot be opened reads as empty text. The originals are not empty, so a file
      // missing from the extraction shows up as a difference.
      std::ifstream a(data(rel), std::ios::binary), b(into / rel, std::ios::binary);
      std::stringstream sa, sb;
      sa << a.rdbuf();
      sb << b.rdbuf();
      EXPECT_EQ(sa.str(), sb.str()) << rel;
    }
    EXPECT_TRUE(fs::exists(into / "readme.txt"));
  }
};

TEST_F(RealLibraryEndToEnd, PacksJapaneseNamesIntoAnArchiveThePeersRead) {
  Report r = pack(/*sfx=*/false, "Packed");
  ASSERT_EQ(r.driverExit, 0) << (r.values("error").empty() ? "" : r.values("error")[0]);
  // The message names the folder that was chosen in the save dialog, not the archive file.
  EXPECT_EQ(r.values("message"), std::vector<std::string>{winPath(root_ / "out") + sjis(" へ圧縮しました")});
  ASSERT_TRUE(fs::exists(root_ / "out/Packed.lzh"));
  expectPeerExtracts(root_ / "out/Packed.lzh");
}

TEST_F(RealLibraryEndToEnd, MakesASelfExtractingProgramAndRemovesTheIntermediateArchive) {
  Report r = pack(/*sfx=*/true, "Packed.lzh");
  ASSERT_EQ(r.driverExit, 0) << (r.values("error").empty() ? "" : r.values("error")[0]);
  EXPECT_EQ(r.values("message"), std::vector<std::string>{winPath(root_ / "out") + sjis(" へ圧縮しました")});
  EXPECT_TRUE(fs::exists(root_ / "out/Packed.exe"));
  // Both spellings are checked because file names on the Linux side are case-sensitive, while the
  // program itself uses .lzh and .LZH for the same archive.
  EXPECT_FALSE(fs::exists(root_ / "out/Packed.lzh"));
  EXPECT_FALSE(fs::exists(root_ / "out/Packed.LZH"));
  // The self-extracting program carries the archive after its stub: the peers find it.
  expectPeerExtracts(root_ / "out/Packed.exe");
}

// Extraction with the real libraries: archives made by jlha and 7z, holding a tree with
// Japanese names (ソ and 表 end in the byte 0x5C), dropped on the window; the destination
// dialog answered through its controls.
class RealExtractionEndToEnd : public ProgramEndToEnd {
 protected:
  void SetUp() override {
    ProgramEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // One library serves the LZH tests and the other the ZIP test, but the whole group is skipped
    // unless both are there.
    for (const char* dll : {"UnLha32.dll", "UnZip32.dll"}) {
      fs::path real = fs::path(KELDORA_DIST) / dll;
      if (!fs::exists(real)) GTEST_SKIP() << "no " << dll << " in dist/ yet";
      useLibrary(real);
    }
    std::string binary;
    // 7919 is odd, so the low byte runs through all 256 values before it repeats: 0, 239, 222 and
    // so on. The file thus holds zero bytes, CR and LF, which a text-mode write would damage.
    for (int i = 0; i < 9000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    files_ = {{u8"資料/表計算.txt", "spreadsheet notes\n"},
              {u8"資料/ソース/メモ.txt", std::string(5000, 'k')},
              {u8"資料/ソース/表/深い.bin", binary}};
    // The source tree lies outside data/ and out/, so what is found in the destination can only
    // have come from the archive.
    for (const auto& [rel, content] : files_) makeFile(root_ / "src" / rel, content);
    fs::create_directories(root_ / "out" / u8"表示先");
  }

  // jlha for LZH, 7z for ZIP, run in the source folder.
  fs::path makeArchive(const std::string& name, bool zip, const std::string& member = u8"資料") {
    // The tool runs inside src/ with a relative member name, so the archive stores "資料/..." and no
    // part of the temporary path.
    fs::path archive = root_ / "data" / name;
    std::string make = zip ? "LC_ALL=C.UTF-8 7z a -tzip " + shellQuote(archive.string()) + " " + shellQuote(member)
                           : "LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 jlha a2o7q " + shellQuote(archive.string()) + " " +
                                 shellQuote(member);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning
    // a path cannot do.
    EXPECT_EQ(std::system(("cd " + shellQuote((root_ / "src").string()) + " && " + make + " >/dev/null 2>&1").c_str()), 0)
        << make;
    return archive;
  }

  void storeDestinationSettings(bool openDir = false) {
    std::string out = winPath(root_ / "out");
    std::string escaped;
    // A .reg file writes each backslash twice: Z:\tmp becomes Z:\\tmp.
    for (char c : out) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    storeSettings(false, false, false, false,
                  "\"InitDir\"=\"" + escaped + "\"\r\n\"OpenDir\"=\"" + (openDir ? "1" : "0") + "\"\r\n");
  }

  // Every file of the tree, byte for byte, below `folder`.
  void expectTreeIn(const fs::path& folder) {
    for (const auto& [rel, content] : files_) {
      // A missing file reads as empty text and so differs from its entry, as no entry in files_ is
      // empty. Additional files in the folder are not looked for.
      std::ifstream in(folder / rel, std::ios::binary);
      std::stringstream got;
      got << in.rdbuf();
      EXPECT_EQ(got.str(), content) << (folder / rel);
    }
  }

  // The stored InitDir as code page 932 bytes.
  std::string storedLastDir() {
    fs::path out = root_ / "query.txt";
    std::string command = "wine reg query 'HKCU\\Keldora\\Setting' /v InitDir >" + shellQuote(out.string()) + " 2>/dev/null";
    std::system(command.c_str());
    // The wanted line has the form "InitDir    REG_SZ    Z:\tmp". The text after the 6 characters
    // of REG_SZ is taken and its leading spaces dropped; spaces inside the folder name remain. If
    // the query fails there is no such line, and "(none)" cannot be mistaken for a path.
    for (const std::string& line : lines(out)) {
      size_t at = line.find("REG_SZ");
      if (line.find("InitDir") != std::string::npos && at != std::string::npos) {
        std::string value = line.substr(at + 6);
        return value.substr(value.find_first_not_of(' '));
      }
    }
    return "(none)";
  }

  static std::string error(const Report& r) { return r.values("error").empty() ? "" : r.values("error")[0]; }

  // Relative path and content of each file: SetUp writes the source tree from this list and
  // expectTreeIn checks against it.
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(RealExtractionEndToEnd, ExtractsAJlhaArchiveIntoTheFolderChosenInTheList) {
  fs::path archive = makeArchive(u8"写真集.lzh", false);
  storeDestinationSettings();
  Report r = drive({}, {"--drop", winPath(archive), "--ext-open", u8"表示先", "--ext-ok", "--answer", "--wait-exit"});
  ASSERT_EQ(r.driverExit, 0) << error(r);
  EXPECT_EQ(r.values("dialog")[0], sjis(u8"解凍ﾌｧｲﾙ : 写真集.lzh"));
  const std::string destination = winPath(root_ / "out" / u8"表示先");
  // The folder stands in quotes with a backslash added at its end. The text is put together in
  // UTF-8 and converted as a whole.
  EXPECT_EQ(r.values("message"), std::vector<std::string>{sjis("\"" + destination + "\\\"" + u8" へ解凍しました")});
  EXPECT_EQ(r.values("exit"), std::vector<std::string>{"0"});
  expectTreeIn(root_ / "out" / u8"表示先");
  // The stored folder started as out/; the one chosen in the dialog must have replaced it.
  EXPECT_EQ(storedLastDir(), sjis(destination));
}

TEST_F(RealExtractionEndToEnd, ExtractsA7zZipArchiveIntoANewFolderMadeThroughThePrompt) {
  fs::path archive = makeArchive("photos.zip", true);
  storeDestinationSettings();
  // The answer names two levels that do not exist yet, so both have to be created.
  Report r = drive({}, {"--drop", winPath(archive), "--ext-newdir", u8"新しい\\表", "--answer", "--wait-exit"});
  ASSERT_EQ(r.driverExit, 0) << error(r);
  // The prompt offers the archive's name without its extension, photos for photos.zip.
  EXPECT_EQ(r.values("prompt"), std::vector<std::string>{"photos"});
  const std::string destination = winPath(root_ / "out" / u8"新しい" / u8"表");
  // 表 already ends in the byte 5C, yet the separator must still be added: in code page 932 the
  // folder name ends 95 5C 5C before the quote.
  EXPECT_EQ(r.values("message"), std::vector<std::string>{sjis("\"" + destination + "\\\"" + u8" へ解凍しました")});
  EXPECT_EQ(r.values("exit"), std::vector<std::string>{"0"});
  expectTreeIn(root_ / "out" / u8"新しい" / u8"表");
  EXPECT_EQ(storedLastDir(), sjis(destination));
}

TEST_F(RealExtractionEndToEnd, ADamagedArchiveIsReportedAsFailedAndTheProgramStillEnds) {
  fs::path archive = makeArchive("damaged.lzh", false);
  // Keeps the first half of the file, so the archive begins as usual and breaks off.
  fs::resize_file(archive, fs::file_size(archive) / 2);
  storeDestinationSettings(/*openDir=*/true);
  Report r = drive({}, {"--drop", winPath(archive), "--ext-ok", "--answer", "--wait-exit"});
  ASSERT_EQ(r.driverExit, 0) << error(r);
  // Comparing the whole list also rules out a success message before or after this one.
  EXPECT_EQ(r.values("message"), std::vector<std::string>{sjis(u8"解凍処理が中止されたか、正常に終了できませんでした")});
  EXPECT_EQ(r.values("exit"), std::vector<std::string>{"0"});
}

TEST_F(RealExtractionEndToEnd, NeverStartsTheExplorerThatTheArchiveBrought) {
  // A program that notes it was started, packed as Explorer.exe.
  fs::path recorder = fs::path(KELDORA_WINDOWS_BUILD) / "tests/wine/fakes/recorder/cmdline_recorder.exe";
  ASSERT_TRUE(fs::exists(recorder));
  fs::copy_file(recorder, root_ / "src" / "Explorer.exe");
  // Packed alone and without a folder, so that it is extracted to the top of the destination.
  fs::path archive = makeArchive("tools.lzh", false, "Explorer.exe");
  fs::path recorded = root_ / "recorder.log";
  setenv("KELDORA_RECORDER_LOG", winPath(recorded).c_str(), 1);
  // With OpenDir on, the program opens the destination after extracting; that is the moment the
  // wrong Explorer.exe could be started.
  storeDestinationSettings(/*openDir=*/true);
  // Its Explorer.exe lands at the top of the destination, which is also the program's
  // current folder, as when the shell starts it on an archive there: the first place a
  // bare program name is looked for.
  fs::create_directories(root_ / "out/tools");
  setenv("KELDORA_DRIVER_CWD", winPath(root_ / "out/tools").c_str(), 1);
  // No message is expected in this mode, so --no-box takes the place of --answer, and the last
  // step closes the folder window named "tools".
  Report r = drive({}, {"--drop", winPath(archive), "--ext-open", "tools", "--ext-ok", "--no-box", "2000",
                        "--wait-exit", "--close-other", "tools"});
  unsetenv("KELDORA_DRIVER_CWD");
  unsetenv("KELDORA_RECORDER_LOG");
  ASSERT_EQ(r.driverExit, 0) << error(r);
  EXPECT_TRUE(r.values("box").empty());
  // Shows that the file really was extracted; without it, the missing recorder log below would
  // prove nothing.
  EXPECT_TRUE(fs::exists(root_ / "out/tools/Explorer.exe"));
  EXPECT_FALSE(fs::exists(recorded)) << "the archive's Explorer.exe ran";
}

}  // namespace
