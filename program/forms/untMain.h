#pragma once
// The main window: the list of files and folders to pack, the create and exit buttons,
// the choice of archive kind, the status line and the menus.
#include <string>

#include "ui/types.h"

#include <shellapi.h>

#include "components/AnimWnd.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/graphic_controls.h"
#include "ui/list_box.h"
#include "ui/menus.h"
#include "ui/panel.h"
#include "ui/status_bar.h"

class TfrmMain : public ui::TForm {
 public:
  explicit TfrmMain(ui::TComponent* owner);

  // Controls, in creation order.
  ui::TShape* shp1;
  ui::TShape* shp2;
  ui::TListBox* lstFile;
  ui::TStatusBar* stbMSG;
  ui::TPanel* pnlBottom;
  ui::TBitBtn* cmdPack;
  ui::TBitBtn* cmdExit;
  ui::TRadioButton* optSFX;
  ui::TRadioButton* optLZH;
  components::TAnimateWindow* AnimateWindow1;
  ui::TMainMenu* mnuMain;
  ui::TMenuItem* File2;
  ui::TMenuItem* mnuComp;
  ui::TMenuItem* N4;
  ui::TMenuItem* mnuItemDelete;
  ui::TMenuItem* mnuAllClear;
  ui::TMenuItem* N1;
  ui::TMenuItem* mnuExit;
  ui::TMenuItem* mnuView;
  ui::TMenuItem* mnuSort;
  ui::TMenuItem* mnuTool;
  ui::TMenuItem* mnuPackToExit;
  ui::TMenuItem* mnuPackOpenDir;
  ui::TMenuItem* mnuOpenDir;
  ui::TMenuItem* mnuCompWin32;
  ui::TMenuItem* N6;
  ui::TMenuItem* mnuLinkDeskTop;
  ui::TMenuItem* mnuLinkSendTo;
  ui::TMenuItem* mnuLinkStartMenu;
  ui::TMenuItem* N3;
  ui::TMenuItem* mnuSetKanren;
  ui::TMenuItem* mnuHelp;
  ui::TMenuItem* ReadMe1;
  ui::TMenuItem* N2;
  ui::TMenuItem* Version1;
  ui::TMenuItem* N7;
  ui::TMenuItem* mnuUnLha32Ver;
  ui::TMenuItem* mnuUnZip32Ver;
  ui::TPopupMenu* popList;
  ui::TMenuItem* popDelete;
  ui::TMenuItem* popAllClear;
  ui::TMenuItem* N5;
  ui::TMenuItem* popSort;
  ui::TSaveDialog* dlgSave;

  // Event handlers (untMain.cpp).
  void FormShow(ui::TObject* Sender);
  void FormResize(ui::TObject* Sender);
  void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
  void WMDropFiles(HDROP drop);
  void WMGetMinMaxInfo(MINMAXINFO* info);
  void cmdPackClick(ui::TObject* Sender);
  void mnuCompClick(ui::TObject* Sender);
  void cmdExitClick(ui::TObject* Sender);
  void mnuExitClick(ui::TObject* Sender);
  void mnuItemDeleteClick(ui::TObject* Sender);
  void popDeleteClick(ui::TObject* Sender);
  void mnuAllClearClick(ui::TObject* Sender);
  void popAllClearClick(ui::TObject* Sender);
  void mnuSortClick(ui::TObject* Sender);
  void popSortClick(ui::TObject* Sender);
  void ReadMe1Click(ui::TObject* Sender);
  void Version1Click(ui::TObject* Sender);
  // The four Tools switches.
  void mnuPackToExitClick(ui::TObject* Sender);
  void mnuPackOpenDirClick(ui::TObject* Sender);
  void mnuOpenDirClick(ui::TObject* Sender);
  void mnuCompWin32Click(ui::TObject* Sender);
  // Shell registration (untMainShell.cpp) and library versions (untMainArcVer.cpp).
  void mnuLinkDeskTopClick(ui::TObject* Sender);
  void mnuLinkSendToClick(ui::TObject* Sender);
  void mnuLinkStartMenuClick(ui::TObject* Sender);
  void mnuSetKanrenClick(ui::TObject* Sender);
  void mnuUnLha32VerClick(ui::TObject* Sender);
  void mnuUnZip32VerClick(ui::TObject* Sender);

  // Brings the enabled state of the six list commands in line with the list.
  void MenuV();
  void DeleteSelectedItems();

  // Packing (untMainPack.cpp).
  void CreateArchive();
  // True when the self-extracting program was made (and the intermediate archive removed).
  bool MakeSelfExtracting();
  // Extraction (untMainExtract.cpp): of the archive named by ExtractArchive.
  virtual void ExtractLzh();
  virtual void ExtractZip(const std::string& archive);

  // Where the program file lies and how the shell is asked to open a file; tests stand
  // in for both.
  virtual std::string ProgramFileName() const;
  virtual void ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
                         int showCommand);

 protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void ReadSettings(bool& firstOpen);
  void WriteSettings();
  void OpenHelpFile();
  bool shown_ = false;
};

extern TfrmMain* frmMain;

// Shared state of the run.
extern std::string ExeDir;          // folder of the program file (set at first show)
extern std::string LastDir;         // last used folder
extern std::string ArchiveBase;     // path of the archive just packed, without extension
extern std::string ExtractArchive;  // archive to extract, set before each extraction
extern std::string ExtractDest;     // chosen destination ending in '\', or "Cancel"
extern bool PackToExit;             // the four Tools switches
extern bool OpenDir;
extern bool PackOpenDir;
extern bool CompWin;

// Saves a shortcut to the program in the desktop ("A", and any other code), SendTo ("B")
// or Start menu ("C") folder of the current user (untMainShell.cpp).
void CreateShortcut(const std::string& code);

// Where the settings live (HKEY_CURRENT_USER unless a test says otherwise).
extern HKEY SettingsRoot;
