// UnLha32.dll as the program drives it, checked by the other LZH tools of the system.
// The DLL runs under Wine through archiver-call.exe of the Windows build; Wine maps Z:\ to /.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "base/text_codec.h"
#include "test_tree.h"

namespace {

using lzhtest::run;

const std::string kDriver = std::string(KELDORA_WINDOWS_BUILD) + "/tests/wine/winui/archiver-call.exe";

bool have(const char* program) { return run(std::string("command -v ") + program + " >/dev/null 2>&1") == 0; }

std::string windowsPath(const std::string& unixPath) {
  std::string p = "Z:" + unixPath;
  for (char& c : p) c = c == '/' ? '\\' : c;
  return p;
}

std::string shq(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Call {
  int rc = -1;
  std::string output;  // UTF-8
};

std::string skipReason() {
  if (!lzhtest::exists(kDriver)) return "the Windows build (" + kDriver + ") is missing";
  if (!std::getenv("WINEPREFIX")) return "no prepared Wine prefix (scripts/test sets WINEPREFIX)";
  return "";
}

struct Peer {
  const char* name;
  const char* program;
  const char* extract;   // extracts $A into the current folder
  bool splitsTrail5C;    // takes a 0x5C second byte for a separator
  bool readsOurSfx;      // lists and extracts the archive inside our .exe
};

// What each peer makes of the self-extracting program is recorded here: lhasa and bsdtar
// look for the archive only close behind a small stub, 7z and jlha search the whole image.
const Peer kPeers[] = {
    {"lhasa", "lhasa", "lhasa xq \"$A\"", false, false},
    {"bsdtar", "bsdtar", "bsdtar -xf \"$A\"", false, false},
    {"p7zip", "7z", "7z x -y -bd \"$A\" >/dev/null", true, true},
    {"jlha", "jlha", "jlha xq \"$A\"", false, true},
};

class Unlha32EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!skipReason().empty()) return;
    root_ = lzhtest::makeTempDir();
    tree_ = lzhtest::sampleTree();
    lzhtest::materialize(tree_, root_ + "/src");
    run("mkdir -p '" + root_ + "/out'");
  }
  static void TearDownTestSuite() {
    if (!root_.empty()) lzhtest::removeTree(root_);
  }
  void SetUp() override {
    std::string why = skipReason();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  // Runs Unlha with `command` (UTF-8 here, code page 932 in the DLL).
  static Call unlha(const std::string& command) {
    std::string result = root_ + "/result.txt";
    lzhtest::removeTree(result);
    Call c;
    int status = run("cd " + shq(root_) + " && wine " + shq(kDriver) + " UnLha32 " + shq(windowsPath(result)) + " " +
                     shq(command) + " >/dev/null 2>&1");
    std::string text = lzhtest::readFile(result);
    if (status != 0 || text.empty()) return c;
    std::size_t nl = text.find('\n');
    c.rc = std::atoi(text.substr(0, nl).c_str());
    c.output = base::cp932ToUtf8(text.substr(nl + 1)).value_or(text.substr(nl + 1));
    return c;
  }

  // The program's packing run: the folder with its tree, then a file alone.
  static std::string pack(const std::string& name, const std::string& extra) {
    std::string base = root_ + "/out/" + name;
    Call folder = unlha("a \"" + windowsPath(base) + "\" \"" + windowsPath(root_ + "/src/") + "\" \"top\\*.*\" -x -r2" +
                        extra);
    EXPECT_EQ(folder.rc, 0) << folder.output;
    Call file = unlha("a \"" + windowsPath(base) + "\" \"" + windowsPath(root_ + "/src/top/readme.txt") + "\"" + extra);
    EXPECT_EQ(file.rc, 0) << file.output;
    return base + ".lzh";
  }

  static lzhtest::Tree expected(bool withSingle, bool asciiOnly) {
    lzhtest::Tree t = tree_;
    if (withSingle) t.files["readme.txt"] = tree_.files.at("top/readme.txt");
    if (asciiOnly) {
      auto ascii = [](const std::string& s) {
        for (unsigned char ch : s)
          if (ch >= 0x80) return false;
        return true;
      };
      for (auto it = t.files.begin(); it != t.files.end();) it = ascii(it->first) ? std::next(it) : t.files.erase(it);
      for (auto it = t.folders.begin(); it != t.folders.end();) it = ascii(*it) ? std::next(it) : t.folders.erase(it);
    }
    return t;
  }

  static std::string extractWith(const Peer& p, const std::string& archive, const std::string& out) {
    int rc = run("rm -rf " + shq(out) + " && mkdir -p " + shq(out) + " && cd " + shq(out) +
                 " && export A=" + shq(archive) + " LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 && " + p.extract +
                 " 2>/dev/null");
    if (rc != 0) return std::string(p.name) + " failed";
    if (p.splitsTrail5C) {
      run("cd " + shq(out + "/top") + " && LC_ALL=C find . -mindepth 1 -maxdepth 1 -name '*[! -~]*' -exec rm -rf {} +");
    }
    return lzhtest::compareTree(expected(true, p.splitsTrail5C), out);
  }

  static std::string root_;
  static lzhtest::Tree tree_;
};

std::string Unlha32EndToEnd::root_;
lzhtest::Tree Unlha32EndToEnd::tree_;

TEST_F(Unlha32EndToEnd, PeersExtractWhatTheDllPacks) {
  for (const char* effort : {"", " -jm4"}) {
    std::string arc = pack(std::string("P") + (effort[0] ? "max" : "def"), effort);
    for (const Peer& p : kPeers) {
      if (!have(p.program)) continue;
      EXPECT_EQ(extractWith(p, arc, root_ + "/peer_" + p.name), "") << p.name << effort;
    }
  }
}

TEST_F(Unlha32EndToEnd, SelfExtractingProgramAndWhatPeersMakeOfIt) {
  std::string arc = pack("Sfx", "");
  std::string upper = root_ + "/out/Sfx.LZH";  // the program names it in capitals; Wine finds it
  Call s = unlha("s \"" + windowsPath(upper) + "\" -gw");
  ASSERT_EQ(s.rc, 0) << s.output;
  std::string exe = root_ + "/out/Sfx.exe";
  ASSERT_TRUE(lzhtest::exists(exe));
  // The stub before the archive holds nothing a scanner could take for a header.
  std::string image = lzhtest::readFile(exe);
  std::string archive = lzhtest::readFile(arc);
  ASSERT_GT(image.size(), archive.size());
  std::string stub = image.substr(0, image.size() - archive.size());
  EXPECT_EQ(image.substr(stub.size()), archive);
  for (std::size_t at = stub.find("-lh"); at != std::string::npos; at = stub.find("-lh", at + 1))
    EXPECT_FALSE(at + 4 < stub.size() && stub[at + 4] == '-') << "a method id at " << at;
  // Nor what a scanner of the whole image takes for a level 0 or 1 header: "-xxx-" of any
  // letters whose 8-bit header sum matches (jlha then stops at it and reads nothing).
  for (std::size_t p = 0; p + 22 <= stub.size(); ++p) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(stub[p + i]); };
    if (byte(2) != '-' || byte(6) != '-' || byte(20) > 1 || p + 2 + byte(0) > stub.size()) continue;
    unsigned sum = 0;
    for (std::size_t i = 2; i < 2u + byte(0); ++i) sum += byte(i);
    EXPECT_NE(sum & 0xFF, byte(1)) << "a header look-alike at " << p;
  }

  // The program extracts itself (silent switch), byte for byte.
  std::string dest = root_ + "/sfx_dest";
  ASSERT_EQ(run("cd " + shq(root_) + " && wine " + shq(exe) + " /s " + shq("/d:" + windowsPath(dest)) +
                " >/dev/null 2>&1"),
            0);
  EXPECT_EQ(lzhtest::compareTree(expected(true, false), dest), "");

  for (const Peer& p : kPeers) {
    if (!have(p.program)) continue;
    std::string result = extractWith(p, exe, root_ + "/sfxpeer_" + p.name);
    if (p.readsOurSfx) {
      EXPECT_EQ(result, "") << p.name;
    } else {
      EXPECT_NE(result, "") << p.name << " now reads our self-extracting program: record it";
    }
  }
}

TEST_F(Unlha32EndToEnd, ExtractsWhatJlhaWrites) {
  if (!have("jlha")) GTEST_SKIP() << "jlha is not installed";
  std::string arc = root_ + "/out/jlha.lzh";
  ASSERT_EQ(run("cd " + shq(root_ + "/src") + " && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 jlha a2o7q " + shq(arc) +
                " top >/dev/null 2>&1"),
            0);
  std::string dest = root_ + "/from_jlha/";
  Call x = unlha("x \"" + windowsPath(arc) + "\" \"" + windowsPath(dest) + "\"");
  ASSERT_EQ(x.rc, 0) << x.output;
  EXPECT_EQ(lzhtest::compareTree(expected(false, false), dest), "");
}

TEST_F(Unlha32EndToEnd, PacksADriveRoot) {
  // A drive letter of the prefix standing for our tree: "R:\" "\*.*" as the program sends it.
  std::string link = std::string(std::getenv("WINEPREFIX")) + "/dosdevices/r:";
  if (lzhtest::exists(link)) GTEST_SKIP() << "drive R: is taken in this prefix";
  ASSERT_EQ(run("ln -s " + shq(root_ + "/src") + " " + shq(link)), 0);
  std::string base = root_ + "/out/Root";
  Call a = unlha("a \"" + windowsPath(base) + "\" \"R:\\\" \"\\*.*\" -x -r2");
  run("rm -f " + shq(link));
  ASSERT_EQ(a.rc, 0) << a.output;
  std::string out = root_ + "/root_out";
  ASSERT_EQ(run("mkdir -p " + shq(out) + " && cd " + shq(out) + " && lhasa xq " + shq(base + ".lzh")), 0);
  EXPECT_EQ(lzhtest::compareTree(expected(false, false), out), "");
}

TEST(SfxStub, ImportsOnlyDllsWindowsTakesFromItsOwnFolder) {
  std::string stub = std::string(KELDORA_WINDOWS_BUILD) + "/archivers/sfx/KeldoraSfx.exe";
  if (!lzhtest::exists(stub)) GTEST_SKIP() << stub << " is missing";
  std::string list = stub + ".imports";
  ASSERT_EQ(run("x86_64-w64-mingw32-objdump -p " + shq(stub) + " | sed -n 's/.*DLL Name: //p' | tr A-Z a-z > " +
                shq(list)),
            0);
  // Names from the KnownDLLs list: never searched for, always the system's own.
  const std::set<std::string> known{"advapi32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
                                    "ole32.dll",    "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll"};
  std::istringstream names(lzhtest::readFile(list));
  int count = 0;
  for (std::string name; std::getline(names, name); ++count) EXPECT_TRUE(known.count(name)) << name;
  EXPECT_GT(count, 0);
  lzhtest::removeTree(list);
}

}  // namespace
