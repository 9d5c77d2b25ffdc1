// The minimize and restore animation: the messages that reach the previous window
// procedures, in order, held against tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "components/AnimWnd.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

using components::AnimatedForms;
using components::TAnimateWindow;
using namespace ui;

// Records, as short strings in one shared list, what happens to the application window and the
// forms while TAnimateWindow minimizes and restores. A system command meets the component's
// procedure first, then recordApp or HostForm::HandleMessage, and then the platform's own
// handling, so the position of a string shows whether the component acted before passing the
// command on. This depends on the set-up order: recordApp must be in place before the main form
// brings its component, which then stacks on top of it. Tests clear the list just before the
// action they measure, since showing, enabling and pumping leave entries too.
std::vector<std::string> events;
// The procedure that recordApp replaced. SetUp fills it, and recordApp hands each message on to
// it, so recording does not change how the window behaves.
WNDPROC appPrevious = nullptr;

// Four digits keep the low bits visible: SC_MINIMIZE is F020, and with bit 0 set it reads F021.
std::string hex(WPARAM v) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v));
  return text;
}

std::string place(int x, int y, int cx, int cy) {
  return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(cx) + "x" + std::to_string(cy);
}

// Stands below the component on the application window: what the previous procedure sees.
LRESULT CALLBACK recordApp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      // Changes of order or visibility alone, which carry both flags, are left out, and so is the
      // position of the iconic window; minimizing shows up through WM_SIZE instead.
      if (!IsIconic(hwnd) && !((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE)))
        events.push_back("app at " + place(pos->x, pos->y, pos->cx, pos->cy));
      break;
    }
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) events.push_back("app minimized");
      if (wParam == SIZE_RESTORED) events.push_back("app sized");
      break;
    case WM_ENABLE:
      events.push_back(wParam ? "app enabled" : "app disabled");
      break;
    case WM_SYSCOMMAND:
      events.push_back("app command " + hex(wParam));
      break;
    default:
      break;
  }
  // Recording comes before this call, so the list follows the order of arrival. The default
  // handling of a position change sends WM_SIZE from within, which is why "app at" stands before
  // "app sized".
  return CallWindowProcA(appPrevious, hwnd, msg, wParam, lParam);
}

// The form's own procedure records what reaches it after the component's.
class HostForm : public TForm {
 public:
  HostForm(TComponent* owner, const char* name) : TForm(owner, "THostForm"), name_(name) {
    SetBounds(120, 140, 300, 200);
    AnimateWindow = new TAnimateWindow(this);
    AnimateWindow->SetParentComponent(this);
    // A sender other than the application object adds a question mark, so a wrong sender fails the
    // same list comparison as a wrong order.
    AnimateWindow->OnMinimize = [](TObject* s) { events.push_back(s == Application ? "OnMinimize" : "OnMinimize?"); };
    AnimateWindow->OnRestore = [](TObject* s) { events.push_back(s == Application ? "OnRestore" : "OnRestore?"); };
  }
  TAnimateWindow* AnimateWindow;

 protected:
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    if (msg == WM_SYSCOMMAND) events.push_back(name_ + " command " + hex(wParam));
    return TForm::HandleMessage(msg, wParam, lParam, result);
  }

 private:
  std::string name_;
};

// CreateForm is given only a typed pointer and the form's constructor only an owner, so each
// recorded name needs a type of its own.
struct MainHost : HostForm {
  explicit MainHost(TComponent* owner) : HostForm(owner, "main") {}
};
struct LaterHost : HostForm {
  explicit LaterHost(TComponent* owner) : HostForm(owner, "later") {}
};

// The procedure registered for the window's class. A form window whose current procedure differs
// from it has been subclassed, which is how these tests detect the component.
LONG_PTR ClassProc(HWND hwnd) { return static_cast<LONG_PTR>(GetClassLongPtrA(hwnd, GCLP_WNDPROC)); }

// Whether each window still had a replaced procedure when its WM_DESTROY came.
std::vector<std::pair<HWND, bool>> destroyedReplaced;
LRESULT CALLBACK watchDestroy(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // The hook sees a sent message before the window's procedure does, so this is the state on
  // arrival of WM_DESTROY, before the form can react to it. lParam may be read only when code is
  // HC_ACTION, hence the order of the two conditions.
  if (code == HC_ACTION && msg->message == WM_DESTROY) {
    bool replaced = GetWindowLongPtrA(msg->hwnd, GWLP_WNDPROC) != ClassProc(msg->hwnd);
    destroyedReplaced.push_back({msg->hwnd, replaced});
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class AnimateWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    app = std::make_unique<TApplication>();
    appWnd = app->Handle();
    // This has to happen between creating the application and creating the form. The component
    // remembers the procedure it finds, and only then is recordApp the one it calls and later puts
    // back.
    appPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(appWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordApp)));
    app->CreateForm(main);
    main->Show();
    app->ProcessMessages();
    events.clear();
  }
  void TearDown() override {
    app.reset();
    // Runs after each test, so a component that fails to take its form off the list when destroyed
    // is caught here.
    EXPECT_TRUE(AnimatedForms.empty());
  }
  std::string FormPlace() {
    RECT r;
    GetWindowRect(main->Handle(), &r);
    // The height is 0 because the animation moves the application window to a strip with the
    // form's left, top and width. Tests take this before the animated command runs.
    return place(r.left, r.top, r.right - r.left, 0);
  }
  bool Posted(WPARAM command) {
    // Takes the application window's queued system commands out, whatever they are, and reports
    // whether the wanted one was among them. Calling it with 0 therefore serves to empty the
    // queue.
    MSG msg;
    bool found = false;
    while (PeekMessageA(&msg, appWnd, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) found |= msg.wParam == command;
    return found;
  }

  std::unique_ptr<TApplication> app;
  HWND appWnd = nullptr;
  MainHost* main = nullptr;
};

TEST_F(AnimateWindowTest, MainFormsComponentTakesOverBothWindows) {
  EXPECT_TRUE(main->AnimateWindow->OwnsAppProc());
  EXPECT_NE(GetWindowLongPtrA(appWnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(recordApp));
  EXPECT_NE(GetWindowLongPtrA(main->Handle(), GWLP_WNDPROC), ClassProc(main->Handle()));
  EXPECT_EQ(AnimatedForms, (std::vector<TComponent*>{main}));
  // The hook window is a child of the form of no size.
  HWND hook = main->AnimateWindow->HookWnd()->Handle();
  EXPECT_EQ(GetParent(hook), main->Handle());
  RECT r;
  GetWindowRect(hook, &r);
  EXPECT_TRUE(IsRectEmpty(&r));
}

struct MinimizeCase {
  const char* name;
  bool toApp;  // the command goes to the application window, else to the form
  WPARAM command;
  bool disabled;
  std::vector<std::string> expected;  // "FORM" stands for the form's left, top and width at height 0
};

class MinimizeTest : public AnimateWindowTest, public testing::WithParamInterface<MinimizeCase> {};

TEST_P(MinimizeTest, RunsTheAnimatedSequenceOnlyForTheWholeCommand) {
  const MinimizeCase& c = GetParam();
  if (c.disabled) {
    // Disabling the window is itself recorded as "app disabled", so the list is cleared before the
    // command under test.
    EnableWindow(appWnd, FALSE);
    events.clear();
  }
  std::string formPlace = FormPlace();
  SendMessageA(c.toApp ? appWnd : main->Handle(), WM_SYSCOMMAND, c.command, 0);
  std::vector<std::string> expected;
  for (std::string e : c.expected) expected.push_back(e == "app at FORM" ? "app at " + formPlace : e);
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(IsIconic(appWnd));
  EXPECT_TRUE(IsWindowEnabled(appWnd));
}

// Windows keeps the low four bits of a system command for itself, so F021 still minimizes by
// default. The component compares the whole value, and in the last two rows no "app at" or
// OnMinimize appears. There the command is also recorded before the window is minimized, while in
// the animated rows it comes last.
INSTANTIATE_TEST_SUITE_P(
    Table, MinimizeTest,
    testing::Values(
        MinimizeCase{"FromTheForm", false, SC_MINIMIZE, false,
                     {"app at FORM", "app sized", "app minimized", "OnMinimize", "main command F020"}},
        MinimizeCase{"FromTheDisabledForm", false, SC_MINIMIZE, true,
                     {"app enabled", "app at FORM", "app sized", "app minimized", "OnMinimize", "main command F020"}},
        MinimizeCase{"FromTheApplicationWindow", true, SC_MINIMIZE, false,
                     {"app at FORM", "app sized", "app minimized", "OnMinimize", "app command F020"}},
        // With a low bit set the command is no minimize of ours: the previous procedures alone act.
        MinimizeCase{"LowBitAtTheForm", false, SC_MINIMIZE | 1, false, {"main command F021", "app minimized"}},
        MinimizeCase{"LowBitsAtTheApplicationWindow", true, SC_MINIMIZE | 2, false,
                     {"app command F022", "app minimized"}}),
    [](const testing::TestParamInfo<MinimizeCase>& info) { return std::string(info.param.name); });

TEST_F(AnimateWindowTest, RestoreAnimatesToTheFormAndPutsTheApplicationWindowBackAtTheOrigin) {
  SendMessageA(appWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(appWnd));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(main->Handle(), &placement);
  const RECT& n = placement.rcNormalPosition;
  events.clear();
  // Expected order: the window opens at the form's normal position with height 0, then goes back
  // to an empty rectangle at the origin, then OnRestore fires, and only then does the command
  // reach the previous procedure. The position was read while minimized, from the placement's
  // normal rectangle.
  SendMessageA(appWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"app at " + place(n.left, n.top, n.right - n.left, 0), "app sized",
                                              "app at 0,0 0x0", "app sized", "OnRestore", "app command F120"}));
  RECT r;
  GetWindowRect(appWnd, &r);
  EXPECT_EQ(place(r.left, r.top, r.right - r.left, r.bottom - r.top), "0,0 0x0");
  EXPECT_FALSE(IsIconic(appWnd));
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
}

TEST_F(AnimateWindowTest, RestoreShowsAHiddenMainForm) {
  SendMessageA(appWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  main->Hide();
  SendMessageA(appWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(main->Visible());
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
}

// A restore is posted only if the application is minimized and the change is purely one of order
// with activation: size and move excluded, but neither SWP_NOZORDER nor SWP_NOACTIVATE set. Each
// later row breaks one of these conditions.
TEST_F(AnimateWindowTest, BringingTheFormToTheFrontWhileMinimizedPostsARestore) {
  struct Case {
    UINT flags;
    bool minimized;
    bool posts;
  } cases[] = {
      {SWP_NOSIZE | SWP_NOMOVE, true, true},
      {SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE, true, false},
      {SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER, true, false},
      {SWP_NOSIZE, true, false},
      {SWP_NOSIZE | SWP_NOMOVE, false, false},
  };
  for (const Case& c : cases) {
    ShowWindow(appWnd, c.minimized ? SW_MINIMIZE : SW_RESTORE);
    // Empties the queue so that a command from the previous row is not counted for this one.
    Posted(0);
    WINDOWPOS pos{main->Handle(), nullptr, 0, 0, 0, 0, c.flags};
    SendMessageA(main->Handle(), WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_EQ(Posted(SC_RESTORE), c.posts) << c.flags << " " << c.minimized;
  }
  // The posted command is the program's restore.
  ShowWindow(appWnd, SW_MINIMIZE);
  WINDOWPOS pos{main->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE};
  SendMessageA(main->Handle(), WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  events.clear();
  app->ProcessMessages();
  EXPECT_FALSE(IsIconic(appWnd));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "app command F120");
}

TEST_F(AnimateWindowTest, ASecondComponentOnTheSameFormIsRefusedAndChangesNothing) {
  std::vector<TComponent*> before = AnimatedForms;
  LONG_PTR appProc = GetWindowLongPtrA(appWnd, GWLP_WNDPROC);
  LONG_PTR formProc = GetWindowLongPtrA(main->Handle(), GWLP_WNDPROC);
  size_t owned = main->Components().size();
  std::string message;
  try {
    // The constructor throws, so no object remains. The comparisons below make sure that nothing
    // registered on the way stays behind: list entry, window procedures or a place among the
    // form's components.
    new TAnimateWindow(main);
  } catch (const Exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "AnimateWindowはフォームに一つしか置けません");
  EXPECT_EQ(AnimatedForms, before);
  EXPECT_EQ(GetWindowLongPtrA(appWnd, GWLP_WNDPROC), appProc);
  EXPECT_EQ(GetWindowLongPtrA(main->Handle(), GWLP_WNDPROC), formProc);
  EXPECT_EQ(main->Components().size(), owned);
}

TEST_F(AnimateWindowTest, AComponentOnALaterFormLeavesTheApplicationWindowAndPostsItsMinimize) {
  LONG_PTR appProc = GetWindowLongPtrA(appWnd, GWLP_WNDPROC);
  LaterHost* later = nullptr;
  app->CreateForm(later);
  later->Show();
  EXPECT_FALSE(later->AnimateWindow->OwnsAppProc());
  EXPECT_EQ(GetWindowLongPtrA(appWnd, GWLP_WNDPROC), appProc);
  EXPECT_EQ(AnimatedForms, (std::vector<TComponent*>{main, later}));
  app->ProcessMessages();
  events.clear();
  SendMessageA(later->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"later command F020"}));
  MSG msg;
  // The message is only looked at and stays queued, because ProcessMessages below has to deliver
  // it. It then takes the main form's path, so the animation goes to the main form's place and not
  // to that of the later form.
  ASSERT_TRUE(PeekMessageA(&msg, appWnd, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SC_MINIMIZE));
  std::string formPlace = FormPlace();
  events.clear();
  app->ProcessMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"app at " + formPlace, "app sized", "app minimized", "OnMinimize",
                                              "app command F020"}));
  delete later;
  EXPECT_EQ(AnimatedForms, (std::vector<TComponent*>{main}));
}

TEST_F(AnimateWindowTest, FormsProcedureIsPutBackBeforeItsWindowGoesAndReplacedOnTheNewOne) {
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, watchDestroy, nullptr, GetCurrentThreadId());
  destroyedReplaced.clear();
  HWND old = main->Handle();
  // Destroys the window and makes another for the same form, so the component has to let go of the
  // old handle and subclass the new one. Deleting the later form covers the other way a window
  // goes.
  main->RecreateWnd();
  HWND fresh = main->Handle();
  LaterHost* later = nullptr;
  app->CreateForm(later);
  HWND laterWnd = later->Handle();
  delete later;
  UnhookWindowsHookEx(hook);

  auto replacedAtDestroy = [&](HWND hwnd) {
    for (auto& [w, replaced] : destroyedReplaced)
      if (w == hwnd) return replaced ? "replaced" : "put back";
    // A separate answer for a handle that was never seen, so a missing WM_DESTROY cannot pass as
    // "put back".
    return "not destroyed";
  };
  EXPECT_STREQ(replacedAtDestroy(old), "put back");
  EXPECT_STREQ(replacedAtDestroy(laterWnd), "put back");
  ASSERT_NE(fresh, old);
  EXPECT_NE(GetWindowLongPtrA(fresh, GWLP_WNDPROC), ClassProc(fresh));
  events.clear();
  SendMessageA(fresh, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_FALSE(events.empty());
  // rfind with position 0 tests for a prefix: the recreated window must still start with the
  // animated move.
  EXPECT_EQ(events.front().rfind("app at ", 0), 0u);
  EXPECT_TRUE(IsIconic(appWnd));
}

TEST_F(AnimateWindowTest, TheApplicationWindowsProcedureIsPutBackWhenTheComponentGoes) {
  // Only the component goes; its form lives on, and both windows must be left with the procedures
  // they had before it.
  delete main->AnimateWindow;
  EXPECT_EQ(GetWindowLongPtrA(appWnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(recordApp));
  EXPECT_EQ(GetWindowLongPtrA(main->Handle(), GWLP_WNDPROC), ClassProc(main->Handle()));
  EXPECT_TRUE(AnimatedForms.empty());
  // Without it the platform minimizes as before: no move, no notification.
  events.clear();
  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"main command F020", "app minimized"}));
}

}  // namespace
