// The log, status line and progress bar of the start dialog, on a real
// rich-edit control: error lines bold, dark red and with the error prefix
// in the window (the log file keeps the bare text), normal lines plain,
// nothing logged or counted after a stop, empty texts neither logged nor
// counted.
#include <gtest/gtest.h>

#include <string>

#include "log_window.h"
#include "app/exit_status.h"
#include "ui/reporting.h"

namespace {

TEST(Reporting, ErrorLinesAreBoldDarkRedAndCounted) {
  LogWindow w;
  AnnounceArchive(L"C:\\downloads\\setup.exe");
  exitStatus.OpenError(nullptr, L"dir\\file.txt");
  EXPECT_EQ(uiState.loggedCount, 1);  // the archive line is not counted
  EXPECT_TRUE(uiState.logShown);
  std::wstring text = w.LogText();
  EXPECT_EQ(text, L"Estrazione da setup.exe\r\nErrore: Impossibile aprire dir\\file.txt\r\n") << text;

  CHARFORMATW normal = w.FormatAt(0);
  EXPECT_FALSE(normal.dwEffects & CFE_BOLD) << std::hex << normal.dwMask << " " << normal.dwEffects;
  LONG errorStart = static_cast<LONG>(std::wstring(L"Estrazione da setup.exe\r\n").size()) - 1;
  // Rich edit stores a line end as one character.
  CHARFORMATW error = w.FormatAt(errorStart);
  EXPECT_TRUE(error.dwEffects & CFE_BOLD);
  EXPECT_FALSE(error.dwEffects & CFE_AUTOCOLOR);
  EXPECT_EQ(error.crTextColor, COLORREF{0x0000A0});
  exitStatus.exitCode = EXIT_OK;
}

TEST(Reporting, NothingIsLoggedAfterAStop) {
  LogWindow w;
  exitStatus.CreateError(nullptr, L"a.txt");
  uiState.stopRequested = true;
  exitStatus.CreateError(nullptr, L"b.txt");
  exitStatus.Report(MessageKind::Crc, nullptr, L"c.txt");
  EXPECT_EQ(uiState.loggedCount, 1);
  EXPECT_EQ(w.LogText(), L"Errore: Impossibile creare a.txt\r\n");
  EXPECT_FALSE(ShowStatus(L"x"));
  uiState.stopRequested = false;
  exitStatus.exitCode = EXIT_OK;
}

TEST(Reporting, EmptyTextsAreNeitherLoggedNorCounted) {
  LogWindow w;
  // 516 has no text in the string table: the seek failure records its code silently.
  try {
    exitStatus.SeekErrorAbort(L"f");
  } catch (ZELT_EXIT) {
  }
  EXPECT_EQ(exitStatus.exitCode, EXIT_FATAL);
  EXPECT_EQ(uiState.loggedCount, 0);
  EXPECT_FALSE(uiState.logShown);
  exitStatus.Report(MessageKind::CountOnly);  // counts without a line
  EXPECT_EQ(uiState.loggedCount, 1);
  EXPECT_FALSE(uiState.logShown);
  exitStatus.exitCode = EXIT_OK;
}

TEST(Reporting, LongLinesAreCut) {
  LogWindow w;
  std::wstring name(3000, L'n');
  exitStatus.Report(MessageKind::Open, nullptr, name.c_str());
  std::wstring text = w.LogText();
  // The log formatter writes at most 1023 characters; the window adds the
  // error prefix and the line end.
  EXPECT_EQ(text.size(), std::wstring(L"Errore: ").size() + 1023u + 2u);
  exitStatus.exitCode = EXIT_OK;
}

TEST(Reporting, StatusLineAndProgress) {
  LogWindow w;
  EXPECT_TRUE(ShowStatus(L"a&b.txt"));
  EXPECT_EQ(w.ItemText(IDC_START_STATUS), L"Estrazione di a&b.txt");
  ShowProgress(50, 200);
  EXPECT_EQ(SendDlgItemMessageW(w.window, IDC_START_PROGRESS, PBM_GETPOS, 0, 0), 25);
}

// A request to end the program that arrives while a run pumps messages stops
// the run and is left in the queue for the thread's own loop.
TEST(Reporting, PumpsLeaveTheRequestToEndForTheMainLoop) {
  for (void (*pump)() : {PumpOneMessage, PumpMessages}) {
    LogWindow w;
    uiState.stopRequested = false;
    PostQuitMessage(7);
    pump();
    EXPECT_TRUE(uiState.stopRequested);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    uiState.stopRequested = false;
  }
}

TEST(ProgressPercent, Table) {
  struct Case {
    uint32_t done;
    uint32_t total;
    uint32_t percent;
  } cases[] = {
      {0, 0, 0},          {50, 200, 25},         {300, 200, 100},
      // Both scaled by 256 first: 7812 of 15625, which truncates to 49.
      {2000000, 4000000, 49},
      {200, 200, 100},    {1000000, 1000000, 100}, {4000000000u, 4000000000u, 100},
      {1000001, 0, 0},    {1, 3, 33},            {3000000000u, 4000000000u, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  }
}

}  // namespace
