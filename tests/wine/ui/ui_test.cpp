// The form class library through real windows, the real message loop and the registry.
#include <objbase.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/wine/ui/message_box_watch.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/folder_controls.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "ui/menus.h"
#include "ui/registry.h"
#include "ui/timer.h"

namespace {

using namespace ui;

// Gives each test an application with a visible main form and a second form that stays hidden
// until a test shows it. Tests drive them by posting or sending window messages, as user input
// would.
class UiTest : public testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TApplication>();
    app->Initialize();
    app->SetTitle("Brennix File Packer");
    // main is created before dialog, and the tests count on its closing to terminate the
    // application.
    app->CreateForm(main);
    app->CreateForm(dialog);
    main->SetBounds(100, 100, 300, 200);
    main->Show();
  }
  void TearDown() override {
    app.reset();
    // The keyboard state belongs to the thread and outlives the test, so a Ctrl left down by an
    // early return would leak into the next one.
    SetCtrlDown(false);
  }

  struct TestForm : TForm {
    explicit TestForm(TComponent* owner) : TForm(owner, "TTestForm") {}
  };

  std::unique_ptr<TApplication> app;
  TestForm* main = nullptr;
  TestForm* dialog = nullptr;
};

// The order is the point here: the application is already terminated when ShowModal is called, so
// the dialog must return without waiting for anyone.
TEST_F(UiTest, ModalDialogAfterTheCloseRequestClosesAtOnceAsCancelled) {
  int shown = 0, closed = 0;
  dialog->OnShow = [&](TObject*) { ++shown; };
  dialog->OnClose = [&](TObject*, TCloseAction&) { ++closed; };
  main->Close();
  ASSERT_TRUE(app->Terminated());
  DWORD start = GetTickCount();
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  // A generous limit: it only separates returning at once from waiting for an answer.
  EXPECT_LT(GetTickCount() - start, 2000u);
  // Its show handler still ran (a dialog resets its outcome there), and it is hidden again.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(IsWindowVisible(dialog->Handle()));
  // A modal dialog disables the other form while it is open, so the main form must be usable again
  // afterwards.
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
}

TEST_F(UiTest, CloseRequestWhileADialogIsOpenEndsTheDialogAndThenTheLoop) {
  TTimer timer(nullptr);
  // Leaves the dialog time to open. The timer then fires inside the dialog's own message loop.
  timer.SetInterval(100);
  bool fired = false;
  timer.SetOnTimer([&](TObject*) {
    // Switched off first, so the close request is posted only once.
    timer.SetEnabled(false);
    fired = true;
    // Posted, so the timer handler has returned before the form deals with the request.
    PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
  });
  bool afterModal = false;
  // Belongs to no menu; its command number alone is enough for the main form to find its handler.
  TMenuItem opener(nullptr);
  opener.OnClick = [&](TObject*) {
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    // The handler that opened the dialog runs on to its end.
    afterModal = true;
  };
  // Waits in the queue until Run starts to handle messages.
  PostMessageA(main->Handle(), WM_COMMAND, opener.Command(), 0);
  app->Run();  // returns once the main form has closed
  EXPECT_TRUE(fired);
  EXPECT_TRUE(afterModal);
  EXPECT_TRUE(app->Terminated());
}

TEST(ApplicationTest, HoldsASingleThreadedApartmentUntilItEnds) {
  {
    // The inner block destroys the application before the apartment is tried again below.
    TApplication app;
    app.Initialize();
    // Already initialised as a single-threaded apartment: a second call only counts.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // S_FALSE counts as a successful call too, so it needs its own CoUninitialize. The refused
    // call that follows added nothing and gets none.
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  }
  // Had the application left its single-threaded apartment open, this would give
  // RPC_E_CHANGED_MODE instead.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // released at the end
  CoUninitialize();
}

TEST_F(UiTest, ModalResultOfTheDialogIsReturned) {
  TTimer timer(nullptr);
  timer.SetInterval(50);
  timer.SetOnTimer([&](TObject*) {
    timer.SetEnabled(false);
    // Setting a result from inside the dialog's loop is what ends ShowModal, which returns that
    // same value.
    dialog->ModalResult = mrOk;
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(app->Terminated());
}

TEST_F(UiTest, ErrorLeavingAHandlerIsShownInTheErrorBoxAndTheLoopGoesOn) {
  MessageBoxWatch watch;
  TMenuItem failing(nullptr), next(nullptr);
  // The text has no final full stop; the error box adds one, as the comparison below shows.
  failing.OnClick = [](TObject*) { throw Exception("'abc' は数値ではありません"); };
  int nextRan = 0;
  next.OnClick = [&](TObject*) { ++nextRan; };
  PostMessageA(main->Handle(), WM_COMMAND, failing.Command(), 0);
  PostMessageA(main->Handle(), WM_COMMAND, next.Command(), 0);
  // PumpUntil does not catch anything, so the error has to be handled before it gets back there.
  // It checks nextRan only between dispatches, by which time the failing handler's box has been
  // answered and recorded.
  ASSERT_TRUE(PumpUntil([&] { return nextRan == 1; }));
  std::vector<SeenBox> boxes = watch.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Brennix File Packer");
  EXPECT_EQ(boxes[0].text, "'abc' は数値ではありません.");
  EXPECT_TRUE(boxes[0].errorIcon);
}

TEST_F(UiTest, PlainMessageBoxHasTheTitleAndNoIcon) {
  MessageBoxWatch watch;
  TMenuItem say(nullptr);
  bool done = false;
  say.OnClick = [&](TObject*) {
    ShowMessage("C:\\out へ圧縮しました");
    // Reached only after the box is closed, so a true flag means the watcher has already recorded
    // it.
    done = true;
  };
  PostMessageA(main->Handle(), WM_COMMAND, say.Command(), 0);
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  std::vector<SeenBox> boxes = watch.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Brennix File Packer");
  EXPECT_EQ(boxes[0].text, "C:\\out へ圧縮しました");
  EXPECT_FALSE(boxes[0].anyIcon);
}

TEST_F(UiTest, MessageDialogHasTheKindsTitleAndTheProgramsButtonTexts) {
  TModalResult answer = mrNone;
  std::vector<SeenBox> boxes;
  {
    // Each watcher lives in its own block: its destructor stops and joins the thread, so two of
    // them do not answer the same box.
    MessageBoxWatch watch(IDYES);
    answer = MessageDlg("圧縮ファイルを Keldora に関連付けますか？", TMsgDlgType::mtConfirmation,
                        TMsgDlgButtons::mbYesNoCancel);
    boxes = watch.Boxes();
  }
  EXPECT_EQ(answer, mrYes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "確認");
  EXPECT_EQ(boxes[0].text, "圧縮ファイルを Keldora に関連付けますか？");
  EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"はい(&Y)", "いいえ(&N)", "キャンセル"}));
  EXPECT_TRUE(boxes[0].anyIcon);
  {
    MessageBoxWatch watch(IDOK);
    answer = MessageDlg("a\nb", TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
    boxes = watch.Boxes();
  }
  EXPECT_EQ(answer, mrOk);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "情報");
  EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(UiTest, InputQueryReturnsTheEnteredTextOnlyWhenConfirmed) {
  // InputQuery blocks until it is answered, so the answer is arranged beforehand: a timer fires in
  // its message loop, fills in the text and presses the key.
  auto answerWith = [&](const char* text, WPARAM key) {
    // Owned by main, because it has to outlive this lambda.
    auto* timer = new TTimer(main);
    timer->SetInterval(50);
    timer->SetOnTimer([timer, text, key](TObject*) {
      timer->SetEnabled(false);
      // Relies on the query giving its edit field the focus; the text and the key both go to that
      // window.
      HWND focus = GetFocus();
      if (text) SetWindowTextA(focus, text);
      PostMessageA(focus, WM_KEYDOWN, key, 1);
    });
  };
  std::string value = "photos";
  answerWith("photos\\2024", VK_RETURN);
  EXPECT_TRUE(InputQuery("新規ﾃﾞｨﾚｸﾄﾘ作成", "作成するﾃﾞｨﾚｸﾄﾘ名を入力して下さい", value));
  EXPECT_EQ(value, "photos\\2024");
  answerWith("other", VK_ESCAPE);
  EXPECT_FALSE(InputQuery("新規ﾃﾞｨﾚｸﾄﾘ作成", "作成するﾃﾞｨﾚｸﾄﾘ名を入力して下さい", value));
  // "other" was typed before Escape, yet the caller's string keeps the value confirmed earlier.
  EXPECT_EQ(value, "photos\\2024");
}

TEST_F(UiTest, ShortcutActsOnlyWhileItsItemIsEnabled) {
  // Lives on the stack while main outlives it, so the menu has to be detached at the end of the
  // test.
  TMainMenu menu(main);
  auto* file = new TMenuItem(&menu);
  file->SetCaption("ﾌｧｲﾙ(&F)");
  menu.Add(file);
  auto* del = new TMenuItem(&menu);
  del->SetCaption("選択ｱｲﾃﾑ削除(&D)");
  del->ShortCut = ctrlKey('D');
  int clicks = 0;
  del->OnClick = [&](TObject*) { ++clicks; };
  file->Add(del);
  main->SetMenu(&menu);
  auto* list = new TListBox(main);
  list->SetBounds(5, 5, 100, 100);
  list->SetParent(main);
  // The key press goes to the list, not to the form, so the shortcut must be caught before the
  // focused control uses it.
  list->SetFocus();

  auto pressCtrlD = [&] {
    // A posted WM_KEYDOWN does not change the key state, so Ctrl has to be set separately.
    SetCtrlDown(true);
    PostMessageA(list->Handle(), WM_KEYDOWN, 'D', 0x00200001);
    // The message must be handled before Ctrl is let go again, or the shortcut would be seen as a
    // plain D.
    app->ProcessMessages();
    SetCtrlDown(false);
  };
  del->SetEnabled(false);
  pressCtrlD();
  EXPECT_EQ(clicks, 0);
  // The item has to look disabled in the real menu as well, not just ignore its shortcut.
  UINT state = GetMenuState(menu.Handle(), del->Command(), MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_GRAYED);
  del->SetEnabled(true);
  pressCtrlD();
  EXPECT_EQ(clicks, 1);
  // A disabled parent menu disables the shortcuts below it as well.
  file->SetEnabled(false);
  pressCtrlD();
  EXPECT_EQ(clicks, 1);
  main->SetMenu(nullptr);
}

class ListBoxTest : public UiTest {
 protected:
  void SetUp() override {
    // Comes first, because the list needs main as its owner and parent.
    UiTest::SetUp();
    list = new TListBox(main);
    list->SetBounds(5, 5, 200, 100);
    list->SetParent(main);
  }
  // Reads the entries from the window itself, so a test can notice when they differ from what
  // Items() reports.
  std::vector<std::string> WindowItems() {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is not told the buffer size, so test texts must stay below 512 bytes.
      char text[512] = {};
      SendMessageA(list->Handle(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // The order the system's own sorted list box gives the same texts.
  std::vector<std::string> SystemOrder(const std::vector<std::string>& texts) {
    // Created without WS_VISIBLE and used only to get the system's order, then destroyed.
    HWND sorted = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_SORT | LBS_HASSTRINGS, 0, 0, 10, 10,
                                  main->Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    for (const auto& t : texts) SendMessageA(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessageA(sorted, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[512] = {};
      SendMessageA(sorted, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    DestroyWindow(sorted);
    return out;
  }
  TListBox* list = nullptr;
};

TEST_F(ListBoxTest, SortingOnOrdersThePresentEntriesAsTheSystemListDoes) {
  // Mixes upper and lower case, digits, an underscore, half-width kana and a kanji, where a plain
  // byte comparison and the system's order can differ.
  std::vector<std::string> texts = {"C:\\b.txt", "C:\\A.txt", "c:\\data", "C:\\a.txt", "D:\\表.txt",
                                    "C:\\ｱｲｳ",   "C:\\_x",   "C:\\Z",    "C:\\10",    "C:\\9"};
  for (const auto& t : texts) list->Add(t);
  EXPECT_EQ(WindowItems(), texts);  // arrival order while sorting is off
  list->SetSorted(true);
  std::vector<std::string> expected = SystemOrder(texts);
  // Both the stored entries and the window must have been reordered.
  EXPECT_EQ(list->Items(), expected);
  EXPECT_EQ(WindowItems(), expected);
  // New entries go to their sorted place.
  list->Add("C:\\B.txt");
  std::vector<std::string> more = texts;
  more.push_back("C:\\B.txt");
  std::vector<std::string> sortedMore = SystemOrder(more);
  for (std::size_t i = 0; i < sortedMore.size(); ++i) {
    // Compared without regard to case: "C:\b.txt" and "C:\B.txt" are equal to the sort, so either
    // may come first.
    EXPECT_EQ(lstrcmpiA(list->Items()[i].c_str(), sortedMore[i].c_str()), 0) << i;
  }
}

TEST_F(ListBoxTest, SortingOffKeepsTheOrderAndAppends) {
  for (const char* t : {"b", "c", "a"}) list->Add(t);
  list->SetSorted(true);
  // Turning sorting off does not bring back the arrival order b, c, a.
  list->SetSorted(false);
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"a", "b", "c"}));
  // Sorted, "A0" would stand between "a" and "b"; with sorting off it goes to the end.
  list->Add("A0");
  EXPECT_EQ(WindowItems(), (std::vector<std::string>{"a", "b", "c", "A0"}));
}

TEST_F(ListBoxTest, ExtendedSelectionAndItemHeight) {
  for (const char* t : {"1", "2", "3", "4"}) list->Add(t);
  LONG style = GetWindowLongA(list->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & LBS_EXTENDEDSEL);
  // Without this style the list box would shrink its height to a whole number of rows.
  EXPECT_TRUE(style & LBS_NOINTEGRALHEIGHT);
  list->SetItemHeight(13);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0), 13);
  list->SetSelected(1, true);
  list->SetSelected(2, true);
  // Two entries can be selected together only in a multiple-selection list.
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_TRUE(list->Selected(1));
  EXPECT_FALSE(list->Selected(0));
}

TEST_F(ListBoxTest, DraggedItemsAreAcceptedNowhere) {
  for (const char* t : {"1", "2", "3", "4"}) list->Add(t);
  HCURSOR multiple = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL));
  list->DragAutomatic = true;
  list->DragCursor = multiple;
  HWND h = list->Handle();
  // Mouse messages are sent, not posted, so each one has been handled when the next line runs.
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 6));  // on the first item
  // y 40 falls in the third row while rows are 14 to 20 pixels high: 40 / 16, for instance, gives
  // row index 2.
  SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(12, 40));   // down over the third
  EXPECT_TRUE(list->Dragging());
  EXPECT_EQ(GetCursor(), multiple);
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(12, 40));
  EXPECT_FALSE(list->Dragging());
  // The drag neither moved entries nor extended the selection.
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_TRUE(list->Selected(0));
  EXPECT_FALSE(list->Selected(2));
  // If the list kept the mouse capture after the drag, later mouse input would still go to it.
  EXPECT_NE(GetCapture(), h);
}

TEST_F(UiTest, MinimizingTheMainFormMinimizesTheProgram) {
  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  app->ProcessMessages();
  // The application's own window becomes the icon, while the main form is merely hidden.
  EXPECT_TRUE(IsIconic(app->Handle()));
  EXPECT_FALSE(IsWindowVisible(main->Handle()));
  // Goes to the application's window, since that is the one minimized.
  SendMessageA(app->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  app->ProcessMessages();
  EXPECT_FALSE(IsIconic(app->Handle()));
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
}

// Works on a small real folder tree, with the drive box and the folder list linked to each other
// as on a form.
class FolderControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    root = std::string(temp) + "keldora_dirs";
    // CreateDirectoryA makes one level at a time, so parents come before their children. In code
    // page 932 the second byte of 表 is a backslash, which a bytewise path search would take for a
    // separator.
    for (const char* sub : {"", "\\a", "\\a\\c", "\\a\\B", "\\a\\表"}) CreateDirectoryA((root + sub).c_str(), nullptr);
    drives = new TDriveComboBox(main);
    drives->SetParent(main);
    dirs = new TDirectoryListBox(main);
    dirs->SetBounds(5, 30, 185, 121);
    dirs->SetParent(main);
    drives->DirList = dirs;
    dirs->DriveCombo = drives;
    // Set after the controls are linked, so changes counts only what happens from here on.
    dirs->OnChange = [this](TObject*) { ++changes; };
  }
  void TearDown() override {
    // Children first, because RemoveDirectoryA removes only empty folders.
    for (const char* sub : {"\\a\\c", "\\a\\B", "\\a\\表", "\\a", ""}) RemoveDirectoryA((root + sub).c_str());
    UiTest::TearDown();
  }
  std::string root;
  TDriveComboBox* drives = nullptr;
  TDirectoryListBox* dirs = nullptr;
  int changes = 0;
};

TEST_F(FolderControlsTest, ListShowsThePathAndItsSubfoldersAndEntersOnDoubleClick) {
  // The trailing backslash is dropped from the folder that is reported back.
  dirs->SetDirectory(root + "\\a\\");
  EXPECT_EQ(dirs->Directory(), root + "\\a");
  EXPECT_EQ(changes, 1);
  std::vector<std::string> items = dirs->Items();
  ASSERT_GE(items.size(), 4u);
  // The list shows the path from the drive root down, then the subfolders: the last four entries
  // are the open folder and its three children.
  EXPECT_EQ(items[items.size() - 4], "a");
  // B stands before c, and both before the kanji name.
  EXPECT_EQ(std::vector<std::string>(items.end() - 3, items.end()), (std::vector<std::string>{"B", "c", "表"}));
  EXPECT_EQ(dirs->PathOfItem(0).size(), 3u);  // the drive root, "c:\\"
  EXPECT_EQ(SendMessageA(dirs->Handle(), LB_GETCOUNT, 0, 0), static_cast<LRESULT>(items.size()));
  dirs->SetDirectory(root + "\\a");  // the same folder: no change
  EXPECT_EQ(changes, 1);
  // A double click on the last subfolder enters it.
  int last = static_cast<int>(items.size()) - 1;
  // LB_SETCURSEL sends no notification, so the double click below has to be reported separately.
  SendMessageA(dirs->Handle(), LB_SETCURSEL, last, 0);
  // This is what a list box sends its parent on a double click: its control id and the code in
  // wParam, its handle in lParam.
  SendMessageA(main->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(dirs->Handle()), LBN_DBLCLK),
               reinterpret_cast<LPARAM>(dirs->Handle()));
  EXPECT_EQ(dirs->Directory(), root + "\\a\\表");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(drives->Drive(), dirs->Drive());
}

TEST_F(FolderControlsTest, AMissingFolderCannotBeEntered) {
  dirs->SetDirectory(root);
  try {
    dirs->SetDirectory(root + "\\missing");
    FAIL() << "entered";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "ディレクトリ " + root + "\\missing を開けません");
  }
  // A failed change leaves the list in the folder it showed before.
  EXPECT_EQ(dirs->Directory(), root);
}

TEST_F(FolderControlsTest, DriveBoxListsTheDrivesAndMovesTheList) {
  ASSERT_FALSE(drives->Items().empty());
  bool hasC = false;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  for (const auto& item : drives->Items()) hasC = hasC || item.rfind("c:", 0) == 0;
  EXPECT_TRUE(hasC);
  drives->SetDrive('z');
  EXPECT_EQ(dirs->Drive(), 'z');
  // The drive letter is accepted in upper case and reported in lower case.
  drives->SetDrive('C');
  EXPECT_EQ(dirs->Drive(), 'c');
  EXPECT_EQ(drives->Drive(), 'c');
}

// ---- registry ---------------------------------------------------------------------

class RegistryTest : public testing::Test {
 protected:
  // Deleted before the test as well, in case an interrupted run left the key behind.
  void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "KeldoraRegTest"); }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "KeldoraRegTest"); }
  // Writes through the plain registry API with the given type and byte count, so tests can store
  // values of forms that the class's string writes would not produce.
  void Store(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "KeldoraRegTest\\Setting", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  std::string ErrorOf(TRegIniFile& ini, const char* name) {
    try {
      ini.ReadString("Setting", name, "def");
    } catch (const ERegistryException& e) {
      return e.what();
    }
    // Returned when nothing was raised, so a missing error shows up as a text mismatch.
    return "(none)";
  }
};

TEST_F(RegistryTest, ReadingFollowsTheStoreRules) {
  TRegIniFile ini("KeldoraRegTest");
  ASSERT_TRUE(ini.IsOpen());
  EXPECT_EQ(ini.ReadString("Setting", "Missing", "def"), "def");  // no subkey yet
  // Zero bytes of data, not even a NUL; the value still exists, so reading gives empty text and
  // not the default.
  Store("Empty", REG_SZ, "", 0);
  Store("Text", REG_SZ, "C:\\data", 8);  // stored without its NUL
  // Six bytes: ab, a NUL, cd and the closing NUL. Reading stops at the first NUL and gives "ab".
  Store("Nul", REG_SZ, "ab\0cd", 6);
  Store("Expand", REG_EXPAND_SZ, "%TEMP%\\x", 10);
  DWORD dword = 300;
  Store("Number", REG_DWORD, &dword, sizeof dword);
  EXPECT_EQ(ini.ReadString("Setting", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadString("Setting", "Empty", "def"), "");
  EXPECT_EQ(ini.ReadString("Setting", "Text", "def"), "C:\\data");
  EXPECT_EQ(ini.ReadString("Setting", "Nul", "def"), "ab");
  EXPECT_EQ(ini.ReadString("Setting", "Expand", "def"), "%TEMP%\\x");
  // A value of another type raises an error; it does not fall back to the default.
  EXPECT_EQ(ErrorOf(ini, "Number"), "'Number' のデータ型が不正です");
  Store("Flag", REG_SZ, "yes", 4);
  // "yes" is not a number, so ReadBool returns whichever default it was given.
  EXPECT_TRUE(ini.ReadBool("Setting", "Flag", true));
  EXPECT_FALSE(ini.ReadBool("Setting", "Flag", false));
  Store("Two", REG_SZ, "2", 2);
  // A number other than 0 counts as true, even against a default of false.
  EXPECT_TRUE(ini.ReadBool("Setting", "Two", false));
  // The empty text that ReadString returned as it is cannot be read as a number, so here the
  // default 7 applies.
  EXPECT_EQ(ini.ReadInteger("Setting", "Empty", 7), 7);
}

TEST_F(RegistryTest, WritingStoresStringsWithTheirNul) {
  {
    // The inner block closes the class's keys before the values are read back directly.
    TRegIniFile ini("KeldoraRegTest");
    ini.WriteInteger("Setting", "FormLeft", -4);
    ini.WriteBool("Setting", "SFX", true);
    ini.WriteString("Setting", "InitDir", "C:\\表");
  }
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "KeldoraRegTest\\Setting", 0, KEY_READ, &key), ERROR_SUCCESS);
  char data[64] = {};
  DWORD type = 0, size = sizeof data;
  RegQueryValueExA(key, "FormLeft", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Numbers are stored as text: "-4" is two characters plus the NUL.
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(data, "-4");
  // The first query set size to 3; without the reset the longer path would not fit the stated
  // buffer.
  size = sizeof data;
  RegQueryValueExA(key, "InitDir", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  EXPECT_STREQ(data, "C:\\表");
  RegCloseKey(key);
}

TEST_F(RegistryTest, SectionThatCannotBeCreatedRaisesTheCreateError) {
  // A volatile key cannot hold a lasting subkey, so creating "Setting" fails.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "KeldoraRegTest", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Closing the handle does not remove the key: a volatile key lasts until it is deleted or its
  // hive is unloaded.
  RegCloseKey(key);
  TRegIniFile ini("KeldoraRegTest");
  try {
    ini.WriteString("Setting", "FormTop", "100");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "キー Setting の作成に失敗しました");
  }
}

TEST_F(RegistryTest, TRegistryWriteWithoutAKeyRaisesTheSetError) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_TRUE(reg.OpenKey("KeldoraRegTest\\a\\b", true));  // with every missing parent
  // The empty name writes the key's default value, which works while a key is open.
  reg.WriteString("", "x");
  reg.CloseKey();
  try {
    // The same call after CloseKey has no key to write to and must raise an error instead of
    // losing the value silently.
    reg.WriteString("", "x");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "'' の設定に失敗しました");
  }
}

}  // namespace
