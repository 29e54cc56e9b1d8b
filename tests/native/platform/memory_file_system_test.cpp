// The in-memory file system must behave like the disk wherever the
// extraction depends on it (positions, zero-filled gaps, truncation, what
// Windows refuses) and must refuse and record every name that would leave the
// root, or the engine tests and fuzz targets would prove nothing.
//
// Wide names are L"..." literals only: the wide libc functions do not agree
// with a 16-bit wchar_t on this host.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool WriteText(FileStream& file, const std::string& text) {
  return file.Write(text.data(), static_cast<uint32_t>(text.size()));
}

Bytes Contents(MemoryFileSystem& fs, const wchar_t* name) {
  Bytes out;
  EXPECT_TRUE(fs.ReadWhole(name, out));
  return out;
}

std::vector<std::u16string> Names(const MemoryFileSystem& fs) {
  std::vector<std::u16string> names;
  for (const MemoryFileSystem::Entry& entry : fs.List()) names.push_back(entry.name);
  return names;
}

TEST(MemoryFileSystem, WritesPositionsAndReadsBack) {
  MemoryFileSystem fs;
  ASSERT_EQ(fs.CreateFolder(L"out"), FolderResult::Created);
  auto writer = fs.CreateForWriting(L"out\\a.bin");
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(WriteText(*writer, "hello"));
  // Past the end: the gap reads as zeros.
  EXPECT_TRUE(writer->Seek(8));
  EXPECT_TRUE(WriteText(*writer, "XY"));
  EXPECT_EQ(writer->Position(), 10);
  EXPECT_EQ(writer->Length(), 10);
  // Overwriting inside the file does not grow it.
  EXPECT_TRUE(writer->Seek(1));
  EXPECT_TRUE(WriteText(*writer, "EL"));
  EXPECT_EQ(writer->Length(), 10);
  EXPECT_EQ(writer->Read(nullptr, 0), -1) << "a handle for writing does not read";
  EXPECT_TRUE(writer->SetTimes(111, 222, 333));
  EXPECT_TRUE(writer->SetTimes(0, 0, 444));

  // Another handle sees the content while the writer is still open.
  Bytes seen(16, 0xEE);
  auto reader = fs.OpenForReading(L"out/A.BIN");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Read(seen.data(), 4), 4);
  EXPECT_EQ(reader->Read(seen.data() + 4, 16), 6);
  EXPECT_EQ(reader->Read(seen.data(), 16), 0) << "at the end";
  seen.resize(10);
  EXPECT_EQ(seen, Bytes({'h', 'E', 'L', 'l', 'o', 0, 0, 0, 'X', 'Y'}));
  EXPECT_FALSE(WriteText(*reader, "no")) << "a handle for reading does not write";
  EXPECT_FALSE(reader->SetEndHere());

  // Cutting and then extending at the position.
  EXPECT_TRUE(writer->Seek(3));
  EXPECT_TRUE(writer->SetEndHere());
  EXPECT_EQ(Contents(fs, L"out\\a.bin"), BytesOf("hEL"));
  EXPECT_TRUE(writer->Seek(5));
  EXPECT_TRUE(writer->SetEndHere());
  EXPECT_EQ(Contents(fs, L"out\\a.bin"), Bytes({'h', 'E', 'L', 0, 0}));

  EXPECT_TRUE(writer->Close());
  EXPECT_FALSE(writer->Close());
  EXPECT_FALSE(WriteText(*writer, "late"));
  EXPECT_EQ(writer->Position(), -1);
  EXPECT_EQ(writer->Length(), -1);
  EXPECT_FALSE(writer->Seek(0));

  FileFacts facts;
  ASSERT_TRUE(fs.Lookup(L"out\\a.bin", facts));
  EXPECT_FALSE(facts.isDirectory);
  EXPECT_EQ(facts.size, 5u);
  EXPECT_EQ(facts.attributes, uint32_t{kAttributeArchive});
  EXPECT_EQ(facts.modified, 111u);
  EXPECT_EQ(facts.created, 222u) << "a zero time leaves it as it was";
  EXPECT_EQ(facts.accessed, 444u);
  ASSERT_TRUE(fs.Lookup(L"out", facts));
  EXPECT_TRUE(facts.isDirectory);
  EXPECT_NE(facts.attributes & kAttributeDirectory, 0u);

  EXPECT_EQ(fs.BytesWritten(), 9u) << "every byte given to Write, overwritten ones too";
  EXPECT_EQ(fs.BytesStored(), 5u);
}

TEST(MemoryFileSystem, FoldersAndWhatMustAlreadyExist) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.AddFile(L"file", "x", 1));

  EXPECT_EQ(fs.CreateForWriting(L"missing\\a"), nullptr);
  EXPECT_EQ(fs.CreateFolder(L"missing\\b"), FolderResult::ParentMissing);
  EXPECT_EQ(fs.CreateFolder(L"file\\b"), FolderResult::ParentMissing);
  EXPECT_EQ(fs.CreateForWriting(L"file\\c"), nullptr);

  EXPECT_EQ(fs.CreateFolder(L"dir"), FolderResult::Created);
  EXPECT_EQ(fs.CreateFolder(L"DIR"), FolderResult::Failed);
  EXPECT_EQ(fs.CreateFolder(L"file"), FolderResult::Failed);
  EXPECT_EQ(fs.CreateForWriting(L"dir"), nullptr) << "a folder is never replaced by a file";
  EXPECT_EQ(fs.OpenForReading(L"dir"), nullptr);
  EXPECT_FALSE(fs.RemoveFile(L"dir"));
  EXPECT_EQ(fs.OpenForReading(L"nothing"), nullptr);

  EXPECT_TRUE(fs.SetAttributes(L"dir", kAttributeHidden));
  EXPECT_TRUE(fs.SetFolderTimes(L"dir", 5, 0, 7));
  EXPECT_FALSE(fs.SetFolderTimes(L"file", 5, 6, 7));
  FileFacts facts;
  ASSERT_TRUE(fs.Lookup(L"dir", facts));
  EXPECT_EQ(facts.attributes, uint32_t{kAttributeHidden | kAttributeDirectory});
  EXPECT_EQ(facts.modified, 5u);
  EXPECT_EQ(facts.accessed, 7u);

  EXPECT_EQ(Names(fs), (std::vector<std::u16string>{u"dir", u"file"}))
      << "failed operations leave nothing behind";
}

TEST(MemoryFileSystem, NamesLeavingTheRootAreRefusedAndRecorded) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.AddFolder(L"a\\b"));
  ASSERT_TRUE(fs.AddFile(L"a\\b\\f", "data", 4));
  const std::vector<std::u16string> before = Names(fs);

  const wchar_t* const escapes[] = {
      L"..\\x",      L"a\\..\\..\\x", L"a\\b\\..",   L"C:\\x", L"C:x",
      L"\\x",        L"/x",           L"\\\\?\\C:\\x", L"\\\\server\\share\\x",
      L"a:b",        L"a\\b\\f:stream", L"a/../x",
  };
  size_t expected = 0;
  for (const wchar_t* name : escapes) {
    SCOPED_TRACE(expected);
    FileFacts facts;
    EXPECT_EQ(fs.CreateForWriting(name), nullptr);
    EXPECT_EQ(fs.CreateFolder(name), FolderResult::Failed);
    EXPECT_FALSE(fs.Lookup(name, facts));
    EXPECT_FALSE(fs.Replace(L"a\\b\\f", name));
    expected += 4;
    EXPECT_EQ(fs.EscapeAttempts(), expected);
  }
  EXPECT_EQ(fs.FirstEscape(), u"..\\x");
  EXPECT_EQ(Names(fs), before);

  // Dots, doubled and trailing separators stay inside and are not attempts.
  MemoryFileSystem clean;
  ASSERT_EQ(clean.CreateFolder(L"a"), FolderResult::Created);
  ASSERT_EQ(clean.CreateFolder(L".\\a\\.\\b\\"), FolderResult::Created);
  EXPECT_NE(clean.CreateForWriting(L"a\\.\\b\\c"), nullptr);
  EXPECT_NE(clean.CreateForWriting(L"a//b\\\\d"), nullptr);
  // Only a whole ".." component climbs.
  EXPECT_EQ(clean.CreateFolder(L"a\\..."), FolderResult::Created);
  EXPECT_NE(clean.CreateForWriting(L"a\\...\\..e"), nullptr);
  EXPECT_EQ(clean.EscapeAttempts(), 0u);
  EXPECT_EQ(clean.FirstEscape(), u"");
  EXPECT_EQ(Names(clean), (std::vector<std::u16string>{u"a", u"a\\...", u"a\\...\\..e", u"a\\b",
                                                       u"a\\b\\c", u"a\\b\\d"}));
}

TEST(MemoryFileSystem, ReplaceAndRemoveRespectReadOnly) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.AddFile(L"new", "fresh", 5));
  ASSERT_TRUE(fs.AddFile(L"old", "stale!", 6));
  ASSERT_TRUE(fs.AddFile(L"locked", "keep", 4, kAttributeReadOnly));
  ASSERT_TRUE(fs.AddFolder(L"dir"));

  EXPECT_TRUE(fs.Replace(L"new", L"OLD"));
  EXPECT_EQ(Contents(fs, L"old"), BytesOf("fresh"));
  FileFacts facts;
  EXPECT_FALSE(fs.Lookup(L"new", facts));
  EXPECT_EQ(fs.BytesStored(), 9u) << "the replaced content is gone";

  // What Windows refuses: a read-only or folder target, a missing source or
  // target parent, a folder as source.
  EXPECT_FALSE(fs.Replace(L"old", L"locked"));
  EXPECT_FALSE(fs.Replace(L"old", L"dir"));
  EXPECT_FALSE(fs.Replace(L"old", L"nowhere\\x"));
  EXPECT_FALSE(fs.Replace(L"absent", L"x"));
  EXPECT_FALSE(fs.Replace(L"dir", L"x"));
  EXPECT_EQ(Contents(fs, L"locked"), BytesOf("keep"));
  EXPECT_EQ(Contents(fs, L"old"), BytesOf("fresh"));
  EXPECT_EQ(fs.CreateForWriting(L"locked"), nullptr);

  // Into a folder, and a rename that only changes case.
  EXPECT_TRUE(fs.Replace(L"old", L"dir\\moved"));
  EXPECT_TRUE(fs.Replace(L"DIR\\moved", L"dir\\Moved"));
  EXPECT_EQ(Names(fs), (std::vector<std::u16string>{u"dir", u"dir\\Moved", u"locked"}));

  EXPECT_FALSE(fs.RemoveFile(L"locked"));
  EXPECT_TRUE(fs.SetAttributes(L"locked", 0));
  EXPECT_TRUE(fs.RemoveFile(L"locked"));
  EXPECT_FALSE(fs.RemoveFile(L"locked"));
  EXPECT_EQ(fs.BytesStored(), 5u);
}

TEST(MemoryFileSystem, FullDiskAndFailingDevice) {
  MemoryFileSystem fs;
  fs.SetByteLimit(10);
  uint64_t free = 0;
  ASSERT_TRUE(fs.FreeSpace(L"", free));
  EXPECT_EQ(free, 10u);

  auto file = fs.CreateForWriting(L"f");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(WriteText(*file, "123456"));
  EXPECT_FALSE(WriteText(*file, "78901")) << "would make 11 bytes";
  EXPECT_EQ(file->Length(), 6) << "a refused write adds nothing";
  EXPECT_TRUE(WriteText(*file, "7890"));
  EXPECT_TRUE(file->Seek(2));
  EXPECT_TRUE(WriteText(*file, "ab")) << "overwriting needs no room";
  EXPECT_TRUE(file->Seek(11));
  EXPECT_FALSE(file->SetEndHere());
  EXPECT_FALSE(WriteText(*file, "z"));
  ASSERT_TRUE(fs.FreeSpace(L".", free));
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(fs.BytesStored(), 10u);
  EXPECT_EQ(fs.BytesWritten(), 12u);

  // Deleting frees the room again.
  file.reset();
  EXPECT_TRUE(fs.RemoveFile(L"f"));
  EXPECT_EQ(fs.BytesStored(), 0u);

  fs.FailWritesAfter(fs.BytesWritten() + 3);
  auto second = fs.CreateForWriting(L"g");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(WriteText(*second, "ab"));
  EXPECT_FALSE(WriteText(*second, "cd")) << "past the failure point, room or not";
  EXPECT_TRUE(WriteText(*second, "c"));

  fs.SetFreeSpace(42);
  ASSERT_TRUE(fs.FreeSpace(L"", free));
  EXPECT_EQ(free, 42u);
  EXPECT_FALSE(fs.FreeSpace(L"g", free)) << "free space is asked of a folder";
  EXPECT_FALSE(fs.FreeSpace(L"missing", free));
}

TEST(MemoryFileSystem, NamesIgnoreAsciiCase) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.AddFile(L"Dir\\File.TXT", "one", 3, 0, 77));
  FileFacts facts;
  ASSERT_TRUE(fs.Lookup(L"dIR/file.txt", facts));
  EXPECT_EQ(facts.size, 3u);
  EXPECT_EQ(facts.modified, 77u);

  // A new file is never made over an existing one, whatever the case.
  EXPECT_EQ(fs.CreateForWriting(L"DIR\\FILE.txt"), nullptr);
  auto file = fs.CreateForWriting(L"DIR\\OTHER.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(WriteText(*file, "two!"));
  EXPECT_EQ(Contents(fs, L"dir\\other.TXT"), BytesOf("two!"));
  // Names under the folder's first spelling.
  EXPECT_EQ(Names(fs), (std::vector<std::u16string>{u"Dir", u"Dir\\File.TXT", u"Dir\\OTHER.txt"}));

  // Only ASCII folds: these are two different names.
  ASSERT_TRUE(fs.AddFile(L"\u00C4", "u", 1));
  EXPECT_FALSE(fs.Lookup(L"\u00E4", facts));
}

TEST(MemoryFileSystem, HandlesOutliveTheirNames) {
  std::unique_ptr<FileStream> reader;
  {
    MemoryFileSystem fs;
    ASSERT_TRUE(fs.AddFile(L"f", "old", 3));
    reader = fs.OpenForReading(L"f");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(fs.CreateForWriting(L"f"), nullptr) << "an existing name is never opened for writing";
    auto writer = fs.CreateForWriting(L"g");
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(WriteText(*writer, "newer"));
    ASSERT_TRUE(fs.Replace(L"g", L"f"));
    EXPECT_EQ(fs.BytesStored(), 8u) << "the old content is held by the reader";
    EXPECT_EQ(Contents(fs, L"f"), BytesOf("newer"));
  }
  // Windows would refuse to replace a file open for reading; here the reader
  // keeps what it opened, even past the file system itself, so that a
  // mistake of that kind shows up as wrong content and never as a dangling
  // pointer.
  Bytes seen(8);
  EXPECT_EQ(reader->Read(seen.data(), 8), 3);
  seen.resize(3);
  EXPECT_EQ(seen, BytesOf("old"));
}

}  // namespace

namespace {

// Links act as on Windows, or the engine's link tests would prove nothing: a
// path through one goes on at its target, the name itself is the link's own
// (seen by Lookup, taken by a creation, removed as a link), and every step
// through one is counted.
TEST(MemoryFileSystem, LinksAreFollowedLikeTheDiskAndCounted) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.AddFile(L"target\\f.txt", "abc", 3));
  ASSERT_TRUE(fs.AddLink(L"dir\\to-folder", L"target", true));
  ASSERT_TRUE(fs.AddLink(L"to-file", L"target\\f.txt", false));
  ASSERT_TRUE(fs.AddLink(L"loop", L"loop", true));
  EXPECT_FALSE(fs.AddLink(L"to-file", L"target", true)) << "a taken name is not replaced";
  EXPECT_EQ(fs.LinksFollowed(), 0u) << "setting up follows nothing";

  FileFacts facts;
  ASSERT_TRUE(fs.Lookup(L"dir\\to-folder", facts));
  EXPECT_TRUE(facts.isLink);
  EXPECT_TRUE(facts.isDirectory);
  EXPECT_EQ(facts.attributes, uint32_t{kAttributeReparsePoint | kAttributeDirectory});
  ASSERT_TRUE(fs.Lookup(L"to-file", facts));
  EXPECT_TRUE(facts.isLink);
  EXPECT_FALSE(facts.isDirectory);
  EXPECT_EQ(fs.LinksFollowed(), 0u) << "Lookup sees a link as itself";

  // Through the folder link: found, created and made at the target.
  ASSERT_TRUE(fs.Lookup(L"dir\\to-folder\\f.txt", facts));
  EXPECT_FALSE(facts.isLink);
  EXPECT_EQ(facts.size, 3u);
  EXPECT_EQ(fs.LinksFollowed(), 1u);
  EXPECT_NE(fs.CreateForWriting(L"DIR\\TO-FOLDER\\new.txt"), nullptr);
  EXPECT_EQ(fs.CreateFolder(L"dir\\to-folder\\sub"), FolderResult::Created);
  EXPECT_TRUE(fs.Lookup(L"target\\new.txt", facts));
  EXPECT_TRUE(fs.Lookup(L"target\\sub", facts));
  EXPECT_EQ(fs.LinksFollowed(), 3u);
  // Opening the file link reads its target.
  EXPECT_NE(fs.OpenForReading(L"to-file"), nullptr);
  EXPECT_EQ(fs.LinksFollowed(), 4u);

  // The name is the link's: never created over, a file link removed as a link.
  EXPECT_EQ(fs.CreateForWriting(L"to-file"), nullptr);
  EXPECT_EQ(fs.CreateFolder(L"dir\\to-folder"), FolderResult::Failed);
  EXPECT_FALSE(fs.RemoveFile(L"dir\\to-folder")) << "a folder link is no file";
  EXPECT_TRUE(fs.RemoveFile(L"to-file"));
  EXPECT_TRUE(fs.Lookup(L"target\\f.txt", facts)) << "its target stays";

  // A loop ends as a missing name, after a bounded number of steps.
  EXPECT_FALSE(fs.Lookup(L"loop\\x", facts));
  EXPECT_EQ(fs.CreateForWriting(L"loop\\x"), nullptr);
}

}  // namespace
