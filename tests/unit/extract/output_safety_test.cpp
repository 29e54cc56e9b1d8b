// What the output step does to files already in the destination, and names
// that try to leave it or to open a device.
#include <gtest/gtest.h>

#include "extract/extraction_harness.h"
#include "platform/paths.h"
#include "formats/zip/zip_status.h"

namespace {

bool NoTemporaryFiles(const fs::path& folder) {
  for (auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == L".tmp") return false;
  return true;
}

TEST(ExistingFiles, DamagedMemberLeavesTheFileItWouldReplace) {
  fs::path out = FreshFolder(L"keep_on_bad_crc");
  WriteBytesTo(out / L"bad.txt", "precious\n");
  SetFileAttributesW((out / L"bad.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  RunResult run = RunExtraction(Fixture(L"hm_bad_crc.zip"), out, OverwriteMode::ReplaceAll);
  EXPECT_EQ(run.status, ZR_ERR);
  EXPECT_EQ(ReadBytesOf(out / L"bad.txt"), "precious\n");
  EXPECT_EQ(GetFileAttributesW((out / L"bad.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ReadBytesOf(out / L"ok.txt"), "fine\n");
  EXPECT_TRUE(NoTemporaryFiles(out));
}

TEST(ExistingFiles, GoodMemberReplacesReadOnlyHiddenFile) {
  fs::path out = FreshFolder(L"replace_ro");
  WriteBytesTo(out / L"one.txt", "old\n");
  SetFileAttributesW((out / L"one.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  RunResult run = RunExtraction(Fixture(L"hm_good.zip"), out, OverwriteMode::ReplaceAll);
  EXPECT_EQ(run.status, ZR_OK);
  EXPECT_EQ(ReadBytesOf(out / L"one.txt"), "first member\n");
  EXPECT_TRUE(NoTemporaryFiles(out));
}

TEST(ExistingFiles, AnsweredNoTheExistingFileIsKept) {
  fs::path out = FreshFolder(L"ask_keeps");
  WriteBytesTo(out / L"one.txt", "old\n");
  RunResult run = RunExtraction(Fixture(L"hm_good.zip"), out, OverwriteMode::Ask);
  EXPECT_EQ(run.status, ZR_OK);
  EXPECT_EQ(ReadBytesOf(out / L"one.txt"), "old\n");
  EXPECT_EQ(ReadBytesOf(out / L"two.txt"), "second member\n");
}

TEST(ExistingFiles, FolderInTheWayIsACreateError) {
  fs::path out = FreshFolder(L"folder_in_way");
  fs::create_directory(out / L"one.txt");
  RunResult run = RunExtraction(Fixture(L"hm_good.zip"), out, OverwriteMode::ReplaceAll);
  EXPECT_EQ(run.status, ZR_CREATE);
  EXPECT_EQ(run.exitCode, 9);
  EXPECT_NE(run.log.find(L"Impossibile creare one.txt"), std::wstring::npos);
  EXPECT_TRUE(fs::is_directory(out / L"one.txt"));
  EXPECT_TRUE(NoTemporaryFiles(out));
}

// A window procedure that asks for a stop when its message arrives, as the
// Cancel button does, so the stop lands in the middle of a member.
LRESULT CALLBACK StopOnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP + 1) {
    uiState.stopRequested = true;
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

TEST(ExistingFiles, StopInsideAMemberRemovesItsTemporaryFile) {
  fs::path out = FreshFolder(L"stop_inside");
  WriteBytesTo(out / L"big.bin", "keep me\n");
  WNDCLASSW cls = {};
  cls.lpfnWndProc = StopOnMessage;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"ZipTestStopper";
  RegisterClassW(&cls);
  HWND stopper = CreateWindowExW(0, L"ZipTestStopper", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 cls.hInstance, nullptr);
  // The member's status line takes the first message; the first 64 KiB of
  // output takes the second, which asks for the stop.
  PostMessageW(stopper, WM_NULL, 0, 0);
  PostMessageW(stopper, WM_APP + 1, 0, 0);
  RunResult run = RunExtraction(Fixture(L"hm_big_first.zip"), out, OverwriteMode::ReplaceAll);
  DestroyWindow(stopper);
  EXPECT_NE(run.status, ZR_OK);
  EXPECT_EQ(ReadBytesOf(out / L"big.bin"), "keep me\n");
  EXPECT_TRUE(NoTemporaryFiles(out));
}

// Reads a file by its long-path form, which never opens a device.
std::string ReadLiteral(const fs::path& file) {
  std::wstring name = L"\\\\?\\" + file.wstring();
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[256];
  DWORD got = 0;
  ReadFile(h, buffer, sizeof(buffer), &got, nullptr);
  CloseHandle(h);
  return std::string(buffer, got);
}

// Local headers that claim more than the central directory says (and the
// data holds): the headers disagree, so the members are damaged, and nothing
// of them, no reserved space either, is left behind.
TEST(LocalSizes, DisagreeingWithTheCentralOnesAreDamage) {
  fs::path out = FreshFolder(L"size_larger");
  RunResult run = RunExtraction(Fixture(L"hm_size_larger.zip"), out);
  EXPECT_EQ(run.status, ZR_ERR);
  EXPECT_FALSE(fs::exists(out / L"stored.txt"));
  EXPECT_FALSE(fs::exists(out / L"deflated.txt"));
  EXPECT_TRUE(NoTemporaryFiles(out));
}

TEST(HostileNames, StayInsideTheDestinationAndNeverOpenADevice) {
  fs::path out = FreshFolder(L"hostile");
  RunResult run = RunExtraction(Fixture(L"hm_hostile.zip"), out);
  EXPECT_EQ(run.status, ZR_OK) << fs::path(run.log).string();
  struct Expect {
    const wchar_t* written;
    const char* stored;
  };
  for (const Expect& e : {Expect{L"x.txt", "../../x.txt"}, Expect{L"a\\b.txt", "C:\\a\\b.txt"},
                          Expect{L"unc.txt", "\\\\srv\\share\\unc.txt"},
                          Expect{L"dir\\a_b.txt", "dir/a:b.txt"}, Expect{L"b.txt", "a:b.txt"},
                          // Device names are written as ordinary names.
                          Expect{L"_con.txt", "con.txt"}, Expect{L"_aux\\inner.txt", "aux/inner.txt"},
                          Expect{L"_nul", "nul"}, Expect{L"up.txt", "ok/../../up.txt"}})
    EXPECT_EQ(ReadLiteral(out / e.written), std::string("content of ") + e.stored + "\n")
        << fs::path(e.written).string();
  // Nothing was written beside the destination.
  EXPECT_FALSE(fs::exists(out.parent_path() / L"x.txt"));
  EXPECT_FALSE(fs::exists(out.parent_path() / L"up.txt"));
}

// Every character from 1 to 127 inside a name, through the system's own code
// page conversion (437, then the ANSI code page) and through UTF-8, onto the
// real file system: what Windows forbids in a name comes out as '_' with a
// plain line in the log, and the run is a success.
TEST(ForeignNames, EveryAsciiCharacterComesOutUnderANameWindowsStores) {
  fs::path out = FreshFolder(L"ascii_names");
  RunResult run = RunExtraction(Fixture(L"hm_ascii_names.zip"), out);
  EXPECT_EQ(run.status, ZR_OK) << Utf8(run.log);
  EXPECT_EQ(run.exitCode, 0);
  const std::wstring forbidden = L"<>:\"|?*";
  size_t notes = 0;
  for (const wchar_t* form : {L"oem", L"utf8"}) {
    for (wchar_t c = 1; c < 128; ++c) {
      SCOPED_TRACE(Utf8(form) + " " + std::to_string(c));
      const std::wstring digits = std::to_wstring(static_cast<int>(c));
      const std::wstring number = std::wstring(3 - digits.size(), L'0') + digits;
      const bool isForbidden = c < 32 || forbidden.find(c) != std::wstring::npos;
      const std::wstring written =
          c == L'/' || c == L'\\' ? number + L"\\x" : number + (isForbidden ? L'_' : c) + L"x";
      EXPECT_EQ(ReadLiteral(out / form / written), "byte " + Utf8(number));
      if (isForbidden) {
        ++notes;
        // Control characters show as their pictures: a line feed would end the line.
        const std::wstring stored = std::wstring(form) + L"\\" + number + (c < 32 ? wchar_t(0x2400 + c) : c) + L"x";
        const std::wstring line = L"Il nome " + stored + L" contiene caratteri non ammessi da Windows: estratto come " +
                                  form + L"\\" + written + L"\r\n";
        EXPECT_NE(run.log.find(line), std::wstring::npos) << Utf8(line);
      }
    }
  }
  // One plain line for each, and nothing else (an error line has its prefix).
  size_t lines = 0;
  for (size_t at = run.log.find(L"\r\n"); at != std::wstring::npos; at = run.log.find(L"\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, notes);
  EXPECT_EQ(run.log.find(L"Errore"), std::wstring::npos) << Utf8(run.log);
}

}  // namespace
