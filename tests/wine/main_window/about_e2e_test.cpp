// The about dialog of the real keldora.exe, opened from its Help menu and with Ctrl+V, held
// pixel for pixel against the same dialog built here, whose version line is known.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/untVersion.h"
#include "tests/wine/components/rendering.h"
#include "tests/wine/main_window/program_process.h"
#include "ui/application.h"

namespace {

// What the window's client area shows on the screen, as the program itself drew it.
COLORREF ScreenPixel(HDC screen, HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return GetPixel(screen, p.x, p.y) & 0xFFFFFF;
}

void Press(WORD key, bool ctrl, bool alt = false) {
  INPUT in[4] = {};
  int n = 0;
  auto add = [&](WORD vk, DWORD flags) {
    in[n].type = INPUT_KEYBOARD;
    in[n].ki.wVk = vk;
    in[n].ki.dwFlags = flags;
    ++n;
  };
  WORD modifier = ctrl ? VK_CONTROL : VK_MENU;
  if (ctrl || alt) add(modifier, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (ctrl || alt) add(modifier, KEYEVENTF_KEYUP);
  SendInput(n, in, sizeof(INPUT));
}

class AboutEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string command = "\"" + ProgramPath() + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_));
    main_ = WaitForWindowOf(pi_.dwProcessId, "TfrmMain") ? VisibleWindowOf(pi_.dwProcessId, "TfrmMain") : nullptr;
    ASSERT_NE(main_, nullptr);
  }
  void TearDown() override {
    if (!pi_.hProcess) return;
    PostMessageA(main_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
  }

  // The dialog as the program shows it against the same dialog here: every pixel of the
  // version line and of the painted background around it.
  void ExpectTheVersionLineOnScreen(HWND dialog) {
    ui::TApplication app;
    app.CreateForm(frmVersion);
    frmVersion->FormActivate(nullptr);
    ASSERT_EQ(frmVersion->BlinkLabel1->Caption(), "ProductVersion : 1.06");
    rendering::Rendering here(frmVersion->Handle());
    RECT area = frmVersion->BlinkLabel1->BoundsRect();
    HDC screen = GetDC(nullptr);
    int differing = 0;
    // The program may still be painting: look again for a while.
    for (int attempt = 0; attempt < 50; ++attempt, Sleep(100)) {
      differing = 0;
      for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) differing += ScreenPixel(screen, dialog, x, y) != here.At(x, y);
      if (differing == 0) break;
    }
    ReleaseDC(nullptr, screen);
    frmVersion = nullptr;
    EXPECT_EQ(differing, 0);
  }

  PROCESS_INFORMATION pi_{};
  HWND main_ = nullptr;
};

TEST_F(AboutEndToEnd, HelpMenuAndCtrlVShowTheProductVersionAndOnlyEnterClosesIt) {
  // ﾍﾙﾌﾟ(&H), then Keldoraﾊﾞｰｼﾞｮﾝ情報(&V) in it.
  SetForegroundWindow(main_);
  Sleep(200);
  Press('H', false, true);
  Sleep(300);
  Press('V', false);
  ASSERT_TRUE(WaitForWindowOf(pi_.dwProcessId, "TfrmVersion"));
  HWND dialog = VisibleWindowOf(pi_.dwProcessId, "TfrmVersion");
  ASSERT_NE(dialog, nullptr);
  ExpectTheVersionLineOnScreen(dialog);

  HWND ok = FindWindowExA(dialog, nullptr, "Button", nullptr);
  ASSERT_NE(ok, nullptr);
  PostMessageA(ok, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageA(ok, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(WaitForWindowOf(pi_.dwProcessId, "TfrmVersion", false));  // Enter closed it
  EXPECT_TRUE(IsWindowEnabled(main_));

  SetForegroundWindow(main_);
  Sleep(200);
  Press('V', true);
  ASSERT_TRUE(WaitForWindowOf(pi_.dwProcessId, "TfrmVersion"));
  dialog = VisibleWindowOf(pi_.dwProcessId, "TfrmVersion");
  ExpectTheVersionLineOnScreen(dialog);
  Press(VK_ESCAPE, false);
  Sleep(300);
  EXPECT_TRUE(IsWindowVisible(dialog));  // Escape did nothing
  Press(VK_RETURN, false);
  EXPECT_TRUE(WaitForWindowOf(pi_.dwProcessId, "TfrmVersion", false));
}

}  // namespace
