// The help builder on faulty sources (each fault named with file and line) and on a help
// file large enough for several topic blocks and B+ tree levels, read back the way the
// viewers look topics up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "tools/hlp/help_source.h"
#include "tools/hlp/hlp_writer.h"

namespace fs = std::filesystem;

namespace {

// Collects topic files in a temporary directory and a project file that lists them in the order
// they were added, then builds the help file from it.
class Source {
 public:
  Source() {
    char pattern[] = "/tmp/keldora-hlp-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~Source() { fs::remove_all(dir_); }
  std::string add(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    project_ += "topic " + name + "\n";
    // The full path is returned because the expected messages start with it.
    return (dir_ / name).string();
  }
  std::string build() {
    std::ofstream(dir_ / "p.help", std::ios::binary) << "title T\n" << project_;
    try {
      // Both loading and writing are inside the try, so a fault found in either step comes back as
      // text; an empty string means the build passed.
      hlp::writeHelpFile(hlp::loadProject((dir_ / "p.help").string()));
    } catch (const hlp::SourceError& e) {
      return e.what();
    }
    return "";
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
  std::string project_;
};

struct Fault {
  const char* label;
  const char* second;    // the second topic file's text
  int line;              // where the fault is named
  const char* message;
};

const Fault kFaults[] = {
    {"jump to a missing topic", "@id b\n@title B\n\nsee\n[there](nowhere)\n", 5, "jump to a missing topic 'nowhere'"},
    {"duplicate topic id", "@title B\n@id a\n\ntext\n", 2, "topic id 'a' is already used at "},
    {"id with a blank", "@id b c\n@title B\n\ntext\n", 1, "topic id 'b c' may hold only"},
    {"character outside code page 932", "@id b\n@title B\n\n\xF0\x9F\x98\x80\n", 4,
     "a character that code page 932 does not have"},
    {"bold not closed", "@id b\n@title B\n\n**text\n", 4, "'**' is not closed"},
};

class FaultySource : public testing::TestWithParam<Fault> {};

TEST_P(FaultySource, IsRejectedNamingFileAndLine) {
  const Fault& f = GetParam();
  Source s;
  // a.txt links to b, so when b.txt fails to define b, that link has no target either. The
  // expected message is still the one about the id, so ids must be checked before jumps.
  std::string first = s.add("a.txt", "@id a\n@title A\n\n[B](b)\n");
  std::string second = s.add("b.txt", f.second);
  std::string expected = second + ":" + std::to_string(f.line) + ": " + f.message;
  std::string got = s.build();
  EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
  if (std::strstr(f.message, "already used")) {
    EXPECT_EQ(got, expected + first + ":1");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultySource, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& i) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so the
                           // blanks of a label become '_'.
                           for (const char* c = i.param.label; *c; ++c) n += std::isalnum(*c) ? *c : '_';
                           return n;
                         });

// ---- reading a help file back -----------------------------------------------------

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian: the highest byte is taken first and shifted up. The cast keeps bytes from 0x80
  // up from being sign-extended.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}
std::uint16_t u16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// A B+ tree searched from its root as the viewers do; `keyLength(page, at)` and
// `compare(page, at, key)` know the entries; `leafLength` is a leaf record's size.
struct Tree {
  const std::string& file;  // the internal file's content
  template <class Compare, class IndexSize, class LeafSize>
  std::size_t find(Compare compare, IndexSize indexSize, LeafSize leafSize) const {
    // The header holds the page size at 4, the root page at 26 and the number of levels at 32; the
    // pages follow after 38 bytes.
    const std::size_t pageSize = u16(file, 4);
    std::size_t page = u16(file, 26);
    const int levels = u16(file, 32);
    auto at = [&](std::size_t p) { return 38 + p * pageSize; };
    // With 1 level the root is already a leaf and this loop does not run.
    for (int l = 1; l < levels; ++l) {
      std::size_t p = at(page), e = p + 6;
      std::size_t child = u16(file, p + 4);
      for (int n = u16(file, p + 2); n > 0; --n) {
        // The child followed is that of the last key not above the one sought; it stands in the
        // entry's last two bytes. With keys 10, 20, 30 and 20 sought, the loop stops at 30 and
        // keeps 20's child. If the first key is already above, the page's leftmost child is used.
        if (compare(e) > 0) break;
        child = u16(file, e + indexSize(e) - 2);
        e += indexSize(e);
      }
      page = child;
    }
    // Leaf pages have 8 bytes before their entries where index pages have 6.
    std::size_t p = at(page), e = p + 8;
    for (int n = u16(file, p + 2); n > 0; --n, e += leafSize(e))
      if (compare(e) == 0) return e;
    return std::string::npos;
  }
};

class HelpFile {
 public:
  explicit HelpFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string internal(const std::string& name) const {
    std::size_t dir = u32(bytes_, 4);
    std::string tree = content(dir);
    Tree t{tree};
    // An entry is the name, a zero byte and a number: a 2-byte child page in an index (length +
    // 3), a 4-byte file offset in a leaf (length + 5).
    std::size_t e = t.find([&](std::size_t at) { return std::strcmp(tree.c_str() + at, name.c_str()); },
                           [&](std::size_t at) { return std::strlen(tree.c_str() + at) + 3; },
                           [&](std::size_t at) { return std::strlen(tree.c_str() + at) + 5; });
    if (e == std::string::npos) return "";
    return content(u32(tree, e + name.size() + 1));
  }

 private:
  // Nine bytes precede the content, with its length at offset 4.
  std::string content(std::size_t header) const { return bytes_.substr(header + 9, u32(bytes_, header + 4)); }
  std::string bytes_;
};

// Topics are looked up in two steps: the hash of the id gives an offset in |CONTEXT, and that
// offset gives the title in |TTLBTREE.
TEST(HelpFileLayout, ManyTopicsAreFoundByIdAndTitleAcrossBlocksAndTreeLevels) {
  hlp::HelpProject project;
  project.title = "T";
  for (int i = 0; i < 700; ++i) {
    hlp::Topic t;
    t.id = "topic_" + std::to_string(i);
    t.title = "Title " + std::to_string(i);
    t.keywords = {t.title};
    hlp::Paragraph p;
    p.runs.push_back(hlp::Run{std::string(40 + i % 50, 'x'), false, "", 1});
    // The modulo makes the last topic link to topic_0, so no jump is left without a target.
    p.runs.push_back(hlp::Run{"next", false, "topic_" + std::to_string((i + 1) % 700), 1});
    t.paragraphs.push_back(p);
    project.topics.push_back(t);
  }
  project.contents = "topic_0";
  HelpFile file(hlp::writeHelpFile(project));
  std::string context = file.internal("|CONTEXT"), titles = file.internal("|TTLBTREE"), topic = file.internal("|TOPIC");
  ASSERT_GT(u16(context, 32), 1) << "the id tree should need an index level";
  ASSERT_GT(topic.size(), 10u * 4096);
  for (const hlp::Topic& t : project.topics) {
    const std::int32_t hash = static_cast<std::int32_t>(hlp::contextHash(t.id));
    std::size_t e = Tree{context}.find(
        [&](std::size_t at) {
          // Hashes are ordered as signed numbers in this tree: values from 0x80000000 up count as
          // negative and stand before the others. The title tree below compares its offsets
          // unsigned.
          std::int32_t k = static_cast<std::int32_t>(u32(context, at));
          return k < hash ? -1 : k > hash ? 1 : 0;
        },
        [](std::size_t) { return 6; }, [](std::size_t) { return 8; });
    ASSERT_NE(e, std::string::npos) << t.id;
    const std::uint32_t offset = u32(context, e + 4);
    std::size_t title = Tree{titles}.find(
        [&](std::size_t at) {
          std::uint32_t k = u32(titles, at);
          return k < offset ? -1 : k > offset ? 1 : 0;
        },
        [](std::size_t) { return 6; }, [&](std::size_t at) { return 4 + std::strlen(titles.c_str() + at + 4) + 1; });
    ASSERT_NE(title, std::string::npos) << t.id;
    EXPECT_EQ(std::string(titles.c_str() + title + 4), t.title);
  }
}

}  // namespace
