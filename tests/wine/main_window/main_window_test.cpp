// The main window through its real window, the real message loop and the real registry.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "forms/untExt.h"
#include "forms/untMain.h"
#include "forms/untVersion.h"
#include "tests/wine/archiver/win_probe.h"
#include "tests/wine/ui/message_box_watch.h"
#include "ui/application.h"
#include "ui/timer.h"

namespace {

using namespace ui;

// One extraction request as the form made it, with the state of the program at that moment.
// Records stay in call order.
struct Extraction {
  std::string kind;
  std::string archive;
  int listed;  // entries in the list when it started
  // True when the program was already terminated and the destination dialog came back with
  // mrCancel in under two seconds. It stays false for a request made while the program still runs,
  // since no dialog is shown then.
  bool dialogCancelledAtOnce;
};

// The arguments of one ShellOpen call, kept so that a test can check what would have been opened.
struct Launch {
  std::string file, parameters, directory;
  int show;
};

// The real main window with the extraction and the shell request recorded instead of run.
class TestMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  // The LZH form of the call carries no path: it is taken from the global ExtractArchive, so the
  // record also shows what the form had put there beforehand.
  void ExtractLzh() override { Extract("lzh", ExtractArchive); }
  void ExtractZip(const std::string& archive) override { Extract("zip", archive); }
  // A test can pretend the program lies elsewhere; with programFile empty the real path is used.
  std::string ProgramFileName() const override {
    return programFile.empty() ? TfrmMain::ProgramFileName() : programFile;
  }
  // Nothing is launched, so no help viewer opens while the tests run.
  void ShellOpen(const std::string& file, const std::string& parameters, const std::string& directory,
                 int show) override {
    launches.push_back({file, parameters, directory, show});
  }

  std::vector<Extraction> extractions;
  std::vector<Launch> launches;
  // Has to be set before the first show, which works out the program's folder from it.
  std::string programFile;
  // Set to play a user who accepts the destination: the first request then closes the main window.
  bool extractionGoesAhead = false;

 private:
  // What an extraction does with the program: it asks for a destination, and one that
  // goes ahead closes the main window.
  void Extract(const char* kind, const std::string& archive) {
    // Read before anything else, because the Close below changes it and the record must tell how
    // things stood on entry.
    bool wasTerminated = Application->Terminated();
    DWORD start = GetTickCount();
    // The real dialog is run just for the case under test, a program already terminated, where it
    // should return by itself. Otherwise mrOk stands for the user's answer, as nobody is there to
    // close a modal dialog.
    TModalResult result = wasTerminated ? frmExt->ShowModal() : mrOk;
    // The time limit tells a dialog that closed by itself from one that lingered. The unsigned
    // difference stays right when the tick count wraps around.
    bool cancelledAtOnce = wasTerminated && result == mrCancel && GetTickCount() - start < 2000;
    // The list is counted now, not at the end of the test, so the record shows whether the archive
    // was listed before or after its extraction.
    extractions.push_back({kind, archive, lstFile->Count(), cancelledAtOnce});
    // With two archives the first call closes the window and the second finds wasTerminated true,
    // so it does not close again.
    if (!wasTerminated && extractionGoesAhead) Close();
  }
};

// Uses the program's own parser, so whatever number form that accepts counts here too.
bool IsWholeNumber(const std::string& text) { return base::parseWholeNumber(text).has_value(); }

// The status line after a complete first show and after the list is cleared.
const char kStatus[] = "Drag and Drop from Explorer";
// The order matters: the first-run test pairs these names by index with its twelve expected texts,
// so a new name needs a new text there and a higher loop bound.
const char* const kValueNames[] = {"FormTop", "FormLeft", "FormWidth",  "FormHeight",  "InitDir", "SFX",
                                   "LZH",     "FirstOpen", "PackToExit", "OpenDir", "PackOpenDir", "CompWin"};

// A registry value as found. REG_NONE means that the key or the value is missing or could not be
// read, and the text is then empty.
struct Stored {
  DWORD type = REG_NONE;
  std::string text;
};

Stored ReadStored(const char* name) {
  Stored s;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Keldora\\Setting", 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
  // One byte is held back, so the data stays terminated. A value longer than 1023 bytes makes the
  // query fail and reads as REG_NONE.
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  if (RegQueryValueExA(key, name, nullptr, &s.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
    // Drops one closing null if the data has it: "100" stored with its null is 4 bytes and gives 3
    // characters. Testing size first keeps empty data from being indexed at -1.
    s.text.assign(data, size && data[size - 1] == 0 ? size - 1 : size);
  } else {
    // A failed query may still have filled in the type, for example when the data is too long, so
    // it is put back to REG_NONE.
    s.type = REG_NONE;
  }
  RegCloseKey(key);
  return s;
}

// Writes raw bytes of a chosen type, creating the key if needed, so a test can plant values of a
// kind the program itself does not write. Call it before Start, as the settings are read during
// the first show.
void Store(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Keldora\\Setting", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void StoreText(const char* name, const std::string& text) {
  // The terminating null belongs to REG_SZ data, hence the one added to the size.
  Store(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

HGLOBAL MakeDrop(const std::vector<std::string>& paths) { return probe::makeDrop(paths); }

// Each test gets a new application, reset globals and an empty "Keldora" key in the current user's
// real registry. A test plants its settings first, then calls Start, then acts on the window. As
// the key is shared and deleted, these tests must not run side by side, and settings the user has
// there are lost.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Also done in TearDown; repeated here because a run that broke off may have left its key
    // behind.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
    // These are globals of the program, so values from the test before would otherwise carry over.
    ExeDir.clear();
    LastDir.clear();
    ArchiveBase.clear();
    ExtractArchive.clear();
    ExtractDest.clear();
    PackToExit = OpenDir = PackOpenDir = CompWin = false;
    // One test points this at a deleted key; every test starts from the usual root again.
    SettingsRoot = HKEY_CURRENT_USER;
    app = std::make_unique<TApplication>();
    app->Initialize();
    // The title becomes the caption of the error boxes, which the bad value tests compare.
    app->SetTitle("Brennix File Packer");
    // The list of files must come from what the test passes to Start and from nothing else.
    app->Params.clear();
  }
  void TearDown() override {
    // The fixture deletes no form itself. Its pointers are cleared once the application is gone,
    // so the next test cannot meet a form of this one.
    app.reset();
    frmMain = nullptr;
    frmExt = nullptr;
    frmVersion = nullptr;
    main = nullptr;
    // Releases the simulated Ctrl key in case a test ended while it was held.
    SetCtrlDown(false);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Keldora");
  }
  // Start-up as the program block does it, up to the first show.
  void Start(std::vector<std::string> params = {}, bool extractionGoesAhead = false,
             const std::string& programFile = "") {
    // In place before the first show, which lists these paths and extracts the archives among
    // them.
    app->Params = std::move(params);
    app->CreateForm(main);
    frmMain = main;
    // Both settings go in between creation and show: the first show already asks for the program's
    // file name and may start extractions.
    main->programFile = programFile;
    main->extractionGoesAhead = extractionGoesAhead;
    // The other forms must exist before Show, because an archive among the arguments can open
    // frmExt during it.
    app->CreateForm(frmExt);
    app->CreateForm(frmVersion);
    main->Show();
    app->ProcessMessages();
  }
  RECT ListRectInClient() {
    RECT r;
    GetWindowRect(main->lstFile->Handle(), &r);
    // Converts the rectangle as its two corner points, hence the count of 2.
    MapWindowPoints(nullptr, main->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  std::string StatusText() {
    char text[512] = {};
    // Asks the status bar window itself, so the text is what is displayed and not just what the
    // component remembers.
    SendMessageA(main->stbMSG->Handle(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    return text;
  }
  bool Grayed(TMenuItem* item) {
    // Looked up by command, which also finds items inside submenus. An unknown command returns all
    // bits set and would count as grayed.
    return GetMenuState(main->mnuMain->Handle(), item->Command(), MF_BYCOMMAND) & MF_GRAYED;
  }
  // Checks the popup items through their components and the menu bar items and the button through
  // the real windows. This is not the opposite of ListCommandsDisabled: in a mixed state both are
  // false, so a command left behind fails either check.
  bool ListCommandsEnabled() {
    return main->popDelete->Enabled() && main->popAllClear->Enabled() && !Grayed(main->mnuItemDelete) &&
           !Grayed(main->mnuAllClear) && !Grayed(main->mnuComp) && IsWindowEnabled(main->cmdPack->Handle());
  }
  bool ListCommandsDisabled() {
    return !main->popDelete->Enabled() && !main->popAllClear->Enabled() && Grayed(main->mnuItemDelete) &&
           Grayed(main->mnuAllClear) && Grayed(main->mnuComp) && !IsWindowEnabled(main->cmdPack->Handle());
  }
  void Drop(const std::vector<std::string>& paths) {
    // Sent, not posted: the drop has been handled, extractions included, when this returns.
    SendMessageA(main->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
  }
  // Closing also writes the settings, so checks of the stored values come after this call.
  void CloseAndCheckTerminated() {
    main->Close();
    EXPECT_TRUE(app->Terminated());
  }

  std::unique_ptr<TApplication> app;
  // The same form as frmMain, typed so that its recordings can be reached.
  TestMain* main = nullptr;
};

TEST_F(MainWindowTest, FirstRunWithoutArgumentsOrSettings) {
  Start();
  RECT w;
  GetWindowRect(main->Handle(), &w);
  EXPECT_EQ(w.left, 100);
  EXPECT_EQ(w.top, 100);
  EXPECT_EQ(w.right - w.left, 400);
  EXPECT_EQ(w.bottom - w.top, 300);
  RECT l = ListRectInClient();
  EXPECT_EQ(l.left, 5);
  EXPECT_EQ(l.top, 5);
  // The list follows the window at a fixed distance: 400 - 18 = 382 wide and 300 - 122 = 178 high.
  // The later size checks rest on the same two differences.
  EXPECT_EQ(l.right - l.left, 382);
  EXPECT_EQ(l.bottom - l.top, 178);
  EXPECT_EQ(main->lstFile->Count(), 0);
  LOGFONTA lf{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(main->lstFile->Handle(), WM_GETFONT, 0, 0)), sizeof lf, &lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  // A negative height asks for the height of the characters, not of the whole cell.
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(SendMessageA(main->lstFile->Handle(), LB_GETITEMHEIGHT, 0, 0), 13);
  EXPECT_TRUE(ListCommandsDisabled());
  EXPECT_EQ(StatusText(), kStatus);
  EXPECT_EQ(LastDir, "C:\\");
  EXPECT_EQ(main->dlgSave->InitialDir, "C:\\");
  EXPECT_TRUE(main->optSFX->Checked());
  EXPECT_FALSE(main->optLZH->Checked());
  EXPECT_FALSE(PackToExit || OpenDir || PackOpenDir || CompWin);
  EXPECT_TRUE(GetWindowLongA(main->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // The help file of the program's folder, through the shell.
  std::string exe = TApplication::ExeName();
  // Cut before the last backslash, so the folder has none at its end; a drive root is the
  // exception tested further down.
  std::string dir = exe.substr(0, exe.find_last_of('\\'));
  ASSERT_EQ(main->launches.size(), 1u);
  EXPECT_EQ(main->launches[0].file, dir + "\\Keldora.hlp");
  EXPECT_EQ(main->launches[0].parameters, "");
  EXPECT_EQ(main->launches[0].directory, dir);
  EXPECT_EQ(main->launches[0].show, SW_SHOW);
  EXPECT_EQ(GetForegroundWindow(), main->Handle());
  // The key exists from the first show on, its values only after the close.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Keldora", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ReadStored("FormTop").type, static_cast<DWORD>(REG_NONE));

  CloseAndCheckTerminated();
  // In the order of kValueNames. The eighth, FirstOpen, is "0" although the help was opened in
  // this run: it is switched off for the next start.
  const char* expected[] = {"100", "100", "400", "300", "C:\\", "1", "0", "0", "0", "0", "0", "0"};
  for (int i = 0; i < 12; ++i) {
    Stored s = ReadStored(kValueNames[i]);
    // Numbers and switches are stored as text too.
    EXPECT_EQ(s.type, static_cast<DWORD>(REG_SZ)) << kValueNames[i];
    EXPECT_EQ(s.text, expected[i]) << kValueNames[i];
  }
}

TEST_F(MainWindowTest, MenusCaptionsAndHintsAreTheWindowsOwn) {
  Start();
  // Reads a menu by position from the system, not from the components. A separator is entered as
  // "-" and skips the caption query.
  auto texts = [](HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[256] = {};
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE;
      GetMenuItemInfoA(menu, i, TRUE, &info);
      if (info.fType & MFT_SEPARATOR) {
        out.push_back("-");
        continue;
      }
      GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
      out.push_back(text);
    }
    return out;
  };
  HMENU bar = GetMenu(main->Handle());
  EXPECT_EQ(texts(bar), (std::vector<std::string>{"ﾌｧｲﾙ(&F)", "表示(&V)", "ﾂｰﾙ(&T)", "ﾍﾙﾌﾟ(&H)"}));
  // The part after the tab is the shortcut column of the menu; it belongs to the caption and so is
  // compared with it.
  EXPECT_EQ(texts(GetSubMenu(bar, 0)),
            (std::vector<std::string>{"書庫作成(&P)\tCtrl+P", "-", "選択ｱｲﾃﾑ削除(&D)\tCtrl+D", "ﾘｽﾄをｸﾘｱ(&A)\tCtrl+A",
                                      "-", "終了(&Q)\tCtrl+Q"}));
  EXPECT_EQ(texts(GetSubMenu(bar, 1)), (std::vector<std::string>{"ｿｰﾄ(&S)\tCtrl+S"}));
  EXPECT_EQ(texts(GetSubMenu(bar, 2)),
            (std::vector<std::string>{"圧縮後即終了", "圧縮後ﾃﾞｨﾚｸﾄﾘをｵｰﾌﾟﾝ", "解凍後ﾃﾞｨﾚｸﾄﾘをｵｰﾌﾟﾝ",
                                      "圧縮率最大(Win32専用)", "-", "ﾃﾞｽｸﾄｯﾌﾟへ登録", "送るﾒﾆｭｰへ登録",
                                      "ｽﾀｰﾄﾒﾆｭｰへ登録", "-", "圧縮ﾌｧｲﾙを関連づける"}));
  EXPECT_EQ(texts(GetSubMenu(bar, 3)),
            (std::vector<std::string>{"目次(&C)\tCtrl+R", "-", "Keldoraﾊﾞｰｼﾞｮﾝ情報(&V)\tCtrl+V", "-",
                                      "UnLha32.dll のﾊﾞｰｼﾞｮﾝ", "UnZip32.dll のﾊﾞｰｼﾞｮﾝ"}));
  std::vector<std::string> popup;
  // The popup is read through its items, which needs no open menu on the screen.
  for (int i = 0; i < main->popList->Items()->Count(); ++i) popup.push_back(main->popList->Items()->Items(i)->Caption());
  EXPECT_EQ(popup, (std::vector<std::string>{"選択ｱｲﾃﾑ削除", "ﾘｽﾄをｸﾘｱ", "-", "ｿｰﾄ"}));

  char text[128] = {};
  GetWindowTextA(main->cmdPack->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "作成");
  GetWindowTextA(main->cmdExit->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "終了");
  GetWindowTextA(main->optSFX->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "SFX  ( 自己解凍書庫 ）");
  GetWindowTextA(main->optLZH->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "LZH  ( 通常圧縮 )");

  // Exactly three controls show hints, as tooltips.
  HWND tips = app->HintWindow();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 3);
  auto hintOf = [&](TWinControl* c) {
    char buffer[256] = {};
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    // The tooltip window finds a tool by the pair of parent window and identifier, here the
    // control's own handle. Both must match the registration or the text stays empty.
    info.hwnd = GetParent(c->Handle());
    info.uId = reinterpret_cast<UINT_PTR>(c->Handle());
    info.lpszText = buffer;
    SendMessageA(tips, TTM_GETTEXTA, sizeof buffer, reinterpret_cast<LPARAM>(&info));
    return std::string(buffer);
  };
  EXPECT_EQ(hintOf(main->lstFile), "右クリックでﾒﾆｭｰを表示");
  EXPECT_EQ(hintOf(main->cmdPack), "圧縮書庫を作成");
  EXPECT_EQ(hintOf(main->cmdExit), "Keldora を終了");
}

TEST_F(MainWindowTest, PaintsNavyWithAnEtchedRuleUnderTheMenu) {
  Start();
  RECT c;
  GetClientRect(main->Handle(), &c);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and one made
  // from it would lose the colours.
  HBITMAP bmp = CreateCompatibleBitmap(screen, c.right, c.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The window draws itself into the bitmap, so other windows lying over it cannot spoil the
  // pixels.
  SendMessageA(main->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
  // The rule is two rows, a black one at 0 running to the right edge and a white one at 1; the
  // navy background begins below it.
  EXPECT_EQ(GetPixel(mem, 50, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mem, c.right - 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mem, 50, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 2, 3), RGB(0, 0, 128));
  // The bitmap has to be taken out of the context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

TEST_F(MainWindowTest, ProgramInADriveRootGivesTheRootAsItsFolder) {
  Start({}, false, "C:\\keldora.exe");
  // The root keeps its backslash, since "C:" alone would mean the current folder of that drive.
  // The help file name is joined with another one, which gives the doubled backslash expected
  // below.
  EXPECT_EQ(ExeDir, "C:\\");
  ASSERT_EQ(main->launches.size(), 1u);
  EXPECT_EQ(main->launches[0].file, "C:\\\\Keldora.hlp");
  EXPECT_EQ(main->launches[0].directory, "C:\\");
}

TEST_F(MainWindowTest, StoredSettingsAreAppliedAndWrittenBack) {
  StoreText("FormTop", "50");
  StoreText("FormLeft", "-4");
  StoreText("FormWidth", "500");
  // The dollar sign marks a hexadecimal number: 1 * 256 + 9 * 16 = 400. It is written back in
  // decimal.
  StoreText("FormHeight", "$190");  // 400
  // Both kinds are stored as chosen, which the window cannot show; LZH wins, and the close writes
  // SFX back as "0".
  StoreText("SFX", "1");
  StoreText("LZH", "1");
  // Switches are read leniently, unlike the window's position and size: text that is no number
  // gives the default, and any number but zero, like the "2" of OpenDir, means on and is written
  // back as "1".
  StoreText("FirstOpen", "abc");
  StoreText("PackToExit", "yes");
  StoreText("OpenDir", "2");
  Store("InitDir", REG_EXPAND_SZ, "%TEMP%\\out", 12);
  Start();
  RECT w;
  GetWindowRect(main->Handle(), &w);
  EXPECT_EQ(w.left, -4);
  EXPECT_EQ(w.top, 50);
  EXPECT_EQ(w.right - w.left, 500);
  EXPECT_EQ(w.bottom - w.top, 400);
  RECT l = ListRectInClient();
  EXPECT_EQ(l.right - l.left, 482);
  EXPECT_EQ(l.bottom - l.top, 278);
  EXPECT_FALSE(main->optSFX->Checked());
  EXPECT_TRUE(main->optLZH->Checked());
  EXPECT_EQ(main->launches.size(), 1u);  // FirstOpen "abc" reads as its default, on
  EXPECT_FALSE(PackToExit);
  EXPECT_TRUE(OpenDir);
  EXPECT_TRUE(main->mnuOpenDir->Checked());
  EXPECT_FALSE(main->mnuPackToExit->Checked());
  // The variable is kept as text, not expanded, and the close stores it again as plain REG_SZ.
  EXPECT_EQ(LastDir, "%TEMP%\\out");
  CloseAndCheckTerminated();
  EXPECT_EQ(ReadStored("FormLeft").text, "-4");
  EXPECT_EQ(ReadStored("FormHeight").text, "400");
  EXPECT_EQ(ReadStored("SFX").text, "0");
  EXPECT_EQ(ReadStored("LZH").text, "1");
  EXPECT_EQ(ReadStored("FirstOpen").text, "0");
  EXPECT_EQ(ReadStored("PackToExit").text, "0");
  EXPECT_EQ(ReadStored("OpenDir").text, "1");
  EXPECT_EQ(ReadStored("InitDir").text, "%TEMP%\\out");
  EXPECT_EQ(ReadStored("InitDir").type, static_cast<DWORD>(REG_SZ));
}

// SFX is the default for missing values only; two stored zeros are respected and survive the
// close.
TEST_F(MainWindowTest, NeitherKindStoredSelectsNeither) {
  StoreText("SFX", "0");
  StoreText("LZH", "0");
  StoreText("FirstOpen", "0");
  Start();
  EXPECT_FALSE(main->optSFX->Checked());
  EXPECT_FALSE(main->optLZH->Checked());
  EXPECT_TRUE(main->launches.empty());
  CloseAndCheckTerminated();
  EXPECT_EQ(ReadStored("SFX").text, "0");
  EXPECT_EQ(ReadStored("LZH").text, "0");
}

TEST_F(MainWindowTest, ToolsSwitchFollowsItsCheckMark) {
  Start();
  struct Switch {
    TMenuItem* item;
    bool* flag;
    const char* value;
  } switches[] = {{main->mnuPackToExit, &PackToExit, "PackToExit"},
                  {main->mnuPackOpenDir, &PackOpenDir, "PackOpenDir"},
                  {main->mnuOpenDir, &OpenDir, "OpenDir"},
                  {main->mnuCompWin32, &CompWin, "CompWin"}};
  for (auto& s : switches) {
    // Posted as the menu would send it, so the command passes through the message loop to the
    // item.
    PostMessageA(main->Handle(), WM_COMMAND, s.item->Command(), 0);
    app->ProcessMessages();
    EXPECT_TRUE(s.item->Checked()) << s.value;
    EXPECT_TRUE(*s.flag) << s.value;
    EXPECT_FALSE(GetMenuState(main->mnuMain->Handle(), s.item->Command(), MF_BYCOMMAND) & MF_GRAYED);
    // The component's check mark and the one in the real menu could part, so both are checked.
    EXPECT_TRUE(GetMenuState(main->mnuMain->Handle(), s.item->Command(), MF_BYCOMMAND) & MF_CHECKED);
  }
  main->mnuCompWin32->Click();  // twice: back as it was
  EXPECT_FALSE(main->mnuCompWin32->Checked());
  EXPECT_FALSE(CompWin);
  // The second click switches it off again, so that the stored values below show two switches on
  // and two off.
  main->mnuPackToExit->Click();
  CloseAndCheckTerminated();
  EXPECT_EQ(ReadStored("PackToExit").text, "0");
  EXPECT_EQ(ReadStored("PackOpenDir").text, "1");
  EXPECT_EQ(ReadStored("OpenDir").text, "1");
  EXPECT_EQ(ReadStored("CompWin").text, "0");
}

// ---- a bad stored value stops the first show ----------------------------------------

struct BadValue {
  const char* name;
  DWORD type;
  // The exact bytes to store, including a closing null where there is one.
  std::string data;
  const char* error;
};

// Runs the test below once for each bad value, on the same fresh fixture as the other tests.
class BadStoredValue : public MainWindowTest, public testing::WithParamInterface<BadValue> {};

TEST_P(BadStoredValue, IsReportedAndTheRestOfTheFirstShowIsSkipped) {
  const BadValue& bad = GetParam();
  // A good value, so the window's top is read without error when another value is the bad one. In
  // the FormTop case the next line overwrites it.
  StoreText("FormTop", "60");
  Store(bad.name, bad.type, bad.data.data(), static_cast<DWORD>(bad.data.size()));
  std::vector<SeenBox> boxes;
  {
    // The watch must be alive during Start, because the error box appears inside the first show,
    // and the boxes are copied out before it ends.
    MessageBoxWatch watch;
    // An ordinary file and an archive are passed to show that neither is listed nor extracted once
    // the show has stopped.
    Start({"C:\\in.txt", "C:\\a.lzh"});
    boxes = watch.Boxes();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Brennix File Packer");
  EXPECT_EQ(boxes[0].text, bad.error);
  EXPECT_TRUE(boxes[0].errorIcon);
  // The rule lines and the program folder were done before the settings.
  EXPECT_FALSE(ExeDir.empty());
  EXPECT_EQ(main->shp1->Width(), main->Width());
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
  EXPECT_EQ(main->lstFile->Count(), 0);
  EXPECT_TRUE(main->extractions.empty());
  EXPECT_EQ(StatusText(), "");
  EXPECT_TRUE(main->launches.empty());
  EXPECT_FALSE(GetWindowLongA(main->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // Enabled although the list is empty: the step that would disable them comes after the settings
  // and was not reached.
  EXPECT_TRUE(ListCommandsEnabled());
  EXPECT_FALSE(main->mnuPackToExit->Checked());
  // The next close writes every value anew, the bad one repaired.
  CloseAndCheckTerminated();
  // The close does not skip values that failed to load, so one close is enough to make the next
  // start work.
  for (const char* name : kValueNames) EXPECT_EQ(ReadStored(name).type, static_cast<DWORD>(REG_SZ)) << name;
  EXPECT_TRUE(IsWholeNumber(ReadStored("FormTop").text));
  EXPECT_TRUE(IsWholeNumber(ReadStored("FormWidth").text));
  EXPECT_TRUE(IsWholeNumber(ReadStored("FormHeight").text));
}

// A fitting height, so the case fails for its type and not for its number.
const DWORD kDword = 300;
// The lengths are given because a string built from the bare literal would end at its null. " 12x"
// with its null is 5 bytes. Text that is no number and data of the wrong type lead to different
// messages.
INSTANTIATE_TEST_SUITE_P(
    Values, BadStoredValue,
    testing::Values(BadValue{"FormTop", REG_SZ, std::string("abc\0", 4), "'abc' は数値ではありません."},
                    BadValue{"FormWidth", REG_SZ, std::string("\0", 1), "'' は数値ではありません."},
                    BadValue{"FormLeft", REG_SZ, std::string(" 12x\0", 5), "' 12x' は数値ではありません."},
                    BadValue{"FormHeight", REG_DWORD, std::string(reinterpret_cast<const char*>(&kDword), 4),
                             "'FormHeight' のデータ型が不正です."},
                    BadValue{"PackToExit", REG_BINARY, std::string("\x01", 1), "'PackToExit' のデータ型が不正です."}));

}  // namespace

namespace {

// ---- arguments and drops -----------------------------------------------------------

TEST_F(MainWindowTest, ArgumentsAreListedBeforeTheirExtraction) {
  // Four of the nine count as archives: the last extension decides, in any case, so "a.lzh.txt",
  // "a.lz" and a file inside "dir.zip" do not. In code page 932 the second byte of 表 equals the
  // backslash, which a bytewise search for separators would trip over.
  std::vector<std::string> args = {"C:\\a.Lzh",      "C:\\b.txt", "C:\\A.zIp",    "C:\\a.lzh.txt",
                                   "C:\\a.lz",       "C:\\noext", "C:\\data.lzh", "C:\\表\\x.zip",
                                   "C:\\dir.zip\\f"};
  Start(args);
  EXPECT_EQ(main->lstFile->Items(), args);
  ASSERT_EQ(main->extractions.size(), 4u);
  EXPECT_EQ(main->extractions[0].kind, "lzh");
  EXPECT_EQ(main->extractions[0].archive, "C:\\a.Lzh");
  // The archive itself is already in the list, but the arguments after it are not. "A.zIp", the
  // third argument, accordingly sees 3.
  EXPECT_EQ(main->extractions[0].listed, 1);
  EXPECT_EQ(main->extractions[1].kind, "zip");
  EXPECT_EQ(main->extractions[1].archive, "C:\\A.zIp");
  EXPECT_EQ(main->extractions[1].listed, 3);
  EXPECT_EQ(main->extractions[2].archive, "C:\\data.lzh");  // the name decides, file or folder
  EXPECT_EQ(main->extractions[3].archive, "C:\\表\\x.zip");
  // The global keeps the archive handled last.
  EXPECT_EQ(ExtractArchive, "C:\\表\\x.zip");
  EXPECT_TRUE(ListCommandsEnabled());
}

TEST_F(MainWindowTest, FirstExtractionThatGoesAheadEndsTheProgramAndLaterDialogsCloseAtOnce) {
  // The first request finds the program running and closes it; the second finds it terminated,
  // opens the real dialog and gets mrCancel back at once.
  Start({"C:\\one.lzh", "C:\\two.zip"}, /*extractionGoesAhead=*/true);
  ASSERT_EQ(main->extractions.size(), 2u);
  EXPECT_FALSE(main->extractions[0].dialogCancelledAtOnce);
  EXPECT_TRUE(main->extractions[1].dialogCancelledAtOnce);
  EXPECT_TRUE(app->Terminated());
  EXPECT_EQ(main->lstFile->Count(), 2);
  // The close wrote the settings; the rest of the first show still ran, help file included.
  EXPECT_EQ(ReadStored("FirstOpen").text, "0");
  EXPECT_EQ(main->launches.size(), 1u);
  EXPECT_EQ(StatusText(), kStatus);
}

TEST_F(MainWindowTest, DroppedPathsAreListedAfterTheirExtraction) {
  Start();
  // 3 + 150 + 1 + 150 + 4 = 308 bytes, longer than both 255 and MAX_PATH.
  std::string longPath = "C:\\" + std::string(150, 'd') + "\\" + std::string(150, 'f') + ".txt";
  Drop({"C:\\x.txt", "C:\\p.LZH", "C:\\x.txt", longPath, "D:\\"});
  std::vector<std::string> expected = {"C:\\x.txt", "C:\\p.LZH", "C:\\x.txt", longPath, "D:\\"};
  EXPECT_EQ(main->lstFile->Items(), expected);
  ASSERT_EQ(main->extractions.size(), 1u);
  EXPECT_EQ(main->extractions[0].archive, "C:\\p.LZH");
  // Only "C:\x.txt" was in the list at this point. For an argument the archive would have been
  // counted too, giving 2.
  EXPECT_EQ(main->extractions[0].listed, 1);
  EXPECT_EQ(main->lstFile->Item(3).size(), longPath.size());  // taken whole, not cut at 255 bytes
  EXPECT_TRUE(ListCommandsEnabled());
  EXPECT_EQ(GetForegroundWindow(), main->Handle());
}

TEST_F(MainWindowTest, DeletingKeepsTheOthersInOrderAndTheStatusLine) {
  Start();
  Drop({"C:\\1", "C:\\2", "C:\\3", "C:\\4"});
  main->stbMSG->SetSimpleText("Packing : x");
  // Two neighbours are selected: deleting the first moves the second up, so a loop that steps
  // forward without allowing for it would leave one behind.
  main->lstFile->SetSelected(1, true);
  main->lstFile->SetSelected(2, true);
  main->popDelete->Click();
  EXPECT_EQ(main->lstFile->Items(), (std::vector<std::string>{"C:\\1", "C:\\4"}));
  // Deleting leaves the status line alone, whereas clearing the list resets it.
  EXPECT_EQ(StatusText(), "Packing : x");
  main->mnuItemDelete->Click();  // nothing selected: nothing changes
  EXPECT_EQ(main->lstFile->Count(), 2);
  main->lstFile->SetSelected(0, true);
  main->lstFile->SetSelected(1, true);
  main->mnuItemDelete->Click();
  EXPECT_EQ(main->lstFile->Count(), 0);
  EXPECT_TRUE(ListCommandsDisabled());
}

TEST_F(MainWindowTest, ClearingEmptiesTheListAndResetsTheStatusLine) {
  Start();
  Drop({"C:\\1", "C:\\2"});
  main->stbMSG->SetSimpleText("User Cancel");
  main->popAllClear->Click();
  EXPECT_EQ(main->lstFile->Count(), 0);
  EXPECT_EQ(StatusText(), kStatus);
  EXPECT_TRUE(ListCommandsDisabled());
}

TEST_F(MainWindowTest, SortingFromThePopupChecksBothItems) {
  Start();
  Drop({"C:\\b", "C:\\C", "C:\\a"});
  main->popSort->Click();
  EXPECT_TRUE(main->popSort->Checked());
  EXPECT_TRUE(main->mnuSort->Checked());
  // Upper and lower case are ignored; by byte value "C:\C" would come first.
  EXPECT_EQ(main->lstFile->Items(), (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\C"}));
  // While sorting is on, a new entry goes to its sorted place, here between "C:\b" and "C:\C".
  Drop({"C:\\B0"});
  EXPECT_EQ(main->lstFile->Item(2), "C:\\B0");
  main->mnuSort->Click();
  EXPECT_FALSE(main->popSort->Checked());
  EXPECT_FALSE(main->mnuSort->Checked());
  Drop({"C:\\0"});
  // Switching sorting off keeps the present order and appends what follows: "C:\0" would sort
  // first but stands last.
  EXPECT_EQ(main->lstFile->Items(), (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\B0", "C:\\C", "C:\\0"}));
}

TEST_F(MainWindowTest, ShortcutOfADisabledItemDoesNothing) {
  Start();
  main->lstFile->SetFocus();
  main->stbMSG->SetSimpleText("kept");
  auto press = [&](char key) {
    // A posted key message does not change the state of the keyboard, so Ctrl is marked as held
    // separately, and stays so until the message has been handled.
    SetCtrlDown(true);
    PostMessageA(main->lstFile->Handle(), WM_KEYDOWN, key, 1);
    app->ProcessMessages();
    SetCtrlDown(false);
  };
  press('A');  // "ﾘｽﾄをｸﾘｱ" is disabled with an empty list
  EXPECT_EQ(StatusText(), "kept");
  Drop({"C:\\1"});
  main->lstFile->SetFocus();
  press('A');
  EXPECT_EQ(StatusText(), kStatus);
  EXPECT_EQ(main->lstFile->Count(), 0);
  press('S');  // sorting is always available
  EXPECT_TRUE(main->mnuSort->Checked());
}

// Runs `f` while the save dialog that packing opens is answered with Cancel (again and
// again, until it is gone: an answer given while it still sets itself up can be lost).
template <class F>
void CancellingTheSaveDialog(F f) {
  std::atomic<bool> done{false};
  // A second thread is needed because f does not return while the modal dialog is open.
  std::thread cancel([&] {
    while (!done) {
      // Found by the system's dialog class and the title, so the title here must match the one the
      // program gives its save dialog.
      if (HWND d = FindWindowA("#32770", "Compress File")) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
      Sleep(200);
    }
  });
  f();
  // Set after f has returned. The thread sees it within about 200 ms, and the join keeps the flag
  // alive until then.
  done = true;
  cancel.join();
}

TEST_F(MainWindowTest, CreateCommandWithQuitAfterPackingClosesTheProgram) {
  StoreText("PackToExit", "1");
  StoreText("FirstOpen", "0");
  Start();
  // PackToExit is on, yet the program must keep running, as there was nothing to pack.
  main->cmdPack->Click();  // an empty list: only the command states are refreshed
  EXPECT_FALSE(app->Terminated());
  Drop({"C:\\1"});
  // Quitting follows the create command even when its save dialog is cancelled, so the test needs
  // no archive to be made.
  CancellingTheSaveDialog([&] { main->mnuComp->Click(); });
  EXPECT_TRUE(app->Terminated());
  EXPECT_EQ(ReadStored("PackToExit").text, "1");
}

TEST_F(MainWindowTest, EnterPressesTheCreateButton) {
  StoreText("PackToExit", "1");
  Start();
  Drop({"C:\\1"});
  main->lstFile->SetFocus();
  PostMessageA(main->lstFile->Handle(), WM_KEYDOWN, VK_RETURN, 1);
  // The posted Enter is handled in here, so the dialog opens while the cancelling thread is
  // already running.
  CancellingTheSaveDialog([&] { app->ProcessMessages(); });
  EXPECT_TRUE(app->Terminated());  // the create command ran, and quit after packing
}

TEST_F(MainWindowTest, AboutDialogIsShownModallyAndClosedWithEnter) {
  Start();
  bool wasModal = false;
  // Click does not return until the dialog closes, so the checks have to run from inside the modal
  // loop, by way of a timer.
  TTimer timer(nullptr);
  timer.SetInterval(50);
  timer.SetOnTimer([&](TObject*) {
    // Switched off first, so that the checks and the Enter key happen once.
    timer.SetEnabled(false);
    // A modal dialog shows itself by the disabled main window behind it.
    wasModal = IsWindowVisible(frmVersion->Handle()) && !IsWindowEnabled(main->Handle());
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
  });
  main->Version1->Click();
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(IsWindowVisible(frmVersion->Handle()));
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
}

TEST_F(MainWindowTest, AnimateWindow1MinimizesFromTheWindowAndRestoresToIt) {
  Start();
  ASSERT_NE(main->AnimateWindow1, nullptr);
  EXPECT_TRUE(main->AnimateWindow1->OwnsAppProc());
  EXPECT_FALSE(main->AnimateWindow1->OnMinimize);
  EXPECT_FALSE(main->AnimateWindow1->OnRestore);
  RECT form;
  GetWindowRect(main->Handle(), &form);
  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The application's own window is the one that goes down as an icon, not the form that got the
  // command.
  ASSERT_TRUE(IsIconic(app->Handle()));
  // The application window was laid over the window's top edge before it went down.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(app->Handle(), &placement);
  const RECT& n = placement.rcNormalPosition;
  EXPECT_EQ(n.left, form.left);
  EXPECT_EQ(n.top, form.top);
  EXPECT_EQ(n.right, form.right);
  // Top and bottom are equal: the application window is as wide as the form but has no height.
  EXPECT_EQ(n.bottom, form.top);
  SendMessageA(app->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(app->Handle()));
  RECT r;
  GetWindowRect(app->Handle(), &r);
  // After the restore it is an empty rectangle at the corner of the screen again.
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
}

TEST_F(MainWindowTest, WindowKeepsItsMinimumSize) {
  // Both stored sizes lie below the minimum of 350 by 250 and are raised to it.
  StoreText("FormWidth", "200");
  StoreText("FormHeight", "100");
  Start();
  EXPECT_EQ(main->Width(), 350);
  EXPECT_EQ(main->Height(), 250);
  MINMAXINFO info{};
  // Arbitrary numbers, to show that the window's handler changes the minimum and leaves the other
  // fields alone.
  info.ptMaxTrackSize = POINT{1234, 987};
  SendMessageA(main->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 350);
  EXPECT_EQ(info.ptMinTrackSize.y, 250);
  EXPECT_EQ(info.ptMaxTrackSize.x, 1234);  // the rest as the system filled it in
  SetWindowPos(main->Handle(), nullptr, 0, 0, 600, 450, SWP_NOMOVE | SWP_NOZORDER);
  RECT l = ListRectInClient();
  EXPECT_EQ(l.right - l.left, 582);
  EXPECT_EQ(l.bottom - l.top, 328);
  SetWindowPos(main->Handle(), nullptr, 0, 0, 350, 250, SWP_NOMOVE | SWP_NOZORDER);
  // At the minimum the list still has 350 - 18 = 332 by 250 - 122 = 128.
  l = ListRectInClient();
  EXPECT_EQ(l.right - l.left, 332);
  EXPECT_EQ(l.bottom - l.top, 128);
  EXPECT_EQ(main->shp1->Width(), 350);
  LONG style = GetWindowLongA(main->Handle(), GWL_STYLE);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_THICKFRAME);
}

TEST_F(MainWindowTest, WithoutAKeyOfItsOwnTheProgramRunsOnDefaultsSilently) {
  // A root that was deleted while open takes no key below it.
  HKEY gone;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "KeldoraGone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone, nullptr),
            ERROR_SUCCESS);
  // The open handle outlives the deletion, but the system refuses to create subkeys through it.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "KeldoraGone"), ERROR_SUCCESS);
  SettingsRoot = gone;
  std::vector<SeenBox> boxes;
  {
    MessageBoxWatch watch;
    Start();
    CloseAndCheckTerminated();
    // Pumped inside the watch, so a box raised by a late message would be recorded too.
    app->ProcessMessages();
    boxes = watch.Boxes();
  }
  RegCloseKey(gone);
  SettingsRoot = HKEY_CURRENT_USER;
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(main->Width(), 400);
  HKEY key;
  // None of the places where a fallback might have written has a key, "Setting" directly below the
  // root included.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "KeldoraGone", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Keldora", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Setting", 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(MainWindowTest, FailedWriteIsShownAndTheWindowStillCloses) {
  // A volatile key cannot take the lasting subkey "Setting".
  HKEY key;
  // The system refuses a lasting subkey below a volatile key, so opening "Keldora" works and the
  // write at the close fails.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Keldora", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  Start();
  std::vector<SeenBox> boxes;
  {
    MessageBoxWatch watch;
    // Posted so that the close runs from the message loop, as for a user; the pump ends when the
    // program counts as terminated despite the error.
    PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return app->Terminated(); }));
    boxes = watch.Boxes();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "キー Setting の作成に失敗しました.");
  EXPECT_TRUE(boxes[0].errorIcon);
}

}  // namespace
