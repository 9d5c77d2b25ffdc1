// Packing from the main window under Wine: the exact calls the library receives, what
// the user is told, and what is left on disk. Compiled to code page 932.
#include "archiver/LibraryMessages.h"
#include "support/FmxUtils.h"
#include "tests/wine/packing/packing_fixture.h"

namespace packing {
namespace {

// Comes after the folder in the success box, so out() or "C:\" is put in front; the leading blank
// belongs to the text.
const char kPackedInto[] = " へ圧縮しました";
const char kNotPacked[] = "圧縮処理が中止されたか、正常に終了できませんでした";
const char kUnlhaMissing[] = "Unhal関数が見つからない";

// ---- the command strings -------------------------------------------------------------

struct CommandCase {
  const char* name;
  // In list order. 'f' and 'd' are created in the temp folder first; 'r' goes into the list
  // untouched, as a drive root must.
  std::vector<std::pair<char, std::string>> entries;  // 'f' file, 'd' folder, 'r' as given
  bool compWin;
  bool sfx;
  const char* chosen;  // name typed into the save dialog, in the out folder
  // One piece for each entry, in the same order: the part of the pack command after the archive
  // name.
  std::vector<std::string> pieces;  // {T} stands for the temp folder with its backslash
};

class PackCommands : public PackingTest, public testing::WithParamInterface<CommandCase> {};

std::string expand(std::string text, const std::string& temp) {
  // Ends because the inserted temp path holds no {T}. The path comes without a trailing backslash,
  // so {T}a.txt becomes the temp path, a backslash and a.txt.
  for (size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, temp + "\\");
  return text;
}

TEST_P(PackCommands, ReachTheLibraryExactly) {
  const CommandCase& c = GetParam();
  useLibrary("recording");
  // This one step serves every call of the run, up to three in SelfExtracting: two entries and the
  // conversion.
  script("0+out");
  for (const auto& [kind, name] : c.entries) {
    list({kind == 'f' ? file(name) : kind == 'd' ? folder(name) : name});
  }
  CompWin = c.compWin;
  form_->optSFX->SetChecked(c.sfx);
  Outcome o = pack(out() + "\\" + c.chosen);

  // Fixed for all cases: typing "Packed" or "Packed.lzh" must lead to the same base name without
  // extension.
  const std::string base = out() + "\\Packed";
  std::vector<std::string> expected;
  // For the File case this gives: a, the quoted base without extension, then the quoted path of
  // a.txt. The log is compared whole, so an extra, missing or reordered call fails too.
  for (const std::string& piece : c.pieces) expected.push_back(call("a " + q(base) + " " + expand(piece, temp_.path())));
  // The conversion comes after all pack calls and names the archive with .LZH in capitals; file
  // names ignore case, so the checks for .lzh below mean the same file.
  if (c.sfx) expected.push_back(call("s " + q(base + ".LZH") + " -gw"));
  EXPECT_EQ(log(), expected);
  EXPECT_EQ(o.boxes, std::vector<std::string>{out() + kPackedInto});
  EXPECT_EQ(form_->lstFile->Count(), 0);
  EXPECT_EQ(status(), " Packed Finish !");
  EXPECT_EQ(ArchiveBase, base);
  EXPECT_EQ(LastDir, out());
  EXPECT_EQ(probe::fileExists(base + ".exe"), c.sfx);
  EXPECT_EQ(probe::fileExists(base + ".lzh"), !c.sfx);  // the intermediate archive went
}

// A folder is split into its parent with a backslash and its own name with a wildcard: photos in
// the temp folder gives "{T}" "photos\*.*". A file stays one quoted path without -x -r2. The -jm4
// switch ends each pack command exactly when compWin is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackCommands,
    testing::Values(
        CommandCase{"File", {{'f', "a.txt"}}, false, false, "Packed.lzh", {"\"{T}a.txt\""}},
        CommandCase{"FileMaximum", {{'f', "a b.txt"}}, true, false, "Packed.lzh", {"\"{T}a b.txt\" -jm4"}},
        CommandCase{"Folder", {{'d', "photos"}}, false, false, "Packed", {"\"{T}\" \"photos\\*.*\" -x -r2"}},
        CommandCase{"FolderMaximum", {{'d', "photos"}}, true, false, "Packed.lzh",
                    {"\"{T}\" \"photos\\*.*\" -x -r2 -jm4"}},
        CommandCase{"DriveRoot", {{'r', "C:\\"}}, false, false, "Packed.lzh", {"\"C:\\\" \"\\*.*\" -x -r2"}},
        // ソ and 表 end in 0x5C: no split there.
        CommandCase{"JapaneseNames", {{'d', "ソース"}, {'f', "表.txt"}}, false, false, "Packed.lzh",
                    {"\"{T}\" \"ソース\\*.*\" -x -r2", "\"{T}表.txt\""}},
        CommandCase{"SelfExtracting", {{'f', "a.txt"}, {'d', "photos"}}, true, true, "Packed.lzh",
                    {"\"{T}a.txt\" -jm4", "\"{T}\" \"photos\\*.*\" -x -r2 -jm4"}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// ---- how a run ends ------------------------------------------------------------------

TEST_F(PackingTest, AnEarlyFailureKeepsTheListEvenWhenTheLastEntryWentIn) {
  useLibrary("recording");
  script("0x8020,0+out");
  list({file("a.txt"), file("b.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  // Two calls: a failed entry does not stop the run, the next one is still handed over.
  EXPECT_EQ(log().size(), 2u);
  EXPECT_TRUE(o.boxes.empty());
  // One failure anywhere keeps the whole list, including b.txt, which went in.
  EXPECT_EQ(form_->lstFile->Count(), 2);
  EXPECT_EQ(status(), "User Cancel");
}

// Counterpart of the early failure: the order of the results makes no difference to list, status
// and boxes. ArchiveBase and LastDir are set whether or not the packing succeeds.
TEST_F(PackingTest, FailureOnTheLastEntryKeepsTheListAndStillRecordsTheNames) {
  useLibrary("recording");
  script("0+out,0x8020");
  list({file("a.txt"), file("b.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  EXPECT_EQ(log().size(), 2u);
  EXPECT_TRUE(o.boxes.empty());
  EXPECT_EQ(form_->lstFile->Count(), 2);
  EXPECT_EQ(status(), "User Cancel");
  EXPECT_EQ(ArchiveBase, out() + "\\Packed");
  EXPECT_EQ(LastDir, out());
}

// Only the last extension may go: a.b.lzh becomes a.b, and a second cut would leave a.
TEST_F(PackingTest, ADottedNameKeepsItsInnerDot) {
  useLibrary("recording");
  script("0+out");
  list({file("a.txt")});
  Outcome o = pack(out() + "\\a.b.lzh");
  EXPECT_EQ(log(), std::vector<std::string>{call("a " + q(out() + "\\a.b") + " " + q(temp_ / "a.txt"))});
  EXPECT_EQ(ArchiveBase, out() + "\\a.b");
  EXPECT_EQ(o.boxes, std::vector<std::string>{out() + kPackedInto});
}

// Elsewhere the folder is named without a trailing backslash, but "C:" alone would mean the
// current folder of that drive, so the root has to keep it.
TEST_F(PackingTest, AnArchiveInADriveRootNamesTheRootWithItsBackslash) {
  useLibrary("recording");
  script("0+out");
  list({file("a.txt")});
  Outcome o = pack("C:\\KeldoraRootTest.lzh");
  // This archive lies outside the temp folder, so the test has to remove it itself.
  DeleteFileA("C:\\KeldoraRootTest.lzh");
  EXPECT_EQ(o.boxes, std::vector<std::string>{std::string("C:\\") + kPackedInto});
  EXPECT_EQ(LastDir, "C:\\");
}

TEST_F(PackingTest, AnArchiveThatWasAlreadyThereCountsAsMade) {
  useLibrary("recording");
  // Without +out the library reports success but writes no archive. The success box therefore
  // rests on the file being there after the run, not on its being new.
  script("0");
  probe::writeFile(out() + "\\Packed.lzh", "old");
  list({file("a.txt")});
  EXPECT_EQ(pack(out() + "\\Packed.lzh").boxes, std::vector<std::string>{out() + kPackedInto});
}

TEST_F(PackingTest, AnEmptyListOpensNoDialog) {
  useLibrary("recording");
  form_->MenuV();
  // pack() calls the click handler directly, so the handler itself must refuse an empty list; the
  // disabled button alone would not keep the dialog away.
  Outcome o = pack(out() + "\\Packed.lzh");
  EXPECT_FALSE(o.saveDialogShown);
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(form_->cmdPack->Enabled());
}

// The request to quit is honoured on the cancel path too, although nothing was packed and the
// entry is still listed.
TEST_F(PackingTest, QuitAfterPackingClosesEvenWhenTheSaveDialogIsCancelled) {
  useLibrary("recording");
  PackToExit = true;
  list({file("a.txt")});
  Outcome o = pack("");
  EXPECT_TRUE(o.saveDialogShown);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(form_->lstFile->Count(), 1);
}

TEST_F(PackingTest, ACancelledSaveDialogChangesNothing) {
  useLibrary("recording");
  // A value unlike out(), so that any write to LastDir on the cancel path would show.
  LastDir = "C:\\before";
  list({file("a.txt")});
  Outcome o = pack("");
  EXPECT_TRUE(o.saveDialogShown);
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(app_->Terminated());
  EXPECT_EQ(LastDir, "C:\\before");
}

// ---- missing library, missing entry point -----------------------------------------------

TEST_F(PackingTest, AMissingLibraryIsReportedAndTheListStays) {
  // No useLibrary() here, so there is no library beside the test program to load.
  list({file("a.txt")});
  form_->stbMSG->SetSimpleText("before");
  Outcome o = pack(out() + "\\Packed.lzh");
  EXPECT_EQ(o.boxes, std::vector<std::string>{archiver::libraryMissingText(1)});
  EXPECT_EQ(form_->lstFile->Count(), 1);
  EXPECT_EQ(status(), "before");
  // The folder is remembered as soon as a name is chosen, before the library turns out to be
  // missing.
  EXPECT_EQ(LastDir, out());
}

// Here the library loads but lacks the function. Unlike a missing library, this does not count as
// a failed entry: the list is emptied and the status says finished, and only the absent archive
// brings up the second box.
TEST_F(PackingTest, AMissingEntryPointEndsLikeARunThatMadeNothing) {
  useLibrary("no_entries");
  list({file("a.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  // The outer parentheses keep the comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(o.boxes, (std::vector<std::string>{kUnlhaMissing, kNotPacked}));
  EXPECT_EQ(form_->lstFile->Count(), 0);
  EXPECT_EQ(status(), " Packed Finish !");
}

TEST_F(PackingTest, AMissingEntryPointAtConversionDeletesNothing) {
  useLibrary("no_entries");
  form_->optSFX->SetChecked(true);
  probe::writeFile(out() + "\\Packed.lzh", "the user's archive");
  list({file("a.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  // The function is missed twice, once for packing and once for the conversion; the last box
  // follows because no Packed.exe exists.
  EXPECT_EQ(o.boxes, (std::vector<std::string>{kUnlhaMissing, kUnlhaMissing, kNotPacked}));
  EXPECT_TRUE(probe::fileExists(out() + "\\Packed.lzh"));
}

// ---- the self-extracting conversion ---------------------------------------------------

struct ConversionCase {
  const char* name;
  const char* script;  // packing call, then conversion call
  bool converted;      // the conversion call was made
  bool libraryGone;    // the library vanished before the conversion
};

class Conversion : public PackingTest, public testing::WithParamInterface<ConversionCase> {};

// A zero result without a program and a program with a failing result both keep the archive, so
// deleting it takes both a zero result and an existing program. The SelfExtracting case above
// covers the deletion itself.
TEST_P(Conversion, DeletesTheIntermediateArchiveOnlyWhenTheProgramWasMade) {
  const ConversionCase& c = GetParam();
  useLibrary("recording");
  script(c.script);
  form_->optSFX->SetChecked(true);
  list({file("a.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  const std::string base = out() + "\\Packed";
  EXPECT_EQ(log().size(), c.converted ? 2u : 1u);
  if (c.converted) {
    EXPECT_EQ(log().back(), call("s " + q(base + ".LZH") + " -gw"));
  }
  EXPECT_TRUE(probe::fileExists(base + ".lzh"));
  std::vector<std::string> boxes;
  if (c.libraryGone) boxes.push_back(archiver::libraryMissingText(1));
  boxes.push_back(kNotPacked);
  EXPECT_EQ(o.boxes, boxes);
  // The status follows the pack calls, which succeeded in all cases; a failed conversion shows
  // only in the boxes.
  EXPECT_EQ(status(), " Packed Finish !");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    testing::Values(ConversionCase{"SucceededWithoutProgram", "0+out,0", true, false},
                    ConversionCase{"FailedThoughAProgramIsThere", "0+out,0x8020+out", true, false},
                    ConversionCase{"LibraryGone", "0+out+vanish", false, true}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// ---- Explorer on the archive's folder -----------------------------------------------------

TEST_F(PackingTest, OpensExplorerByItsFullPathOnTheArchiveFolder) {
  useLibrary("recording");
  script("0+out");
  PackOpenDir = true;
  list({file("a.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  // Opening the folder takes the place of the success box.
  EXPECT_TRUE(o.boxes.empty());
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof(windows));
  // Must stop the test on failure, since launches[0] is read next.
  ASSERT_EQ(form_->launches.size(), 1u);
  EXPECT_TRUE(_stricmp(form_->launches[0].file.c_str(), (std::string(windows) + "\\explorer.exe").c_str()) == 0)
      << form_->launches[0].file;
  EXPECT_EQ(form_->launches[0].parameters, out());
  EXPECT_EQ(form_->launches[0].directory, out());
  EXPECT_EQ(form_->launches[0].show, SW_SHOW);
}

TEST_F(PackingTest, NeverStartsAnExplorerLyingInTheArchiveFolder) {
  useLibrary("recording");
  script("0+out");
  PackOpenDir = true;
  // The request has to be carried out for real: a recorded one could not show which explorer.exe
  // gets started.
  form_->realShell = true;
  probe::PlacedFiles planted;
  std::string recorderCopy = temp_ / "explorer.exe";
  ASSERT_TRUE(CopyFileA(fakes("recorder", "cmdline_recorder.exe").c_str(), recorderCopy.c_str(), FALSE));
  ASSERT_TRUE(MoveFileA(recorderCopy.c_str(), (out() + "\\explorer.exe").c_str()));
  std::string recorded = temp_ / "recorder.log";
  // Child processes inherit the variable, so the planted recorder would leave this file behind if
  // it were started.
  probe::ScopedEnv recorderLog("KELDORA_RECORDER_LOG", recorded);
  list({file("a.txt")});
  Outcome o = pack(out() + "\\Packed.lzh");
  EXPECT_TRUE(o.boxes.empty());
  // The check is for a file that must not appear, so a wrongly started program needs time to write
  // it first.
  Sleep(2000);
  probe::closeOthersWindows("out");  // the real Explorer on the folder
  EXPECT_FALSE(probe::fileExists(recorded)) << probe::readFile(recorded);
}

// ---- LaunchViaShell ----------------------------------------------------------------------

TEST(LaunchViaShellTest, HandsOverLongTextsWhole) {
  probe::TempFolder temp("ls");
  std::string deep = temp.path();
  // Each round adds 26 characters and creates one level, as CreateDirectoryA makes no missing
  // parents. From a shorter start, deep ends at 150 to 175 characters; with the 21 of the program
  // name that is at most 196, still below MAX_PATH.
  while (deep.size() < 150) {
    deep += "\\a_rather_long_folder_name";
    CreateDirectoryA(deep.c_str(), nullptr);
  }
  std::string program = deep + "\\cmdline_recorder.exe";
  ASSERT_TRUE(CopyFileA(fakes("recorder", "cmdline_recorder.exe").c_str(), program.c_str(), FALSE));
  std::string recorded = temp / "recorder.log";
  probe::ScopedEnv recorderLog("KELDORA_RECORDER_LOG", recorded);
  // 201 characters with a blank inside, so a cut or split text would not be found in the recorded
  // command line.
  std::string parameters = std::string(120, 'p') + " " + std::string(80, 'q');

  LaunchViaShell(nullptr, program, parameters, deep, SW_SHOW);
  // Polls for up to 10 seconds, until both lines are there: the command line, then the working
  // folder.
  for (int i = 0; i < 200 && probe::readLines(recorded).size() < 2; ++i) Sleep(50);
  std::vector<std::string> lines = probe::readLines(recorded);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(parameters), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("cmdline_recorder.exe"), std::string::npos) << lines[0];
  EXPECT_TRUE(_stricmp(lines[1].c_str(), deep.c_str()) == 0) << lines[1];
}

}  // namespace
}  // namespace packing
