// sfx-driver: runs a program and drives its dialogs for the whole-program
// tests, the way a user would with the mouse.
//
//   sfx-driver <program> [arguments...] -- <step> [<step>...]
//
// Steps, carried out in order (each wait is bounded by 30 s):
//   wait:<caption>      wait for a visible dialog of the process with that caption
//                       and make it the current window
//   hidden:<caption>    the same for a dialog that may be hidden
//   text:<id>           print "text <id>: <control text>" of the current window
//   caption             print "caption: <text>" of the current window
//   enabled:<id>        print "enabled <id>: 0|1"
//   until:<id>=<text>   wait until a control of the current window shows that text
//   gone                wait until the current window is closed or hidden
//   close               close the current window (its title bar's X)
//   escape              press Esc in the current window
//   layout              print "client: <w>x<h>" of the current window's client
//                       area and "rtl: 0|1" for its right-to-left layout
//   set:<id>=<text>     set a control's text
//   click:<id>          press a button of the current window
//   dblclick:<id>       double-click a button of the current window (mouse
//                       messages, queued at once like the click before it)
//   key:<key>           press a key in the current window, where its focus is:
//                       esc, enter, tab, alt+f4 or alt+<letter>
//   focus:<id>          move the focus to a control as Tab would (WM_NEXTDLGCTL)
//   selection:<id>      print "selection <id>: <start>-<end>" of an edit control
//   watch:<id>=<text>   from now on, every 10 ms, time how long the current
//                       window takes to answer, and note whether control <id>
//                       ever shows <text>; "exit" then prints "answered: <max
//                       ms>" and "seen: 0|1"
//   box[:<id>]          wait for a message box of the process, print "box: <text>"
//                       and "boxcaption: <caption>", press button <id> (default IDOK)
//   elapsed             print "elapsed: <ms>" since the program was started
//   sleep:<ms>          wait
//   touch:<path>        create an empty file (a signal to the test script)
//   waitfile:<path>     wait until a file exists (the test script's answer)
//   exit                wait for the process to end, print "exit: <code>"
//   kill                end the process
// Failures print "error: ..." and end with exit code 2. The program's own
// exit code is printed in full (32 bits), which Wine's exit status cannot carry.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

DWORD processId;
HANDLE process;
HWND current;
ULONGLONG startTick;

// The watch: a thread that keeps asking the window while the steps go on.
struct Watch {
  HWND window = nullptr;
  int id = 0;
  std::wstring text;
  std::atomic<bool> stop{false};
  std::atomic<unsigned> slowest{0};
  std::atomic<bool> seen{false};
  HANDLE thread = nullptr;
} watch;

struct Search {
  const wchar_t* caption;
  bool visibleOnly;
  bool messageBox;
  HWND found;
};

bool IsMessageBox(HWND window) {
  // A message box's text is a static control with the id 0xFFFF.
  return GetDlgItem(window, 0xFFFF) != nullptr;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != processId) return TRUE;
  wchar_t cls[64];
  GetClassNameW(window, cls, 64);
  if (std::wcscmp(cls, L"#32770") != 0) return TRUE;
  if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
  if (search->messageBox != IsMessageBox(window)) return TRUE;
  if (search->caption != nullptr) {
    wchar_t caption[512];
    GetWindowTextW(window, caption, 512);
    if (std::wcscmp(caption, search->caption) != 0) return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND WaitForDialog(const wchar_t* caption, bool visibleOnly, bool messageBox) {
  for (int i = 0; i < 3000; i++) {
    Search search = {caption, visibleOnly, messageBox, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

void Print(const wchar_t* label, const std::wstring& text) {
  // UTF-8 on stdout, line ends escaped so that one value stays one line.
  std::wstring escaped;
  for (wchar_t c : text) {
    if (c == L'\n') {
      escaped += L"\\n";
    } else if (c != L'\r') {
      escaped += c;
    }
  }
  std::wstring line = std::wstring(label) + L": " + escaped + L"\n";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
  std::fputs(utf8.c_str(), stdout);
  std::fflush(stdout);
}

std::wstring ControlText(HWND window, int id) {
  wchar_t text[8192] = {};
  HWND control = GetDlgItem(window, id);
  if (control != nullptr) {
    DWORD_PTR got = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, &got);
  }
  return text;
}

[[noreturn]] void Fail(const std::wstring& what) {
  Print(L"error", what);
  if (process != nullptr) TerminateProcess(process, 254);
  std::exit(2);
}

std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') quoted += L'"';  // the stub reads two quotes as one
    quoted += c;
  }
  return quoted + L"\"";
}

DWORD WINAPI WatchWindow(void*) {
  while (!watch.stop && IsWindow(watch.window)) {
    const ULONGLONG asked = GetTickCount64();
    DWORD_PTR result = 0;
    // A window that has not answered in 5 s counts as 5 s.
    SendMessageTimeoutW(watch.window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    const unsigned took = static_cast<unsigned>(GetTickCount64() - asked);
    if (took > watch.slowest) watch.slowest = took;
    wchar_t text[256] = {};
    HWND control = GetDlgItem(watch.window, watch.id);
    if (control != nullptr && SendMessageTimeoutW(control, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                                                  SMTO_NORMAL, 5000, &result) != 0 &&
        watch.text == text) {
      watch.seen = true;
    }
    Sleep(10);
  }
  return 0;
}

void EndWatch() {
  if (watch.thread == nullptr) return;
  watch.stop = true;
  WaitForSingleObject(watch.thread, INFINITE);
  CloseHandle(watch.thread);
  watch.thread = nullptr;
  Print(L"answered", std::to_wstring(watch.slowest.load()));
  Print(L"seen", watch.seen ? L"1" : L"0");
}

// Where the keys of the current window go: its thread's focus, else itself.
HWND KeyTarget() {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  DWORD thread = GetWindowThreadProcessId(current, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr) return info.hwndFocus;
  return current;
}

void PressKey(const std::wstring& key) {
  HWND target = KeyTarget();
  bool alt = key.rfind(L"alt+", 0) == 0;
  std::wstring name = alt ? key.substr(4) : key;
  UINT vk = 0;
  if (name == L"esc") vk = VK_ESCAPE;
  else if (name == L"enter") vk = VK_RETURN;
  else if (name == L"tab") vk = VK_TAB;
  else if (name == L"f4") vk = VK_F4;
  else if (name.size() == 1) vk = static_cast<UINT>(std::towupper(name[0]));
  else Fail(L"unknown key " + key);
  const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (alt ? (1 << 29) : 0);
  const LPARAM up = down | (static_cast<LPARAM>(3) << 30);
  if (alt) {
    PostMessageW(target, WM_SYSKEYDOWN, vk, down);
    PostMessageW(target, WM_SYSKEYUP, vk, up);
  } else {
    PostMessageW(target, WM_KEYDOWN, vk, down);
    PostMessageW(target, WM_KEYUP, vk, up);
  }
}

void RunStep(const std::wstring& step) {
  size_t colon = step.find(L':');
  std::wstring verb = step.substr(0, colon);
  std::wstring arg = colon == std::wstring::npos ? L"" : step.substr(colon + 1);
  if (verb == L"wait" || verb == L"hidden") {
    current = WaitForDialog(arg.c_str(), verb == L"wait", false);
    if (current == nullptr) Fail(L"no dialog " + arg);
  } else if (verb == L"text") {
    Print((L"text " + arg).c_str(), ControlText(current, std::stoi(arg)));
  } else if (verb == L"caption") {
    wchar_t caption[512];
    GetWindowTextW(current, caption, 512);
    Print(L"caption", caption);
  } else if (verb == L"layout") {
    RECT client;
    GetClientRect(current, &client);
    Print(L"client", std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom));
    bool rtl = (GetWindowLongW(current, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    Print(L"rtl", rtl ? L"1" : L"0");
  } else if (verb == L"enabled") {
    Print((L"enabled " + arg).c_str(),
          IsWindowEnabled(GetDlgItem(current, std::stoi(arg))) ? L"1" : L"0");
  } else if (verb == L"until") {
    size_t eq = arg.find(L'=');
    int id = std::stoi(arg.substr(0, eq));
    std::wstring wanted = arg.substr(eq + 1);
    for (int i = 0; ControlText(current, id) != wanted; ++i) {
      if (i > 3000) Fail(L"control " + arg.substr(0, eq) + L" never showed " + wanted);
      Sleep(10);
    }
  } else if (verb == L"gone") {
    for (int i = 0; IsWindow(current) && IsWindowVisible(current); ++i) {
      if (i > 3000) Fail(L"the window stayed");
      Sleep(10);
    }
  } else if (verb == L"close") {
    PostMessageW(current, WM_CLOSE, 0, 0);
  } else if (verb == L"escape") {
    PostMessageW(current, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(current, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  } else if (verb == L"set") {
    size_t eq = arg.find(L'=');
    SetDlgItemTextW(current, std::stoi(arg.substr(0, eq)), arg.substr(eq + 1).c_str());
  } else if (verb == L"click") {
    HWND button = GetDlgItem(current, std::stoi(arg));
    if (button == nullptr) Fail(L"no control " + arg);
    PostMessageW(button, BM_CLICK, 0, 0);
  } else if (verb == L"dblclick") {
    HWND button = GetDlgItem(current, std::stoi(arg));
    if (button == nullptr) Fail(L"no control " + arg);
    RECT r;
    GetClientRect(button, &r);
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(button, WM_LBUTTONUP, 0, at);
    PostMessageW(button, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(button, WM_LBUTTONUP, 0, at);
  } else if (verb == L"focus") {
    HWND control = GetDlgItem(current, std::stoi(arg));
    if (control == nullptr) Fail(L"no control " + arg);
    PostMessageW(current, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  } else if (verb == L"selection") {
    DWORD start = 0;
    DWORD end = 0;
    // Asked after the posted steps before it have been handled.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(current, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    const DWORD_PTR both = SendMessageW(GetDlgItem(current, std::stoi(arg)), EM_GETSEL, 0, 0);
    start = LOWORD(both);
    end = HIWORD(both);
    Print((L"selection " + arg).c_str(), std::to_wstring(start) + L"-" + std::to_wstring(end));
  } else if (verb == L"key") {
    PressKey(arg);
  } else if (verb == L"watch") {
    size_t eq = arg.find(L'=');
    watch.window = current;
    watch.id = std::stoi(arg.substr(0, eq));
    watch.text = arg.substr(eq + 1);
    watch.thread = CreateThread(nullptr, 0, WatchWindow, nullptr, 0, nullptr);
  } else if (verb == L"box") {
    HWND box = WaitForDialog(nullptr, true, true);
    if (box == nullptr) Fail(L"no message box");
    wchar_t caption[512];
    GetWindowTextW(box, caption, 512);
    Print(L"box", ControlText(box, 0xFFFF));
    Print(L"boxcaption", caption);
    int id = arg.empty() ? IDOK : std::stoi(arg);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  } else if (verb == L"touch") {
    HANDLE file = CreateFileW(arg.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(L"cannot create " + arg);
    CloseHandle(file);
  } else if (verb == L"waitfile") {
    int i = 0;
    while (GetFileAttributesW(arg.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (++i > 3000) Fail(L"no file " + arg);
      Sleep(10);
    }
  } else if (verb == L"elapsed") {
    Print(L"elapsed", std::to_wstring(GetTickCount64() - startTick));
  } else if (verb == L"sleep") {
    Sleep(static_cast<DWORD>(std::stoi(arg)));
  } else if (verb == L"exit") {
    if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) Fail(L"the program did not end");
    EndWatch();
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    Print(L"exit", std::to_wstring(code));
  } else if (verb == L"kill") {
    TerminateProcess(process, 254);
  } else {
    Fail(L"unknown step " + step);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int separator = 1;
  while (separator < argc && std::wcscmp(argv[separator], L"--") != 0) separator++;
  if (separator < 2) {
    std::fputs("usage: sfx-driver <program> [arguments...] -- <step>...\n", stderr);
    return 2;
  }
  std::wstring commandLine = QuoteArgument(argv[1]);
  for (int i = 2; i < separator; i++) commandLine += L" " + QuoteArgument(argv[i]);

  startTick = GetTickCount64();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    Fail(L"cannot start " + commandLine);
  }
  CloseHandle(info.hThread);
  process = info.hProcess;
  processId = info.dwProcessId;
  for (int i = separator + 1; i < argc; i++) RunStep(argv[i]);
  CloseHandle(process);
  return 0;
}
