// The other LZH tools of the system read what we write, and we read what jlha writes.
// Archives and trees are generated here; every peer extracts with its own CRC checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp932.h"
#include "base/text_codec.h"
#include "test_tree.h"

namespace {

using lzhtest::run;

const std::string kTool = KELDORA_LZH_TOOL;

bool have(const char* program) { return run(std::string("command -v ") + program + " >/dev/null 2>&1") == 0; }

struct Peer {
  const char* name;
  const char* program;
  // Extracts archive $A into the current folder; must fail on a CRC error.
  const char* extract;
  // Names with a 0x5C second byte it cannot keep together (it takes the byte for '\').
  bool splitsTrail5C;
  // jlha extracts a member whose CRC does not match and exits 0: it cannot vouch for ours.
  bool checksCrc = true;
};

const Peer kPeers[] = {
    {"lhasa", "lhasa", "lhasa xq \"$A\"", false},
    {"bsdtar", "bsdtar", "bsdtar -xf \"$A\"", false},
    // p7zip reads LZH names as bytes and treats every 0x5C as a separator.
    {"p7zip", "7z", "7z x -y -bd \"$A\" >/dev/null", true},
    {"jlha", "jlha", "jlha xq \"$A\"", false, false},
};

struct Effort {
  const char* label;
  const char* option;
};
const Effort kEfforts[] = {{"stored", "-0"}, {"lh5_fast", "-5"}, {"lh7_maximum", "-7"}};

struct PeerCase {
  Peer peer;
  Effort effort;
};

std::vector<PeerCase> peerCases() {
  std::vector<PeerCase> v;
  for (const Peer& p : kPeers)
    for (const Effort& e : kEfforts) v.push_back({p, e});
  return v;
}

class PeersReadOurArchives : public ::testing::TestWithParam<PeerCase> {
 protected:
  void SetUp() override { root_ = lzhtest::makeTempDir(); }
  void TearDown() override { lzhtest::removeTree(root_); }
  std::string root_;
};

TEST_P(PeersReadOurArchives, ByteForByte) {
  const PeerCase& c = GetParam();
  if (!have(c.peer.program)) GTEST_SKIP() << c.peer.program << " is not installed";
  lzhtest::Tree tree = lzhtest::sampleTree();
  lzhtest::materialize(tree, root_ + "/src");
  std::string arc = root_ + "/t.lzh";
  ASSERT_EQ(run("cd '" + root_ + "/src' && '" + kTool + "' a " + c.effort.option + " '" + arc + "' top"), 0);
  lzhtest::Tree expected = tree;
  std::string out = root_ + "/out";
  ASSERT_EQ(run("mkdir -p '" + out + "' && cd '" + out + "' && export A='" + arc + "' LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 && " +
                c.peer.extract),
            0);
  if (c.peer.splitsTrail5C) {
    // Documented exception: names holding a character whose second byte is 0x5C (ソ, 表,
    // 能) come out split into folders; everything else, other Japanese names included,
    // must match. Drop those entries and what the peer made of them.
    auto split5C = [](const std::string& utf8) -> std::size_t {
      std::string b = base::utf8ToCp932(utf8);
      for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        if (!base::isCp932LeadByte(static_cast<unsigned char>(b[i]))) continue;
        if (b[i + 1] == '\\') return i + 1;
        ++i;
      }
      return std::string::npos;
    };
    for (auto it = expected.files.begin(); it != expected.files.end();) {
      std::size_t cut = split5C(it->first);
      if (cut == std::string::npos) {
        ++it;
        continue;
      }
      run("rm -rf '" + out + "/" + base::utf8ToCp932(it->first).substr(0, cut) + "'");
      it = expected.files.erase(it);
    }
    for (auto it = expected.folders.begin(); it != expected.folders.end();) {
      std::size_t cut = split5C(*it);
      if (cut == std::string::npos) {
        ++it;
        continue;
      }
      run("rm -rf '" + out + "/" + base::utf8ToCp932(*it).substr(0, cut) + "'");
      it = expected.folders.erase(it);
    }
  }
  EXPECT_EQ(lzhtest::compareTree(expected, out), "");
}

// A damaged member must make each peer fail: they really check our CRCs.
TEST_P(PeersReadOurArchives, RejectADamagedMember) {
  const PeerCase& c = GetParam();
  if (!have(c.peer.program)) GTEST_SKIP() << c.peer.program << " is not installed";
  if (std::string(c.effort.label) != "stored") GTEST_SKIP() << "one damaged case per peer";
  if (!c.peer.checksCrc) GTEST_SKIP() << c.peer.name << " does not check member CRCs";
  lzhtest::writeFile(root_ + "/src/data.txt", std::string(4000, 'd'));
  std::string arc = root_ + "/t.lzh";
  ASSERT_EQ(run("cd '" + root_ + "/src' && '" + kTool + "' a -0 '" + arc + "' data.txt"), 0);
  std::string bytes = lzhtest::readFile(arc);
  bytes[bytes.size() - 100] = 'e';
  lzhtest::writeFile(arc, bytes);
  std::string out = root_ + "/out";
  int rc = run("mkdir -p '" + out + "' && cd '" + out + "' && export A='" + arc + "' && " + c.peer.extract + " 2>/dev/null");
  bool rejected = rc != 0 || lzhtest::readFile(out + "/data.txt") != std::string(4000, 'e');
  EXPECT_TRUE(rejected);
  EXPECT_NE(rc, 0) << c.peer.name << " reported success for a damaged member";
}

INSTANTIATE_TEST_SUITE_P(All, PeersReadOurArchives, ::testing::ValuesIn(peerCases()),
                         [](const ::testing::TestParamInfo<PeerCase>& i) {
                           return std::string(i.param.peer.name) + "_" + i.param.effort.label;
                         });

// Appending, replacing and deleting leave archives that the peers read as a whole.
TEST(PeersReadUpdatedArchives, AfterAppendReplaceAndDelete) {
  std::string root = lzhtest::makeTempDir();
  lzhtest::writeFile(root + "/src/a.txt", std::string(3000, 'a'));
  lzhtest::writeFile(root + "/src/b.txt", "bee");
  lzhtest::writeFile(root + "/src/c.txt", "sea");
  std::string arc = root + "/t.lzh";
  std::string in = "cd '" + root + "/src' && '" + kTool + "' ";
  ASSERT_EQ(run(in + "a '" + arc + "' a.txt b.txt"), 0);
  ASSERT_EQ(run(in + "a '" + arc + "' c.txt"), 0);  // appended
  lzhtest::writeFile(root + "/src/a.txt", "new a");
  ASSERT_EQ(run(in + "a '" + arc + "' a.txt"), 0);  // replaced
  ASSERT_EQ(run(in + "d '" + arc + "' b.txt >/dev/null"), 0);
  lzhtest::Tree expected;
  expected.files = {{"a.txt", "new a"}, {"c.txt", "sea"}};
  for (const char* cmd : {"lhasa xq \"$A\"", "bsdtar -xf \"$A\""}) {
    if (!have(std::string(cmd).substr(0, std::string(cmd).find(' ')).c_str())) continue;
    std::string out = root + "/out";
    run("rm -rf '" + out + "'");
    ASSERT_EQ(run("mkdir -p '" + out + "' && cd '" + out + "' && export A='" + arc + "' && " + cmd), 0) << cmd;
    EXPECT_EQ(lzhtest::compareTree(expected, out), "") << cmd;
  }
  lzhtest::removeTree(root);
}

struct JlhaCase {
  int level;
  int method;
};

class WeReadJlhaArchives : public ::testing::TestWithParam<JlhaCase> {
 protected:
  void SetUp() override { root_ = lzhtest::makeTempDir(); }
  void TearDown() override { lzhtest::removeTree(root_); }
  std::string root_;
};

TEST_P(WeReadJlhaArchives, ByteForByte) {
  if (!have("jlha")) GTEST_SKIP() << "jlha is not installed";
  const JlhaCase& c = GetParam();
  lzhtest::Tree tree = lzhtest::sampleTree();
  lzhtest::materialize(tree, root_ + "/src");
  std::string arc = root_ + "/j.lzh";
  // jlha takes the level and the method as letters of its command: a<level>o<method>.
  ASSERT_EQ(run("cd '" + root_ + "/src' && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 jlha a" + std::to_string(c.level) + "o" +
                std::to_string(c.method) + " '" + arc + "' top >/dev/null 2>&1"),
            0);
  // The archive really is what was asked for.
  std::string listing = root_ + "/list.txt";
  ASSERT_EQ(run("'" + kTool + "' l '" + arc + "' > '" + listing + "'"), 0);
  std::string text = lzhtest::readFile(listing);
  EXPECT_NE(text.find("-lh" + std::to_string(c.method) + "-"), std::string::npos) << text;
  EXPECT_NE(text.find(" L" + std::to_string(c.level) + " "), std::string::npos) << text;
  ASSERT_EQ(run("'" + kTool + "' t '" + arc + "' >/dev/null"), 0);
  ASSERT_EQ(run("'" + kTool + "' x '" + arc + "' '" + root_ + "/out'"), 0);
  EXPECT_EQ(lzhtest::compareTree(tree, root_ + "/out"), "");
}

std::vector<JlhaCase> jlhaCases() {
  std::vector<JlhaCase> v;
  for (int level : {0, 1, 2})
    for (int method : {5, 6, 7}) v.push_back({level, method});
  return v;
}

INSTANTIATE_TEST_SUITE_P(LevelsAndMethods, WeReadJlhaArchives, ::testing::ValuesIn(jlhaCases()),
                         [](const ::testing::TestParamInfo<JlhaCase>& i) {
                           return "level" + std::to_string(i.param.level) + "_lh" + std::to_string(i.param.method);
                         });

}  // namespace
