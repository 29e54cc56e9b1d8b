// The block an instance hands to the elevated copy of itself. It lives in an
// unnamed file mapping: the copy learns the first instance's process id and
// the mapping's handle value from its -el switch and duplicates the handle out
// of that process, so no other process can put a block of its own in the way.
// The handles of the program's file and of the log file travel the same way.
// The first fields say how large the block is and which layout it has; the
// copy checks both before it reads anything else.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kHandoffVersion = 3;
constexpr size_t kHandoffPathChars = 2048;     // the program's path buffers
constexpr size_t kHandoffPasswordChars = 128;  // the password store: 127 and the terminator

#pragma pack(push, 1)
struct HandoffBlock {
  uint32_t size;                // sizeof(HandoffBlock)
  uint32_t version;             // kHandoffVersion
  uint32_t ack;                 // 0 from the parent; the child sets 1 after copying
  uint32_t reserved;
  wchar_t commandLine[8192];    // the parent's command line without its -p switch
  wchar_t startupFolder[kHandoffPathChars];   // CSIDL_STARTUP of the parent's user
  wchar_t programsFolder[kHandoffPathChars];  // CSIDL_PROGRAMS
  wchar_t desktopFolder[kHandoffPathChars];   // CSIDL_DESKTOPDIRECTORY
  wchar_t destination[kHandoffPathChars];     // a full path
  wchar_t password[kHandoffPasswordChars];    // empty without one; wiped by the child once read
  // Handle values in the first instance, duplicated out of it by the copy:
  // the program's file as the first instance opened it (the copy reads
  // everything through it), and the log file opened for appending (0: none).
  uint64_t moduleFile;
  uint64_t logFile;
};
#pragma pack(pop)

static_assert(sizeof(wchar_t) == 2, "the block is laid out in UTF-16");
static_assert(offsetof(HandoffBlock, commandLine) == 16);
static_assert(offsetof(HandoffBlock, destination) == 16 + 2 * (8192 + 3 * 2048));
static_assert(offsetof(HandoffBlock, moduleFile) == 16 + 2 * (8192 + 4 * 2048 + 128));
static_assert(sizeof(HandoffBlock) == 16 + 2 * (8192 + 4 * 2048 + 128) + 16);
