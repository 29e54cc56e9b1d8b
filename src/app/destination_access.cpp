#include "app/destination_access.h"

#include "app/elevation.h"
#include "app/sfx_state.h"
#include "platform/disk_file.h"
#include "platform/file_operations.h"
#include "platform/strings.h"

Access TestDestinationAccess(HWND window, const wchar_t* destination) {
  bool needElevation = false;
  sfx.destinationExisted = ExistsByName(destination);
  if (!MakePath(destination, false)) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND) needElevation = true;
  }
  bool ok = SetCurrentDirectoryW(destination) != FALSE;
  if (!ok && GetLastError() == ERROR_ACCESS_DENIED) needElevation = true;
  if (ok && !sfx.elevatedInstance) {
    wchar_t probe[64];
    FormatText(probe, 64, L"__tmp_zelt_sfx_access_check_%u", GetTickCount());
    // Leaving the scope closes and deletes the probe file it created.
    DiskFile probeFile;
    ok = probeFile.CreateReplacing(probe, FILE_MODE_UPDATE | FILE_MODE_CREATE_SHARED);
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED) needElevation = true;
  }
  if (ok) return Access::Granted;
  // The test may have entered the refused folder. A relative name typed for
  // the next try is taken from the folder the run started in, as the
  // elevated copy takes it, never from the folder that was just refused.
  if (sfx.startFolder[0] != 0) SetCurrentDirectoryW(sfx.startFolder);
  if (sfx.elevatedInstance || !needElevation) return Access::Denied;
  // The system's consent prompt is a window: a hidden run does not raise it.
  if (IsHiddenRun()) return Access::NeedsRights;
  return RelaunchElevated(window, destination) ? Access::HandedOver : Access::Denied;
}
