#pragma once
// The drive box and the folder list: a combo box of the drives (a picture of the kind of
// drive, the letter, the volume label or share) and a list that shows the path of the
// current folder as a tree from the root, with its subfolders below; a double click or
// Enter enters the folder. A linked pair keeps the box on the list's drive and moves the
// list to a drive chosen in the box.
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

class TDirectoryListBox;

class TDriveComboBox : public TWinControl {
 public:
  explicit TDriveComboBox(TComponent* owner);
  // The drive letter shown, lower case ('c').
  char Drive() const { return drive_; }
  void SetDrive(char drive);
  TDirectoryListBox* DirList = nullptr;
  TNotifyEvent OnChange;
  // "c: [label]" for each drive, in order.
  const std::vector<std::string>& Items() const { return items_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void CommandNotify(WORD code) override;
  bool DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  void Fill();
  std::vector<std::string> items_;
  std::vector<UINT> types_;  // the system's drive type of each
  std::string letters_;
  char drive_ = 'c';
};

class TDirectoryListBox : public TWinControl {
 public:
  explicit TDirectoryListBox(TComponent* owner);
  // The current folder: a drive root ends in a backslash ("c:\"), any other folder not.
  const std::string& Directory() const { return directory_; }
  // Enters the folder; raises Exception when it does not exist or cannot be entered.
  void SetDirectory(const std::string& path);
  char Drive() const;
  // Enters the drive's current folder.
  void SetDrive(char drive);
  TDriveComboBox* DriveCombo = nullptr;
  TNotifyEvent OnChange;
  int ItemHeight = 16;
  // What the list shows, one text per line (path parts, then subfolders).
  const std::vector<std::string>& Items() const { return names_; }
  // The folder a line stands for.
  std::string PathOfItem(int index) const;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void CommandNotify(WORD code) override;
  bool DrawItem(const DRAWITEMSTRUCT& item) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void Fill();
  std::string directory_;
  std::vector<std::string> names_;
  std::vector<int> levels_;
  int openCount_ = 0;  // lines of the path itself; the rest are subfolders
};

}  // namespace ui
