// The elevated instance's side of the hand-off: the block the first instance
// left in a named mapping carries its command line and shortcut folders.
#include "shell/elevation.h"

#include <cstring>

#include "shell/command_line.h"
#include "shell/sfx_state.h"

namespace {
constexpr wchar_t kMappingName[] = L"ostrelsfxmappingfile.tmp";
}

bool ReceiveHandoff() {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kMappingName);
  if (mapping == nullptr) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(HandoffBlock));
  if (view == nullptr) {
    CloseHandle(mapping);
    return false;
  }
  std::memcpy(&sfx.handoff, view, sizeof(HandoffBlock));
  static_cast<HandoffBlock*>(view)->ack = 1;
  // The block came from another process: make sure its texts end.
  sfx.handoff.commandLine[8191] = 0;
  sfx.handoff.startupFolder[2047] = 0;
  sfx.handoff.programsFolder[2047] = 0;
  sfx.handoff.desktopFolder[2047] = 0;
  PublishCommandLine(sfx.handoff.commandLine);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return true;
}
