/*
 * Drives the LZH library end to end on real files in a temporary directory: adding, listing,
 * extracting, testing, deleting and making self-extracting copies. The fixture keeps one archive
 * path, a POSIX file system and a callback recorder. Tests go through its add and extract helpers,
 * or build an archive member by member where a name or method must be forced, and compare archive
 * bytes or extracted files with what went in. The recorder decides when an operation is cancelled;
 * its call count lives on between operations, so it is reset before a second cancelled run.
 */
#include "archivers/core/lzh/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archivers/core/result_codes.h"
#include "archivers/core/worker_pool.h"
#include "base/text_codec.h"
#include "test_tree.h"

namespace {

using lzhtest::readFile;
using lzhtest::writeFile;

// Stands in for the user: answers overwrite questions, keeps the log lines and can cancel.
struct Recorder : archivers::OperationCallbacks {
  std::vector<std::string> lines;
  archivers::OverwriteAnswer answer = archivers::OverwriteAnswer::yesToAll;
  // Cancels once this many progress calls have come (0: never).
  int cancelAfter = 0;
  int calls = 0;
  // Calls are counted only while cancelAfter is not 0, because the || stops early. With 3, calls
  // one and two return true and the third cancels. Later calls also return false until `calls` is
  // set back.
  bool progress(std::uint64_t, std::uint64_t) override { return cancelAfter == 0 || ++calls < cancelAfter; }
  archivers::OverwriteAnswer askOverwrite(const std::string&) override { return answer; }
  void log(const std::string& line) override { lines.push_back(line); }
};

class LzhArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = lzhtest::makeTempDir(); }
  void TearDown() override { lzhtest::removeTree(root_); }

  // Every file and folder under `path` (given relative to root_), as the library would list them.
  std::vector<lzh::AddItem> itemsFor(const std::string& rel) {
    std::vector<lzh::AddItem> items;
    walk(rel, items);
    return items;
  }
  void walk(const std::string& rel, std::vector<lzh::AddItem>& items) {
    std::string path = root_ + "/" + rel;
    std::string name = base::utf8ToCp932(rel);
    std::replace(name.begin(), name.end(), '/', '\\');
    // A folder is listed before its contents. The stored name is in code page 932 with
    // backslashes, while the path keeps the UTF-8 form for the host.
    items.push_back({path, name});
    if (!fs_->stat(path).isDirectory) return;
    std::vector<archivers::DirEntry> entries;
    fs_->list(path, entries);
    // Sorting makes the member order the same on each run, whatever order the directory gives.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (auto& e : entries) walk(rel + "/" + e.name, items);
  }
  // Calls within a test work on the same archive, so a second one adds to or replaces in what the
  // first left.
  std::int32_t add(const std::vector<lzh::AddItem>& items, lzh::AddMode mode = lzh::AddMode::add,
                   lzh::WriteOptions w = {}) {
    lzh::AddOptions o;
    o.mode = mode;
    o.write = w;
    return lzh::addToArchive(*fs_, arc(), items, o, cb_);
  }
  std::int32_t extract(const std::string& dest, lzh::ExtractReport* report = nullptr, bool withPaths = true) {
    lzh::ExtractOptions o;
    o.destination = root_ + "/" + dest;
    o.withPaths = withPaths;
    return lzh::extractArchive(*fs_, arc(), o, cb_, report);
  }
  std::vector<lzh::Member> list() {
    std::vector<lzh::Member> m;
    // An ASSERT cannot be used in a function that returns a value, so after a failed listing the
    // test goes on with whatever m holds.
    EXPECT_EQ(lzh::listArchive(*fs_, arc(), m), archivers::kOk);
    return m;
  }
  std::string arc() const { return root_ + "/t.lzh"; }
  // One member written straight through writeMember, whatever its name.
  void rawArchive(const std::vector<std::pair<std::string, std::string>>& members, bool folder = false) {
    // Members are written one after another with method lh0, so their data stands unpacked in the
    // archive and tests can find or change bytes of it.
    auto f = fs_->create(arc());
    std::uint64_t pos = 0;
    for (auto& m : members) {
      writeFile(root_ + "/src.tmp", m.second);
      auto src = fs_->openRead(root_ + "/src.tmp");
      lzh::NewMember nm;
      nm.name = m.first;
      // With `folder` set, a member without data is written as a directory and gets no source.
      nm.isDirectory = folder && m.second.empty();
      lzh::Member w;
      ASSERT_EQ(lzh::writeMember(*f, pos, nm, nm.isDirectory ? nullptr : src.get(), {lzh::Method::lh0, lzh::Effort::fast},
                                 cb_, &w),
                archivers::kOk);
      // The next member starts where this one ended.
      pos = w.end();
    }
    // A single zero byte closes the archive as its end mark.
    std::uint8_t zero = 0;
    f->write(&zero, 1);
    f->close();
  }

  std::string root_;
  std::unique_ptr<archivers::FileSystem> fs_ = archivers::makePosixFileSystem();
  Recorder cb_;
};

struct EffortCase {
  const char* label;
  lzh::WriteOptions write;
};

class LzhRoundTrip : public LzhArchiveTest, public ::testing::WithParamInterface<EffortCase> {};

TEST_P(LzhRoundTrip, TreeComesBackByteForByte) {
  lzhtest::Tree tree = lzhtest::sampleTree();
  lzhtest::materialize(tree, root_);
  ASSERT_EQ(add(itemsFor("top"), lzh::AddMode::add, GetParam().write), archivers::kOk);
  std::vector<lzh::Member> members = list();
  // Folders are members of their own, so both counts add up.
  EXPECT_EQ(members.size(), tree.files.size() + tree.folders.size());
  for (const lzh::Member& m : members) {
    EXPECT_EQ(m.header.level, 2);
    if (m.header.isDirectory()) continue;
    // A member that packing would enlarge has to be stored, which bounds the packed size by the
    // original one.
    EXPECT_LE(m.header.packedSize, m.header.originalSize) << m.header.name;
  }
  lzh::ExtractOptions test;
  test.testOnly = true;
  lzh::ExtractReport tr;
  EXPECT_EQ(lzh::extractArchive(*fs_, arc(), test, cb_, &tr), archivers::kOk);
  // Files are counted here, not the folder members.
  EXPECT_EQ(tr.extracted, tree.files.size());
  ASSERT_EQ(extract("out"), archivers::kOk);
  EXPECT_EQ(lzhtest::compareTree(tree, root_ + "/out"), "");
}

INSTANTIATE_TEST_SUITE_P(Efforts, LzhRoundTrip,
                         ::testing::Values(EffortCase{"stored", {lzh::Method::lh0, lzh::Effort::fast}},
                                           EffortCase{"lh5_fast", {lzh::Method::lh5, lzh::Effort::fast}},
                                           EffortCase{"lh7_maximum", {lzh::Method::lh7, lzh::Effort::maximum}}),
                         [](const auto& i) { return std::string(i.param.label); });

// Small files are packed ahead on worker threads and long ones in pieces; the archive comes
// out the same byte for byte with one thread or several, whatever its buffers' size, and on
// threads lent by the caller (more of them than asked for, and twice the same).
TEST_F(LzhArchiveTest, ThreadCountAndBufferSizeDoNotChangeTheArchive) {
  lzhtest::Tree tree = lzhtest::sampleTree();
  std::string big;
  // Repeating text with changing numbers gives a member of at least 700000 bytes that still packs.
  for (int i = 0; big.size() < 700000; ++i) big += "line " + std::to_string(i * 7919 % 100003) + " of the long member\n";
  tree.files["top/long.txt"] = big;
  lzhtest::materialize(tree, root_);
  // Member by member: the headers' access times move as the files are read.
  std::vector<std::string> data[4];
  archivers::WorkerPool lent(3);
  for (int k = 0; k < 4; ++k) {
    // The old archive goes first; otherwise add would replace members in it instead of writing a
    // new one.
    lzhtest::removeTree(arc());
    lzh::WriteOptions w;
    // Run 0 is the single-thread reference, and run 1 uses four threads with an odd buffer size.
    // Runs 2 and 3 ask for two threads while lending a pool of three, the second time to show that
    // a pool already used gives the same result.
    w.threads = k == 0 ? 1 : k == 1 ? 4 : 2;
    if (k == 1) w.bufferSize = 4093;
    if (k >= 2) w.pool = &lent;
    ASSERT_EQ(add(itemsFor("top"), lzh::AddMode::add, w), archivers::kOk);
    std::string bytes = readFile(arc());
    for (const lzh::Member& m : list())
      data[k].push_back(m.header.name + m.header.methodId + std::to_string(m.header.crc16) + ":" +
                        bytes.substr(m.dataOffset, m.header.packedSize));
  }
  for (int k = 1; k < 4; ++k) EXPECT_TRUE(data[0] == data[k]) << k;
  ASSERT_EQ(extract("out"), archivers::kOk);
  EXPECT_EQ(lzhtest::compareTree(tree, root_ + "/out"), "");
}

TEST_F(LzhArchiveTest, IncompressibleMembersAreStoredAndEmptyFilesToo) {
  lzhtest::Tree tree = lzhtest::sampleTree(false);
  lzhtest::materialize(tree, root_);
  ASSERT_EQ(add({{root_ + "/top/a/noise.bin", "noise.bin"}, {root_ + "/top/a/b/c/empty.txt", "empty.txt"}}),
            archivers::kOk);
  // noise.bin does not shrink and an empty file has nothing to pack, so both must carry the store
  // method.
  for (const lzh::Member& m : list()) EXPECT_STREQ(m.header.methodId, "-lh0-") << m.header.name;
}

TEST_F(LzhArchiveTest, AddingAppendsWithoutRewritingTheMembersThere) {
  writeFile(root_ + "/a.txt", std::string(5000, 'a'));
  writeFile(root_ + "/b.txt", "bee");
  ASSERT_EQ(add({{root_ + "/a.txt", "a.txt"}}), archivers::kOk);
  std::string before = readFile(arc());
  ASSERT_EQ(add({{root_ + "/b.txt", "b.txt"}}), archivers::kOk);
  std::string after = readFile(arc());
  ASSERT_GT(after.size(), before.size());
  // Everything but the old end mark is where it was.
  EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(LzhArchiveTest, SameNameReplacesAndModesChooseWhatGoesIn) {
  writeFile(root_ + "/a.txt", "first");
  writeFile(root_ + "/b.txt", "bee");
  ASSERT_EQ(add({{root_ + "/a.txt", "A.TXT"}, {root_ + "/b.txt", "b.txt"}}), archivers::kOk);
  writeFile(root_ + "/a.txt", "second version");
  ASSERT_EQ(add({{root_ + "/a.txt", "a.txt"}}), archivers::kOk);  // names compare without ASCII case
  std::vector<lzh::Member> m = list();
  // The count must stay at two: a.txt takes the place of A.TXT.
  ASSERT_EQ(m.size(), 2u);
  ASSERT_EQ(extract("o1"), archivers::kOk);
  EXPECT_EQ(readFile(root_ + "/o1/a.txt"), "second version");
  EXPECT_EQ(readFile(root_ + "/o1/b.txt"), "bee");
  // One name given twice in one call: the later item wins, stored once.
  writeFile(root_ + "/d1.txt", "d one");
  writeFile(root_ + "/d2.txt", "d two");
  // Both names start with 表, whose second byte is 0x5C, and differ only in ASCII case, so they
  // count as one name; the total goes from 2 to 3.
  ASSERT_EQ(add({{root_ + "/d1.txt", "\x95\x5C" "D.txt"}, {root_ + "/d2.txt", "\x95\x5C" "d.TXT"}}), archivers::kOk);
  EXPECT_EQ(list().size(), 3u);
  ASSERT_EQ(extract("o2"), archivers::kOk);
  EXPECT_EQ(readFile(root_ + "/o2/表d.TXT"), "d two");

  // Update and freshen leave out what is not newer; freshen adds nothing new.
  archivers::FileTimes old;
  // A time in 2001 makes b.txt older than the member stored from it earlier.
  old.lastWrite = archivers::fileTimeFromUnix(1000000000);
  fs_->setTimes(root_ + "/b.txt", old);
  writeFile(root_ + "/c.txt", "sea");
  lzh::AddReport rep;
  lzh::AddOptions fresh;
  fresh.mode = lzh::AddMode::freshen;
  ASSERT_EQ(lzh::addToArchive(*fs_, arc(), {{root_ + "/b.txt", "b.txt"}, {root_ + "/c.txt", "c.txt"}}, fresh, cb_, &rep),
            archivers::kOk);
  // b.txt is not newer and c.txt has no member to freshen, so neither is stored.
  EXPECT_TRUE(rep.stored.empty());
  ASSERT_EQ(add({{root_ + "/b.txt", "b.txt"}, {root_ + "/c.txt", "c.txt"}}, lzh::AddMode::update), archivers::kOk);
  // Update does take the new c.txt: 3 members become 4.
  EXPECT_EQ(list().size(), 4u);
}

TEST_F(LzhArchiveTest, DeleteRemovesOnlyTheChosenMembers) {
  for (const char* n : {"a", "b", "c"}) writeFile(root_ + "/" + n, std::string(300, *n));
  ASSERT_EQ(add({{root_ + "/a", "a"}, {root_ + "/b", "b"}, {root_ + "/c", "c"}}), archivers::kOk);
  std::size_t deleted = 0;
  // The callback picks members by their header, and true means delete. The two left must keep
  // their order.
  ASSERT_EQ(lzh::deleteFromArchive(*fs_, arc(), [](const lzh::MemberHeader& h) { return h.name == "b"; }, cb_, &deleted),
            archivers::kOk);
  EXPECT_EQ(deleted, 1u);
  std::vector<lzh::Member> m = list();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].header.name, "a");
  EXPECT_EQ(m[1].header.name, "c");
  ASSERT_EQ(extract("o"), archivers::kOk);
  EXPECT_EQ(readFile(root_ + "/o/c"), std::string(300, 'c'));
  EXPECT_FALSE(lzhtest::exists(root_ + "/o/b"));
}

// A small PE image whose section holds a decoy that looks like a header.
std::string fakeStub() {
  // The section table starts at 64 + 24 = 88. Its one entry places 0x300 bytes at 0x100, so the
  // image ends at 0x400, which is the string's 1024 bytes. A search for the archive has to start
  // from there to miss the decoy at 0x120.
  std::string s(1024, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[60] = 64;  // PE header at 64
  std::memcpy(&s[64], "PE\0\0", 4);
  s[64 + 6] = 1;   // one section
  s[64 + 20] = 0;  // no optional header
  std::size_t sec = 64 + 24;
  s[sec + 16] = 0x00;  // raw size 0x300
  s[sec + 17] = 0x03;
  s[sec + 20] = 0x00;  // raw data at 0x100
  s[sec + 21] = 0x01;
  std::memcpy(&s[0x120], "\x20\x00-lh5-", 7);
  return s;
}

TEST_F(LzhArchiveTest, FindsTheArchiveAfterAnExecutableStubAndKeepsItWhenAdding) {
  writeFile(root_ + "/a.txt", std::string(1000, 'z'));
  ASSERT_EQ(add({{root_ + "/a.txt", "a.txt"}}), archivers::kOk);
  std::string stub = fakeStub();
  std::string plain = readFile(arc());
  writeFile(arc(), stub + plain);
  std::vector<lzh::Member> m = list();
  ASSERT_EQ(m.size(), 1u);
  // Offsets count from the start of the file, stub included.
  EXPECT_EQ(m[0].offset, stub.size());
  writeFile(root_ + "/b.txt", "b");
  // This add appends, while the later one replaces a member and so takes the rewriting path.
  ASSERT_EQ(add({{root_ + "/b.txt", "b.txt"}}), archivers::kOk);
  writeFile(root_ + "/a.txt", "replaced");
  ASSERT_EQ(add({{root_ + "/a.txt", "a.txt"}}), archivers::kOk);  // rewrites: the stub must survive
  EXPECT_EQ(readFile(arc()).substr(0, stub.size()), stub);
  ASSERT_EQ(extract("o"), archivers::kOk);
  EXPECT_EQ(readFile(root_ + "/o/a.txt"), "replaced");
  EXPECT_EQ(readFile(root_ + "/o/b.txt"), "b");
}

TEST_F(LzhArchiveTest, SelfExtractingCopyIsStubPlusMembers) {
  writeFile(root_ + "/a.txt", "payload");
  ASSERT_EQ(add({{root_ + "/a.txt", "a.txt"}}), archivers::kOk);
  std::string stub = fakeStub();
  std::string exe = root_ + "/t.exe";
  ASSERT_EQ(lzh::writeSelfExtracting(*fs_, arc(), std::vector<std::uint8_t>(stub.begin(), stub.end()), exe),
            archivers::kOk);
  EXPECT_EQ(readFile(exe), stub + readFile(arc()));
  // Converting the executable again replaces its stub instead of stacking a second one.
  std::string exe2 = root_ + "/t2.exe";
  ASSERT_EQ(lzh::writeSelfExtracting(*fs_, exe, std::vector<std::uint8_t>(stub.begin(), stub.end()), exe2),
            archivers::kOk);
  // If the old stub were kept, exe2 would be longer by 1024 bytes.
  EXPECT_EQ(readFile(exe2), readFile(exe));
}

TEST_F(LzhArchiveTest, SelfExtractingCopyShowsProgressAndCancelLeavesNoProgram) {
  std::string big;
  for (int i = 0; i < 400000; ++i) big += static_cast<char>(i * 131 % 251 ^ i >> 7);
  writeFile(root_ + "/big.bin", big);
  // Stored data keeps the archive near 400000 bytes, enough for the copy to report progress more
  // than once.
  ASSERT_EQ(add({{root_ + "/big.bin", "big.bin"}}, lzh::AddMode::add, {lzh::Method::lh0, lzh::Effort::fast}),
            archivers::kOk);
  std::string stub = fakeStub();
  std::vector<std::uint8_t> image(stub.begin(), stub.end());
  std::string exe = root_ + "/t.exe";
  cb_.cancelAfter = 1000000;  // counts the calls, never cancels
  ASSERT_EQ(lzh::writeSelfExtracting(*fs_, arc(), image, exe, &cb_), archivers::kOk);
  EXPECT_GT(cb_.calls, 1) << "the copy reports its progress";
  EXPECT_EQ(readFile(exe), stub + readFile(arc()));
  // Counting starts afresh, so the second progress call of the next copy cancels.
  cb_.calls = 0;
  cb_.cancelAfter = 2;
  std::string exe2 = root_ + "/t2.exe";
  EXPECT_EQ(lzh::writeSelfExtracting(*fs_, arc(), image, exe2, &cb_), archivers::kErrorUserCancel);
  EXPECT_FALSE(lzhtest::exists(exe2));
  // Neither the target nor the part file under its temporary name may remain.
  EXPECT_FALSE(lzhtest::exists(exe2 + ".kld~part"));
}

TEST_F(LzhArchiveTest, AddReportsTheHeadersItWrote) {
  writeFile(root_ + "/a.txt", "alpha");
  writeFile(root_ + "/b.txt", std::string(70000, 'b'));
  lzh::AddOptions o;
  lzh::AddReport report;
  ASSERT_EQ(lzh::addToArchive(*fs_, arc(), {{root_ + "/a.txt", "a.txt"}, {root_ + "/b.txt", "b.txt"}}, o, cb_, &report),
            archivers::kOk);
  std::vector<lzh::Member> members = list();
  ASSERT_EQ(members.size(), 2u);
  ASSERT_EQ(report.written.size(), 2u);
  EXPECT_EQ(report.written[1].header.name, "b.txt");
  // The reported offset and packed size are held against a fresh listing, which reads them from
  // the file.
  EXPECT_EQ(report.written[1].offset, members[1].offset);
  EXPECT_EQ(report.written[1].header.packedSize, members[1].header.packedSize);
  // Replacing one member rewrites the archive: the report still names what was written.
  writeFile(root_ + "/a.txt", "alpha, longer");
  lzh::AddReport again;
  ASSERT_EQ(lzh::addToArchive(*fs_, arc(), {{root_ + "/a.txt", "a.txt"}}, o, cb_, &again), archivers::kOk);
  members = list();
  ASSERT_EQ(again.written.size(), 1u);
  // The replacement keeps the first place in the archive, so the written header is compared with
  // members[0]; 13 is the length of "alpha, longer".
  EXPECT_EQ(again.written[0].header.name, "a.txt");
  EXPECT_EQ(again.written[0].offset, members[0].offset);
  EXPECT_EQ(again.written[0].header.originalSize, 13u);
  EXPECT_EQ(again.written[0].header.crc16, members[0].header.crc16);
}

TEST_F(LzhArchiveTest, CancelledAddLeavesTheArchiveAsItWas) {
  writeFile(root_ + "/a.txt", "small");
  std::string big;
  for (int i = 0; i < 400000; ++i) big += static_cast<char>(i * 31 % 251);
  writeFile(root_ + "/big.bin", big);
  ASSERT_EQ(add({{root_ + "/a.txt", "a.txt"}}), archivers::kOk);
  std::string before = readFile(arc());
  // a.txt was added with counting off, so the big member is cancelled at its third progress call,
  // when part of it may already have been written.
  cb_.cancelAfter = 3;
  EXPECT_EQ(add({{root_ + "/big.bin", "big.bin"}}), archivers::kErrorUserCancel);
  // A partly appended member must be cut off and the end mark put back, or the bytes would differ.
  EXPECT_EQ(readFile(arc()), before);
  // Also when the cancelled member was replacing one: the old archive stays.
  cb_.calls = 0;
  // The name of a member already there forces a rewrite through a temporary file, which must be
  // gone afterwards.
  EXPECT_EQ(add({{root_ + "/big.bin", "a.txt"}}), archivers::kErrorUserCancel);
  EXPECT_EQ(readFile(arc()), before);
  EXPECT_FALSE(lzhtest::exists(archivers::temporaryNameFor(arc())));
  // And a new archive cancelled on its first member is not left behind.
  cb_.calls = 0;
  lzh::AddOptions o;
  EXPECT_EQ(lzh::addToArchive(*fs_, root_ + "/new.lzh", {{root_ + "/big.bin", "big.bin"}}, o, cb_),
            archivers::kErrorUserCancel);
  EXPECT_FALSE(lzhtest::exists(root_ + "/new.lzh"));
}

TEST_F(LzhArchiveTest, CancelledExtractLeavesNoPartialFile) {
  // 3 MiB stored without packing lasts for more than one progress call, so the cancel at the
  // second comes before the member is done.
  std::string big(3 << 20, 'q');
  writeFile(root_ + "/big.bin", big);
  ASSERT_EQ(add({{root_ + "/big.bin", "big.bin"}}, lzh::AddMode::add, {lzh::Method::lh0, lzh::Effort::fast}),
            archivers::kOk);
  cb_.cancelAfter = 2;
  EXPECT_EQ(extract("o"), archivers::kErrorUserCancel);
  EXPECT_FALSE(lzhtest::exists(root_ + "/o/big.bin"));
  EXPECT_FALSE(lzhtest::exists(archivers::temporaryNameFor(root_ + "/o/big.bin")));
}

// A member long enough to be decoded on the worker threads: tested and extracted whole; when
// damaged or cancelled, the code the one-thread decoder gives and no partial file.
TEST_F(LzhArchiveTest, LongMemberOnTheWorkerThreads) {
  std::string big;
  std::uint32_t x = 11;
  while (big.size() < (18u << 20)) {
    // 24 pseudo-random bytes per round keep the packed size above 8 MiB, while the text line after
    // them gives lh5 something to shorten, so the member is not stored.
    for (int i = 0; i < 24; ++i) big += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    big += "some text that repeats, line " + std::to_string(big.size() % 977) + "\r\n";
  }
  writeFile(root_ + "/big.bin", big);
  ASSERT_EQ(add({{root_ + "/big.bin", "big.bin"}}), archivers::kOk);
  ASSERT_GT(list().at(0).header.packedSize, 8u << 20);
  ASSERT_EQ(list().at(0).header.method, lzh::Method::lh5);
  // Kept in memory, as each case writes its own variant back to the archive path.
  const std::string sound = readFile(arc());
  std::string damaged = sound;
  // Zeroing 64 bytes in the middle hits packed data and leaves the header whole.
  for (std::size_t i = 0; i < 64; ++i) damaged[damaged.size() / 2 + i] = 0;

  struct Case {
    const std::string* archive;
    int cancelAfter;
  } cases[] = {{&sound, 0}, {&sound, 3}, {&damaged, 0}};
  for (const Case& c : cases) {
    writeFile(arc(), *c.archive);
    std::int32_t oneThread = -1;
    // The run with 1 thread must come first: it sets oneThread, against which the run with 0 is
    // then measured.
    for (unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(std::to_string(c.cancelAfter) + (c.archive == &damaged ? " damaged" : " sound") + " threads " +
                   std::to_string(threads));
      const std::string dest = "o" + std::to_string(threads);
      lzhtest::removeTree(root_ + "/" + dest);
      lzh::ExtractOptions o;
      o.destination = root_ + "/" + dest;
      o.threads = threads;
      cb_.cancelAfter = c.cancelAfter;
      cb_.calls = 0;
      std::int32_t code = lzh::extractArchive(*fs_, arc(), o, cb_, nullptr);
      o.testOnly = true;
      cb_.calls = 0;
      // A test-only run over the same archive, with the call count set back, has to end in the
      // same code as the extraction.
      EXPECT_EQ(lzh::extractArchive(*fs_, arc(), o, cb_, nullptr), code);
      if (threads) oneThread = code;
      EXPECT_EQ(code, oneThread);
      if (code == archivers::kOk) {
        EXPECT_TRUE(c.archive == &sound && c.cancelAfter == 0);
        EXPECT_TRUE(readFile(root_ + "/" + dest + "/big.bin") == big);
      } else {
        EXPECT_FALSE(lzhtest::exists(root_ + "/" + dest + "/big.bin"));
        EXPECT_FALSE(lzhtest::exists(root_ + "/" + dest + "/big.bin.kld~part"));
      }
    }
    if (c.cancelAfter) EXPECT_EQ(oneThread, archivers::kErrorUserCancel);
  }
}

TEST_F(LzhArchiveTest, HostileNamesAndLinksAreSkippedTheRestExtracted) {
  rawArchive({{"..\\evil.txt", "e"},
              {"C:\\abs.txt", "e"},
              {"sub\\CON.txt", "e"},
              {"dots.", "e"},
              {"ads.txt:stream", "e"},
              {"sub\\ok.txt", "fine"},
              {"link|/etc", ""}},
             true);
  lzh::ExtractReport rep;
  // The code tells of a refused name even though sub\ok.txt came out: refusals do not stop the
  // run.
  EXPECT_EQ(extract("o", &rep), archivers::kErrorInvalidPath);
  EXPECT_EQ(rep.extracted, 1u);
  // Of seven members six are refused, the last being a directory entry whose name carries a link
  // target after '|'.
  EXPECT_EQ(rep.rejected.size(), 6u);
  EXPECT_EQ(readFile(root_ + "/o/sub/ok.txt"), "fine");
  EXPECT_FALSE(lzhtest::exists(root_ + "/evil.txt"));
  EXPECT_FALSE(lzhtest::exists(root_ + "/o/link"));
  // A rejected entry's text is expected to start with the member's name, hence the comparison of
  // find with 0.
  bool namedLink = std::any_of(rep.rejected.begin(), rep.rejected.end(),
                               [](const std::string& s) { return s.find("link") == 0; });
  EXPECT_TRUE(namedLink);
  EXPECT_EQ(cb_.lines.size(), 6u);
}

TEST_F(LzhArchiveTest, DamagedMemberNeverReplacesAnExistingFile) {
  rawArchive({{"a.txt", std::string(2000, 'x')}, {"b.txt", "bbb"}});
  std::string bytes = readFile(arc());
  // The data is stored, so the run of x's can be found in the file. Changing one byte of it leaves
  // the structure whole and spoils only the CRC.
  std::size_t at = bytes.find("xxxx");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 100] = 'y';
  writeFile(arc(), bytes);
  // The recorder answers yesToAll, so the old file is kept because of the CRC error and not
  // because overwriting was refused.
  writeFile(root_ + "/o/a.txt", "old");
  lzh::ExtractReport rep;
  EXPECT_EQ(extract("o", &rep), archivers::kErrorFileCrc);
  EXPECT_EQ(readFile(root_ + "/o/a.txt"), "old");
  EXPECT_FALSE(lzhtest::exists(archivers::temporaryNameFor(root_ + "/o/a.txt")));
  EXPECT_EQ(readFile(root_ + "/o/b.txt"), "bbb");  // the rest still comes out
  EXPECT_EQ(rep.failed.size(), 1u);
}

TEST_F(LzhArchiveTest, BadArchivesGiveTheirCodes) {
  std::vector<lzh::Member> m;
  EXPECT_EQ(lzh::listArchive(*fs_, arc(), m), archivers::kErrorNotFindArcFile);
  writeFile(arc(), "this is not an archive at all, just text");
  EXPECT_EQ(lzh::listArchive(*fs_, arc(), m), archivers::kErrorNotArcFile);
  // Other files are never written to, also when they start with a 0 byte like an end mark.
  writeFile(root_ + "/c.txt", "c");
  // The length 12 is given because the text starts with a zero byte, at which a plain C string
  // would end.
  for (std::string other : {std::string("text, not an archive"), std::string("\0binary data", 12)}) {
    writeFile(arc(), other);
    EXPECT_EQ(add({{root_ + "/c.txt", "c.txt"}}), archivers::kErrorNotArcFile);
    EXPECT_EQ(readFile(arc()), other);
  }
  // An executable full of header look-alikes is searched in bounded time and found empty.
  std::string unit("\x40\x00-lh5-\0\0\0\0\0\0\0\0\0\0\0\0\0\x02\x00\x00\x00", 24);
  // "MZ" makes the file look like a program. The 24-byte units, each with a method id at the place
  // a header has it, then fill it up to 4 MiB.
  std::string lookAlikes = "MZ";
  while (lookAlikes.size() < (4u << 20)) lookAlikes += unit;
  writeFile(arc(), lookAlikes);
  EXPECT_EQ(lzh::listArchive(*fs_, arc(), m), archivers::kErrorNotArcFile);
  // An empty file is no archive (not even an end mark), but adding to it makes one.
  writeFile(arc(), "");
  EXPECT_EQ(lzh::listArchive(*fs_, arc(), m), archivers::kErrorNotArcFile);
  ASSERT_EQ(add({{root_ + "/c.txt", "c.txt"}}), archivers::kOk);
  EXPECT_EQ(list().size(), 1u);
  rawArchive({{"a.txt", std::string(5000, 'x')}, {"b.txt", "b"}});
  std::string good = readFile(arc());
  writeFile(arc(), good.substr(0, good.size() - 40));  // b's header and a's tail cut away
  // The first header is still readable, so the code is that of a file cut short and not of a file
  // that is no archive.
  EXPECT_EQ(lzh::listArchive(*fs_, arc(), m), archivers::kErrorUnexpectedEof);
  // A damaged archive is never written to.
  std::string cut = readFile(arc());
  // Any failure will do here; what matters is that the bytes stay.
  EXPECT_NE(add({{root_ + "/c.txt", "c.txt"}}), archivers::kOk);
  EXPECT_EQ(readFile(arc()), cut);
}

TEST_F(LzhArchiveTest, NamesThatAreNotCodePage932ButUtf8AreKept) {
  // The first name is あ in UTF-8. 0x81 0x7F is valid neither in code page 932 nor as UTF-8, so it
  // alone is refused.
  rawArchive({{"\xE3\x81\x82.txt", "utf8 name"}, {"\x81\x7F.txt", "no character"}});
  lzh::ExtractReport rep;
  EXPECT_EQ(extract("o", &rep), archivers::kErrorInvalidPath);
  EXPECT_EQ(readFile(root_ + "/o/\xE3\x81\x82.txt"), "utf8 name");
  EXPECT_EQ(rep.rejected.size(), 1u);
}

TEST_F(LzhArchiveTest, LargeHeadersAmongSmallOnesAreReadWhole) {
  // Headers are parsed from a window of the file; these do not fit in what is left of it.
  std::string longName = std::string(30000, 'n');
  // The two long names stand next to each other between small members, so the header after them is
  // found only if both were measured right.
  rawArchive({{"a", std::string(40000, 'a')}, {longName, "long"}, {"b" + longName, "long2"}, {"c", "c"}});
  std::vector<lzh::Member> m = list();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[1].header.name, longName);
  EXPECT_EQ(m[2].header.name, "b" + longName);
  EXPECT_EQ(m[3].header.name, "c");
  lzh::ExtractOptions test;
  test.testOnly = true;
  EXPECT_EQ(lzh::extractArchive(*fs_, arc(), test, cb_), archivers::kOk);
}

TEST_F(LzhArchiveTest, OneReaderDecodesMembersInAnyOrder) {
  // One reader keeps the decoder's memory and a read-ahead of the file between members;
  // neither may leak into the next member, whichever member that is. The large member
  // slides the window and is read past the read-ahead.
  std::vector<std::string> contents;
  std::uint32_t seed = 7;
  // The seed runs on from call to call, so the members differ, while a rerun of the test gives the
  // same text.
  auto text = [&](std::size_t n) {
    std::string t;
    while (t.size() < n) {
      seed = seed * 1103515245u + 12345u;
      t += "word" + std::to_string((seed >> 16) % 97) + ((seed >> 8) % 11 == 0 ? "\n" : " ");
    }
    t.resize(n);
    return t;
  };
  for (std::size_t n : {std::size_t(300), std::size_t(5000), std::size_t(900 * 1024), std::size_t(40), std::size_t(7000)})
    contents.push_back(text(n));
  std::vector<lzh::AddItem> items;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    std::string name = "m" + std::to_string(i) + ".txt";
    writeFile(root_ + "/" + name, contents[i]);
    items.push_back({root_ + "/" + name, name});
  }
  ASSERT_EQ(add(items), archivers::kOk);
  std::unique_ptr<archivers::File> f = fs_->openRead(arc());
  lzh::ArchiveReader reader(*f);
  ASSERT_EQ(reader.open(), archivers::kOk);
  ASSERT_EQ(reader.members().size(), contents.size());
  // The order goes forward, repeats member 4, runs backward and then jumps about, so members are
  // decoded again after other predecessors.
  std::vector<std::size_t> order = {0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 2, 0, 3};
  for (std::size_t i : order) {
    const lzh::Member& m = reader.members()[i];
    // A stored member would need no unpacking and prove nothing about the decoder's memory.
    EXPECT_STREQ(m.header.methodId, "-lh5-");
    base::VectorWriter out;
    ASSERT_EQ(reader.decodeMember(m, out), archivers::kOk) << i;
    EXPECT_TRUE(std::string(out.bytes.begin(), out.bytes.end()) == contents[i]) << i;
  }
}

// Puts entry starts into the same list as the log lines, so comparing `lines` checks the order of
// both together.
struct EventRecorder : Recorder {
  void beginEntry(const std::string& name, std::uint64_t) override { lines.push_back("begin " + name); }
};

TEST_F(LzhArchiveTest, TestingOnThreadsReportsAsInOrder) {
  // Small members go to the worker threads; a refused name, a damaged member and one too
  // large for the workers come between them. Every thread count gives the same report,
  // with its callbacks in archive order.
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 150; ++i) members.push_back({"f" + std::to_string(i), std::string(100 + i * 37, char('a' + i % 26))});
  members[40].first = "..\\evil.txt";
  // 3 << 19 is 1.5 MiB, against at most 100 + 149 * 37 = 5613 bytes in the other members.
  members[90].second = std::string(3 << 19, 'L');
  rawArchive(members);
  std::vector<lzh::Member> listed = list();
  ASSERT_EQ(listed.size(), members.size());
  std::string bytes = readFile(arc());
  // The data is stored, so one flipped bit gives wrong content behind a header that still reads
  // well.
  bytes[listed[120].dataOffset] ^= 1;  // a CRC error
  writeFile(arc(), bytes);

  auto test = [&](unsigned threads, EventRecorder& rec, lzh::ExtractReport& rep) {
    lzh::ExtractOptions o;
    o.testOnly = true;
    o.threads = threads;
    return lzh::extractArchive(*fs_, arc(), o, rec, &rep);
  };
  EventRecorder one;
  lzh::ExtractReport oneRep;
  ASSERT_EQ(test(1, one, oneRep), archivers::kErrorInvalidPath);  // the refused name outranks the CRC error
  // 150 less the refused and the damaged member leaves 148.
  EXPECT_EQ(oneRep.extracted, members.size() - 2);
  EXPECT_EQ(oneRep.failed.size(), 1u);
  EXPECT_EQ(oneRep.rejected.size(), 1u);
  for (unsigned threads : {2u, 4u}) {
    EventRecorder many;
    lzh::ExtractReport manyRep;
    EXPECT_EQ(test(threads, many, manyRep), archivers::kErrorInvalidPath);
    EXPECT_EQ(manyRep.extracted, oneRep.extracted);
    EXPECT_EQ(manyRep.failed, oneRep.failed);
    EXPECT_EQ(manyRep.rejected, oneRep.rejected);
    EXPECT_EQ(many.lines, one.lines) << threads;
  }
  // A cancel while the workers are busy ends the run at once.
  EventRecorder cancelling;
  cancelling.cancelAfter = 30;
  lzh::ExtractReport cancelRep;
  EXPECT_EQ(test(4, cancelling, cancelRep), archivers::kErrorUserCancel);
  // The 30th progress call cancels, so the count of finished members has to stay below 30.
  EXPECT_LT(cancelRep.extracted, 30u);
}

TEST_F(LzhArchiveTest, ExtractWithoutPathsFlattens) {
  lzhtest::Tree tree = lzhtest::sampleTree();
  lzhtest::materialize(tree, root_);
  ASSERT_EQ(add(itemsFor("top")), archivers::kOk);
  ASSERT_EQ(extract("flat", nullptr, false), archivers::kOk);
  // Only the last part of a name is used, so files from different folders land side by side and no
  // folder top appears.
  EXPECT_EQ(readFile(root_ + "/flat/runs.dat"), tree.files["top/a/b/runs.dat"]);
  EXPECT_EQ(readFile(root_ + "/flat/表能ソ.txt"), tree.files["top/ソ表能/表能ソ.txt"]);
  EXPECT_FALSE(lzhtest::exists(root_ + "/flat/top"));
}

}  // namespace
