// The release package as a user gets it: whatever extracts it, the same five files come
// out, byte for byte those of the build, and the program in them starts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/text_codec.h"
#include "test_support.h"

namespace {

using namespace ziptest;

const fs::path kDist = KELDORA_DIST;
const fs::path kZip = kDist / (std::string(KELDORA_PACKAGE) + ".zip");
const std::string kArchiverCall = std::string(KELDORA_WINDOWS_BUILD) + "/tests/wine/winui/archiver-call.exe";

// Wine's drive Z: is the Unix root, so /tmp/a becomes Z:\tmp\a.
std::string windowsPath(const fs::path& p) {
  std::string s = "Z:" + p.string();
  for (char& c : s) c = c == '/' ? '\\' : c;
  return s;
}

// What the package must hold: the shipped files and the read-me of the build.
std::map<std::string, std::string> expectedTree() {
  const std::string folder = std::string(KELDORA_PACKAGE) + "/";
  // The folder is an entry of its own, with a trailing slash and no content, beside the files in
  // it.
  std::map<std::string, std::string> t{{folder, ""}};
  for (const char* f : {"keldora.exe", "UnLha32.dll", "UnZip32.dll", "Keldora.hlp"}) t[folder + f] = readFile(kDist / f);
  t[folder + "readme.txt"] = readFile(fs::path(KELDORA_WINDOWS_BUILD) / "package/readme.txt");
  return t;
}

class Package : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running. That covers every test on this fixture,
    // including the read-me one, which does not open the zip itself.
    if (!fs::exists(kZip)) GTEST_SKIP() << kZip << " is missing: build the windows preset";
  }
};

struct Peer {
  const char* name;
  const char* command;  // extracts $A into the current folder
};

class PeerExtraction : public Package, public testing::WithParamInterface<Peer> {};

TEST_P(PeerExtraction, GivesTheShippedFilesByteForByte) {
  // The peers extract into the current folder, hence the cd into an empty one. A is set as a shell
  // variable in a step of its own, so that "$A" in the peer's command expands to the zip.
  TempDir tmp("package");
  ASSERT_TRUE(shell("cd " + quoted(tmp.path()) + " && A=" + quoted(kZip) + " && " + GetParam().command +
                    " >/dev/null 2>&1"));
  EXPECT_EQ(treeDiff(tree(tmp.path()), expectedTree()), "");
}

// The names become the test name suffixes, where gtest accepts only letters, digits and
// underscores.
const Peer kPeers[] = {{"unzip", "unzip -q \"$A\""}, {"sevenzip", "7z x -y \"$A\""}, {"bsdtar", "bsdtar -xf \"$A\""}};
INSTANTIATE_TEST_SUITE_P(Peers, PeerExtraction, testing::ValuesIn(kPeers),
                         [](const testing::TestParamInfo<Peer>& i) { return std::string(i.param.name); });

TEST_F(Package, OurUnZip32ExtractsItIntoAProgramThatStarts) {
  if (!std::getenv("WINEPREFIX") || !std::getenv("DISPLAY")) GTEST_SKIP() << "needs the prepared Wine prefix";
  TempDir tmp("package");
  fs::path into = tmp.path() / "unpacked";
  // The single quotes pass the whole archiver command as one argument and keep the shell off its
  // backslashes; the double quotes inside them belong to that command and enclose each path. The
  // destination ends in a backslash.
  ASSERT_TRUE(shell("cd " + quoted(tmp.path()) + " && WINEDEBUG=-all wine " + quoted(fs::path(kArchiverCall)) + " UnZip32 " +
                    quoted(fs::path(windowsPath(tmp.path() / "rc.txt"))) + " '\"" + windowsPath(kZip) + "\" \"" +
                    windowsPath(into) + "\\\"' >/dev/null 2>&1"));
  // Comparing two characters makes the whole first line count: "0" passes, while "01" does not.
  EXPECT_EQ(readFile(tmp.path() / "rc.txt").substr(0, 2), "0\n");
  // An assertion, because starting the program from an incomplete tree would prove nothing.
  ASSERT_EQ(treeDiff(tree(into), expectedTree()), "");

  // Not the first run, so that no help viewer opens; the window comes up and closes.
  ASSERT_TRUE(shell("wine reg add 'HKCU\\Keldora\\Setting' /v FirstOpen /d 0 /f >/dev/null 2>&1"));
  fs::path report = tmp.path() / "report.txt";
  // The archive carries its own top folder, so the program lies one level below the destination.
  std::string exe = windowsPath(into / KELDORA_PACKAGE / "keldora.exe");
  // The driver counts the list entries, closes the main window and waits for the program to end.
  // It exits with 1 after an error, which fails this assertion, and the timeout ends a run that
  // hangs.
  ASSERT_TRUE(shell("LANG=ja_JP.UTF-8 WINEDEBUG=-all timeout 120 wine " + quoted(fs::path(KELDORA_E2E_DRIVER)) +
                    " --report " + quoted(fs::path(windowsPath(report))) + " --start " + quoted(fs::path(exe)) +
                    " -- --list --close </dev/null >/dev/null 2>&1"));
  std::string r = readFile(report);
  EXPECT_NE(r.find("list\t0"), std::string::npos) << r;
  // This is the exit code of the program as the driver reports it, not that of the driver.
  EXPECT_NE(r.find("exit\t0"), std::string::npos) << r;
}

TEST_F(Package, ReadMeIsJapaneseWithCrLfAndTellsHowToRemoveTheProgram) {
  std::string readme = readFile(fs::path(KELDORA_WINDOWS_BUILD) / "package/readme.txt");
  ASSERT_FALSE(readme.empty());
  // Visits each LF and looks at the byte before it; the test for i > 0 covers an LF at the very
  // start.
  for (std::size_t i = readme.find('\n'); i != std::string::npos; i = readme.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && readme[i - 1] == '\r') << "a line without CR at byte " << i;
  // Converted first because the Japanese words below are UTF-8 literals and find compares bytes.
  std::optional<std::string> text = base::cp932ToUtf8(readme);
  ASSERT_TRUE(text.has_value());
  for (const char* must : {"HKEY_CURRENT_USER\\Keldora", ".lzh", ".zip", "LzhArchiveFile", "ZipArchiveFile",
                           "keldora.lnk", u8"インストール", u8"アンインストール"})
    EXPECT_NE(text->find(must), std::string::npos) << must;
}

}  // namespace
