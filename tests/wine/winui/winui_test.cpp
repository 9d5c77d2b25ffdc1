// The shared Windows pieces of the archiver libraries: file system, output buffer, windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "archivers/classic/output_buffer.h"
#include "archivers/winui/export_guard.h"
#include "archivers/winui/overwrite_dialog.h"
#include "archivers/winui/progress_window.h"
#include "archivers/winui/window_callbacks.h"
#include "archivers/winui/windows_file_system.h"

namespace {

// Returns the path as UTF-8 and does not create the folder. GetTempPathW ends its result with a
// backslash, so the name is appended without a separator.
std::string tempFolder(const char* name) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::string folder = winui::utf8FromWide(tmp) + name;
  return folder;
}

// Takes one file through its whole life on disk. The folder name contains ソ and 能, whose code page
// 932 forms end in the byte 0x5C, the backslash, so a path handled as raw code page 932 bytes
// would split in the wrong place.
TEST(WindowsFileSystem, WritesReadsAndListsJapaneseNames) {
  auto fs = winui::makeWindowsFileSystem();
  std::string root = tempFolder("winui_fs");
  std::string deep = root + "\\表ソ能\\sub";
  ASSERT_TRUE(fs->makeDirectories(deep));
  // The file name is joined with a forward slash while the folders use backslashes, so both
  // separators have to work within one path.
  std::string file = deep + "/データ.txt";
  {
    auto f = fs->create(file);
    ASSERT_TRUE(f);
    std::string big(300000, 'x');
    ASSERT_TRUE(f->write(reinterpret_cast<const std::uint8_t*>("abc"), 3));
    ASSERT_TRUE(f->write(reinterpret_cast<const std::uint8_t*>(big.data()), big.size()));
    // The size is read while the file is still open and has to count both writes: 3 + 300000.
    // Cutting back to 3 bytes then leaves just "abc", which the stat after close confirms.
    EXPECT_EQ(f->size(), 300003u);
    ASSERT_TRUE(f->truncate(3));
    ASSERT_TRUE(f->close());
  }
  archivers::FileInfo info = fs->stat(file);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_EQ(info.size, 3u);
  // A trailing backslash must not keep a folder from being found.
  EXPECT_TRUE(fs->stat(root + "\\表ソ能\\").isDirectory);
  std::vector<archivers::DirEntry> entries;
  ASSERT_TRUE(fs->list(deep, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "データ.txt");

  archivers::FileTimes t;
  t.lastWrite = archivers::fileTimeFromUnix(1000000000);
  ASSERT_TRUE(fs->setTimes(file, t));
  EXPECT_EQ(fs->stat(file).times.lastWrite, t.lastWrite);
  ASSERT_TRUE(fs->setAttributes(file, archivers::kAttrReadOnly));
  EXPECT_TRUE(fs->stat(file).attributes & archivers::kAttrReadOnly);
  EXPECT_TRUE(fs->removeFile(file));  // read-only files go when asked
  EXPECT_FALSE(fs->stat(file).exists);
  // Windows removes only empty folders, so this also shows that the read-only file is really gone.
  EXPECT_TRUE(fs->removeDirectory(deep));
}

TEST(WindowsFileSystem, HandlesPathsPastMaxPath) {
  auto fs = winui::makeWindowsFileSystem();
  std::string path = tempFolder("winui_long");
  // Each round adds a backslash and 30 letters, so 12 rounds add 372 characters. That passes
  // MAX_PATH (260) however short the temporary folder's path is, while each single name stays well
  // within the 255 characters a file system allows.
  for (int i = 0; i < 12; ++i) path += "\\" + std::string(30, static_cast<char>('a' + i));
  ASSERT_GT(path.size(), 300u);
  ASSERT_TRUE(fs->makeDirectories(path));
  auto f = fs->create(path + "\\f.bin");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->close());
  EXPECT_TRUE(fs->stat(path + "\\f.bin").exists);
}

TEST(OutputBuffer, IsCutAtSizeAndAlwaysTerminated) {
  char buf[8];
  std::memset(buf, 'z', sizeof buf);
  // The size counts the terminator: 5 leaves room for "0123" and the zero byte. The 'z' at index 5
  // proves that nothing was written past the given size.
  classic::copyToOutputBuffer("0123456789", buf, 5);
  EXPECT_STREQ(buf, "0123");
  EXPECT_EQ(buf[5], 'z');
  classic::copyToOutputBuffer("abc", nullptr, 0);  // allowed, writes nothing
  classic::copyToOutputBuffer("abc", buf, 0);
  EXPECT_STREQ(buf, "0123");
  // "a" + one double-byte character: a cut after the lead byte drops the whole character.
  classic::copyToOutputBuffer("a\x95\x5C", buf, 3);
  EXPECT_STREQ(buf, "a");
}

// The inner call runs while the outer one still holds the flag, so its lambda is not run and the
// caller gets the error code instead of 0. The outer result, 7, comes through unchanged.
TEST(ExportGuard, RefusesASecondCallWhileOneRuns) {
  std::atomic<bool> busy{false};
  int inner = 0;
  int outer = winui::guardedExport(busy, [&] {
    inner = winui::guardedExport(busy, [] { return 0; });
    return 7;
  });
  EXPECT_EQ(outer, 7);
  EXPECT_EQ(inner, archivers::kErrorAlreadyRunning);
  // Exceptions must come out as result codes. This call and the next one share the flag, so it has
  // to be released after a throw too; otherwise the second would report kErrorAlreadyRunning.
  EXPECT_EQ(winui::guardedExport(busy, []() -> int { throw std::bad_alloc(); }), archivers::kErrorEnoughMemory);
  EXPECT_EQ(winui::guardedExport(busy, []() -> int { throw 1; }), archivers::kErrorNotSupport);
  EXPECT_FALSE(busy.load());
}

// Waits for a top-level window of this process with the given caption, then presses a button.
void pressWhenShown(const wchar_t* caption, WORD button, std::atomic<bool>& done) {
  // Polls up to 200 times, 50 ms apart, so it gives up after about ten seconds. The caller sets
  // done once its question has returned, which ends the wait early if no window came up.
  for (int i = 0; i < 200 && !done; ++i) {
    HWND w = FindWindowW(nullptr, caption);
    if (w && IsWindowVisible(w)) {
      // Posted rather than sent: the message goes into the queue of the thread that owns the
      // window, and this thread goes on without waiting for the dialog to handle it.
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, button)));
      return;
    }
    Sleep(50);
  }
}

struct AnswerCase {
  WORD button;
  archivers::OverwriteAnswer answer;
};

class OverwriteQuestion : public ::testing::TestWithParam<AnswerCase> {};

// askOverwrite blocks until it is answered, so the button has to be pressed from a second thread.
// That thread must be joined before the test ends, because it holds a reference to the local done
// flag. The second byte of the character in the path equals a backslash.
TEST_P(OverwriteQuestion, ReturnsTheButtonPressed) {
  std::atomic<bool> done{false};
  std::thread clicker(pressWhenShown, L"上書きの確認", GetParam().button, std::ref(done));
  archivers::OverwriteAnswer a = winui::askOverwrite(nullptr, "C:\\out\\\x95\x5C.txt");
  done = true;
  clicker.join();
  EXPECT_EQ(a, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Buttons, OverwriteQuestion,
                         ::testing::Values(AnswerCase{IDYES, archivers::OverwriteAnswer::yes},
                                           AnswerCase{IDNO, archivers::OverwriteAnswer::no},
                                           AnswerCase{winui::kOverwriteYesToAll, archivers::OverwriteAnswer::yesToAll},
                                           AnswerCase{winui::kOverwriteNoToAll, archivers::OverwriteAnswer::noToAll},
                                           AnswerCase{IDCANCEL, archivers::OverwriteAnswer::cancel}));

TEST(WindowCallbacks, ToAllAnswersHoldAndSilentModeAsksNothing) {
  std::atomic<bool> done{false};
  std::thread clicker(pressWhenShown, L"上書きの確認", winui::kOverwriteNoToAll, std::ref(done));
  winui::WindowOptions o;
  o.showProgress = false;
  winui::WindowCallbacks cb(o);
  // The helper thread presses the button for this question only. The next one has to be answered
  // from the remembered choice, since nobody is left to press anything.
  EXPECT_EQ(cb.askOverwrite("a"), archivers::OverwriteAnswer::noToAll);
  done = true;
  clicker.join();
  EXPECT_EQ(cb.askOverwrite("b"), archivers::OverwriteAnswer::noToAll);  // no second window

  o.askQuestions = false;
  winui::WindowCallbacks silent(o);
  // With questions turned off the answer is a plain no, so existing files are kept, and no helper
  // thread is needed.
  EXPECT_EQ(silent.askOverwrite("a"), archivers::OverwriteAnswer::no);
  silent.log("one");
  silent.log("two");
  EXPECT_EQ(silent.logText(), "one\r\ntwo\r\n");
}

TEST(ProgressWindow, AppearsOnlyAfterTheDelayAndCancels) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  {
    // The delay of 5000 ms cannot have passed by the first update, so work that ends quickly shows
    // no window.
    winui::ProgressWindow quick(owner, "C:\\a.lzh", true, 5000);
    quick.setEntry("x.txt");
    EXPECT_TRUE(quick.update(1, 2));
    EXPECT_EQ(quick.handle(), nullptr);  // too early
  }
  {
    // Here the delay is 0, so only the switched-off display can be what keeps the window away.
    winui::ProgressWindow off(owner, "C:\\a.lzh", false, 0);
    EXPECT_TRUE(off.update(1, 2));
    EXPECT_EQ(off.handle(), nullptr);
  }
  winui::ProgressWindow w(owner, "C:\\a.lzh", true, 100);
  w.setEntry("\x95\x5C.txt");
  // Sleeping 150 ms passes the 100 ms delay, and the update that follows is the call that has to
  // bring the window up.
  Sleep(150);
  EXPECT_TRUE(w.update(1, 4));
  ASSERT_NE(w.handle(), nullptr);
  EXPECT_EQ(GetWindow(w.handle(), GW_OWNER), owner);
  EXPECT_FALSE(IsWindowEnabled(owner));  // modal while it runs
  // The cancel is only queued here. The loop below keeps calling update until it returns false,
  // for at most 40 rounds of 60 ms, about 2.4 seconds.
  PostMessageW(w.handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  bool going = true;
  for (int i = 0; i < 40 && going; ++i) {
    Sleep(60);
    going = w.update(2, 4);
  }
  EXPECT_FALSE(going);
  EXPECT_TRUE(w.cancelled());
  DestroyWindow(owner);
}

TEST(ProgressWindow, BarPaintsTheDoneShare) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen's context because a new memory context holds a monochrome
  // bitmap, and one made from it could not keep the system colours compared below.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 102, 10);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT rc{0, 0, 102, 10};
  winui::ProgressWindow::paintBar(dc, rc, 1, 4);
  // A quarter of a bar 102 pixels wide ends near x = 25, so x = 10 lies in the done part and x =
  // 80 in the rest.
  EXPECT_EQ(GetPixel(dc, 10, 5), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 80, 5), GetSysColor(COLOR_WINDOW));
  // The old bitmap goes back in first, since a bitmap cannot be deleted while it is selected into
  // a context.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

}  // namespace
