/*
 * Runs the packer's main window: a list of files that the user fills, sorts, clears and packs.
 * Files come in from the command line at the first show and later by drag and drop; an archive
 * among them is offered for extraction at once and still joins the list. Options live both as menu
 * check marks and as global flags, and the click handlers change the two together. Settings are
 * read once at the first show and written at close. Whatever changes the number of rows must be
 * followed by MenuV, which keeps the commands in step with the list.
 */
#include "forms/untMain.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "base/cp932.h"
#include "base/number_text.h"
#include "forms/untVersion.h"
#include "support/FmxUtils.h"
#include "ui/application.h"
#include "ui/registry.h"

TfrmMain* frmMain = nullptr;

std::string ExeDir;
// Loaded from the stored InitDir, moved along by the extraction dialog as folders are entered, and
// written back at close.
std::string LastDir;
std::string ArchiveBase;
// Must be set before an extraction starts, because the extraction dialog takes its title and its
// proposed folder name from it.
std::string ExtractArchive;
// After the extraction dialog this is either a folder ending in a backslash or the word "Cancel".
std::string ExtractDest;
// This flag and the three below mirror menu check marks. ReadSettings fills the flags, FormShow
// copies them to the marks, and a click updates both.
bool PackToExit = false;
bool OpenDir = false;
bool PackOpenDir = false;
bool CompWin = false;
// ReadSettings and WriteSettings both open their store below this root, so a change here moves
// them together.
HKEY SettingsRoot = HKEY_CURRENT_USER;

namespace {

// The texts of this window.
const char kCaption[] = "Brennix File Packer";
const char kDragAndDrop[] = "Drag and Drop from Explorer";
const char kListHint[] = "右クリックでﾒﾆｭｰを表示";
const char kPackCaption[] = "作成";
const char kPackHint[] = "圧縮書庫を作成";
const char kExitCaption[] = "終了";
const char kExitHint[] = "Keldora を終了";
const char kSfxCaption[] = "SFX  ( 自己解凍書庫 ）";
const char kLzhCaption[] = "LZH  ( 通常圧縮 )";
const char kSaveFileName[] = "Packed";
const char kSaveTitle[] = "Compress File";
const char kHelpFile[] = "\\Keldora.hlp";
const char kNotANumber[] = "'%s' は数値ではありません";

// The settings store: HKEY_CURRENT_USER\Keldora\Setting.
const char kStoreKey[] = "Keldora";
const char kSection[] = "Setting";

// The smallest outer size the window can be given.
constexpr int kMinWidth = 350;
constexpr int kMinHeight = 250;

ui::TFont font(int height, bool bold, ui::TColor color) {
  ui::TFont f;
  f.height = height;
  f.bold = bold;
  f.color = color;
  return f;
}

ui::TMenuItem* item(ui::TComponent* owner, ui::TMenuItem* parent, const char* caption, ui::TShortCut shortCut = 0,
                    ui::TNotifyEvent onClick = nullptr) {
  return ui::NewMenuItem(owner, parent, caption, shortCut, std::move(onClick));
}

// The dot belongs to `wanted`, and case does not count: ".lzh" matches ".LZH".
bool isArchiveExtension(const std::string& extension, const char* wanted) {
  return base::equalsIgnoreAsciiCase(extension, wanted);
}

}  // namespace

// Creates the controls, menus and save dialog in code with the form as owner. The positions given
// here are only starting values: ReadSettings replaces those of the window, and FormResize fits
// the list and the two lines to it.
TfrmMain::TfrmMain(ui::TComponent* owner) : ui::TForm(owner, "TfrmMain") {
  using namespace ui;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  SetCaption(kCaption);
  BorderStyle = TBorderStyle::bsSizeable;
  BorderIcons = TBorderIcons{true, true, false};
  SetColor(clNavy);
  SetFont(font(12, false, clWindowText));
  SetIcon(LoadIconA(instance, "MAINICON"));
  SetBounds(235, 120, 369, 282);

  // The closure keeps a plain `this`, so the events made with it must not be used after the form
  // is gone.
  auto bind = [this](void (TfrmMain::*handler)(TObject*)) {
    return [this, handler](TObject* sender) { (this->*handler)(sender); };
  };

  popList = new TPopupMenu(this);
  popDelete = item(this, popList->Items(), "選択ｱｲﾃﾑ削除", 0, bind(&TfrmMain::popDeleteClick));
  popAllClear = item(this, popList->Items(), "ﾘｽﾄをｸﾘｱ", 0, bind(&TfrmMain::popAllClearClick));
  N5 = item(this, popList->Items(), "-");
  popSort = item(this, popList->Items(), "ｿｰﾄ", 0, bind(&TfrmMain::popSortClick));

  // A black line with a white one under it forms the rule below the menu bar; FormShow gives both
  // their place.
  shp1 = new TShape(this);
  shp1->PenColor = clBlack;
  shp1->BrushColor = clWhite;
  shp1->SetParent(this);
  shp2 = new TShape(this);
  shp2->PenColor = clWhite;
  shp2->BrushColor = clWhite;
  shp2->SetParent(this);

  lstFile = new TListBox(this);
  // This gives 351 by 160, using the same margins of 18 and 122 that FormResize subtracts.
  lstFile->SetBounds(5, 5, 369 - 18, 282 - 122);
  lstFile->MultiSelect = true;
  lstFile->ExtendedSelect = true;
  lstFile->SetItemHeight(13);
  lstFile->SetFont(font(13, true, clWindowText));
  lstFile->SetHint(kListHint);
  lstFile->SetShowHint(true);
  lstFile->PopupMenu = popList;
  lstFile->DragAutomatic = true;
  lstFile->DragCursor = LoadCursorA(instance, "MULTIDRAG");
  lstFile->SetParent(this);

  stbMSG = new TStatusBar(this);
  stbMSG->SetBounds(0, 218, 361, 18);
  stbMSG->SetAlign(TAlign::alBottom);
  stbMSG->SetParent(this);

  pnlBottom = new TPanel(this);
  pnlBottom->SetBounds(0, 169, 361, 49);
  pnlBottom->SetAlign(TAlign::alBottom);
  pnlBottom->BevelOuter = TBevelCut::bvRaised;
  pnlBottom->BevelInner = TBevelCut::bvLowered;
  pnlBottom->SetColor(clNavy);
  pnlBottom->TabStop = false;
  pnlBottom->SetParent(this);

  // From here to optLZH the parent is pnlBottom, so the bounds count from the panel's corner and
  // not from the form's.
  cmdPack = new TBitBtn(this);
  cmdPack->SetBounds(4, 5, 90, 40);
  cmdPack->SetCaption(kPackCaption);
  cmdPack->SetHint(kPackHint);
  cmdPack->SetShowHint(true);
  cmdPack->SetFont(font(12, true, clNavy));
  cmdPack->Default = true;
  cmdPack->SetGlyph(LoadBitmapA(instance, "CMDPACK"));
  cmdPack->Margin = 10;
  cmdPack->OnClick = bind(&TfrmMain::cmdPackClick);
  cmdPack->SetParent(pnlBottom);

  cmdExit = new TBitBtn(this);
  cmdExit->SetBounds(95, 6, 90, 38);
  cmdExit->SetCaption(kExitCaption);
  cmdExit->SetHint(kExitHint);
  cmdExit->SetShowHint(true);
  cmdExit->SetFont(font(12, true, clMaroon));
  cmdExit->SetGlyph(LoadBitmapA(instance, "CMDEXIT"));
  cmdExit->Margin = 10;
  cmdExit->OnClick = bind(&TfrmMain::cmdExitClick);
  cmdExit->SetParent(pnlBottom);

  optSFX = new TRadioButton(this);
  optSFX->SetBounds(188, 9, 161, 17);
  optSFX->SetCaption(kSfxCaption);
  optSFX->SetFont(font(12, true, clYellow));
  optSFX->SetColor(clNavy);
  optSFX->SetParent(pnlBottom);

  optLZH = new TRadioButton(this);
  optLZH->SetBounds(188, 25, 153, 17);
  optLZH->SetCaption(kLzhCaption);
  optLZH->SetFont(font(12, true, clYellow));
  optLZH->SetColor(clNavy);
  optLZH->SetParent(pnlBottom);

  AnimateWindow1 = new components::TAnimateWindow(this);
  // Passing the form as owner is not enough: this call is what puts the hook window on it.
  AnimateWindow1->SetParentComponent(this);

  mnuMain = new TMainMenu(this);
  TMenuItem* bar = mnuMain->Items();
  File2 = item(this, bar, "ﾌｧｲﾙ(&F)");
  mnuComp = item(this, File2, "書庫作成(&P)", ctrlKey('P'), bind(&TfrmMain::mnuCompClick));
  N4 = item(this, File2, "-");
  mnuItemDelete = item(this, File2, "選択ｱｲﾃﾑ削除(&D)", ctrlKey('D'), bind(&TfrmMain::mnuItemDeleteClick));
  mnuAllClear = item(this, File2, "ﾘｽﾄをｸﾘｱ(&A)", ctrlKey('A'), bind(&TfrmMain::mnuAllClearClick));
  N1 = item(this, File2, "-");
  mnuExit = item(this, File2, "終了(&Q)", ctrlKey('Q'), bind(&TfrmMain::mnuExitClick));
  mnuView = item(this, bar, "表示(&V)");
  mnuSort = item(this, mnuView, "ｿｰﾄ(&S)", ctrlKey('S'), bind(&TfrmMain::mnuSortClick));
  mnuTool = item(this, bar, "ﾂｰﾙ(&T)");
  mnuPackToExit = item(this, mnuTool, "圧縮後即終了", 0, bind(&TfrmMain::mnuPackToExitClick));
  mnuPackOpenDir = item(this, mnuTool, "圧縮後ﾃﾞｨﾚｸﾄﾘをｵｰﾌﾟﾝ", 0, bind(&TfrmMain::mnuPackOpenDirClick));
  mnuOpenDir = item(this, mnuTool, "解凍後ﾃﾞｨﾚｸﾄﾘをｵｰﾌﾟﾝ", 0, bind(&TfrmMain::mnuOpenDirClick));
  mnuCompWin32 = item(this, mnuTool, "圧縮率最大(Win32専用)", 0, bind(&TfrmMain::mnuCompWin32Click));
  N6 = item(this, mnuTool, "-");
  mnuLinkDeskTop = item(this, mnuTool, "ﾃﾞｽｸﾄｯﾌﾟへ登録", 0, bind(&TfrmMain::mnuLinkDeskTopClick));
  mnuLinkSendTo = item(this, mnuTool, "送るﾒﾆｭｰへ登録", 0, bind(&TfrmMain::mnuLinkSendToClick));
  mnuLinkStartMenu = item(this, mnuTool, "ｽﾀｰﾄﾒﾆｭｰへ登録", 0, bind(&TfrmMain::mnuLinkStartMenuClick));
  N3 = item(this, mnuTool, "-");
  mnuSetKanren = item(this, mnuTool, "圧縮ﾌｧｲﾙを関連づける", 0, bind(&TfrmMain::mnuSetKanrenClick));
  mnuHelp = item(this, bar, "ﾍﾙﾌﾟ(&H)");
  ReadMe1 = item(this, mnuHelp, "目次(&C)", ctrlKey('R'), bind(&TfrmMain::ReadMe1Click));
  N2 = item(this, mnuHelp, "-");
  Version1 = item(this, mnuHelp, "Keldoraﾊﾞｰｼﾞｮﾝ情報(&V)", ctrlKey('V'), bind(&TfrmMain::Version1Click));
  N7 = item(this, mnuHelp, "-");
  mnuUnLha32Ver = item(this, mnuHelp, "UnLha32.dll のﾊﾞｰｼﾞｮﾝ", 0, bind(&TfrmMain::mnuUnLha32VerClick));
  mnuUnZip32Ver = item(this, mnuHelp, "UnZip32.dll のﾊﾞｰｼﾞｮﾝ", 0, bind(&TfrmMain::mnuUnZip32VerClick));
  SetMenu(mnuMain);

  dlgSave = new TSaveDialog(this);
  dlgSave->FileName = kSaveFileName;
  dlgSave->Title = kSaveTitle;

  // Bound last, when the controls and menu items that these handlers touch exist.
  OnShow = bind(&TfrmMain::FormShow);
  OnResize = bind(&TfrmMain::FormResize);
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

std::string TfrmMain::ProgramFileName() const { return ui::TApplication::ExeName(); }

void TfrmMain::ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
                         int showCommand) {
  LaunchViaShell(file, parameters, directory, showCommand);
}

// ---- first show ---------------------------------------------------------------------

void TfrmMain::FormShow(ui::TObject*) {
  // The form can be shown more than once, but settings and command line are handled only the first
  // time. The flag is set before the work, so a first show that fails is not repeated either.
  if (shown_) return;
  shown_ = true;
  shp1->SetBounds(0, 0, Width(), 1);
  shp2->SetBounds(0, 1, Width(), 1);
  ExeDir = base::folderPart(ProgramFileName());
  // A bad stored value raises here, and the rest of the first show does not run.
  bool firstOpen = true;
  ReadSettings(firstOpen);
  lstFile->SetBounds(5, 5, lstFile->Width(), lstFile->Height());
  mnuPackToExit->SetChecked(PackToExit);
  mnuOpenDir->SetChecked(OpenDir);
  mnuPackOpenDir->SetChecked(PackOpenDir);
  mnuCompWin32->SetChecked(CompWin);
  DragAcceptFiles(Handle(), TRUE);
  DragAcceptFiles(ui::Application->Handle(), TRUE);
  // The loop runs over a copy, so nothing that happens to Params while an extraction is under way
  // can disturb it.
  for (const std::string& argument : std::vector<std::string>(ui::Application->Params)) {
    lstFile->Add(argument);
    std::string extension = base::extension(argument);
    if (isArchiveExtension(extension, ".LZH")) {
      // Set before the call, because ExtractLzh gets no argument and the dialog reads the same
      // global.
      ExtractArchive = argument;
      ExtractLzh();
    }
    if (isArchiveExtension(extension, ".ZIP")) {
      ExtractArchive = argument;
      ExtractZip(ExtractArchive);
    }
  }
  stbMSG->SetSimpleText(kDragAndDrop);
  // WriteSettings stores FirstOpen as false, so the help opens by itself only until the settings
  // have once been saved.
  if (firstOpen) OpenHelpFile();
  SetForegroundWindow(Handle());
  MenuV();
}

// Applies the stored values directly to the window, the save dialog, the radio buttons and the
// global flags; only `firstOpen` goes back to the caller. Missing entries take the defaults given
// here, which place a 400 by 300 window at 100, 100.
void TfrmMain::ReadSettings(bool& firstOpen) {
  ui::TRegIniFile store(kStoreKey, SettingsRoot);
  auto number = [&](const char* name, const char* defaultText) {
    std::string text = store.ReadString(kSection, name, defaultText);
    std::optional<std::int32_t> value = base::parseWholeNumber(text);
    // Raising here leaves the settings read so far applied and the later ones untouched.
    if (!value) throw ui::EConvertError(ui::formatMessage(kNotANumber, text));
    return *value;
  };
  SetTop(number("FormTop", "100"));
  SetLeft(number("FormLeft", "100"));
  // A stored size below the window's minimum is raised to it, as the system would.
  SetWidth(std::max<int>(number("FormWidth", "400"), kMinWidth));
  // A stored height of 120 becomes 250, while the default of 300 passes unchanged.
  SetHeight(std::max<int>(number("FormHeight", "300"), kMinHeight));
  LastDir = store.ReadString(kSection, "InitDir", "C:\\");
  dlgSave->InitialDir = LastDir;
  // The two buttons are stored as separate values; the defaults select SFX on a first run.
  optSFX->SetChecked(store.ReadBool(kSection, "SFX", true));
  optLZH->SetChecked(store.ReadBool(kSection, "LZH", false));
  firstOpen = store.ReadBool(kSection, "FirstOpen", true);
  PackToExit = store.ReadBool(kSection, "PackToExit", false);
  OpenDir = store.ReadBool(kSection, "OpenDir", false);
  PackOpenDir = store.ReadBool(kSection, "PackOpenDir", false);
  CompWin = store.ReadBool(kSection, "CompWin", false);
}

// Counterpart of ReadSettings: section, names and root must stay the same in both, or a setting
// falls back to its default at the next start. The options are taken from the check marks, not
// from the global flags.
void TfrmMain::WriteSettings() {
  ui::TRegIniFile store(kStoreKey, SettingsRoot);
  // Without a key of our own the program runs on its defaults and keeps nothing.
  if (!store.IsOpen()) return;
  store.WriteInteger(kSection, "FormTop", Top());
  store.WriteInteger(kSection, "FormLeft", Left());
  store.WriteInteger(kSection, "FormWidth", Width());
  store.WriteInteger(kSection, "FormHeight", Height());
  store.WriteString(kSection, "InitDir", LastDir);
  store.WriteBool(kSection, "SFX", optSFX->Checked());
  store.WriteBool(kSection, "LZH", optLZH->Checked());
  store.WriteBool(kSection, "FirstOpen", false);
  store.WriteBool(kSection, "PackToExit", mnuPackToExit->Checked());
  store.WriteBool(kSection, "OpenDir", mnuOpenDir->Checked());
  store.WriteBool(kSection, "PackOpenDir", mnuPackOpenDir->Checked());
  store.WriteBool(kSection, "CompWin", mnuCompWin32->Checked());
}

void TfrmMain::FormClose(ui::TObject*, ui::TCloseAction&) {
  // A failed write is shown, and the window closes all the same.
  ui::SafeCall([&] { WriteSettings(); });
}

void TfrmMain::FormResize(ui::TObject*) {
  // The list keeps fixed margins: a window of 369 by 282 leaves it 351 by 160, with room below for
  // the button panel and the status bar.
  lstFile->SetWidth(Width() - 18);
  lstFile->SetHeight(Height() - 122);
  shp1->SetWidth(Width());
  shp2->SetWidth(Width());
}

// ---- messages -----------------------------------------------------------------------

bool TfrmMain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The two messages handled here report result 0 and stop; the rest must reach the base class, or
  // the form loses its normal behaviour.
  switch (msg) {
    case WM_DROPFILES:
      WMDropFiles(reinterpret_cast<HDROP>(wParam));
      result = 0;
      return true;
    case WM_GETMINMAXINFO:
      WMGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      result = 0;
      return true;
    default:
      return ui::TForm::HandleMessage(msg, wParam, lParam, result);
  }
}

void TfrmMain::WMDropFiles(HDROP drop) {
  // The destructor releases the drop handle on every way out, including an exception from one of
  // the extractions.
  struct Release {
    HDROP drop;
    ~Release() { DragFinish(drop); }
  } release{drop};
  // This index asks for the number of dropped files instead of a name.
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Asked for its length first, so that a long path is taken whole.
    UINT length = DragQueryFileA(drop, i, nullptr, 0);
    // The reported length leaves out the terminating zero, so a path of 12 characters needs 13
    // bytes; the resize below removes the extra one again.
    std::string path(length + 1, '\0');
    DragQueryFileA(drop, i, &path[0], length + 1);
    path.resize(std::strlen(path.c_str()));
    std::string extension = base::extension(path);
    if (isArchiveExtension(extension, ".LZH")) {
      ExtractArchive = path;
      ExtractLzh();
    }
    if (isArchiveExtension(extension, ".ZIP")) {
      ExtractArchive = path;
      ExtractZip(ExtractArchive);
    }
    // Added after any extraction has returned, so a dropped archive shows in the list only when
    // its dialog is done. FormShow adds its arguments before extracting.
    lstFile->Add(path);
  }
  SetForegroundWindow(Handle());
  MenuV();
}

// Limits dragging to the same minimum that ReadSettings applies to stored sizes. The other fields
// keep what the system put there, so the maximum size is not affected.
void TfrmMain::WMGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = kMinWidth;
  info->ptMinTrackSize.y = kMinHeight;
}

// ---- commands -----------------------------------------------------------------------

void TfrmMain::MenuV() {
  bool any = lstFile->Count() > 0;
  popDelete->SetEnabled(any);
  popAllClear->SetEnabled(any);
  mnuItemDelete->SetEnabled(any);
  mnuAllClear->SetEnabled(any);
  mnuComp->SetEnabled(any);
  cmdPack->SetEnabled(any);
}

void TfrmMain::DeleteSelectedItems() {
  // Runs from the last row to the first, because a deletion moves later rows up. After row 2 of 5
  // is deleted, the old rows 3 and 4 become 2 and 3, and both were already checked.
  for (int i = lstFile->Count() - 1; i >= 0; --i) {
    if (lstFile->Selected(i)) lstFile->Delete(i);
  }
  MenuV();
}

void TfrmMain::cmdPackClick(ui::TObject*) {
  // An empty list packs nothing and does not close the program, even with PackToExit set.
  if (lstFile->Count() > 0) {
    CreateArchive();
    if (PackToExit) Close();
  }
  MenuV();
}

// Goes through the button's handler so that menu and button behave alike; `this` serves while the
// global pointer is not set.
void TfrmMain::mnuCompClick(ui::TObject* Sender) { (frmMain ? frmMain : this)->cmdPackClick(Sender); }

void TfrmMain::cmdExitClick(ui::TObject*) { Close(); }

void TfrmMain::mnuExitClick(ui::TObject*) { Close(); }

void TfrmMain::mnuItemDeleteClick(ui::TObject*) { DeleteSelectedItems(); }

void TfrmMain::popDeleteClick(ui::TObject*) { DeleteSelectedItems(); }

void TfrmMain::mnuAllClearClick(ui::TObject*) {
  lstFile->Clear();
  // Puts back the drag-and-drop prompt, since the list is as empty as at the start.
  stbMSG->SetSimpleText(kDragAndDrop);
  MenuV();
}

void TfrmMain::popAllClearClick(ui::TObject* Sender) { mnuAllClearClick(Sender); }

void TfrmMain::mnuSortClick(ui::TObject*) {
  // The mark on mnuSort is the state that both sort commands toggle; popSort only mirrors it. Both
  // marks must change together, or the two menus would show different states.
  bool sorting = !mnuSort->Checked();
  lstFile->SetSorted(sorting);
  mnuSort->SetChecked(sorting);
  popSort->SetChecked(sorting);
}

void TfrmMain::popSortClick(ui::TObject* Sender) { (frmMain ? frmMain : this)->mnuSortClick(Sender); }

// Needs ExeDir, which FormShow sets. With "C:\Tools" it opens "C:\Tools\Keldora.hlp", with the
// program's folder as working directory.
void TfrmMain::OpenHelpFile() { ShellOpen(ExeDir + kHelpFile, "", ExeDir, SW_SHOW); }

void TfrmMain::ReadMe1Click(ui::TObject*) { OpenHelpFile(); }

void TfrmMain::Version1Click(ui::TObject*) {
  // Does nothing while the version form has not been created.
  if (frmVersion) frmVersion->ShowModal();
}

void TfrmMain::mnuPackToExitClick(ui::TObject*) {
  // Flips the mark first and then copies it to the flag. Both are needed: cmdPackClick reads the
  // flag, and WriteSettings stores the mark.
  mnuPackToExit->SetChecked(!mnuPackToExit->Checked());
  PackToExit = mnuPackToExit->Checked();
}

void TfrmMain::mnuPackOpenDirClick(ui::TObject*) {
  mnuPackOpenDir->SetChecked(!mnuPackOpenDir->Checked());
  // The flag takes effect at once, while the stored value changes only when the window closes.
  PackOpenDir = mnuPackOpenDir->Checked();
}

void TfrmMain::mnuOpenDirClick(ui::TObject*) {
  mnuOpenDir->SetChecked(!mnuOpenDir->Checked());
  OpenDir = mnuOpenDir->Checked();
}

void TfrmMain::mnuCompWin32Click(ui::TObject*) {
  mnuCompWin32->SetChecked(!mnuCompWin32->Checked());
  // Taken from the mark just set, so flag and menu cannot drift apart.
  CompWin = mnuCompWin32->Checked();
}
