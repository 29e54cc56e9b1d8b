// The -l log file: every line the start dialog's log receives is appended to
// it as UTF-8 with CR LF, also when no window shows the log; what was in the
// file stays; a second writer (the elevated copy) appends whole lines beside
// the first; a name that cannot be opened leaves the object closed.
#include <gtest/gtest.h>

#include <string>

#include "log_window.h"
#include "app/exit_status.h"
#include "platform/temp_folder.h"
#include "ui/log_file.h"
#include "ui/reporting.h"

namespace {

// Hooks a log file into the reporting for the test's length.
class LogFileHook {
 public:
  explicit LogFileHook(LogFile& file) { uiState.logFile = &file; }
  ~LogFileHook() { uiState.logFile = nullptr; }
  LogFileHook(const LogFileHook&) = delete;
  LogFileHook& operator=(const LogFileHook&) = delete;
};

TEST(LogFile, LinesAreAppendedAsUtf8WithCrLf) {
  TempFolder folder;
  const std::wstring path = folder / L"run.log";
  ASSERT_TRUE(WriteWholeFile(path, "earlier run\r\n"));
  {
    LogFile file(path.c_str());
    ASSERT_TRUE(file.IsOpen());
    // An accented letter, a character outside the BMP (a surrogate pair) and
    // an empty line.
    file.WriteLine(L"Integrit\u00e0 fallita per perch\u00e9.txt");
    file.WriteLine(L"\U0001F600");
    file.WriteLine(L"");
    // Readable while the run still holds it.
    EXPECT_EQ(ReadWholeFile(path).substr(0, 13), "earlier run\r\n");
  }
  EXPECT_EQ(ReadWholeFile(path),
            "earlier run\r\n"
            "Integrit\xc3\xa0 fallita per perch\xc3\xa9.txt\r\n"
            "\xf0\x9f\x98\x80\r\n"
            "\r\n");
}

TEST(LogFile, TwoWritersAppendWholeLines) {
  TempFolder folder;
  const std::wstring path = folder / L"shared.log";
  LogFile first(path.c_str());
  LogFile second(path.c_str());  // the elevated copy, while this instance waits
  ASSERT_TRUE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  first.WriteLine(L"parent 1");
  second.WriteLine(L"child 1");
  first.WriteLine(L"parent 2");
  EXPECT_EQ(ReadWholeFile(path), "parent 1\r\nchild 1\r\nparent 2\r\n");
}

TEST(LogFile, NamesThatCannotBeOpened) {
  TempFolder folder;
  CreateDirectoryW((folder / L"a folder").c_str(), nullptr);
  const std::wstring names[] = {L"", folder / L"missing\\run.log", folder / L"a folder"};
  for (const std::wstring& name : names) {
    LogFile file(name.c_str());
    EXPECT_FALSE(file.IsOpen()) << name.c_str();
    file.WriteLine(L"nowhere");  // nothing to write to, and no harm done
  }
  EXPECT_FALSE(Exists(folder / L"missing"));
}

TEST(LogFile, NameBeyondThePlainPathLimit) {
  TempFolder folder;
  std::wstring deep = L"\\\\?\\" + folder.Path();
  for (int i = 0; i < 3; ++i) {
    deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  const std::wstring plain = deep.substr(4) + L"\\run.log";
  ASSERT_GT(plain.size(), static_cast<size_t>(MAX_PATH));
  {
    LogFile file(plain.c_str());
    ASSERT_TRUE(file.IsOpen());
    file.WriteLine(L"deep");
  }
  EXPECT_EQ(ReadWholeFile(deep + L"\\run.log"), "deep\r\n");
}

// What the window's log gets, the file gets: announcements and the start
// line as well as error lines, and with no window at all.
TEST(LogFile, ReceivesEveryLogLine) {
  TempFolder folder;
  const std::wstring path = folder / L"run.log";
  LogFile file(path.c_str());
  ASSERT_TRUE(file.IsOpen());
  LogFileHook hook(file);
  {
    LogWindow w;
    AnnounceArchive(L"C:\\downloads\\setup.exe");
    exitStatus.Report(MessageKind::Crc, nullptr, L"perch\u00e9.txt");
    EXPECT_EQ(w.LogText(), L"Estrazione da setup.exe\r\nErrore: Integrit\u00e0 fallita per perch\u00e9.txt\r\n");
  }
  exitStatus.OpenError(nullptr, L"later.txt");  // the window is gone
  // Counted lines without text and lines after a stop reach neither.
  exitStatus.Report(MessageKind::CountOnly);
  uiState.stopRequested = true;
  exitStatus.CreateError(nullptr, L"stopped.txt");
  uiState.stopRequested = false;
  exitStatus.exitCode = EXIT_OK;
  EXPECT_EQ(ReadWholeFile(path),
            "Estrazione da setup.exe\r\n"
            "Integrit\xc3\xa0 fallita per perch\xc3\xa9.txt\r\n"
            "Impossibile aprire later.txt\r\n");
}

}  // namespace
