// The program's own file as the run reads it: through one handle opened at
// start-up, which keeps the file from being written, renamed or deleted, and
// only up to the start of its certificate table. A signed file that carries
// another archive, script and message block inside its certificate is read
// without any of them; read by name, the same file gives the planted ones,
// which shows the fixture hides them where a reader would find them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/script/script_reader.h"
#include "formats/zip/zip_reader.h"
#include "platform/crc32.h"
#include "platform/module_image.h"
#include "platform/win32_file_system.h"
#include "ui/message_table.h"
#include "ui/ui_state.h"

namespace {

void Put16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
std::string Le16(unsigned v) {
  std::string b(2, '\0');
  Put16(b, 0, v);
  return b;
}
std::string Le32(uint32_t v) {
  std::string b(4, '\0');
  Put32(b, 0, v);
  return b;
}

// A stored archive of one member, its offsets relative to its own start.
std::string Archive(const std::string& name, const std::string& data, const std::string& comment) {
  const uint32_t crc = ~UpdateCrc32(0xFFFFFFFFu, data.data(), data.size());
  const std::string sizes = Le32(crc) + Le32(static_cast<uint32_t>(data.size())) +
                            Le32(static_cast<uint32_t>(data.size())) + Le16(static_cast<unsigned>(name.size()));
  std::string local = std::string("PK\x03\x04", 4) + Le16(20) + Le16(0) + Le16(0) + Le16(0) + Le16(0x21) + sizes +
                      Le16(0) + name + data;
  std::string central = std::string("PK\x01\x02", 4) + Le16(20) + Le16(20) + Le16(0) + Le16(0) + Le16(0) +
                        Le16(0x21) + sizes + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + name;
  std::string end = std::string("PK\x05\x06", 4) + Le16(0) + Le16(0) + Le16(1) + Le16(1) +
                    Le32(static_cast<uint32_t>(central.size())) + Le32(static_cast<uint32_t>(local.size())) +
                    Le16(static_cast<unsigned>(comment.size())) + comment;
  return local + central + end;
}

const std::string kMarker = std::string("**") + "*messages***\r\n";

// Program headers (PE32+), the genuine archive, and a certificate table
// whose signature bytes hold a planted message block and archive.
// *tableStart is where the table starts; grown adds bytes behind the
// signature inside its entry (a file changed after signing).
std::string SignedProgram(size_t* tableStart, bool grown = false) {
  std::string b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  Put16(b, 0x40 + 20, 240);
  Put16(b, 0x58, 0x20B);
  Put32(b, 0x58 + 108, 16);
  b += Archive("genuine.txt", "the vendor's file\n", "Title=genuine");
  b.resize((b.size() + 7) & ~size_t{7}, '\0');
  *tableStart = b.size();
  const std::string planted = kMarker + "00000000=\"x\"\r\n" + Archive("planted.txt", "not the vendor's\n", "Title=planted");
  std::string entry = Le32(0) + Le16(0x200) + Le16(2) + "\x30\x82" + static_cast<char>(planted.size() >> 8) +
                      static_cast<char>(planted.size() & 0xFF) + planted;
  if (grown) entry += std::string(64, 'x');
  Put32(entry, 0, static_cast<uint32_t>(entry.size()));
  entry.resize((entry.size() + 7) & ~size_t{7}, '\0');
  b += entry;
  Put32(b, 0x58 + 112 + 32, static_cast<uint32_t>(*tableStart));
  Put32(b, 0x58 + 112 + 36, static_cast<uint32_t>(b.size() - *tableStart));
  return b;
}

std::wstring WriteTemp(const wchar_t* name, const std::string& bytes) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

std::wstring Script(FileSystem& files, const std::wstring& path) {
  size_t length = 0;
  wchar_t* text = LoadSetupScript(files, path.c_str(), &length);
  std::wstring script = text != nullptr ? text : L"";
  std::free(text);
  return script;
}

bool HasMessageBlock(FileSystem& files, const std::wstring& path) {
  LoadMessageBlock(files, path.c_str());
  const bool found = uiState.messageTable.blockText != nullptr;
  FreeMessageBlock();
  return found;
}

struct Location {
  ZipStatus status;
  int64_t endRecordPosition;
};

Location Locate(FileSystem& files, const std::wstring& path) {
  auto reader = std::make_unique<ZipReader>(files);
  reader->SetArchivePath(path.c_str());
  const ZipStatus status = reader->LocateArchive();
  return {status, reader->EndRecordPosition()};
}

TEST(ModuleImage, ReadsNothingBehindTheCertificateTable) {
  size_t tableStart = 0;
  const std::string bytes = SignedProgram(&tableStart);
  const std::wstring path = WriteTemp(L"ostrel_signed_module.exe", bytes);

  Win32FileSystem byName;
  EXPECT_EQ(Script(byName, path), L"Title=planted");
  EXPECT_TRUE(HasMessageBlock(byName, path));
  EXPECT_GT(Locate(byName, path).endRecordPosition, static_cast<int64_t>(tableStart));

  ModuleImage image;
  ASSERT_TRUE(image.Open(path.c_str()));
  EXPECT_FALSE(image.ChangedAfterSigning());
  EXPECT_EQ(image.ContentLength(), static_cast<int64_t>(tableStart));
  Win32FileSystem files(&image);
  EXPECT_EQ(Script(files, path), L"Title=genuine");
  EXPECT_FALSE(HasMessageBlock(files, path));
  const Location located = Locate(files, path);
  EXPECT_EQ(located.status, ZR_OK);
  EXPECT_EQ(located.endRecordPosition, static_cast<int64_t>(bytes.find("PK\x05\x06")));
  FileFacts facts;
  ASSERT_TRUE(files.Lookup(path.c_str(), facts));
  EXPECT_EQ(facts.size, tableStart);

  image.Close();
  DeleteFileW(path.c_str());
}

TEST(ModuleImage, KnowsAFileChangedAfterSigning) {
  size_t tableStart = 0;
  const std::wstring path = WriteTemp(L"ostrel_grown_module.exe", SignedProgram(&tableStart, true));
  ModuleImage image;
  ASSERT_TRUE(image.Open(path.c_str()));
  EXPECT_TRUE(image.ChangedAfterSigning());
  image.Close();
  DeleteFileW(path.c_str());
}

// While the run holds its file, nobody may write to it, rename it or delete
// it; reading it is allowed (the system starts an elevated copy from it).
TEST(ModuleImage, HoldsTheFileAgainstChange) {
  size_t tableStart = 0;
  const std::wstring path = WriteTemp(L"ostrel_held_module.exe", SignedProgram(&tableStart));
  const std::wstring moved = path + L".moved";
  {
    ModuleImage image;
    ASSERT_TRUE(image.Open(path.c_str()));
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(MoveFileW(path.c_str(), moved.c_str()));
    EXPECT_FALSE(DeleteFileW(path.c_str()));
  }
  // Let go of, it is an ordinary file again.
  EXPECT_TRUE(MoveFileW(path.c_str(), moved.c_str()));
  DeleteFileW(moved.c_str());
}

// A program file that could not be opened at start-up is not opened by name
// later either: whatever the name names by then is not what the user started.
TEST(ModuleImage, AFileNotOpenedIsNeverOpenedByName) {
  size_t tableStart = 0;
  const std::wstring path = WriteTemp(L"ostrel_locked_module.exe", SignedProgram(&tableStart));
  ModuleImage image;
  {
    HANDLE exclusive = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(image.Open(path.c_str()));
    CloseHandle(exclusive);
  }
  Win32FileSystem files(&image);
  EXPECT_EQ(files.OpenForReading(path.c_str()), nullptr);
  FileFacts facts;
  EXPECT_FALSE(files.Lookup(path.c_str(), facts));
  EXPECT_NE(Win32FileSystem().OpenForReading(path.c_str()), nullptr);
  DeleteFileW(path.c_str());
}

}  // namespace
