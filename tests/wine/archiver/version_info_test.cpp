// The about box's version line, read from real version resources under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/VersionInfo.h"
#include "tests/wine/archiver/win_probe.h"

namespace {

// Checks the text that versionInfoText produces for files with complete, partial or no version
// resources. Each test passes a path to versionOf, which starts from the marker "kept", so getting
// "kept" back means the function left its output untouched.
std::string versionOf(const std::string& file) {
  std::string text = "kept";
  support::versionInfoText(file, text);
  return text;
}

std::string fake(const std::string& path) { return probe::windowsPath(KELDORA_FAKES_UNIX_DIR) + "\\" + path; }

TEST(VersionInfoText, ReadsProductVersionFromTheNamedTranslation) {
  EXPECT_EQ(versionOf(fake("version\\full.dll")), "ProductVersion : 1.06");
  EXPECT_EQ(versionOf(probe::windowsPath(KELDORA_PROGRAM_FILE)), "ProductVersion : 1.06");
}

TEST(VersionInfoText, TakesTheFirstTranslationOnly) {
  EXPECT_EQ(versionOf(fake("version\\two_translations.dll")), "ProductVersion : 2.00");
}

TEST(VersionInfoText, ShowsNoneForAMissingValue) {
  EXPECT_EQ(versionOf(fake("version\\no_product.dll")), "ProductVersion : None");
}

TEST(VersionInfoText, LeavesTheTextAloneWithoutATranslationTable) {
  EXPECT_EQ(versionOf(fake("version\\no_translation.dll")), "kept");
}

// A file that exists without the resource and a file that does not exist give the same text.
TEST(VersionInfoText, SaysSoForAFileWithoutVersionResource) {
  EXPECT_EQ(versionOf(fake("no_entries\\UnLha32.dll")), "No Version Info");
  EXPECT_EQ(versionOf(fake("no such file.dll")), "No Version Info");
}

TEST(VersionInfoText, LoadsVersionLibraryOnlyForTheReading) {
  // Something else in the process may already hold version.dll, so the state is compared before
  // and after instead of expecting it to be unloaded.
  bool before = GetModuleHandleA("version.dll") != nullptr;
  versionOf(fake("version\\full.dll"));
  EXPECT_EQ(GetModuleHandleA("version.dll") != nullptr, before);
}

}  // namespace
