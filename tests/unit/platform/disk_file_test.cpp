// DiskFile against real files in a scratch folder: what destruction removes
// and keeps, positions and lengths, sharing modes, long and trailing-dot
// names, and failures, which are plain results: a DiskFile reports nothing,
// asks nothing and never throws.
#include "platform/disk_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "dialog_answerer.h"
#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "temp_folder.h"

namespace {

// Drives DiskFile through creating, opening, seeking, reading, writing and closing, and checks the
// outcome on disk by separate means. The fixture gives a test its own scratch folder, sets the
// shared exit code to EXIT_OK on both sides of it and notes the log counter, so a test can show
// that a failure changed neither. Inner blocks are there to run the destructor at a chosen point,
// before the file is looked at again. AbortCode turns a thrown exit code into a number that can be
// compared.
class DiskFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exitStatus.exitCode = EXIT_OK;
    // The counter is noted, not reset, so tests compare against this start value and stay
    // independent of what ran earlier in the process.
    loggedBefore = uiState.loggedCount;
  }
  void TearDown() override { exitStatus.exitCode = EXIT_OK; }

  // The exit code a ZELT_EXIT carried, or -1 when nothing was thrown.
  template <typename F>
  static int AbortCode(F&& f) {
    // Catches ZELT_EXIT and nothing else; another exception type passes through to the caller.
    try {
      f();
    } catch (ZELT_EXIT code) {
      return static_cast<int>(code);
    }
    return -1;
  }

  TempFolder folder;
  int loggedBefore = 0;
};

// Ownership follows the last successful call: creating makes the object responsible for removing
// the file, while Close or a later OpenExisting ends that. The four blocks walk through these
// states.
TEST_F(DiskFileTest, DestructionRemovesOnlyAFileItCreatedAndDidNotClose) {
  const std::wstring created = folder / L"created.bin";
  {
    DiskFile file;
    ASSERT_TRUE(file.CreateReplacing(created.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED));
    ASSERT_TRUE(file.WriteBlock("abc", 3));
    // The file is on disk while still open, so its absence after the block is the destructor's
    // work and not a creation that never happened.
    EXPECT_TRUE(Exists(created));
  }
  EXPECT_FALSE(Exists(created)) << "an unfinished output file must not be left behind";

  const std::wstring closed = folder / L"closed.bin";
  {
    DiskFile file;
    ASSERT_TRUE(file.CreateReplacing(closed.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED));
    ASSERT_TRUE(file.WriteBlock("abc", 3));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close()) << "closing a closed file is fine";
  }
  EXPECT_EQ(ReadWholeFile(closed), "abc");

  {
    DiskFile file;
    ASSERT_TRUE(file.OpenExisting(closed.c_str()));
  }
  EXPECT_EQ(ReadWholeFile(closed), "abc") << "an opened file is never deleted";

  // Reopened with OpenExisting after creating: the file is no longer ours to remove.
  {
    DiskFile file;
    ASSERT_TRUE(file.CreateReplacing(created.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED));
    ASSERT_TRUE(file.Close());
    // Without this reopening, the block would repeat the closed case above. It shows that the duty
    // to remove does not come back when the same object opens the same file again.
    ASSERT_TRUE(file.OpenExisting(created.c_str()));
  }
  EXPECT_TRUE(Exists(created));
}

TEST_F(DiskFileTest, CloseAndRemoveAndMissingFiles) {
  const std::wstring path = folder / L"gone.txt";
  ASSERT_TRUE(WriteWholeFile(path, "x"));
  DiskFile file;
  ASSERT_TRUE(file.OpenExisting(path.c_str()));
  // Deletes a file the object merely opened: an explicit request works without the ownership that
  // destruction asks for.
  EXPECT_TRUE(file.CloseAndRemove());
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.CloseAndRemove()) << "nothing left to delete";

  EXPECT_FALSE(file.OpenExisting((folder / L"missing.txt").c_str()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
  EXPECT_EQ(uiState.loggedCount, loggedBefore) << "a missing file is the caller's business";

  // The parent folders do not exist, so creation has to fail. The name must be stored even then,
  // because the next line reads it back.
  EXPECT_FALSE(file.CreateReplacing((folder / L"no\\such\\folder.txt").c_str(), FILE_MODE_WRITE));
  EXPECT_STREQ(file.Name(), (folder / L"no\\such\\folder.txt").c_str()) << "kept for the report";
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
}

// The extraction's temporary files: never an existing name, whatever is
// there (a file, a folder, a link someone planted), and nothing is touched.
TEST_F(DiskFileTest, CreateNewRefusesEveryExistingName) {
  const std::wstring planted = folder / L"planted.tmp";
  ASSERT_TRUE(WriteWholeFile(planted, "planted"));
  const std::wstring target = folder / L"target.txt";
  ASSERT_TRUE(WriteWholeFile(target, "target"));
  const std::wstring link = folder / L"link.tmp";
  // Not every file system supports hard links, so the result is kept and the link case is skipped
  // where none could be made.
  const bool linked = CreateHardLinkW(link.c_str(), target.c_str(), nullptr) != FALSE;
  CreateDirectoryW((folder / L"dir.tmp").c_str(), nullptr);
  const unsigned mode = FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED | FILE_MODE_CREATE_NEW;
  for (const std::wstring& name : {planted, link, folder / L"dir.tmp"}) {
    // Without the link this name is free, and creating it would rightly succeed and fail the
    // expectation below.
    if (name == link && !linked) continue;
    // Declared inside the loop so that the destructor runs after the refused creation. The
    // contents read below then show that neither step removed or emptied the existing file.
    DiskFile file;
    EXPECT_FALSE(file.CreateReplacing(name.c_str(), mode));
  }
  EXPECT_EQ(ReadWholeFile(planted), "planted");
  // A hard link shares its data with the target, so a creation that went through the link would
  // show up here.
  EXPECT_EQ(ReadWholeFile(target), "target");
  DiskFile fresh;
  // The same mode succeeds on a free name, so the refusals above came from the names and not from
  // the flags.
  EXPECT_TRUE(fresh.CreateReplacing((folder / L"fresh.tmp").c_str(), mode));
}

TEST_F(DiskFileTest, PositionsAndLength) {
  const std::wstring path = folder / L"data.bin";
  std::string bytes(100, '\0');
  // A byte holds its own offset as its value, so one byte read back tells where the file position
  // was.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
  ASSERT_TRUE(WriteWholeFile(path, bytes));

  DiskFile file;
  ASSERT_TRUE(file.OpenExisting(path.c_str()));
  file.SeekTo(30, SEEK_FROM_START);
  EXPECT_EQ(file.TotalLength(), 100);
  EXPECT_EQ(file.CurrentOffset(), 30) << "TotalLength must leave the position alone";

  // 22 back from a length of 100 is 78. The one-byte read then moves the position to 79, from
  // which the next relative seek of -9 reaches 70.
  file.SeekTo(-22, SEEK_FROM_END);
  EXPECT_EQ(file.CurrentOffset(), 78);
  unsigned char byte = 0;
  EXPECT_EQ(file.ReadBlock(&byte, 1), 1);
  EXPECT_EQ(byte, 78);

  file.SeekTo(-9, SEEK_FROM_CURRENT);
  EXPECT_EQ(file.CurrentOffset(), 70);
  file.SeekTo(5, SEEK_FROM_CURRENT);
  EXPECT_EQ(file.CurrentOffset(), 75);

  char rest[200];
  // From 75 there are 25 bytes left, so a request for 200 returns a short count and not a failure.
  EXPECT_EQ(file.ReadBlock(rest, sizeof rest), 25);
  EXPECT_EQ(file.ReadBlock(rest, sizeof rest), 0) << "0 is the end of the file";

  // A seek before the start fails rather than wrapping, and the position stays.
  EXPECT_FALSE(file.RawSeek(-101, SEEK_FROM_END));
  // The seek above would land at 100 - 101 = -1, and this one asks for -1 directly. Both are
  // refused, and the position stays at 100, where the last read ended.
  EXPECT_FALSE(file.SeekTo(-1, SEEK_FROM_START));
  EXPECT_EQ(file.CurrentOffset(), 100);
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
}

TEST_F(DiskFileTest, ClosedObject) {
  DiskFile file;
  EXPECT_TRUE(file.RawSeek(10, SEEK_FROM_START)) << "a closed file seeks nowhere, successfully";
  EXPECT_TRUE(file.WriteBlock(nullptr, 0)) << "no platform call for an empty block";
  EXPECT_FALSE(file.IsStreamDevice());
  EXPECT_EQ(file.CurrentOffset(), -1);
  // SeekTo fails on a closed object although RawSeek reports success, so the two results cannot be
  // used in place of each other.
  EXPECT_FALSE(file.SeekTo(0, SEEK_FROM_START));
  EXPECT_EQ(file.TotalLength(), -1);
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
}

// Windows strips a trailing dot or space from an ordinary path, so these names survive only if the
// object hands over the prefixed form.
TEST_F(DiskFileTest, TrailingDotAndSpaceAreKept) {
  for (const wchar_t* name : {L"ends with dot.", L"ends with space "}) {
    const std::wstring path = folder / name;
    {
      DiskFile file;
      ASSERT_TRUE(file.CreateReplacing(path.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED)) << name;
      ASSERT_TRUE(file.WriteBlock("z", 1));
      ASSERT_TRUE(file.Close());
    }
    WIN32_FIND_DATAW data;
    // The prefix keeps this search clear of the same stripping. The pattern matches both names,
    // since each contains an "s", and the exact comparison below decides.
    HANDLE search = FindFirstFileW((L"\\\\?\\" + folder.Path() + L"\\*s*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    bool found = false;
    do found = found || std::wstring(data.cFileName) == name;
    while (FindNextFileW(search, &data));
    FindClose(search);
    EXPECT_TRUE(found) << L"no entry named exactly \"" << name << L"\"";
    // Read back through the prefix as well; a plain path would name the file without its last
    // character.
    EXPECT_EQ(ReadWholeFile(L"\\\\?\\" + path), "z");
  }
}

TEST_F(DiskFileTest, NamesBeyondThePlainLimit) {
  std::wstring deep = L"\\\\?\\" + folder.Path();
  for (int i = 0; i < 4; ++i) {
    // Four levels of 81 characters add 324, which is beyond MAX_PATH before the scratch folder
    // itself is counted.
    deep += L"\\" + std::wstring(80, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  // The object is given the name without its four-character prefix, so it has to find the long
  // form by itself in create, open and remove.
  const std::wstring plain = deep.substr(4) + L"\\file.bin";
  ASSERT_GT(plain.size(), static_cast<size_t>(MAX_PATH));

  DiskFile file;
  ASSERT_TRUE(file.CreateReplacing(plain.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED));
  ASSERT_TRUE(file.WriteBlock("long", 4));
  ASSERT_TRUE(file.Close());
  ASSERT_TRUE(file.OpenExisting(plain.c_str()));
  // Zero-filled, so the four bytes read are followed by a terminator and can be compared as a
  // string.
  char got[8] = {};
  EXPECT_EQ(file.ReadBlock(got, sizeof got), 4);
  EXPECT_STREQ(got, "long");
  EXPECT_TRUE(file.CloseAndRemove());
  EXPECT_FALSE(Exists(deep + L"\\file.bin"));
}

TEST_F(DiskFileTest, ModesDecideAccessAndSharing) {
  const std::wstring path = folder / L"shared.bin";
  ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
  const auto othersCan = [&](DWORD access) {
    // Shares everything on its own side, so a refusal comes from what the DiskFile holds and
    // shares, not from this probe. OPEN_EXISTING leaves the contents alone.
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  };
  // Some flags override others. Update together with write gives no reading. A creation without
  // FILE_MODE_CREATE_SHARED shuts other readers out, and FILE_MODE_SHARED_WRITE lets other writers
  // in when opening but not when creating.
  struct Case {
    bool create;
    unsigned mode;
    bool canRead;
    bool canWrite;
    bool othersRead;
    bool othersWrite;
  } cases[] = {
      {false, FILE_MODE_READ, true, false, true, false},
      {false, FILE_MODE_UPDATE, true, true, true, false},
      {false, FILE_MODE_WRITE, false, true, true, false},
      {false, FILE_MODE_UPDATE | FILE_MODE_WRITE, false, true, true, false},
      {false, FILE_MODE_SHARED_WRITE, true, false, true, true},
      {false, FILE_MODE_EXCLUSIVE, true, false, false, false},
      {true, FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED, false, true, true, false},
      {true, FILE_MODE_UPDATE | FILE_MODE_CREATE_SHARED, true, true, true, false},
      {true, FILE_MODE_UPDATE, true, true, false, false},
      {true, FILE_MODE_WRITE | FILE_MODE_SHARED_WRITE | FILE_MODE_CREATE_SHARED, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.create ? "create" : "open") << " mode " << c.mode);
    // Written afresh for every row, because earlier rows replace or change the file. The creating
    // rows thus also start with a file in the way.
    ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
    DiskFile file;
    ASSERT_TRUE(c.create ? file.CreateReplacing(path.c_str(), c.mode)
                         : file.OpenExisting(path.c_str(), c.mode));
    EXPECT_EQ(othersCan(GENERIC_READ), c.othersRead);
    EXPECT_EQ(othersCan(GENERIC_WRITE), c.othersWrite);
    char byte;
    // Tests for >= 0 and not for 1: a file just created is empty, so a permitted read returns 0,
    // while a forbidden one returns -1.
    EXPECT_EQ(file.RawRead(&byte, 1) >= 0, c.canRead);
    if (c.canWrite) {
      EXPECT_TRUE(file.WriteBlock("w", 1));
    }
    ASSERT_TRUE(file.Close());
  }
}

TEST_F(DiskFileTest, CutStampAndDevices) {
  const std::wstring path = folder / L"cut.bin";
  DiskFile file;
  ASSERT_TRUE(file.CreateReplacing(path.c_str(), FILE_MODE_UPDATE | FILE_MODE_CREATE_SHARED));
  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // for the whole call.
  ASSERT_TRUE(file.WriteBlock(std::string(100, 'c').data(), 100));
  // The cut happens at the current position, so this seek decides the new length: 100 bytes become
  // 40.
  file.SeekTo(40, SEEK_FROM_START);
  EXPECT_TRUE(file.CutAtCurrentOffset());
  EXPECT_EQ(file.TotalLength(), 40);
  EXPECT_FALSE(file.IsStreamDevice());

  // Wine derives the creation time from the others, so only the last-write
  // and last-access times are compared.
  const auto times = [&] {
    FILETIME t[3];  // creation, last access, last write
    EXPECT_TRUE(GetFileTime(static_cast<HANDLE>(file.Handle()), &t[0], &t[1], &t[2]));
    const auto join = [](const FILETIME& f) {
      return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    // The order is last access first, last write second; the checks below read .first and .second
    // accordingly.
    return std::pair<uint64_t, uint64_t>(join(t[1]), join(t[2]));
  };
  const uint64_t written = 132537600000000000ULL;  // 2020-12-31, an arbitrary past time
  const uint64_t accessed = 132000000000000000ULL;
  const uint64_t zero = 0;
  // The first argument sets the last-write time and the third the last-access time. A null pointer
  // leaves its time as it is.
  EXPECT_TRUE(file.StampTimes(&written, nullptr, nullptr));
  EXPECT_EQ(times().second, written);
  // Taken before the second stamp, so that the later comparison can show the access time really
  // moved and did not hold that value already.
  const uint64_t accessBefore = times().first;
  EXPECT_TRUE(file.StampTimes(&zero, nullptr, &accessed));
  EXPECT_EQ(times().first, accessed);
  EXPECT_NE(accessBefore, accessed);
  EXPECT_EQ(times().second, written) << "a zero time is not applied";
  ASSERT_TRUE(file.Close());

  DiskFile device;
  // NUL is the Windows null device. It opens like a file, yet must be told apart from the disk
  // file above, for which the same question gave false.
  ASSERT_TRUE(device.OpenExisting(L"NUL", FILE_MODE_UPDATE | FILE_MODE_SHARED_WRITE));
  EXPECT_TRUE(device.IsStreamDevice());
  EXPECT_TRUE(device.Close());
}

TEST_F(DiskFileTest, ReadFailureIsMinusOne) {
  const std::wstring path = folder / L"writeonly.bin";
  DiskFile file;
  ASSERT_TRUE(file.CreateReplacing(path.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE_SHARED));
  char buffer[16];
  // The file was created for writing without read access, so the platform refuses the read. The -1
  // keeps this apart from 0, which means the end of the file.
  EXPECT_EQ(file.RawRead(buffer, sizeof buffer), -1);
  EXPECT_EQ(file.ReadBlock(buffer, sizeof buffer), -1);
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK) << "reading reports nothing";
}

TEST_F(DiskFileTest, LockedRegionIsReadAroundInHalves) {
  const std::wstring path = folder / L"locked.bin";
  // Longer than 65536 bytes, so the large read lies wholly inside the file and its failure can
  // come from the lock alone.
  ASSERT_TRUE(WriteWholeFile(path, std::string(70000, 'L')));
  HANDLE locker = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  // Locked: bytes 40000..49999, beyond the first 32768.
  ASSERT_TRUE(LockFile(locker, 40000, 0, 10000, 0));

  DiskFile file;
  // The locker already has write access, so this open must share writing; the plain read mode
  // would be refused before any lock came into play.
  ASSERT_TRUE(file.OpenExisting(path.c_str(), FILE_MODE_SHARED_WRITE));
  static char buffer[65536];
  DWORD got = 0;
  // Asks the platform directly first. If a read across the locked bytes succeeds, there is nothing
  // to test, and the lock and handle are released before the skip leaves the function.
  if (ReadFile(static_cast<HANDLE>(file.Handle()), buffer, 65536, &got, nullptr)) {
    UnlockFile(locker, 40000, 0, 10000, 0);
    CloseHandle(locker);
    GTEST_SKIP() << "this platform does not enforce byte-range locks on reads";
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  file.SeekTo(0, SEEK_FROM_START);
  // 65536 bytes from 0 would cross the lock at 40000. Half of that ends at 32767, in front of it,
  // so the retry succeeds with 32768.
  EXPECT_EQ(file.RawRead(buffer, 65536), 32768) << "the part in front of the lock is read";
  // This read starts at 32768 and reaches into the lock. It fails as a whole, although 7232 bytes
  // before the lock could still be read.
  EXPECT_EQ(file.RawRead(buffer, 32768), -1) << "a 32768-byte read is not cut further";
  UnlockFile(locker, 40000, 0, 10000, 0);
  CloseHandle(locker);
}

TEST_F(DiskFileTest, WriteFailureKeepsTheErrorAndThePosition) {
  const std::wstring path = folder / L"readonly.bin";
  ASSERT_TRUE(WriteWholeFile(path, "ro"));
  DiskFile file;
  ASSERT_TRUE(file.OpenExisting(path.c_str()));  // read access only: every write fails
  ASSERT_TRUE(file.SeekTo(1, SEEK_FROM_START));
  // Cleared first, so that a nonzero value afterwards must have been set during the write.
  SetLastError(0);
  EXPECT_FALSE(file.WriteBlock("data", 4));
  EXPECT_NE(GetLastError(), 0u) << "the write's error is left for the caller";
  EXPECT_EQ(file.CurrentOffset(), 1) << "a failed block can be written again whole";
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
  EXPECT_EQ(uiState.loggedCount, loggedBefore) << "nobody was asked or told";
  file.Close();
  EXPECT_EQ(ReadWholeFile(path), "ro");
}

TEST_F(DiskFileTest, CloseFailureIsAResultAndDestructionNeverThrows) {
  const std::wstring path = folder / L"stale.bin";
  ASSERT_TRUE(WriteWholeFile(path, "s"));
  {
    DiskFile file;
    ASSERT_TRUE(file.OpenExisting(path.c_str()));
    // Closes the handle behind the object's back, which leaves it holding a stale value.
    CloseHandle(static_cast<HANDLE>(file.Handle()));  // the object's close will now fail
    EXPECT_FALSE(file.Close());
    // A failed close still leaves the object closed, so the stale handle is not kept for a second
    // attempt.
    EXPECT_FALSE(file.IsOpen());
  }
  // Destroyed while an abort unwinds, with a handle that fails to close: the
  // first exception goes on and nothing else happens.
  const int unwinding = AbortCode([&] {
    DiskFile file;
    ASSERT_TRUE(file.OpenExisting(path.c_str()));
    CloseHandle(static_cast<HANDLE>(file.Handle()));
    // A second exception leaving the destructor during this unwinding would end the process
    // through std::terminate, so getting a code back at all is part of the proof.
    throw static_cast<ZELT_EXIT>(static_cast<int>(EXIT_WRITE));
  });
  EXPECT_EQ(unwinding, static_cast<int>(EXIT_WRITE));
  EXPECT_EQ(exitStatus.exitCode, EXIT_OK);
  EXPECT_EQ(ReadWholeFile(path), "s");
}

}  // namespace
