#pragma once
// A real main window in a real application object, with a test double of UnLha32.dll
// beside the test program and a watcher that answers the save dialog and message boxes.
// Compiled to code page 932 like the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/untMain.h"
#include "tests/wine/archiver/win_probe.h"
#include "ui/application.h"

namespace packing {

inline std::string fakes(const std::string& variant, const char* file) {
  return probe::windowsPath(KELDORA_FAKES_UNIX_DIR) + "\\" + variant + "\\" + file;
}

// The main window with the shell request recorded instead of carried out (unless a test
// asks for the real one).
class TestMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  struct Launch {
    std::string file, parameters, directory;
    int show;
  };
  std::vector<Launch> launches;
  bool realShell = false;
  void ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
                 int show) override {
    if (realShell) {
      TfrmMain::ShellOpen(file, parameters, directory, show);
    } else {
      launches.push_back({file, parameters, directory, show});
    }
  }
};

// What a packing run showed.
struct Outcome {
  std::vector<std::string> boxes;  // message box texts, in order
  bool saveDialogShown = false;
};

class PackingTest : public testing::Test {
 protected:
  void SetUp() override {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KeldoraTests\\Packing", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &settings_, nullptr);
    SettingsRoot = settings_;
    app_ = new ui::TApplication;
    app_->Initialize();
    app_->SetTitle("Brennix File Packer");
    app_->Params.clear();
    app_->CreateForm(form_);
    frmMain = form_;
    form_->Show();
    app_->ProcessMessages();
    form_->launches.clear();  // the help file of a first run
    PackToExit = PackOpenDir = CompWin = false;
    LastDir.clear();
    ArchiveBase.clear();
    form_->optLZH->SetChecked(true);
    CreateDirectoryA(out().c_str(), nullptr);
    env_.push_back(std::make_unique<probe::ScopedEnv>("KELDORA_FAKE_LOG", logPath()));
  }

  void TearDown() override {
    delete app_;
    frmMain = nullptr;
    // A close request leaves WM_QUIT behind; it must not end the next test's boxes.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    SettingsRoot = HKEY_CURRENT_USER;
    RegCloseKey(settings_);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KeldoraTests\\Packing");
    library_.clear();
    DeleteFileA((probe::moduleFolder() + "\\UnLha32.dll.gone").c_str());
    env_.clear();
  }

  void useLibrary(const std::string& variant) {
    library_.place({fakes(variant, "UnLha32.dll")}, probe::moduleFolder());
    ASSERT_EQ(library_.count(), 1u);
  }
  void script(const std::string& steps) {
    env_.push_back(std::make_unique<probe::ScopedEnv>("KELDORA_FAKE_SCRIPT", steps));
  }

  std::string out() const { return temp_ / "out"; }
  std::string logPath() const { return temp_ / "fake.log"; }
  std::vector<std::string> log() const { return probe::readLines(logPath()); }

  // A file or folder of the list, made in the temp folder.
  std::string file(const std::string& name) {
    std::string path = temp_ / name;
    probe::writeFile(path, "data");
    return path;
  }
  std::string folder(const std::string& name) {
    std::string path = temp_ / name;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
  }
  void list(const std::vector<std::string>& entries) {
    for (const auto& e : entries) form_->lstFile->Add(e);
  }

  // Presses the create button; the save dialog gets `chosen` (or is cancelled when
  // empty), message boxes get OK.
  Outcome pack(const std::string& chosen) {
    Outcome outcome;
    probe::DialogWatcher watcher([&](const probe::DialogSnapshot& s) {
      if (s.caption == "Compress File") {
        outcome.saveDialogShown = true;
        if (chosen.empty()) {
          probe::pressButton(s.window, IDCANCEL);
          return;
        }
        HWND box = GetDlgItem(s.window, 0x47C);
        if (!box) box = GetDlgItem(s.window, 0x480);
        DWORD_PTR ignored;
        SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()), SMTO_ABORTIFHUNG, 5000,
                            &ignored);
        probe::pressButton(s.window, IDOK);
      } else {
        probe::pressButton(s.window, IDOK);
      }
    });
    form_->cmdPackClick(form_->cmdPack);
    Sleep(300);
    watcher.stop();
    for (const auto& s : watcher.seen()) {
      if (s.caption != "Compress File") {
        EXPECT_EQ(s.caption, "Brennix File Packer");
        outcome.boxes.push_back(s.text);
      }
    }
    return outcome;
  }

  std::string status() const { return form_->stbMSG->SimpleText(); }

  probe::TempFolder temp_{"pk"};
  HKEY settings_ = nullptr;
  ui::TApplication* app_ = nullptr;
  TestMain* form_ = nullptr;
  probe::PlacedFiles library_;
  std::vector<std::unique_ptr<probe::ScopedEnv>> env_;
};

inline std::string q(const std::string& s) { return "\"" + s + "\""; }
// One record of the recording library: window handle 0 and the size 65534.
inline std::string call(const std::string& command) { return "Unlha\t0\t65534\t" + command; }

}  // namespace packing
