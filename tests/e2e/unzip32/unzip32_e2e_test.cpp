// UnZip32.dll as the program calls it ("archive" "destination\"), under Wine, checked on the
// Linux side against the Debian peers' own extraction of the same archive.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/text_codec.h"
#include "test_support.h"

namespace {

using namespace ziptest;

const std::string kDriver = std::string(KELDORA_WINDOWS_BUILD) + "/tests/wine/winui/archiver-call.exe";

std::string windowsPath(const fs::path& p) {
  // Needs an absolute path: "/tmp/a.zip" becomes "Z:\tmp\a.zip".
  std::string s = "Z:" + p.string();
  for (char& c : s) c = c == '/' ? '\\' : c;
  return s;
}

std::string skipReason() {
  if (!fs::exists(kDriver)) return "the Windows build (" + kDriver + ") is missing";
  if (!std::getenv("WINEPREFIX")) return "no prepared Wine prefix (scripts/test sets WINEPREFIX)";
  return "";
}

struct Call {
  // Remains -1 whenever no result could be read, so a run that never reached the DLL does not look
  // like its return code 0.
  int rc = -1;
  std::string log;
};

Call unzipUnderWine(const fs::path& work, const std::string& command) {
  fs::path result = work / "result.txt";
  // Removed first, so that a run which writes nothing cannot be judged by the result of an earlier
  // one.
  fs::remove(result);
  // The command goes between single quotes to keep its own double quotes and backslashes, so it
  // must not contain a single quote itself.
  std::string cmd = "cd " + quoted(work) + " && WINEDEBUG=-all wine " + quoted(fs::path(kDriver)) + " UnZip32 " +
                    quoted(fs::path(windowsPath(result))) + " '" + command + "' >/dev/null 2>&1";
  Call c;
  if (!shell(cmd)) return c;
  std::string text = readFile(result);
  // The first line holds the return code and the rest is the log. Log bytes that are not valid
  // code page 932 are kept raw instead of being lost.
  std::size_t nl = text.find('\n');
  if (nl == std::string::npos) return c;
  c.rc = std::atoi(text.substr(0, nl).c_str());
  c.log = base::cp932ToUtf8(text.substr(nl + 1)).value_or(text.substr(nl + 1));
  return c;
}

struct Case {
  const char* label;
  const char* make;  // in the source folder; $A is the archive
  const char* peer;  // extracts $A into the current folder
  // Placed directly before the archive name, so a value that is not empty must end in a space, as
  // "-Psecret " does.
  const char* options;
};

class Unzip32EndToEnd : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string why = skipReason();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(Unzip32EndToEnd, TheDllExtractsWhatThePeerExtracts) {
  const Case& c = GetParam();
  TempDir tmp("unzip32e2e");
  // The target is two levels deep and is not created here; that is left to the DLL.
  fs::path src = tmp.path() / "src", archive = tmp.path() / "a.zip", peer = tmp.path() / "peer",
           ours = tmp.path() / "ours" / "deep";
  writeFile(src / "text.txt", textBytes(150000, 1));
  writeFile(src / "random.bin", randomBytes(40000, 2));
  writeFile(src / "empty.txt", "");
  writeFile(src / "日本語" / "表示.txt", "kanji");
  // The first argument goes from 0 to 19 * 301 = 5719, which gives many small files of different
  // content.
  for (int i = 0; i < 20; ++i) writeFile(src / "many" / ("f" + std::to_string(i)), textBytes(i * 301, i));
  // The braces make the redirection cover the whole recipe, including one that is a pipeline, and
  // the exported A reaches every command in it.
  ASSERT_TRUE(shell("cd " + quoted(src) + " && export A=" + quoted(archive) + " LC_ALL=C.UTF-8 && { " + c.make +
                    "; } >/dev/null 2>&1"));
  ASSERT_TRUE(shell("mkdir -p " + quoted(peer) + " && cd " + quoted(peer) + " && export A=" + quoted(archive) +
                    " LC_ALL=C.UTF-8 && { " + c.peer + "; } >/dev/null 2>&1"));
  // Checks the peer against the source first; otherwise its mistake would look like one of the DLL
  // in the last comparison.
  ASSERT_EQ(treeDiff(tree(peer), tree(src)), "") << "the peer itself";
  Call r = unzipUnderWine(tmp.path(), std::string(c.options) + "\"" + windowsPath(archive) + "\" \"" +
                                          windowsPath(ours) + "\\\"");
  EXPECT_EQ(r.rc, 0) << r.log;
  EXPECT_EQ(treeDiff(tree(ours), tree(peer)), "") << r.log;
}

// Each case pairs a way of writing the archive with a peer that can read it. In the last one zip
// writes into a pipe and cannot go back to fill in sizes, so they follow the data. The labels
// become test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Peers, Unzip32EndToEnd,
    ::testing::Values(Case{"zipDeflateByUnzip", "zip -q -r -9 \"$A\" .", "unzip -q \"$A\"", ""},
                      Case{"deflate64By7z", "7z a -tzip -mm=Deflate64 \"$A\" .", "7z x -y \"$A\"", ""},
                      Case{"bzip2ByBsdtar", "7z a -tzip -mm=BZip2 \"$A\" .", "bsdtar -xf \"$A\"", ""},
                      Case{"aes256By7z", "7z a -tzip -psecret -mem=AES256 \"$A\" .", "7z x -y -psecret \"$A\"", "-Psecret "},
                      Case{"zip64ByUnzip", "zip -q -r -fz \"$A\" .", "unzip -q \"$A\"", ""},
                      Case{"streamedByBsdtar", "zip -q -r - . | cat > \"$A\"", "bsdtar -xf \"$A\"", ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
