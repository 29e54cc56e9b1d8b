// The block an instance hands to the elevated copy of itself through a named
// file mapping: the caller's command line and its three shortcut folders.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct HandoffBlock {
  uint8_t ack;                  // 0 from the parent; the child sets 1 after copying
  uint8_t reserved;
  wchar_t commandLine[8192];    // the parent's command line
  wchar_t startupFolder[2048];  // CSIDL_STARTUP of the parent's user
  wchar_t programsFolder[2048]; // CSIDL_PROGRAMS
  wchar_t desktopFolder[2048];  // CSIDL_DESKTOPDIRECTORY
};
#pragma pack(pop)

static_assert(sizeof(wchar_t) == 2, "the block is laid out in UTF-16");
static_assert(offsetof(HandoffBlock, commandLine) == 2);
static_assert(offsetof(HandoffBlock, startupFolder) == 16386);
static_assert(offsetof(HandoffBlock, programsFolder) == 20482);
static_assert(offsetof(HandoffBlock, desktopFolder) == 24578);
static_assert(sizeof(HandoffBlock) == 28674);
