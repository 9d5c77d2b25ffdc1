// The help file in the real Windows Help viewer: opened through the shell as the program
// opens it, its title and contents read back from the viewer's windows, a jump followed,
// and the index checked to list every topic of the source.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/FmxUtils.h"
#include "tests/wine/archiver/win_probe.h"

namespace {

std::string cp932(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  std::string out(wide.size() * 2 + 1, '\0');
  out.resize(WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), &out[0],
                                 static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}

// The title of every topic the source names, in code page 932.
std::vector<std::string> sourceTopicTitles() {
  std::vector<std::string> titles;
  std::ifstream project(KELDORA_HELP_SOURCE "/Keldora.help");
  std::string line;
  while (std::getline(project, line)) {
    if (line.rfind("topic ", 0) != 0) continue;
    std::ifstream topic(KELDORA_HELP_SOURCE "/" + line.substr(6));
    std::string l;
    while (std::getline(topic, l))
      if (l.rfind("@title ", 0) == 0) titles.push_back(cp932(l.substr(7)));
  }
  return titles;
}

const std::string kHelpTitle = "Keldora ヘルプ";

struct Viewer {
  HWND main = nullptr;
  DWORD pid = 0;
};

Viewer findViewer(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    struct Search {
      Viewer v;
    } s;
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          if (IsWindowVisible(w) && probe::windowText(w).rfind(kHelpTitle, 0) == 0) {
            auto* s = reinterpret_cast<Search*>(p);
            s->v.main = w;
            GetWindowThreadProcessId(w, &s->v.pid);
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    if (s.v.main) return s.v;
    Sleep(100);
  }
  return Viewer{};
}

bool classContains(HWND w, const char* part) {
  std::string cls = probe::className(w);
  for (char& c : cls) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return cls.find(part) != std::string::npos;
}

// The shown topic: the text of the viewer's rich edit windows.
std::string topicText(HWND viewer) {
  std::string text;
  for (HWND c : probe::children(viewer))
    if (classContains(c, "richedit") && IsWindowVisible(c)) text += probe::windowText(c);
  return text;
}

HWND topicWindow(HWND viewer) {
  for (HWND c : probe::children(viewer))
    if (classContains(c, "richedit") && IsWindowVisible(c) && !probe::windowText(c).empty()) return c;
  return nullptr;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (done()) return true;
    Sleep(100);
  }
  return done();
}

// Where the viewer places a link on `what`: it counts the bytes of the code page 932 text
// before it (a paragraph end as one) where its rich edit window counts characters, so in
// Japanese text the link lies further on than its words.
int viewerLinkPosition(const std::string& text, const std::string& what) {
  size_t end = text.find(what);
  if (end == std::string::npos) return -1;
  int n = 0;
  for (size_t i = 0; i < end; ++i)
    if (!(text[i] == '\r' && i + 1 < end && text[i + 1] == '\n')) ++n;
  return n;
}

// A click of the mouse itself, as a user makes it.
void click(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

class HelpViewer : public testing::Test {
 protected:
  void SetUp() override {
    std::string file = probe::windowsPath(KELDORA_HELP_FILE);
    ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    std::string folder = file.substr(0, file.find_last_of('\\'));
    LaunchViaShell(nullptr, file, "", folder, SW_SHOW);
    viewer_ = findViewer(30000);
    ASSERT_NE(viewer_.main, nullptr) << "no help viewer window";
  }
  void TearDown() override {
    if (!viewer_.main) return;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, viewer_.pid);
    PostMessageA(viewer_.main, WM_CLOSE, 0, 0);
    if (process) {
      if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
      CloseHandle(process);
    }
  }
  Viewer viewer_;
};

TEST_F(HelpViewer, OpensOnTheContentsInJapaneseAndFollowsAJump) {
  EXPECT_EQ(probe::windowText(viewer_.main).rfind(kHelpTitle, 0), 0u) << probe::windowText(viewer_.main);
  ASSERT_TRUE(waitFor([&] { return !topicText(viewer_.main).empty(); }));
  std::string contents = topicText(viewer_.main);
  EXPECT_EQ(contents.rfind("目次", 0), 0u) << contents;
  EXPECT_NE(contents.find("LZH 書庫と ZIP 書庫を解凍するプログラムです"), std::string::npos) << contents;

  // A click on the jump "書庫を解凍する" (the bullet's words; the paragraph above has them too)
  // shows that topic. Any place the viewer counts as the link does; one at a line end does not.
  HWND text = topicWindow(viewer_.main);
  ASSERT_NE(text, nullptr);
  const std::string jump = "書庫を解凍する";
  int first = viewerLinkPosition(probe::windowText(text), "・" + jump) + 2;
  ASSERT_GE(first, 2);
  for (int at = first; at < first + static_cast<int>(jump.size()) - 1; ++at) {
    DWORD_PTR packed = 0;
    SendMessageTimeoutA(text, EM_POSFROMCHAR, at, 0, SMTO_ABORTIFHUNG, 5000, &packed);
    POINT p{LOWORD(packed) + 2, HIWORD(packed) + 4};
    ClientToScreen(text, &p);
    click(p);
    if (waitFor([&] { return topicText(viewer_.main).rfind("目次", 0) != 0; }, 2000)) break;
  }
  EXPECT_TRUE(waitFor([&] { return topicText(viewer_.main).rfind("書庫を解凍する", 0) == 0; }))
      << topicText(viewer_.main);
  EXPECT_NE(topicText(viewer_.main).find("解凍先の指定"), std::string::npos);
}

TEST_F(HelpViewer, IndexListsEveryTopic) {
  HWND indexButton = nullptr;
  for (HWND c : probe::children(viewer_.main))
    if (classContains(c, "button") && probe::windowText(c).find("索引") != std::string::npos) indexButton = c;
  ASSERT_NE(indexButton, nullptr);
  PostMessageA(indexButton, BM_CLICK, 0, 0);
  HWND list = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (HWND d : probe::dialogsOf(viewer_.pid))
      for (HWND c : probe::children(d))
        if (classContains(c, "listbox") && IsWindowVisible(c)) list = c;
    return list != nullptr;
  }));
  std::set<std::string> listed;
  DWORD_PTR count = 0;
  SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
  for (DWORD_PTR i = 0; i < count; ++i) {
    // The viewer's list is a Unicode window: its items are read as such.
    wchar_t item[512] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, 5000, &length);
    char narrow[1024] = {};
    WideCharToMultiByte(932, 0, item, static_cast<int>(length), narrow, sizeof(narrow) - 1, nullptr, nullptr);
    listed.insert(narrow);
  }
  std::vector<std::string> titles = sourceTopicTitles();
  ASSERT_GE(titles.size(), 9u);
  for (const std::string& t : titles) EXPECT_TRUE(listed.count(t)) << t;
  for (HWND d : probe::dialogsOf(viewer_.pid)) PostMessageA(d, WM_CLOSE, 0, 0);
}

}  // namespace
