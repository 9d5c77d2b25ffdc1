// Extraction from the main window under Wine: the real destination dialog answered through
// its controls from a second thread while the real message loop runs, the exact calls the
// recording libraries receive, and what the user is told. Compiled to code page 932.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "archiver/LibraryMessages.h"
#include "forms/untExt.h"
#include "tests/wine/packing/packing_fixture.h"

namespace extraction {
namespace {

using packing::q;
using packing::TestMain;

// Follows the quoted destination directly, which is why it starts with a space. Message texts are
// compared byte for byte, in code page 932.
const char kExtractedInto[] = " へ解凍しました";
const char kNotExtracted[] = "解凍処理が中止されたか、正常に終了できませんでした";
const char kTitle[] = "Brennix File Packer";

// ---- answering the dialogs from a second thread -----------------------------------------

HWND waitForClass(const char* cls) { return probe::waitForClass(GetCurrentProcessId(), cls, 10000); }
void click(HWND button) { probe::clickButton(button); }
std::vector<HWND> childrenOf(HWND parent, const char* cls) { return probe::childrenOfClass(parent, cls); }
std::vector<std::string> listTexts(HWND list) { return probe::listBoxTexts(list); }
bool waitUntil(const std::function<bool()>& done) { return probe::waitUntil(done); }

// The three buttons of the destination dialog: OK, new folder, cancel.
HWND dialogButton(HWND dialog, int index) {
  // The index counts the child buttons in the order childrenOf returns them: 0 is OK, 1 is new
  // folder, 2 is cancel. An index past the end gives null rather than reading outside the vector.
  std::vector<HWND> buttons = childrenOf(dialog, "Button");
  return index < static_cast<int>(buttons.size()) ? buttons[index] : nullptr;
}
HWND folderList(HWND dialog) {
  std::vector<HWND> lists = childrenOf(dialog, "ListBox");
  return lists.empty() ? nullptr : lists[0];
}

// GetFocus would report on the calling thread's own input queue, so the answering thread asks for
// the focus of another thread by its id. GetGUIThreadInfo fails unless cbSize is set first, and
// the zeroed structure then makes the result null.
HWND focusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(thread, &info);
  return info.hwndFocus;
}

// A null `entered` leaves the proposed text as it is, while an empty string clears it. With
// `confirm` false the prompt is cancelled.
probe::InputPrompt answerPrompt(const char* entered, bool confirm) {
  return probe::answerInputPrompt(GetCurrentProcessId(), entered, confirm);
}

// ---- the fixture ------------------------------------------------------------------------

// The packing fixture's real main window, settings and recording library, with the real
// destination dialog beside it and both recording libraries in place.
class ExtractionTest : public packing::PackingTest {
 protected:
  // The base class goes first because app_ and temp_ are used right after it. OpenDir and LastDir
  // are globals that outlive a test, so they get known values here and a test that needs others
  // sets them later.
  void SetUp() override {
    PackingTest::SetUp();
    app_->CreateForm(frmExt);
    OpenDir = false;
    // CreateDirectoryA makes one level at a time, so ソース has to come before ソース\表.
    for (const char* sub : {"\\ソース", "\\ソース\\表", "\\dest"}) CreateDirectoryA((temp_.path() + sub).c_str(), nullptr);
    LastDir = temp_.path();
    useLibraries("recording");
  }
  // frmExt is a global that outlives the fixture. It is cleared after the base teardown so that
  // the next test can't pick up this test's form.
  void TearDown() override {
    PackingTest::TearDown();
    frmExt = nullptr;
  }

  // Swaps the fake libraries beside the test program. The old ones are removed first, so an empty
  // variant leaves none at all, and a later call in a test replaces what SetUp placed. The
  // assertion leaves just this function, so a test that calls it directly carries on after a
  // failure.
  void useLibraries(const std::string& variant) {
    library_.clear();
    if (variant.empty()) return;
    library_.place({packing::fakes(variant, "UnLha32.dll"), packing::fakes(variant, "UnZip32.dll")},
                   probe::moduleFolder());
    ASSERT_EQ(library_.count(), 2u);
  }
  std::string archive(const std::string& name) const { return temp_ / name; }

  // Runs `call` on this thread (it shows the dialog modally); `answer` gets the dialog on a
  // second thread. Message boxes are answered with OK; their snapshots come back in order.
  std::vector<probe::DialogSnapshot> run(const std::function<void()>& call,
                                         const std::function<void(HWND dialog)>& answer) {
    // The watcher has to be running before the call starts, because a message box blocks this
    // thread until someone presses its button.
    probe::DialogWatcher watcher(probe::DialogWatcher::pressOk);
    // Published before the second thread starts and cleared after it has been joined, so
    // boxesSoFar can read the pointer from that thread without a lock.
    watcher_ = &watcher;
    // The call stays on this thread because the windows belong to it and their messages are
    // handled here. The answer must end by closing the dialog, or the modal call doesn't return
    // and the test hangs. If no dialog turns up within the ten seconds of waitForClass, the answer
    // is skipped.
    std::thread answering([&] {
      if (HWND dialog = waitForClass("TfrmExt")) answer(dialog);
    });
    call();
    // Whatever the answer wrote into the test's local variables may be read once this join is
    // done. Destroying a thread that is still joinable would end the process.
    answering.join();
    Sleep(300);  // a box that came late would be caught here
    watcher.stop();
    watcher_ = nullptr;
    for (const auto& s : watcher.seen()) EXPECT_EQ(s.caption, kTitle) << s.text;
    return watcher.seen();
  }
  std::vector<probe::DialogSnapshot> extractLzh(const std::string& path, const std::function<void(HWND)>& answer) {
    // ExtractLzh takes no argument and gets its archive through this global, so it must be set
    // before the call.
    ExtractArchive = path;
    return run([&] { form_->ExtractLzh(); }, answer);
  }
  static std::vector<std::string> texts(const std::vector<probe::DialogSnapshot>& boxes) {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }
  // Lets an answer wait for a message box while run is still going. Outside run there is no
  // watcher and the count is 0.
  size_t boxesSoFar() { return watcher_ ? watcher_->seen().size() : 0; }

  probe::DialogWatcher* watcher_ = nullptr;
  // The fixture is built on the thread that later runs the dialog, so this is the id focusOf needs
  // when it is called from the answering thread.
  const DWORD uiThread_ = GetCurrentThreadId();
};

// Builds the log line the recording library writes: entry, window handle, buffer size and command,
// separated by tabs. The LZH call passes no window, hence 0. The recording library fills the
// promised buffer to the end, 65533 dots and a null for 65534, so a smaller real buffer would be
// overrun.
std::string lzhCall(const std::string& archive, const std::string& destination) {
  return "Unlha\t0\t65534\tx " + q(archive) + " " + q(destination);
}

// ---- the dialog -------------------------------------------------------------------------

TEST_F(ExtractionTest, DialogShowsItselfAsDescribed) {
  // Gives the main window a known place, from which the dialog's place is checked below: 120 + 50
  // = 170 across and 90 + 50 = 140 down.
  form_->SetBounds(120, 90, 400, 300);
  // Collects what the dialog looks like while it is open. The second thread fills it in and the
  // checks run after the dialog has closed, so a failed check can't leave it waiting for an
  // answer.
  struct Seen {
    std::string caption;
    RECT window{}, client{};
    LONG style = 0;
    std::vector<std::string> drives, folders;
    int buttons = 0;
    std::string hints[3];
    COLORREF rule[2]{};
  } seen;
  auto boxes = extractLzh(archive("photos.lzh"), [&](HWND d) {
    seen.caption = probe::windowText(d);
    GetWindowRect(d, &seen.window);
    GetClientRect(d, &seen.client);
    seen.style = GetWindowLongA(d, GWL_STYLE);
    seen.folders = listTexts(folderList(d));
    seen.buttons = static_cast<int>(childrenOf(d, "Button").size());
    seen.hints[0] = frmExt->cmdOK->Hint();
    seen.hints[1] = frmExt->cmdDir->Hint();
    seen.hints[2] = frmExt->cmdCancel->Hint();
    click(dialogButton(d, 2));
  });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(seen.caption, "解凍ﾌｧｲﾙ : photos.lzh");
  EXPECT_EQ(seen.window.left, 170);
  EXPECT_EQ(seen.window.top, 140);
  // A client rectangle starts at 0,0, so right and bottom are the width and height. The bitmap
  // below uses the same 278 by 163.
  EXPECT_EQ(seen.client.right, 278);
  EXPECT_EQ(seen.client.bottom, 163);
  EXPECT_TRUE(seen.style & WS_SYSMENU);
  EXPECT_FALSE(seen.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_EQ(seen.buttons, 3);
  EXPECT_EQ(seen.hints[0], "指示されているディレクトリへ解凍");
  EXPECT_EQ(seen.hints[1], "ディレクトリを作成して解凍");
  EXPECT_EQ(seen.hints[2], "解凍をキャンセルする");
  // The tree from the root down to the folder, then its subfolders.
  ASSERT_GE(seen.folders.size(), 4u);
  // The first line is the drive root, three bytes such as C:\.
  EXPECT_EQ(seen.folders[0].size(), 3u);
  // The size check above keeps end() - 3 inside the vector. dest and ソース were made in SetUp; out
  // is not made by this class and comes with the packing fixture.
  EXPECT_EQ(std::vector<std::string>(seen.folders.end() - 3, seen.folders.end()),
            (std::vector<std::string>{"dest", "out", "ソース"}));
  EXPECT_EQ(frmExt->DrvList->Drive(), frmExt->DirList->Drive());
  // The etched rule under the menu bar, painted as the window paints itself.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
  // one made to match it would lose the colours compared below.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 278, 163);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The dialog is closed by now, so its pixels can't be read from the screen. WM_PRINTCLIENT makes
  // the window paint its client area into the given DC instead.
  SendMessageA(frmExt->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(GetPixel(dc, 230, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 230, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 230, 2), GetSysColor(COLOR_BTNFACE));
  // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first. The
  // pixel checks are EXPECTs, which lets this cleanup run even when they fail.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(frmExt->mnuFile->Caption(), "ﾌｧｲﾙ(&F)");
  EXPECT_EQ(frmExt->mnuExtract->Caption(), "解凍(&U)");
  EXPECT_EQ(frmExt->mnuFileMakeDir->Caption(), "ﾃﾞｨﾚｸﾄﾘ作成後解凍(&D)");
  EXPECT_EQ(frmExt->Close1->Caption(), "閉じる(&Q)");
  EXPECT_EQ(frmExt->popMakeDir->Caption(), "ﾃﾞｨﾚｸﾄﾘ作成後解凍");
}

// One way to dismiss the dialog. The action runs on the answering thread and gets the UI thread's
// id because a key press has to go to the window that has the focus there.
struct CloseCase {
  const char* name;
  std::function<void(HWND dialog, DWORD uiThread)> close;
};

class ClosingTheDialog : public ExtractionTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheDialog, OtherwiseThanByOkGivesCancelAndLeavesTheProgramRunning) {
  auto boxes = extractLzh(archive("photos.lzh"), [&](HWND d) { GetParam().close(d, uiThread_); });
  EXPECT_TRUE(boxes.empty());
  // ExtractDest carries the dialog's result: the word Cancel here, or the quoted destination after
  // OK. The empty log shows that the library was not called.
  EXPECT_EQ(ExtractDest, "Cancel");
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(app_->Terminated());
  EXPECT_FALSE(IsWindowVisible(frmExt->Handle()));
}

// The keys are posted, not sent, so they pass through the message loop, where keyboard handling
// ahead of the window procedure can see them; the 1 is the repeat count. The lambda at the end
// turns the case name into the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTheDialog,
    testing::Values(CloseCase{"CancelButton", [](HWND d, DWORD) { click(dialogButton(d, 2)); }},
                    CloseCase{"EscapeKey",
                              [](HWND, DWORD ui) { PostMessageA(focusOf(ui), WM_KEYDOWN, VK_ESCAPE, 1); }},
                    CloseCase{"CloseMenuItem",
                              [](HWND d, DWORD) { PostMessageA(d, WM_COMMAND, frmExt->Close1->Command(), 0); }},
                    CloseCase{"CloseBox", [](HWND d, DWORD) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// One way to confirm the dialog, with the folder it opens on and the destination the library must
// receive. The temp folder is not known until the test runs, so the table writes {T} in its place.
struct OkCase {
  const char* name;
  const char* lastDir;  // {T} for the temp folder
  const char* destination;
  std::function<void(HWND dialog, DWORD uiThread)> ok;
};

class ConfirmingTheDialog : public ExtractionTest, public testing::WithParamInterface<OkCase> {};

TEST_P(ConfirmingTheDialog, ExtractsIntoTheFolderWithOneBackslashAndEndsTheProgram) {
  const OkCase& c = GetParam();
  auto expand = [&](std::string s) {
    for (size_t at; (at = s.find("{T}")) != std::string::npos;) s.replace(at, 3, temp_.path());
    return s;
  };
  // Must be set before the dialog is shown, because that is the folder it opens on.
  LastDir = expand(c.lastDir);
  auto boxes = extractLzh(archive("photos.lzh"), [&](HWND d) { c.ok(d, uiThread_); });
  const std::string destination = expand(c.destination);
  EXPECT_EQ(log(), std::vector<std::string>{lzhCall(archive("photos.lzh"), destination)});
  EXPECT_EQ(texts(boxes), std::vector<std::string>{q(destination) + kExtractedInto});
  EXPECT_EQ(ExtractDest, q(destination));
  EXPECT_TRUE(app_->Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ConfirmingTheDialog,
    testing::Values(OkCase{"OkButton", "{T}\\ソース\\表", "{T}\\ソース\\表\\",
                           [](HWND d, DWORD) { click(dialogButton(d, 0)); }},
                    OkCase{"EnterKey", "{T}\\dest", "{T}\\dest\\",
                           [](HWND, DWORD ui) { PostMessageA(focusOf(ui), WM_KEYDOWN, VK_RETURN, 1); }},
                    OkCase{"ExtractMenuItem", "{T}", "{T}\\",
                           [](HWND d, DWORD) { PostMessageA(d, WM_COMMAND, frmExt->mnuExtract->Command(), 0); }},
                    OkCase{"DriveRoot", "C:\\", "C:\\", [](HWND d, DWORD) { click(dialogButton(d, 0)); }},
                    OkCase{"MissingFolderFallsBackToTheRoot", "{T}\\gone", "c:\\",
                           [](HWND d, DWORD) { click(dialogButton(d, 0)); }}),
    [](const testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

TEST_F(ExtractionTest, NavigatingAndThenCancellingStillChangesLastDir) {
  std::vector<std::string> inside;
  bool opened = false;
  auto boxes = extractLzh(archive("photos.lzh"), [&](HWND d) {
    HWND list = folderList(d);
    // The wait between the two double clicks is needed because the list is refilled on the other
    // thread: 表 can't be opened before it is listed. A step that fails stops the chain and leaves
    // `opened` false.
    opened = probe::doubleClickListItem(list, "ソース") &&
             waitUntil([&] { return listTexts(list).back() == "表"; }) && probe::doubleClickListItem(list, "表") &&
             waitUntil([&] { return listTexts(list).back() == "表"; });
    inside = listTexts(list);
    click(dialogButton(d, 2));
  });
  EXPECT_TRUE(opened);
  // ソ and 表 end in 0x5C: the tree still shows them as one line each.
  ASSERT_GE(inside.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(inside.end() - 2, inside.end()), (std::vector<std::string>{"ソース", "表"}));
  EXPECT_EQ(LastDir, temp_.path() + "\\ソース\\表");
  EXPECT_EQ(ExtractDest, "Cancel");
  EXPECT_TRUE(log().empty());
}

// ---- the new folder ---------------------------------------------------------------------

struct NewFolderCase {
  const char* name;
  const char* archive;
  const char* proposal;
  const char* entered;      // null keeps the proposal
  const char* destination;  // below the temp folder, without the final backslash
};

class MakingANewFolder : public ExtractionTest, public testing::WithParamInterface<NewFolderCase> {};

TEST_P(MakingANewFolder, CreatesEveryLevelAndExtractsIntoIt) {
  const NewFolderCase& c = GetParam();
  probe::InputPrompt prompt;
  auto boxes = extractLzh(archive(c.archive), [&](HWND d) {
    // The button opens the prompt on top of the dialog, and the second thread goes on to answer
    // it. Confirming also ends the dialog, so no click on OK follows.
    click(dialogButton(d, 1));
    prompt = answerPrompt(c.entered, true);
  });
  EXPECT_EQ(prompt.caption, "新規ﾃﾞｨﾚｸﾄﾘ作成");
  EXPECT_EQ(prompt.proposal, c.proposal);
  EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"OK", "キャンセル"}));
  const std::string destination = temp_.path() + c.destination + "\\";
  // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also appear set
  // for a folder that doesn't exist. Both conditions are needed.
  DWORD attributes = GetFileAttributesA(destination.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << destination;
  EXPECT_EQ(log(), std::vector<std::string>{lzhCall(archive(c.archive), destination)});
  EXPECT_EQ(texts(boxes), std::vector<std::string>{q(destination) + kExtractedInto});
  // LastDir moves to the new folder and is kept without the final backslash that the library's
  // destination has.
  EXPECT_EQ(LastDir, temp_.path() + c.destination);
}

// The proposal is the archive name without its last extension: x.tar.lzh gives x.tar, and a name
// without a dot is proposed whole. a\表\ソ needs three new levels and has 0x5C as the second byte of
// two characters, so splitting at each such byte would make wrong folders. An existing folder is
// accepted, and an empty entry extracts into the current folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakingANewFolder,
    testing::Values(NewFolderCase{"Proposed", "photos.lzh", "photos", nullptr, "\\photos"},
                    NewFolderCase{"InnerDotKept", "x.tar.lzh", "x.tar", nullptr, "\\x.tar"},
                    NewFolderCase{"WithoutExtension", "archive", "archive", nullptr, "\\archive"},
                    NewFolderCase{"Nested", "photos.lzh", "photos", "a\\表\\ソ", "\\a\\表\\ソ"},
                    NewFolderCase{"Existing", "photos.lzh", "photos", "ソース", "\\ソース"},
                    NewFolderCase{"EmptyMeansHere", "photos.lzh", "photos", "", ""}),
    [](const testing::TestParamInfo<NewFolderCase>& info) { return std::string(info.param.name); });

TEST_F(ExtractionTest, CancellingThePromptKeepsTheDialogOpenWithTheFocusOnOk) {
  bool stillOpen = false;
  HWND focus = nullptr, ok = frmExt->cmdOK->Handle();
  auto boxes = extractLzh(archive("photos.lzh"), [&](HWND d) {
    PostMessageA(d, WM_COMMAND, frmExt->mnuFileMakeDir->Command(), 0);
    answerPrompt("never", false);
    // A modal prompt disables the window behind it, so the dialog being enabled again shows that
    // the prompt has gone.
    stillOpen = waitUntil([&] { return IsWindowVisible(d) && IsWindowEnabled(d); });
    // The focus may arrive a little after the dialog is enabled. It is read again after the wait,
    // so on a timeout the check below shows the window that really had it.
    waitUntil([&] { return focusOf(uiThread_) == ok; });
    focus = focusOf(uiThread_);
    click(dialogButton(d, 2));
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(focus, ok);
  EXPECT_FALSE(DirCreated);
  EXPECT_EQ(GetFileAttributesA((temp_ / "never").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ExtractDest, "Cancel");
  EXPECT_TRUE(log().empty());
}

TEST_F(ExtractionTest, AFolderThatCannotBeMadeShowsTheErrorAndTheDialogStays) {
  bool stillOpen = false;
  auto boxes = extractLzh(archive("photos.lzh"), [&](HWND d) {
    click(dialogButton(d, 1));
    // Windows doesn't allow | in a file name, so making this folder fails on any drive.
    answerPrompt("a|b", true);
    // The error box must have been seen before the dialog's state is checked. Otherwise the dialog
    // could be found enabled before the box had opened, which would prove nothing.
    waitUntil([&] { return boxesSoFar() == 1; });
    stillOpen = waitUntil([&] { return IsWindowVisible(d) && IsWindowEnabled(d); });
    click(dialogButton(d, 2));
  });
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ディレクトリ " + temp_.path() + "\\a|b を開けません.");
  EXPECT_TRUE(boxes[0].hasIcon);
  EXPECT_EQ(ExtractDest, "Cancel");
  EXPECT_TRUE(log().empty());
  EXPECT_FALSE(app_->Terminated());
}

// ---- the calls and what follows them ------------------------------------------------------

struct CallCase {
  // One library result with the OpenDir setting and what should follow. `reported` is true for a
  // result of 0; the other results used here count as failures.
  const char* name;
  bool zip;
  const char* script;  // the library's result
  bool openDir;
  bool reported;       // the success report or Explorer follows
};

class ExtractionCall : public ExtractionTest, public testing::WithParamInterface<CallCase> {};

TEST_P(ExtractionCall, PassesTheCommandAndReportsOnlyASuccess) {
  const CallCase& c = GetParam();
  // The recording library reads its script when the command call arrives, so the script has to be
  // in place before the extraction starts.
  script(c.script);
  OpenDir = c.openDir;
  LastDir = temp_ / "dest";
  const std::string path = archive(c.zip ? "photos.zip" : "photos.lzh");
  ExtractArchive = path;
  auto boxes = run([&] { c.zip ? form_->ExtractZip(ExtractArchive) : form_->ExtractLzh(); },
                   [&](HWND d) { click(dialogButton(d, 0)); });
  const std::string destination = temp_ / "dest\\";
  // The ZIP call passes the application's window and the LZH call passes none. The library logs
  // the handle as a decimal number, so it is converted the same way here.
  const std::string window = c.zip ? std::to_string(reinterpret_cast<ULONG_PTR>(app_->Handle())) : "0";
  const std::string command = (c.zip ? "" : "x ") + q(path) + " " + q(destination);
  EXPECT_EQ(log(), std::vector<std::string>{std::string(c.zip ? "UnZip" : "Unlha") + "\t" + window + "\t65534\t" + command});
  // A failure gives the one message whatever OpenDir says. A success gives the report, or no box
  // when Explorer opens instead. ZipFailed has OpenDir set and returns 0x800A, so it expects the
  // failure box and no launch.
  std::vector<std::string> expectedBoxes;
  if (!c.reported) expectedBoxes.push_back(kNotExtracted);
  else if (!c.openDir) expectedBoxes.push_back(q(destination) + kExtractedInto);
  EXPECT_EQ(texts(boxes), expectedBoxes);
  for (const auto& b : boxes) EXPECT_FALSE(b.hasIcon);
  if (c.reported && c.openDir) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    ASSERT_EQ(form_->launches.size(), 1u);
    // The case of letters in a Windows path carries no meaning, so the program's spelling of the
    // Windows folder may differ from this one.
    EXPECT_EQ(_stricmp(form_->launches[0].file.c_str(), (std::string(windows) + "\\explorer.exe").c_str()), 0)
        << form_->launches[0].file;
    EXPECT_EQ(form_->launches[0].parameters, q(destination));
    EXPECT_EQ(form_->launches[0].directory, q(destination));
    EXPECT_EQ(form_->launches[0].show, SW_SHOW);
  } else {
    EXPECT_TRUE(form_->launches.empty());
  }
  EXPECT_TRUE(app_->Terminated());
  // GetModuleHandleA finds loaded modules without loading them, so null shows that the library was
  // released, after a failure as well.
  EXPECT_EQ(GetModuleHandleA("UnLha32.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("UnZip32.dll"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionCall,
    testing::Values(CallCase{"Lzh", false, "0", false, true}, CallCase{"Zip", true, "0", false, true},
                    CallCase{"LzhExplorer", false, "0", true, true}, CallCase{"ZipExplorer", true, "0", true, true},
                    CallCase{"LzhCancelledInTheLibrary", false, "0x8020", false, false},
                    CallCase{"ZipFailed", true, "0x800A", true, false},
                    CallCase{"LzhFailedNoExplorer", false, "1", true, false}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// A missing library leaves the program running, while a library without the expected entry ends it
// after the message.
struct MissingCase {
  const char* name;
  bool zip;
  const char* variant;  // "" for no library at all
  bool programEnds;
};

class MissingPart : public ExtractionTest, public testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPart, IsReportedByItsMessage) {
  const MissingCase& c = GetParam();
  useLibraries(c.variant);
  ExtractArchive = archive(c.zip ? "a.zip" : "a.lzh");
  auto boxes = run([&] { c.zip ? form_->ExtractZip(ExtractArchive) : form_->ExtractLzh(); },
                   [&](HWND d) { click(dialogButton(d, 0)); });
  // An empty variant has the null character first, so the test is false and the text for a missing
  // library is expected: number 1 for LZH and 2 for ZIP.
  std::string expected = *c.variant ? (c.zip ? "UnZip関数が見つからない" : "Unhal関数が見つからない")
                                    : archiver::libraryMissingText(c.zip ? 2 : 1);
  EXPECT_EQ(texts(boxes), std::vector<std::string>{expected});
  EXPECT_EQ(app_->Terminated(), c.programEnds);
  EXPECT_EQ(GetModuleHandleA(c.zip ? "UnZip32.dll" : "UnLha32.dll"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingPart,
                         testing::Values(MissingCase{"LzhLibrary", false, "", false},
                                         MissingCase{"ZipLibrary", true, "", false},
                                         MissingCase{"LzhEntry", false, "no_entries", true},
                                         MissingCase{"ZipEntry", true, "no_entries", true}),
                         [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// ---- archives arriving at the main window --------------------------------------------------


struct DropCase {
  const char* name;
  const char* file;
  const char* entry;  // the library entry that gets it
};

class DroppedArchive : public ExtractionTest, public testing::WithParamInterface<DropCase> {};

TEST_P(DroppedArchive, GoesToTheLibraryOfItsExtension) {
  const DropCase& c = GetParam();
  const std::string path = archive(c.file);
  // The content starts with the ZIP signature whatever the file is called. really_a_zip.lzh must
  // still go to Unlha, which shows that the name decides and not the content.
  probe::writeFile(path, "PK\x03\x04 whatever is inside");
  // Sent rather than posted: on its own thread SendMessage calls the window procedure directly and
  // returns after the dialog and the extraction are over, so run covers the whole of it.
  run([&] { SendMessageA(form_->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(probe::makeDrop({path})), 0); },
      [&](HWND d) { click(dialogButton(d, 0)); });
  std::vector<std::string> calls = log();
  ASSERT_EQ(calls.size(), 1u);
  // The text before the first tab is the entry name, so a line starting with Unlha, tab, 0 gives
  // Unlha.
  EXPECT_EQ(calls[0].substr(0, calls[0].find('\t')), c.entry);
  EXPECT_NE(calls[0].find(q(path)), std::string::npos) << calls[0];
  EXPECT_EQ(form_->lstFile->Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Names, DroppedArchive,
                         testing::Values(DropCase{"MixedCase", "archive.Lzh", "Unlha"},
                                         DropCase{"UpperCase", "ARCHIVE.LZH", "Unlha"},
                                         DropCase{"ZipNamedLzh", "really_a_zip.lzh", "Unlha"},
                                         DropCase{"Zip", "a.zIp", "UnZip"}),
                         [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(ExtractionTest, OfSeveralArchivesOnlyTheFirstThatGoesAheadIsExtracted) {
  const std::string first = archive("one.lzh"), second = archive("two.zip"), third = archive("three.lzh");
  int dialogs = 0;
  auto boxes = run(
      [&] {
        SendMessageA(form_->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(probe::makeDrop({first, second, third})), 0);
      },
      [&](HWND d) {
        // The first dialog is cancelled; the second gets its own and goes ahead.
        ++dialogs;
        click(dialogButton(d, 2));
        // Without this wait, the search below could find the first dialog again while it is still
        // closing and click OK in it.
        waitUntil([&] { return !IsWindowVisible(d); });
        if (HWND again = waitForClass("TfrmExt")) {
          ++dialogs;
          click(dialogButton(again, 0));
        }
      });
  // one.lzh is cancelled, two.zip goes ahead, and three.lzh is not offered. The drop still puts
  // the three files in the list, as the count below shows.
  EXPECT_EQ(dialogs, 2);
  std::vector<std::string> calls = log();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].substr(0, calls[0].find('\t')), "UnZip");
  EXPECT_NE(calls[0].find(q(second)), std::string::npos);
  EXPECT_EQ(texts(boxes).size(), 1u);
  EXPECT_EQ(form_->lstFile->Count(), 3);
  EXPECT_TRUE(app_->Terminated());
}

// ---- the library versions ---------------------------------------------------------------

TEST_F(ExtractionTest, VersionCommandsReportTheNumberText) {
  // The version number is divided by 100 and written without trailing zeros: 150 gives 1.5, 200
  // gives 2 and 5 gives 0.05. 65535 is the largest value the WORD result can hold.
  const std::pair<const char*, const char*> table[] = {{"117", "1.17"}, {"150", "1.5"}, {"200", "2"},
                                                       {"5", "0.05"},   {"0", "0"},     {"65535", "655.35"}};
  // Marks the status bar and the list, so the checks at the end can tell that the version commands
  // left both alone.
  form_->stbMSG->SetSimpleText("as it was");
  form_->lstFile->Add("C:\\listed");
  for (const auto& [word, text] : table) {
    probe::ScopedEnv version("KELDORA_FAKE_VERSION", word);
    for (bool zip : {false, true}) {
      // A new watcher for each call keeps the boxes apart, so exactly one is expected each time.
      // No second thread is needed here because the watcher itself presses OK.
      probe::DialogWatcher watcher(probe::DialogWatcher::pressOk);
      zip ? form_->mnuUnZip32VerClick(nullptr) : form_->mnuUnLha32VerClick(nullptr);
      Sleep(200);
      watcher.stop();
      std::vector<std::string> seen = texts(watcher.seen());
      EXPECT_EQ(seen, std::vector<std::string>{std::string(zip ? "UnZip32" : "UnLha32") + " Version : " + text});
      EXPECT_EQ(GetModuleHandleA(zip ? "UnZip32.dll" : "UnLha32.dll"), nullptr);
    }
  }
  EXPECT_EQ(form_->stbMSG->SimpleText(), "as it was");
  EXPECT_EQ(form_->lstFile->Count(), 1);
  EXPECT_FALSE(app_->Terminated());
}

TEST_F(ExtractionTest, VersionCommandsReportMissingPartsAndStillRelease) {
  // The version commands have their own texts for a missing library, numbers 3 and 4, where
  // extraction uses 1 and 2.
  struct Case {
    const char* variant;
    bool zip;
    std::string message;
  } cases[] = {
      {"", false, archiver::libraryMissingText(3)},
      {"", true, archiver::libraryMissingText(4)},
      {"no_entries", false, "UnlhaGetVersion関数が見つからない"},
      {"no_entries", true, "UnZipGetVersion関数が見つからない"},
  };
  for (const Case& c : cases) {
    useLibraries(c.variant);
    probe::DialogWatcher watcher(probe::DialogWatcher::pressOk);
    c.zip ? form_->mnuUnZip32VerClick(nullptr) : form_->mnuUnLha32VerClick(nullptr);
    Sleep(200);
    watcher.stop();
    EXPECT_EQ(texts(watcher.seen()), std::vector<std::string>{c.message}) << c.variant << c.zip;
    EXPECT_EQ(GetModuleHandleA(c.zip ? "UnZip32.dll" : "UnLha32.dll"), nullptr);
  }
}

// ---- after a message ----------------------------------------------------------------------

TEST_F(ExtractionTest, AfterAMessageTheMainWindowIsActiveAndTakesTheKeyboard) {
  // Brings the main window to the front first, so the checks after the message tell whether the
  // focus came back to it.
  SetForegroundWindow(form_->Handle());
  app_->ProcessMessages();
  ASSERT_EQ(GetActiveWindow(), form_->Handle());
  {
    probe::DialogWatcher watcher(probe::DialogWatcher::pressOk);
    // Posted so that the command runs from the message loop, as it does when chosen from the menu.
    PostMessageA(form_->Handle(), WM_COMMAND, form_->mnuUnLha32Ver->Command(), 0);
    // Waiting for the box to be seen is not enough, since it may still be on screen. The list of
    // open dialogs must be empty too before the active window means anything.
    waitUntil([&] {
      app_->ProcessMessages();
      return watcher.seen().size() == 1 && probe::dialogsOf(GetCurrentProcessId()).empty();
    });
    app_->ProcessMessages();
    watcher.stop();
    ASSERT_EQ(watcher.seen().size(), 1u);
  }
  EXPECT_EQ(GetActiveWindow(), form_->Handle());
  EXPECT_EQ(GetForegroundWindow(), form_->Handle());
  // Ctrl+Q from the keyboard closes the program.
  INPUT keys[4] = {};
  // SendInput feeds the system's keyboard input, which goes to the foreground window, so this part
  // relies on the check just above. Ctrl goes down first and comes up last, which makes Q arrive
  // as Ctrl+Q and leaves no key held down for later tests.
  for (INPUT& k : keys) k.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_CONTROL;
  keys[1].ki.wVk = 'Q';
  keys[2].ki.wVk = 'Q';
  keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[3].ki.wVk = VK_CONTROL;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, keys, sizeof(INPUT));
  // The keys arrive some time after SendInput returns, so messages are handled repeatedly until
  // the program ends or the wait runs out.
  EXPECT_TRUE(waitUntil([&] {
    app_->ProcessMessages();
    return app_->Terminated();
  }));
}

}  // namespace
}  // namespace extraction
