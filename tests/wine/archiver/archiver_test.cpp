// The archiver library interface against real library loading under Wine: what the
// user is told when a library or entry point is missing, and where libraries are found.
#include <windows.h>

#include <gtest/gtest.h>

#include "archiver/ArchiverLibrary.h"
#include "archiver/LibraryMessages.h"
#include "tests/wine/archiver/win_probe.h"

namespace {

// Checks the archiver library wrapper and its message boxes against real DLL loading. Message
// tests run the call through dialogsOf, whose watcher thread answers the box while the calling
// thread is blocked in it, then compare the snapshots. Loading tests copy test doubles beside the
// test program or into a temporary folder and look at what ArchiverLibrary loads. The copies, the
// current folder and PATH affect the whole process, so a test has to undo its changes before the
// next one runs.
std::string fakes(const std::string& variant, const char* file) {
  return probe::windowsPath(KELDORA_FAKES_UNIX_DIR) + "\\" + variant + "\\" + file;
}

// Like the program, this file is compiled to code page 932: its literals are the bytes
// the user sees.
std::string sjis(const char* text) { return text; }

// Runs `show` on this thread and answers every dialog it opens with OK.
std::vector<probe::DialogSnapshot> dialogsOf(const std::function<void()>& show) {
  // Has to be running before show() is called: a modal box blocks this thread, so OK must come
  // from the watcher's.
  probe::DialogWatcher watcher(probe::DialogWatcher::pressOk);
  show();
  Sleep(300);  // a box that wrongly stayed up would be caught here
  // Joins the watcher thread, so no snapshot can arrive after seen() copies the list.
  watcher.stop();
  return watcher.seen();
}

struct MissingCase {
  int kind;
  const char* firstLine;
  const char* library;
};

class LibraryMissingMessage : public testing::TestWithParam<MissingCase> {};

TEST_P(LibraryMissingMessage, ShowsTheFourLinesInAPlainBox) {
  const MissingCase& c = GetParam();
  auto seen = dialogsOf([&] { archiver::ShowLibraryMissing(c.kind); });
  ASSERT_EQ(seen.size(), 1u);
  // Lines are parted by a bare "\r". The snapshot holds the control's text unchanged, so "\n" or
  // "\r\n" would fail the comparison.
  std::string expected = sjis(c.firstLine) + "\r" + KELDORA_LIBRARY_AUTHOR + sjis("氏によって作成された ") + c.library +
                         sjis(" は") + "\r" + KELDORA_LIBRARY_SITE + "\r" + sjis("から入手できます");
  EXPECT_EQ(seen[0].text, expected);
  EXPECT_EQ(seen[0].caption, "Brennix File Packer");
  EXPECT_EQ(seen[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(seen[0].hasIcon);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LibraryMissingMessage,
    testing::Values(MissingCase{1, "Lzhﾌｧｲﾙの圧縮・解凍には UnLha32.dll が必要です", "UnLha32.dll"},
                    MissingCase{2, "Zipﾌｧｲﾙの解凍には UnZip32.dll が必要です", "UnZip32.dll"},
                    MissingCase{3, "UnLha32.dll はインストールされていません", "UnLha32.dll"},
                    MissingCase{4, "UnZip32.dll はインストールされていません", "UnZip32.dll"}));

TEST(LibraryMissingMessageOtherKinds, ShowNothing) {
  // 0 and 5 lie just outside the kinds 1 to 4 that have a message.
  for (int kind : {0, 5, -1}) {
    EXPECT_TRUE(dialogsOf([&] { archiver::ShowLibraryMissing(kind); }).empty()) << kind;
  }
}

TEST(EntryMissingMessage, NamesTheEntryPoint) {
  const std::pair<const char*, const char*> cases[] = {
      {"Unlha", "Unhal関数が見つからない"},
      {"UnZip", "UnZip関数が見つからない"},
      {"UnlhaGetVersion", "UnlhaGetVersion関数が見つからない"},
      {"UnZipGetVersion", "UnZipGetVersion関数が見つからない"},
  };
  for (const auto& [entry, text] : cases) {
    auto seen = dialogsOf([&] { archiver::ShowEntryMissing(entry); });
    ASSERT_EQ(seen.size(), 1u) << entry;
    EXPECT_EQ(seen[0].text, sjis(text));
    EXPECT_EQ(seen[0].caption, "Brennix File Packer");
  }
}

// GetModuleHandleA adds no reference, so asking does not keep the library loaded.
bool isLoadedNow(const char* name) { return GetModuleHandleA(name) != nullptr; }

TEST(LibraryLoading, FindsTheLibraryBesideTheProgramAndReleasesIt) {
  // Outlives the inner block, so both libraries are released before the destructor deletes the
  // copies; Windows refuses to delete a DLL still in use.
  probe::PlacedFiles beside({fakes("recording", "UnLha32.dll"), fakes("recording", "UnZip32.dll")},
                            probe::moduleFolder());
  ASSERT_EQ(beside.count(), 2u);
  {
    archiver::ArchiverLibrary lha(archiver::kUnLha32);
    ASSERT_TRUE(lha.loaded());
    EXPECT_NE(lha.commandEntry(archiver::kUnlhaEntry), nullptr);
    EXPECT_NE(lha.versionEntry(archiver::kUnlhaVersionEntry), nullptr);
    archiver::ArchiverLibrary zip(archiver::kUnZip32);
    ASSERT_TRUE(zip.loaded());
    EXPECT_NE(zip.commandEntry(archiver::kUnZipEntry), nullptr);
    EXPECT_NE(zip.versionEntry(archiver::kUnZipVersionEntry), nullptr);
  }
  EXPECT_FALSE(isLoadedNow("UnLha32.dll"));
  EXPECT_FALSE(isLoadedNow("UnZip32.dll"));
}

TEST(LibraryLoading, ALibraryWithoutEntryPointsLoadsButOffersNone) {
  probe::PlacedFiles beside({fakes("no_entries", "UnLha32.dll")}, probe::moduleFolder());
  archiver::ArchiverLibrary lha(archiver::kUnLha32);
  ASSERT_TRUE(lha.loaded());
  EXPECT_EQ(lha.commandEntry(archiver::kUnlhaEntry), nullptr);
  EXPECT_EQ(lha.versionEntry(archiver::kUnlhaVersionEntry), nullptr);
}

TEST(LibraryLoading, NeverTakesALibraryFromTheCurrentFolderOrPath) {
  probe::TempFolder planted("cwd");
  probe::PlacedFiles inFolder({fakes("recording", "UnLha32.dll")}, planted.path());
  // If the copy failed, the library would not load either, and the test would pass without proving
  // anything.
  ASSERT_EQ(inFolder.count(), 1u);
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof(previous), previous);
  ASSERT_TRUE(SetCurrentDirectoryA(planted.path().c_str()));
  char oldPath[32767] = {};
  GetEnvironmentVariableA("PATH", oldPath, sizeof(oldPath));
  SetEnvironmentVariableA("PATH", (planted.path() + ";" + oldPath).c_str());
  // The temporary is destroyed at the end of this statement; only the result is kept.
  bool loaded = archiver::ArchiverLibrary(archiver::kUnLha32).loaded();
  // PATH and the current folder are put back before the checks and before `planted` is destroyed,
  // since a process's current folder cannot be removed.
  SetEnvironmentVariableA("PATH", oldPath);
  SetCurrentDirectoryA(previous);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(isLoadedNow("UnLha32.dll"));
}

// Relies on earlier tests having deleted the copies they placed beside the program.
TEST(LibraryLoading, MissingEverywhereIsNotLoaded) {
  EXPECT_FALSE(archiver::ArchiverLibrary(archiver::kUnLha32).loaded());
  EXPECT_FALSE(archiver::ArchiverLibrary(archiver::kUnZip32).loaded());
}

TEST(OutputBuffer, HoldsWhatTheLibraryIsToldPlusRoom) {
  archiver::OutputBuffer buffer;
  // Two bytes less than the 65536 allocated, whose last index is 65535.
  EXPECT_EQ(buffer.size(), 65534u);
  buffer.data()[65535] = '\0';  // the last byte of the 65535 + 1 allocated
}

}  // namespace
