// UTF-8 source, compiled to code page 932.
#include "forms/untExt.h"

#include "base/cp932.h"
#include "forms/untMain.h"
#include "ui/dialogs.h"

TfrmExt* frmExt = nullptr;
bool DirCreated = false;

namespace {

const char kDesignedCaption[] = "解凍先指定";
const char kCaptionPrefix[] = "解凍ﾌｧｲﾙ : ";
const char kOkHint[] = "指示されているディレクトリへ解凍";
const char kDirHint[] = "ディレクトリを作成して解凍";
const char kCancelHint[] = "解凍をキャンセルする";
const char kPromptTitle[] = "新規ﾃﾞｨﾚｸﾄﾘ作成";
const char kPrompt[] = "作成するﾃﾞｨﾚｸﾄﾘ名を入力して下さい";
// FormShow puts this word into ExtractDest, where it stands for a cancelled dialog until a folder
// is confirmed.
const char kCancel[] = "Cancel";
const char kFallbackFolder[] = "c:\\";

// The form's face at a character height.
ui::TFont ofHeight(int height) {
  ui::TFont f;
  f.height = height;
  return f;
}

// A drive root ("C:\") already ends in its backslash; every other folder gets one.
std::string withBackslash(const std::string& folder) { return folder.size() == 3 ? folder : folder + "\\"; }

}  // namespace

// Builds the dialog in code, with the form as owner of its controls. The buttons, the menu bar and
// the popup share their handlers, so extracting into the listed folder ends in cmdOKClick and
// extracting into a new one goes through cmdDirClick first.
TfrmExt::TfrmExt(ui::TComponent* owner) : ui::TForm(owner, "TfrmExt") {
  using namespace ui;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  SetCaption(kDesignedCaption);
  BorderStyle = TBorderStyle::bsSingle;
  BorderIcons = TBorderIcons{true, false, false};
  SetColor(clBtnFace);
  SetFont(ofHeight(12));
  SetIcon(LoadIconA(instance, "EXTICON"));
  SetLeft(396);
  SetTop(112);

  auto bind = [this](void (TfrmExt::*handler)(TObject*)) {
    return [this, handler](TObject* sender) { (this->*handler)(sender); };
  };
  auto item = [this](TMenuItem* parent, const char* caption, TNotifyEvent onClick) {
    return NewMenuItem(this, parent, caption, 0, std::move(onClick));
  };

  popDir = new TPopupMenu(this);
  popMakeDir = item(popDir->Items(), "ﾃﾞｨﾚｸﾄﾘ作成後解凍", bind(&TfrmExt::popMakeDirClick));

  DrvList = new TDriveComboBox(this);
  DrvList->SetBounds(8, 8, 185, 19);
  DrvList->SetFont(ofHeight(13));
  DrvList->OnChange = bind(&TfrmExt::DrvListChange);
  DrvList->SetParent(this);

  DirList = new TDirectoryListBox(this);
  DirList->SetBounds(8, 32, 185, 121);
  DirList->SetFont(ofHeight(12));
  DirList->ItemHeight = 16;
  DirList->PopupMenu = popDir;
  DirList->OnChange = bind(&TfrmExt::DirListChange);
  DirList->SetParent(this);
  DrvList->DirList = DirList;
  DirList->DriveCombo = DrvList;

  // Tops of 8, 56 and 104 stack the 48-high buttons without a gap.
  auto button = [&](int top, const char* glyph, TNotifyEvent onClick) {
    auto* b = new TBitBtn(this);
    b->SetBounds(200, top, 70, 48);
    b->SetGlyph(LoadBitmapA(instance, glyph));
    b->SetShowHint(true);
    b->OnClick = std::move(onClick);
    b->SetParent(this);
    return b;
  };
  cmdOK = button(8, "CMDEXTOK", bind(&TfrmExt::cmdOKClick));
  cmdOK->Default = true;
  cmdOK->ModalResult = mrOk;
  cmdDir = button(56, "CMDEXTDIR", bind(&TfrmExt::cmdDirClick));
  cmdCancel = button(104, "CMDEXTCANCEL", bind(&TfrmExt::cmdCancelClick));
  cmdCancel->Cancel = true;
  cmdCancel->ModalResult = mrCancel;

  mnuMain = new TMainMenu(this);
  mnuFile = item(mnuMain->Items(), "ﾌｧｲﾙ(&F)", nullptr);
  mnuExtract = item(mnuFile, "解凍(&U)", bind(&TfrmExt::mnuExtractClick));
  mnuFileMakeDir = item(mnuFile, "ﾃﾞｨﾚｸﾄﾘ作成後解凍(&D)", bind(&TfrmExt::mnuFileMakeDirClick));
  N1 = item(mnuFile, "-", nullptr);
  Close1 = item(mnuFile, "閉じる(&Q)", bind(&TfrmExt::Close1Click));
  SetMenu(mnuMain);
  SetClientSize(278, 163);

  OnShow = bind(&TfrmExt::FormShow);
  OnPaint = bind(&TfrmExt::FormPaint);
}

void TfrmExt::FormShow(ui::TObject*) {
  // Reset at each show, so that a close which bypasses cmdOKClick leaves the cancel word standing
  // instead of the folder from the previous extraction.
  ExtractDest = kCancel;
  // The remembered folder may no longer exist; when the list raises on it, the dialog opens on the
  // fallback folder instead of failing.
  try {
    DirList->SetDirectory(LastDir);
  } catch (const ui::Exception&) {
    DirList->SetDirectory(kFallbackFolder);
  }
  if (frmMain) SetBounds(frmMain->Left() + 50, frmMain->Top() + 50, Width(), Height());
  // ExtractArchive must be set before the dialog is shown, since the title is taken from it.
  SetCaption(kCaptionPrefix + base::fileNamePart(ExtractArchive));
  cmdOK->SetHint(kOkHint);
  cmdDir->SetHint(kDirHint);
  cmdCancel->SetHint(kCancelHint);
}

void TfrmExt::FormPaint(ui::TObject*) {
  // An etched rule under the menu bar.
  HDC dc = Canvas();
  RECT black{0, 0, Width(), 1};
  RECT white{0, 1, Width(), 2};
  FillRect(dc, &black, ui::brushOf(ui::clBlack));
  FillRect(dc, &white, ui::brushOf(ui::clWhite));
}

void TfrmExt::DrvListChange(ui::TObject*) {
  // When both already show the same drive, the list is left alone.
  if (DirList->Drive() != DrvList->Drive()) DirList->SetDrive(DrvList->Drive());
}

// Remembers the folder even if the dialog is cancelled afterwards; the main form stores LastDir as
// InitDir when it closes.
void TfrmExt::DirListChange(ui::TObject*) { LastDir = DirList->Directory(); }

void TfrmExt::cmdOKClick(ui::TObject*) {
  // The destination ends in a backslash: "C:\Work" becomes "C:\Work\", while "C:\" with its three
  // characters stays as it is.
  ExtractDest = withBackslash(DirList->Directory());
  Close();
}

void TfrmExt::mnuExtractClick(ui::TObject* Sender) { (frmExt ? frmExt : this)->cmdOKClick(Sender); }

void TfrmExt::cmdCancelClick(ui::TObject*) { Close(); }

void TfrmExt::Close1Click(ui::TObject*) { Close(); }

void TfrmExt::cmdDirClick(ui::TObject*) {
  // The outcome comes back in DirCreated. A cancelled prompt leaves this dialog open, and if the
  // list cannot enter the new folder, the exception skips cmdOKClick, so ExtractDest keeps the
  // cancel word.
  MakeNewDir();
  if (DirCreated && frmExt) frmExt->cmdOKClick(frmExt->cmdOK);
}

void TfrmExt::mnuFileMakeDirClick(ui::TObject* Sender) { cmdDirClick(Sender); }

void TfrmExt::popMakeDirClick(ui::TObject* Sender) { cmdDirClick(Sender); }

void MakeNewDir() {
  TfrmExt* form = frmExt;
  if (!form) return;
  form->cmdOK->SetFocus();
  const std::string current = form->DirList->Directory();
  // For "C:\Data\photos.zip" the prompt proposes "photos".
  std::string name = base::withoutExtension(base::fileNamePart(ExtractArchive));
  DirCreated = ui::InputQuery(kPromptTitle, kPrompt, name);
  if (!DirCreated) return;
  // "C:\Work" and "photos" give "C:\Work\photos"; from the drive root the result is "C:\photos".
  const std::string path = withBackslash(current) + name;
  // A name that cannot be made shows when the list cannot enter it.
  ui::ForceDirectories(path);
  // cmdOKClick reads its folder from the list, so moving the list here is what makes the new
  // folder the destination.
  form->DirList->SetDirectory(path);
}
