// Registration with the shell: shortcuts and the archive file types.
#include <shlobj.h>

#include <string>

#include "base/cp932.h"
#include "forms/untMain.h"
#include "ui/application.h"
#include "ui/com.h"
#include "ui/dialogs.h"
#include "ui/registry.h"

namespace {

const char kAssociateQuestion[] = "圧縮ファイルを Keldora に関連付けますか？";
const char kAssociated[] =
    "拡張子「圧縮ファイル」をこの Keldora に関連付けました。\n"
    "これ以降ダブルクリックするだけで\n"
    "Keldora が自動的に起動します。";
const char kNoShortcutFolder[] = "ショートカットを置くフォルダが見つかりません";
const char kShortcutExtension[] = ".lnk";

// The keys under HKEY_CLASSES_ROOT and their default values, in the order written; an
// empty value stands for the open command.
struct Association {
  const char* key;
  const char* value;
};
const Association kAssociations[] = {
    {".lzh", "LzhArchiveFile"},
    {"LzhArchiveFile", "LZH 圧縮ﾌｧｲﾙ"},
    {"LzhArchiveFile\\shell\\open\\command", ""},
    {".zip", "ZipArchiveFile"},
    {"ZipArchiveFile", "ZIP 圧縮ﾌｧｲﾙ"},
    {"ZipArchiveFile\\shell\\open\\command", ""},
};

// Quoted, so that the shell splits a program path with blanks correctly.
std::string openCommand(const std::string& programFile) { return "\"" + programFile + "\" \"%1\""; }

int folderOf(const std::string& code) {
  if (code == "B") return CSIDL_SENDTO;
  if (code == "C") return CSIDL_STARTMENU;
  return CSIDL_DESKTOP;
}

// The special folder's file-system path; raises when it has none, so that no shortcut
// lands beside a path built from an empty folder.
std::string specialFolderPath(int folder) {
  LPITEMIDLIST list = nullptr;
  char path[MAX_PATH + 2] = {};
  bool found = SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folder, &list)) && list &&
               SHGetPathFromIDListA(list, path) && path[0] != '\0';
  if (list) {
    ui::ComPtr<IMalloc> shellMalloc;
    if (SUCCEEDED(SHGetMalloc(reinterpret_cast<IMalloc**>(shellMalloc.Out())))) shellMalloc->Free(list);
  }
  if (!found) throw ui::Exception(kNoShortcutFolder);
  return path;
}

std::wstring toWide(const std::string& text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

}  // namespace

void CreateShortcut(const std::string& code) {
  std::string programFile = frmMain ? frmMain->ProgramFileName() : ui::TApplication::ExeName();
  std::string programFolder = base::folderPart(programFile);
  std::string folder = specialFolderPath(folderOf(code));

  ui::ComPtr<IUnknown> object = ui::CreateComObject(CLSID_ShellLink);
  ui::ComPtr<IShellLinkA> link = object.As<IShellLinkA>(IID_IShellLinkA);
  link->SetPath(programFile.c_str());
  link->SetWorkingDirectory(programFolder.c_str());
  link->SetArguments("");
  link->SetShowCmd(SW_SHOW);
  ui::ComPtr<IPersistFile> file = object.As<IPersistFile>(IID_IPersistFile);

  std::string name = folder + "\\" + base::withoutExtension(base::fileNamePart(programFile)) + kShortcutExtension;
  // Every failure is told, and the program goes on.
  ui::OleCheck(file->Save(toWide(name).c_str(), FALSE));
}

void TfrmMain::mnuLinkDeskTopClick(ui::TObject*) { CreateShortcut("A"); }

void TfrmMain::mnuLinkSendToClick(ui::TObject*) { CreateShortcut("B"); }

void TfrmMain::mnuLinkStartMenuClick(ui::TObject*) { CreateShortcut("C"); }

void TfrmMain::mnuSetKanrenClick(ui::TObject*) {
  if (ui::MessageDlg(kAssociateQuestion, ui::TMsgDlgType::mtConfirmation, ui::TMsgDlgButtons::mbYesNoCancel) !=
      ui::mrYes)
    return;
  {
    // A key that cannot be opened leaves no current key, and its write raises; what was
    // written before stays.
    ui::TRegistry registry;
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    for (const Association& row : kAssociations) {
      registry.OpenKey(row.key, true);
      registry.WriteString("", row.value[0] ? row.value : openCommand(ProgramFileName()));
      registry.CloseKey();
    }
  }
  ui::MessageDlg(kAssociated, ui::TMsgDlgType::mtInformation, ui::TMsgDlgButtons::mbOK);
}
