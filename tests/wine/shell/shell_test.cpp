// The shell registration of the main window through the real registry (HKEY_CLASSES_ROOT of
// the Wine prefix), the real shell link object and the real message boxes.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/cp932.h"
#include "forms/untMain.h"
#include "tests/wine/archiver/win_probe.h"
#include "tests/wine/shell/shell_support.h"
#include "tests/wine/ui/message_box_watch.h"
#include "ui/application.h"
#include "ui/com.h"

namespace {

using namespace ui;
using namespace shelltest;

// Lets a test choose the path the form takes for its own program file, and turns ShellOpen into a
// no-op so the form starts nothing through it.
class ShellMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  std::string ProgramFileName() const override { return programFile; }
  void ShellOpen(const std::string&, const std::string&, const std::string&, int) override {}
  std::string programFile;
};

// Each test runs against a real TApplication and a shown main form. The fixture holds main as a
// plain pointer and does not delete it; it is only cleared once app has been destroyed.
class ShellTest : public testing::Test {
 protected:
  // The folders and registry keys are put in order before the form exists, so it cannot start from
  // values an earlier test left behind.
  void SetUp() override {
    PrivateShellFolders::Prepare();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
    RemoveAssociations();
    CreateDirectoryA(base::folderPart(program).c_str(), nullptr);
    app = std::make_unique<TApplication>();
    app->Initialize();
    app->SetTitle(kTitle);
    app->CreateForm(main);
    // CreateForm fills main through its parameter; the global frmMain has to be pointed at the
    // same object by hand, and TearDown clears it again.
    frmMain = main;
    main->programFile = program;
    main->Show();
    app->ProcessMessages();
  }
  void TearDown() override {
    app.reset();
    frmMain = nullptr;
    main = nullptr;
    RemoveAssociations();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
  }
  // Chooses the menu command as a click would; back when its handler has ended.
  void Choose(TMenuItem* item) { SendMessageA(main->Handle(), WM_COMMAND, item->Command(), 0); }
  // The shortcut the test expects.
  std::string LinkIn(int csidl, const std::string& name) { return FolderPath(csidl) + "\\" + name; }

  // Must stay above program, whose initialiser uses it: members are initialised in the order they
  // are declared.
  probe::TempFolder temp{"kshell"};
  // The blank in the folder name makes quoting matter wherever this path goes into a command line.
  std::string program = temp / "Keldora Test\\keldora.exe";
  std::unique_ptr<TApplication> app;
  ShellMain* main = nullptr;
};

// ---- file types -----------------------------------------------------------------------

void ExpectQuestion(const SeenBox& box) {
  EXPECT_EQ(box.caption, "確認");
  EXPECT_EQ(box.text, kQuestion);
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)", "キャンセル"}));
  // LoadIcon with a null instance returns a shared system icon, so two handles can be compared
  // directly.
  EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_QUESTION));
  // Enter has to mean yes; the "enter" row of the test below depends on it.
  EXPECT_EQ(box.defaultButton, IDYES);
}

// One way to close the question. goesOn says whether the association is then written, which also
// brings up a second box.
struct Answer {
  const char* name;
  std::function<void(HWND)> give;
  bool goesOn;
};

// Both helpers run on the watcher's thread. They post instead of send, so that thread does not
// wait for the box to handle the message.
void Press(HWND box, int id) { PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
void Key(HWND box, WPARAM key) { PostMessageA(box, WM_KEYDOWN, key, 0); }

TEST_F(ShellTest, OnlyYesToTheQuestionWritesTheSixValuesAndTellsSo) {
  const Answer answers[] = {
      {"yes", [](HWND b) { Press(b, IDYES); }, true},
      {"enter", [](HWND b) { Key(b, VK_RETURN); }, true},
      {"no", [](HWND b) { Press(b, IDNO); }, false},
      {"cancel", [](HWND b) { Press(b, IDCANCEL); }, false},
      {"escape", [](HWND b) { Key(b, VK_ESCAPE); }, false},
      {"close box", [](HWND b) { PostMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
  };
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.name);
    RemoveAssociations();
    std::vector<SeenBox> boxes;
    {
      // The watcher gives the same answer to each box, so in the two rows that go on it also
      // closes the message that follows the question.
      MessageBoxWatch watch(answer.give);
      Choose(main->mnuSetKanren);
      boxes = watch.Boxes();
    }
    // Going on gives the question and the closing message, 2 boxes; otherwise the question stands
    // alone. The assertion also guards boxes[1] further down.
    ASSERT_EQ(boxes.size(), answer.goesOn ? 2u : 1u);
    ExpectQuestion(boxes[0]);
    if (!answer.goesOn) {
      // A default Raw stands for a value that is not there, so six of them mean nothing was
      // written.
      EXPECT_EQ(SixValues(), std::vector<Raw>(6));
      for (const char* key : kTypeKeys) EXPECT_EQ(ValueOf(key).type, DWORD(REG_NONE)) << key;
      continue;
    }
    EXPECT_EQ(SixValues(), ExpectedSix(program));
    EXPECT_EQ(boxes[1].caption, "情報");
    EXPECT_EQ(boxes[1].text, kDone);
    EXPECT_EQ(boxes[1].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(boxes[1].icon, LoadIconA(nullptr, IDI_INFORMATION));
  }
}

TEST_F(ShellTest, TakesOverAnotherProgramsTypesKeepsTheirOtherEntriesAndRepointsOnTheNextRun) {
  // An empty name is the key's default value. These defaults are to be replaced, while the named
  // values and the other subkeys stored here must survive.
  StoreValue(".lzh", "", "OtherArchiver.lzh");
  StoreValue(".lzh", "Content Type", "application/x-lzh");
  StoreValue(".lzh\\OpenWithProgids", "OtherArchiver.lzh", "");
  StoreValue(".zip", "", "OtherArchiver.zip");
  StoreValue("LzhArchiveFile", "", "Other LZH");
  StoreValue("LzhArchiveFile\\DefaultIcon", "", "C:\\other\\other.exe,1");
  StoreValue("LzhArchiveFile\\shell\\open\\command", "", "C:\\other\\other.exe \"%1\"");
  // Sits in the very key whose default value is replaced, so the key may not be deleted and made
  // anew.
  StoreValue("LzhArchiveFile\\shell\\open\\command", "Extra", "kept");
  StoreValue("ZipArchiveFile\\shell\\print\\command", "", "C:\\other\\other.exe /p \"%1\"");

  // The first run replaces another program's entries, the second the ones just written. No file is
  // made at either path, as registering only stores text.
  const std::string programs[] = {program, "D:\\moved away\\Keldora 2.exe"};
  for (const std::string& file : programs) {
    main->programFile = file;
    std::vector<SeenBox> boxes;
    {
      MessageBoxWatch watch(IDYES);
      Choose(main->mnuSetKanren);
      boxes = watch.Boxes();
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, kDone);
    EXPECT_EQ(SixValues(), ExpectedSix(file));
  }
  EXPECT_EQ(ValueOf(".lzh", "Content Type"), Sz("application/x-lzh"));
  // A value that exists with empty text, which is not the same as a missing one.
  EXPECT_EQ(ValueOf(".lzh\\OpenWithProgids", "OtherArchiver.lzh"), Sz(""));
  EXPECT_EQ(ValueOf("LzhArchiveFile\\DefaultIcon"), Sz("C:\\other\\other.exe,1"));
  EXPECT_EQ(ValueOf("LzhArchiveFile\\shell\\open\\command", "Extra"), Sz("kept"));
  EXPECT_EQ(ValueOf("ZipArchiveFile\\shell\\print\\command"), Sz("C:\\other\\other.exe /p \"%1\""));
}

TEST_F(ShellTest, TheShellStartsAProgramWhosePathHasBlanksWithTheOpenedFile) {
  // Blanks in both the folder and the file name, so an unquoted command could not name this
  // program reliably.
  std::string recorder = temp / "Keldora Test\\keldora prog.exe";
  // SetUp has already made this folder; the call then just returns FALSE, which is ignored.
  CreateDirectoryA((temp / "Keldora Test").c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(probe::windowsPath(KELDORA_RECORDER).c_str(), recorder.c_str(), FALSE));
  main->programFile = recorder;
  {
    MessageBoxWatch watch(IDYES);
    Choose(main->mnuSetKanren);
  }
  std::string log = temp / "started.log";
  // Set before the start, because a process gets its environment when it is created.
  probe::ScopedEnv logEnv("KELDORA_RECORDER_LOG", log);
  // The upper-case .ZIP has to find the .zip entry, since registry key names ignore case. Both
  // names hold blanks, so the file argument needs quotes too.
  for (const char* name : {"an archive.lzh", "another one.ZIP"}) {
    SCOPED_TRACE(name);
    std::string file = temp / name;
    Touch(file);
    // Without this, lines[0] could come from the start before.
    DeleteFileA(log.c_str());
    HANDLE started = nullptr;
    ASSERT_TRUE(OpenThroughShell(file, &started));
    ASSERT_NE(started, nullptr);
    // Waits at most 20 seconds. If the program has written nothing by then, the check for an empty
    // log fails.
    WaitForSingleObject(started, 20000);
    CloseHandle(started);
    std::vector<std::string> lines = probe::readLines(log);
    ASSERT_FALSE(lines.empty());
    int argc = 0;
    // Widening byte by byte is right for ASCII paths only; the expected values below are widened
    // in the same way.
    std::wstring line(lines[0].begin(), lines[0].end());
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    // The program and one file. Without quotes, "an archive.lzh" alone would already split into
    // two arguments.
    ASSERT_EQ(argc, 2) << lines[0];
    EXPECT_EQ(std::wstring(argv[0]), std::wstring(recorder.begin(), recorder.end()));
    EXPECT_EQ(std::wstring(argv[1]), std::wstring(file.begin(), file.end()));
    // CommandLineToArgvW returns one block that the caller frees with LocalFree.
    LocalFree(argv);
  }
}

TEST_F(ShellTest, AWriteThatFailsIsShownKeepsTheRowsBeforeAndSkipsTheRest) {
  struct Case {
    const char* lockedKey;
    // How many of the six values, in writing order, are stored before the locked key is reached.
    size_t rowsKept;
  };
  // Locking .lzh stops the first write, so 0 rows stay. Locking the open command lets two through,
  // so rows 0 and 1 keep their values and rows 2 to 5 are expected empty.
  const Case cases[] = {{".lzh", 0}, {"LzhArchiveFile\\shell\\open\\command", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lockedKey);
    RemoveAssociations();
    LockKey(c.lockedKey);
    std::vector<SeenBox> boxes;
    {
      MessageBoxWatch watch(IDYES);
      Choose(main->mnuSetKanren);
      boxes = watch.Boxes();
    }
    ASSERT_EQ(boxes.size(), 2u);  // the question and the error, no closing message
    ExpectQuestion(boxes[0]);
    // The program's title, not the caption of a message kind: the error left the handler and was
    // shown by the application.
    EXPECT_EQ(boxes[1].caption, kTitle);
    // The quotes are empty because the value being written is the key's default one, which has no
    // name.
    EXPECT_EQ(boxes[1].text, "'' の設定に失敗しました.");
    EXPECT_TRUE(boxes[1].errorIcon);
    std::vector<Raw> expected = ExpectedSix(program);
    for (size_t i = c.rowsKept; i < expected.size(); ++i) expected[i] = Raw();
    EXPECT_EQ(SixValues(), expected);
    EXPECT_FALSE(app->Terminated());
  }
}

// ---- shortcuts ------------------------------------------------------------------------

TEST_F(ShellTest, EachCommandSavesTheShortcutInItsFolderAndReplacesItOnTheNextRun) {
  struct Case {
    // A pointer to member, so the table can name the menu item and the loop looks it up in the
    // current form.
    TMenuItem* ShellMain::*item;
    int folder;
  };
  const Case cases[] = {{&ShellMain::mnuLinkDeskTop, CSIDL_DESKTOPDIRECTORY},
                        {&ShellMain::mnuLinkSendTo, CSIDL_SENDTO},
                        {&ShellMain::mnuLinkStartMenu, CSIDL_STARTMENU}};
  // The same file name in two folders: both give keldora.lnk, so the second run has to overwrite
  // the first link.
  const std::string programs[] = {program, temp / "Elsewhere\\keldora.exe"};
  for (const std::string& file : programs) {
    CreateDirectoryA(base::folderPart(file).c_str(), nullptr);
    Touch(file);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string lnk = LinkIn(c.folder, "keldora.lnk");
    for (const std::string& file : programs) {
      main->programFile = file;
      // Also answers an unexpected box, which would otherwise block Choose for good.
      MessageBoxWatch watch;
      Choose(main->*c.item);
      EXPECT_TRUE(watch.Boxes().empty());
      Link link = ReadLink(lnk);
      ASSERT_TRUE(link.loaded);
      EXPECT_EQ(link.path, file);
      EXPECT_EQ(link.directory, base::folderPart(file));
      EXPECT_EQ(link.arguments, "");
      EXPECT_EQ(link.show, SW_SHOW);
    }
  }
}

// Calls CreateShortcut directly with its folder codes. A, B and C select the desktop, SendTo and
// the start menu; the lower-case "b" and the empty code end up on the desktop.
TEST_F(ShellTest, ShortcutNameAndWorkingDirectoryFollowTheProgramFile) {
  struct Case {
    const char* code;
    std::string program;
    int folder;
    // Only the last extension gives way to .lnk: my.packer.exe becomes my.packer.lnk, and packer,
    // which has none, becomes packer.lnk.
    const char* name;
    // A program in the drive root keeps the backslash, "C:\", because "C:" alone means the current
    // folder of that drive.
    std::string directory;
  };
  const Case cases[] = {
      {"A", "C:\\kshell_root.exe", CSIDL_DESKTOPDIRECTORY, "kshell_root.lnk", "C:\\"},
      {"B", temp / "tool.bin", CSIDL_SENDTO, "tool.lnk", temp.path()},
      {"C", temp / "packer", CSIDL_STARTMENU, "packer.lnk", temp.path()},
      {"A", temp / "my.packer.exe", CSIDL_DESKTOPDIRECTORY, "my.packer.lnk", temp.path()},
      {"b", temp / "lower.exe", CSIDL_DESKTOPDIRECTORY, "lower.lnk", temp.path()},  // codes are case-sensitive
      {"", temp / "none.exe", CSIDL_DESKTOPDIRECTORY, "none.lnk", temp.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Touch(c.program);
    main->programFile = c.program;
    CreateShortcut(c.code);
    Link link = ReadLink(LinkIn(c.folder, c.name));
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.path, c.program);
    EXPECT_EQ(link.directory, c.directory);
  }
  // Lies outside the temporary folder, so it has to be removed by hand.
  DeleteFileA("C:\\kshell_root.exe");
}

TEST_F(ShellTest, AShortcutThatCannotBeSavedIsToldAndTheProgramGoesOn) {
  Touch(program);
  std::string inTheWay = FolderPath(CSIDL_SENDTO) + "\\keldora.lnk";
  // A folder with the link's own name makes saving the file fail.
  ASSERT_TRUE(CreateDirectoryA(inTheWay.c_str(), nullptr));
  std::vector<SeenBox> boxes;
  {
    MessageBoxWatch watch;
    Choose(main->mnuLinkSendTo);
    boxes = watch.Boxes();
  }
  // Removed before the assertions, so a failing one cannot leave it in the way of later tests.
  RemoveDirectoryA(inTheWay.c_str());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kTitle);
  EXPECT_EQ(boxes[0].text, "アクセスが拒否されました.");
  EXPECT_TRUE(boxes[0].errorIcon);
  EXPECT_FALSE(app->Terminated());
  // The next command works as ever.
  MessageBoxWatch none;
  Choose(main->mnuLinkDeskTop);
  for (const SeenBox& box : none.Boxes()) ADD_FAILURE() << box.text;
  EXPECT_TRUE(ReadLink(LinkIn(CSIDL_DESKTOPDIRECTORY, "keldora.lnk")).loaded);
}

TEST_F(ShellTest, AFolderWithoutAPathGetsNoShortcutAndIsTold) {
  Touch(program);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, PrivateShellFolders::kUserShellFolders, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  char saved[MAX_PATH * 2] = {};
  // savedSize goes in as the buffer's capacity and comes back as the bytes used; the restore below
  // needs that second meaning.
  DWORD savedType = 0, savedSize = sizeof saved;
  ASSERT_EQ(RegQueryValueExA(key, "SendTo", nullptr, &savedType, reinterpret_cast<BYTE*>(saved), &savedSize),
            ERROR_SUCCESS);
  // Below a file: a folder that cannot be there, nor be made.
  std::string blocker = temp / "a file";
  Touch(blocker);
  std::string nowhere = blocker + "\\SendTo";
  // The extra byte stores the terminating NUL with the text.
  RegSetValueExA(key, "SendTo", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()), DWORD(nowhere.size() + 1));
  std::vector<SeenBox> boxes;
  {
    MessageBoxWatch watch;
    Choose(main->mnuLinkSendTo);
    boxes = watch.Boxes();
  }
  // Put back with its original type and bytes before any further assertion, and before FolderPath
  // is asked for the usual SendTo folder below.
  RegSetValueExA(key, "SendTo", 0, savedType, reinterpret_cast<const BYTE*>(saved), savedSize);
  RegCloseKey(key);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kTitle);
  EXPECT_EQ(boxes[0].text, "ショートカットを置くフォルダが見つかりません.");
  EXPECT_TRUE(boxes[0].errorIcon);
  EXPECT_FALSE(probe::fileExists(FolderPath(CSIDL_SENDTO) + "\\keldora.lnk"));
  // An empty folder path joined with the link name would land here, in the root of the current
  // drive.
  EXPECT_FALSE(probe::fileExists("\\keldora.lnk"));
  EXPECT_FALSE(probe::fileExists(nowhere + "\\keldora.lnk"));
}

TEST(ComTest, ObjectsAndInterfacesThatCannotBeHadRaiseWithTheSystemsText) {
  // There is no TApplication in this test, so it has to open the COM apartment itself.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const CLSID unknown = {0x1b2d8f3e, 0x51a7, 0x4c6e, {0x9d, 0x3a, 0x70, 0x12, 0xee, 0x45, 0x08, 0xc1}};
  try {
    CreateComObject(unknown);
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    EXPECT_STREQ(e.what(), "エラー 0x80040154");  // the system has no text for it
  }
  ComPtr<IUnknown> link = CreateComObject(CLSID_ShellLink);
  try {
    link.As<IShellFolder>(IID_IShellFolder);
    ADD_FAILURE() << "no error";
  } catch (const EIntfCastError& e) {
    EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
    EXPECT_STREQ(e.what(), "エラー 0x80004002");
  }
  // The object must be released while COM is still up; the ComPtr's destructor would run only
  // after CoUninitialize.
  link.Reset();
  CoUninitialize();
}

}  // namespace
