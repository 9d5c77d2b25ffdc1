// Packing the list into an LZH archive, and the optional self-extracting conversion.
// UTF-8 source, compiled to code page 932.
#include <windows.h>

#include <string>

#include "archiver/LibraryCall.h"
#include "archiver/LibraryMessages.h"
#include "archiver/PackCommands.h"
#include "forms/untMain.h"
#include "support/FmxUtils.h"

namespace {

const char kPacking[] = "Packing : ";
const char kUserCancel[] = "User Cancel";
const char kPackedFinish[] = " Packed Finish !";
const char kCreateExe[] = "Create EXE : ";
const char kPackedInto[] = " へ圧縮しました";
const char kNotPacked[] = "圧縮処理が中止されたか、正常に終了できませんでした";

bool isFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An entry whose attributes cannot be read (gone since it was listed) reads as all
// flags set and so takes the folder form; the library then reports it.
bool isFolderEntry(const std::string& entry) {
  return (GetFileAttributesA(entry.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void TfrmMain::CreateArchive() {
  if (!dlgSave->Execute()) return;
  const std::string basePath = archiver::archiveBasePath(dlgSave->FileName);
  const std::string folder = archiver::archiveFolder(basePath);
  LastDir = folder;

  const int entries = lstFile->Count();
  bool anyFailed = false;
  archiver::Reached reached = archiver::RunCommands(archiver::kLzhCommand, [&](const archiver::CommandCall& unlha) {
    for (int i = 0; i < entries; ++i) {
      const std::string entry = lstFile->Items()[i];
      const std::string piece = archiver::entryPiece(entry, isFolderEntry(entry), CompWin);
      stbMSG->SetSimpleText(kPacking + piece);
      stbMSG->Update();  // visible while the library works
      if (unlha(nullptr, archiver::packCommand(basePath, piece)) != 0) {
        anyFailed = true;
        stbMSG->SetSimpleText(kUserCancel);
      }
    }
  });
  if (reached == archiver::Reached::kNoLibrary) return;
  ArchiveBase = basePath;

  // An archive that lacks any entry is not the one asked for, even when a later entry
  // went in: keep the list so the user can try again, and claim nothing.
  if (anyFailed) {
    stbMSG->SetSimpleText(kUserCancel);
    return;
  }

  bool outputFound = isFile(archiver::packedArchivePath(basePath));
  if (optSFX->Checked()) outputFound = MakeSelfExtracting();

  lstFile->Clear();
  stbMSG->SetSimpleText(kPackedFinish);
  if (outputFound) {
    if (PackOpenDir) {
      ShellOpen(support::explorerPath(), folder, folder, SW_SHOW);
    } else {
      archiver::ShowPlainMessage(folder + kPackedInto);
    }
  } else {
    archiver::ShowPlainMessage(kNotPacked);
  }
}

bool TfrmMain::MakeSelfExtracting() {
  stbMSG->SetSimpleText(kCreateExe + archiver::selfExtractingPath(ArchiveBase));
  int result = 0;
  // Nothing is converted without the library or its entry; the .LZH may then be an
  // archive the user chose to add to, so it stays.
  if (archiver::RunCommands(archiver::kLzhCommand, [&](const archiver::CommandCall& unlha) {
        result = unlha(nullptr, archiver::selfExtractCommand(ArchiveBase));
      }) != archiver::Reached::kCalled)
    return false;
  // The intermediate archive goes only once the program that replaces it is there.
  const bool made = result == 0 && isFile(archiver::selfExtractingPath(ArchiveBase));
  if (made) DeleteFileA(archiver::intermediateArchivePath(ArchiveBase).c_str());
  return made;
}
