/*
 * Setting stores the text and mirrors it to the control; reading with a window leaves the stored
 * copy without the user's edits.
 */
#include "app/destination_field.h"

#include "app/sfx_state.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"

void SetDestinationField(HWND window, const wchar_t* text) {
  CopyBounded(sfx.destinationField, text, kPathChars);
  if (window != nullptr) SetDlgItemTextW(window, IDC_START_PATH, text);
}

void ReadDestinationField(HWND window, wchar_t* out) {
  if (window == nullptr) {
    CopyBounded(out, sfx.destinationField, kPathChars);
    return;
  }
  // Keeps out a valid empty string if the read fails.
  out[0] = 0;
  GetDlgItemTextW(window, IDC_START_PATH, out, kPathChars);
}
