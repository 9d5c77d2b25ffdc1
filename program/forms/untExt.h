#pragma once
// The extraction destination dialog: the folder to extract into, or a new one made for it.
// Shown modally before every extraction; its outcome is ExtractDest.
#include "ui/buttons.h"
#include "ui/folder_controls.h"
#include "ui/form.h"
#include "ui/menus.h"

class TfrmExt : public ui::TForm {
 public:
  explicit TfrmExt(ui::TComponent* owner);

  // Controls and menus, in the order of the form.
  ui::TDriveComboBox* DrvList;
  ui::TDirectoryListBox* DirList;
  ui::TBitBtn* cmdOK;
  ui::TBitBtn* cmdDir;
  ui::TBitBtn* cmdCancel;
  ui::TMainMenu* mnuMain;
  ui::TMenuItem* mnuFile;
  ui::TMenuItem* mnuExtract;
  ui::TMenuItem* mnuFileMakeDir;
  ui::TMenuItem* N1;
  ui::TMenuItem* Close1;
  ui::TPopupMenu* popDir;
  ui::TMenuItem* popMakeDir;

  void FormShow(ui::TObject* Sender);
  void FormPaint(ui::TObject* Sender);
  void DrvListChange(ui::TObject* Sender);
  void DirListChange(ui::TObject* Sender);
  void cmdOKClick(ui::TObject* Sender);
  void mnuExtractClick(ui::TObject* Sender);
  void cmdCancelClick(ui::TObject* Sender);
  void Close1Click(ui::TObject* Sender);
  void cmdDirClick(ui::TObject* Sender);
  void mnuFileMakeDirClick(ui::TObject* Sender);
  void popMakeDirClick(ui::TObject* Sender);
};

extern TfrmExt* frmExt;

// Whether the user confirmed the last new-folder prompt.
extern bool DirCreated;

// Asks for a folder name below the list's folder (proposing the archive's name), makes it
// with its missing parents and moves the list there. Works on frmExt; sets DirCreated.
void MakeNewDir();
