// sfx-driver: runs a program and drives its dialogs for the whole-program
// tests, the way a user would with the mouse.
//
//   sfx-driver [--output=console|none] <program> [arguments...] -- <step> [<step>...]
//
// The program inherits the driver's standard handles and console unless
// --output says otherwise: "console" gives the driver a console of its own
// (Wine gives a program started from a pipe none) and the program no
// standard handles, so what it prints can only reach that console, which
// the step "console" reads back; "none" leaves the program no console at
// all, as when it is started from Explorer.
//
// Steps, carried out in order (each wait is bounded by 30 s):
//   wait:<caption>      wait for a visible dialog of the process with that caption
//                       and make it the current window
//   hidden:<caption>    the same for a dialog that may be hidden
//   waitbox             wait for a message box of the process and make it the
//                       current window (its OK button is click:1)
//   text:<id>           print "text <id>: <control text>" of the current window
//   caption             print "caption: <text>" of the current window
//   enabled:<id>        print "enabled <id>: 0|1"
//   until:<id>=<text>   wait until a control of the current window shows that text
//   gone                wait until the current window is closed or hidden
//   close               close the current window (its title bar's X)
//   escape              press Esc in the current window
//   layout              print "client: <w>x<h>" of the current window's client
//                       area, "window: <w>x<h>" of the whole window and
//                       "rtl: 0|1" for its right-to-left layout
//   shot:<path>         save the current window as it is on the screen (the
//                       frame too, as far as the display draws it) as a 24-bit BMP
//   cut                 print "cut <id>: <text>" for every visible control of the
//                       current window whose text, measured with the dialogs'
//                       font, does not fit inside it, and "outside <id>:
//                       <rectangle>" for every visible control reaching beyond
//                       the window's client area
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
//   console             print "console: <line>" for every line of the driver's
//                       console (with --output=console) that is not blank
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
#include <utility>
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

// The lines of this process's console as they stand on its screen buffer,
// trailing blanks cut, blank lines left out.
void PrintConsoleLines() {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) Fail(L"no console to read");
  std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; row++) {
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &got);
    std::wstring text = line.substr(0, got);
    text.erase(text.find_last_not_of(L' ') + 1);
    if (!text.empty()) Print(L"console", text);
  }
  CloseHandle(screen);
}

// gdi32 is not among the libraries the tools link: the few functions the
// pictures and the measurements need are looked up when first used.
template <typename F>
F GdiFunction(const char* name) {
  static HMODULE gdi = LoadLibraryW(L"gdi32.dll");
  FARPROC proc = gdi != nullptr ? GetProcAddress(gdi, name) : nullptr;
  if (proc == nullptr) Fail(L"no gdi32 function");
  // void (*)() converts to and from any function type without a warning.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}
#define GDI(name) GdiFunction<decltype(&::name)>(#name)

void SaveShot(HWND window, const std::wstring& path) {
  // Paint everything now, then give the display a moment to show it: the
  // program's drawing reaches the screen through its own connection.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(300);
  RECT frame;
  GetWindowRect(window, &frame);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  if (width <= 0 || height <= 0) Fail(L"the window has no size");
  HDC screen = GetDC(nullptr);
  HDC memory = GDI(CreateCompatibleDC)(screen);
  HBITMAP bitmap = GDI(CreateCompatibleBitmap)(screen, width, height);
  HGDIOBJ previous = GDI(SelectObject)(memory, bitmap);
  BOOL copied = GDI(BitBlt)(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY | CAPTUREBLT);
  GDI(SelectObject)(memory, previous);
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as BMP files store it
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  header.biSizeImage = stride * static_cast<DWORD>(height);
  std::vector<BYTE> pixels(header.biSizeImage);
  int rows = GDI(GetDIBits)(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  GDI(DeleteObject)(bitmap);
  GDI(DeleteDC)(memory);
  ReleaseDC(nullptr, screen);
  if (!copied || rows != height) Fail(L"cannot read the screen");

  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + header.biSizeImage;
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) Fail(L"cannot create " + path);
  DWORD written = 0;
  bool ok = WriteFile(out, &file, sizeof(file), &written, nullptr) &&
            WriteFile(out, &header, sizeof(header), &written, nullptr) &&
            WriteFile(out, pixels.data(), header.biSizeImage, &written, nullptr);
  CloseHandle(out);
  if (!ok) Fail(L"cannot write " + path);
}

// The font the program's dialogs draw their texts with. A font handle means
// nothing outside the process that made it (and under Wine a WM_GETFONT sent
// from here answers 0), so it is made here the way the program makes it: the
// system's message font, in whole points from 8 to 16, at the screen's DPI,
// which this process shares with the program (both are DPI-aware).
HFONT DialogFont() {
  static HFONT font = nullptr;
  if (font != nullptr) return font;
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) Fail(L"no message font");
  HDC screen = GetDC(nullptr);
  const int dpi = GDI(GetDeviceCaps)(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  LOGFONTW description = metrics.lfMessageFont;
  const int height = description.lfHeight < 0 ? -description.lfHeight : description.lfHeight;
  int points = (height * 72 + dpi / 2) / dpi;
  if (points < 8) points = 8;
  if (points > 16) points = 16;
  description.lfHeight = -MulDiv(points, dpi, 72);
  description.lfWidth = 0;
  font = GDI(CreateFontIndirectW)(&description);
  return font;
}

std::wstring WindowText(HWND window) {
  wchar_t text[8192] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, &got);
  return text;
}

std::wstring BaseClassName(HWND window) {
  // Versioned classes of the common controls may carry "<version>!" first.
  wchar_t cls[256] = {};
  GetClassNameW(window, cls, 256);
  std::wstring name = cls;
  size_t bang = name.rfind(L'!');
  if (bang != std::wstring::npos) name = name.substr(bang + 1);
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return name;
}

// Where a control draws its text and how it lays it out; false for controls
// whose text is not laid out by DrawText rules (pictures, frames, scrolling
// fields, hidden passwords, lists).
bool TextBox(HWND control, const std::wstring& cls, RECT* area, UINT* format) {
  LONG style = GetWindowLongW(control, GWL_STYLE);
  GetClientRect(control, area);
  if (cls == L"static") {
    LONG type = style & SS_TYPEMASK;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
      *format = DT_WORDBREAK;
    } else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) {
      *format = DT_SINGLELINE;
    } else {
      return false;
    }
    if (style & SS_NOPREFIX) *format |= DT_NOPREFIX;
    if (style & SS_EDITCONTROL) *format |= DT_EDITCONTROL;
    return true;
  }
  if (cls == L"button") {
    if (style & (BS_ICON | BS_BITMAP)) return false;
    LONG type = style & BS_TYPEMASK;
    *format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      // The raised edge and the focus rectangle inside it.
      InflateRect(area, -(GetSystemMetrics(SM_CXEDGE) + 1), -(GetSystemMetrics(SM_CYEDGE) + 1));
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
               type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      area->left += GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE);
    } else if (type == BS_GROUPBOX) {
      // The caption sits in the top border, between the frame's corners.
      InflateRect(area, -2 * GetSystemMetrics(SM_CXEDGE) - 4, 0);
      area->bottom = 0x7FFF;
    } else {
      return false;
    }
    return true;
  }
  if (cls == L"edit") {
    if (style & ES_PASSWORD) return false;
    bool multiline = (style & ES_MULTILINE) != 0;
    if (multiline && (style & (WS_VSCROLL | ES_AUTOVSCROLL))) return false;
    DWORD_PTR margins = 0;
    SendMessageTimeoutW(control, EM_GETMARGINS, 0, 0, SMTO_BLOCK, 5000, &margins);
    area->left += LOWORD(margins);
    area->right -= HIWORD(margins);
    *format = DT_NOPREFIX | (multiline ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    return true;
  }
  return false;
}

// Lines and frames are drawn to the window's edges on purpose: nothing of
// theirs is lost beyond them.
bool IsDecoration(const std::wstring& cls, LONG style) {
  if (cls != L"static") return false;
  LONG type = style & SS_TYPEMASK;
  return (type >= SS_BLACKRECT && type <= SS_WHITEFRAME) || type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT ||
         type == SS_ETCHEDFRAME;
}

void ReportCuts(HWND dialog) {
  RECT client;
  GetClientRect(dialog, &client);
  HDC screen = GetDC(nullptr);
  HDC dc = GDI(CreateCompatibleDC)(screen);
  for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    if (!IsWindowVisible(control)) continue;
    std::wstring id = std::to_wstring(GetDlgCtrlID(control));
    std::wstring cls = BaseClassName(control);
    RECT box;
    GetWindowRect(control, &box);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    if (box.left > box.right) std::swap(box.left, box.right);  // mirrored layout
    if (!IsDecoration(cls, GetWindowLongW(control, GWL_STYLE)) &&
        (box.left < 0 || box.top < 0 || box.right > client.right || box.bottom > client.bottom)) {
      Print((L"outside " + id).c_str(),
            std::to_wstring(box.left) + L"," + std::to_wstring(box.top) + L"," + std::to_wstring(box.right) + L"," +
                std::to_wstring(box.bottom) + L" beyond " + std::to_wstring(client.right) + L"x" +
                std::to_wstring(client.bottom));
    }
    RECT area;
    UINT format = 0;
    if (!TextBox(control, cls, &area, &format)) continue;
    std::wstring text = WindowText(control);
    if (text.empty()) continue;
    HGDIOBJ previous = GDI(SelectObject)(dc, DialogFont());
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    RECT need = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &need, format | DT_CALCRECT | DT_EXPANDTABS);
    GDI(SelectObject)(dc, previous);
    if (need.right > width || need.bottom > height) Print((L"cut " + id).c_str(), text);
  }
  GDI(DeleteDC)(dc);
  ReleaseDC(nullptr, screen);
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
  } else if (verb == L"waitbox") {
    current = WaitForDialog(nullptr, true, true);
    if (current == nullptr) Fail(L"no message box");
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
    RECT frame;
    GetWindowRect(current, &frame);
    Print(L"window", std::to_wstring(frame.right - frame.left) + L"x" + std::to_wstring(frame.bottom - frame.top));
    bool rtl = (GetWindowLongW(current, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    Print(L"rtl", rtl ? L"1" : L"0");
  } else if (verb == L"shot") {
    SaveShot(current, arg);
  } else if (verb == L"cut") {
    ReportCuts(current);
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
    // Asked after the posted steps before it have been handled.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(current, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    const DWORD_PTR both = SendMessageW(GetDlgItem(current, std::stoi(arg)), EM_GETSEL, 0, 0);
    Print((L"selection " + arg).c_str(), std::to_wstring(LOWORD(both)) + L"-" + std::to_wstring(HIWORD(both)));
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
  } else if (verb == L"console") {
    PrintConsoleLines();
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
  int first = 1;
  const std::wstring output = argc > 1 && std::wcsncmp(argv[1], L"--output=", 9) == 0 ? argv[first++] + 9 : L"";
  int separator = first;
  while (separator < argc && std::wcscmp(argv[separator], L"--") != 0) separator++;
  if (separator <= first || (!output.empty() && output != L"console" && output != L"none")) {
    std::fputs("usage: sfx-driver [--output=console|none] <program> [arguments...] -- <step>...\n", stderr);
    return 2;
  }
  std::wstring commandLine = QuoteArgument(argv[first]);
  for (int i = first + 1; i < separator; i++) commandLine += L" " + QuoteArgument(argv[i]);

  // Pixels as the screen has them, at any DPI: the program declares itself
  // DPI-aware, and the sizes and pictures here must match what it sees.
  SetProcessDPIAware();
  startTick = GetTickCount64();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  if (!output.empty()) startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
  if (!output.empty()) FreeConsole();
  if (output == L"console") {
    if (!AllocConsole()) Fail(L"cannot make a console");
    // Wide enough that no line of the program's wraps into the next row.
    SetConsoleScreenBufferSize(GetStdHandle(STD_OUTPUT_HANDLE), COORD{400, 300});
  }
  PROCESS_INFORMATION info = {};
  // A program written a moment ago can still be refused for a moment on a
  // busy machine (seen once in a fresh build): tried again before failing.
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5; attempt++) {
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
      startError = 0;
      break;
    }
    startError = GetLastError();
    Sleep(200);
  }
  if (startError != 0) Fail(L"cannot start " + commandLine + L" (error " + std::to_wstring(startError) + L")");
  CloseHandle(info.hThread);
  process = info.hProcess;
  processId = info.dwProcessId;
  for (int i = separator + 1; i < argc; i++) RunStep(argv[i]);
  CloseHandle(process);
  return 0;
}
