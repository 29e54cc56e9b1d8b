// The small decisions of the extraction, case by case: folder or file,
// device names, and the overwrite table.
#include <gtest/gtest.h>

#include "engine/directory_entry.h"
#include "engine/extraction_run.h"
#include "platform/file_operations.h"

#include <filesystem>
namespace fs = std::filesystem;

namespace {

// IsDirectoryEntry answers through its return value and also rewrites both arguments: a trailing
// slash or backslash is cut from the name, and the host's attributes become DOS ones. For host 11,
// 0x12345621 keeps only its low byte 0x21 and gains the folder bit 0x10, giving 0x31.
TEST(IsDirectoryEntry, DecidesByNameHostAndSize) {
  struct Case {
    const wchar_t* name;
    int host;
    int64_t size;
    uint32_t attributes;
    bool directory;
    const wchar_t* nameAfter;
    uint32_t attributesAfter;
  };
  const Case cases[] = {
      {L"dir/", 3, 0, 0x41ED0000, true, L"dir", 0x10},      // Unix folder
      {L"file", 3, 5, 0x81A40000, false, L"file", 0x20},    // Unix file
      {L"fat", 0, 0, 0x10, true, L"fat", 0x10},             // DOS folder bit, no data
      {L"fat", 0, 5, 0x11, false, L"fat", 0x01},            // folder bit with data: a file
      {L"ntfs\\", 11, 0, 0x12345621, true, L"ntfs", 0x31},  // DOS bits kept, upper bits dropped
      {L"odd", 19, 0, 0x10, false, L"odd", 0x20},           // unknown host ignores the bits
  };
  for (const Case& c : cases) {
    // The call edits the name in place, so each row is copied to a writable buffer. wcscpy checks
    // no length: a new row's name may have at most 31 characters.
    wchar_t name[32];
    wcscpy(name, c.name);
    uint32_t attributes = c.attributes;
    EXPECT_EQ(IsDirectoryEntry(name, c.host, c.size, attributes), c.directory) << c.host;
    EXPECT_STREQ(name, c.nameAfter);
    EXPECT_EQ(attributes, c.attributesAfter) << c.host;
  }
}

// The part before the dot decides, in either case and with trailing spaces ignored, so "nul .txt"
// counts while "x.con" does not. A port needs a digit other than 0.
TEST(HasDeviceComponent, FindsDeviceNamesInAnyComponent) {
  struct Case {
    const wchar_t* path;
    bool device;
  };
  const Case cases[] = {
      {L"con", true},          {L"CON.txt", true},      {L"dir\\aux\\x", true},
      {L"com1.log", true},     {L"lpt9", true},         {L"nul .txt", true},
      {L"com0", false},        {L"console.txt", false}, {L"dir\\acon", false},
      {L"x.con", false},       {L"lpt", false},         {L"plain\\file.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasDeviceComponent(c.path), c.device) << fs::path(c.path).string();
}

TEST(DecideAction, FollowsTheOverwriteTable) {
  using enum OverwriteMode;
  struct Case {
    int comparison;  // -1 none, 0 member newer, 1 existing as new or newer
    OverwriteMode mode;
    bool update;
    bool freshen;
    Action action;
  };
  // With no existing file the mode is not consulted: only freshen skips. Against an existing file
  // as new or newer, update or freshen skips even under ReplaceAll; otherwise the mode decides.
  const Case cases[] = {
      {-1, Ask, false, false, Action::Extract},
      {-1, SkipAll, false, false, Action::Extract},
      {-1, Ask, false, true, Action::Skip},
      {0, SkipAll, false, false, Action::Skip},
      {0, Ask, true, true, Action::Ask},
      {0, ReplaceAll, true, false, Action::Extract},
      {1, SkipAll, false, false, Action::Skip},
      {1, ReplaceAll, true, false, Action::Skip},
      {1, ReplaceAll, false, true, Action::Skip},
      {1, Ask, false, false, Action::Ask},
      {1, ReplaceAll, false, false, Action::Extract},
  };
  // The last two digits of the message are update and freshen, so 10 means update alone.
  for (const Case& c : cases)
    EXPECT_EQ(ExtractionRun::DecideAction(c.comparison, c.mode, c.update, c.freshen), c.action)
        << c.comparison << " " << static_cast<int>(c.mode) << " " << c.update << c.freshen;
}

}  // namespace
