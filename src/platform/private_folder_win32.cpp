// The private folder's access list, written in the system's descriptor
// language: "P" protects it from the parent's entries (the system's temporary
// folder lets every user add to the folders in it), "OICI" passes each entry
// on to the files and folders inside, "FA" is full control. The user is named
// by the process token's SID, SYSTEM and Administrators by their aliases.
#include "platform/private_folder.h"

#include <windows.h>
#include <sddl.h>

#include "platform/strings.h"
#include "platform/win_handles.h"

namespace {

// Memory the security functions hand out with LocalAlloc.
struct LocalMemoryPolicy {
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type p) noexcept { ::LocalFree(p); }
};
using UniqueLocal = UniqueHandle<LocalMemoryPolicy>;

// The descriptor text for the user this process runs as; false when the
// token cannot be read.
bool DescribeAccess(wchar_t* text, size_t size) {
  UniqueKernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
  // A TOKEN_USER and the largest SID, aligned for the record.
  union {
    TOKEN_USER user;
    unsigned char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  } owner;
  DWORD length = 0;
  wchar_t* sid = nullptr;
  if (!GetTokenInformation(token.Get(), TokenUser, &owner, sizeof(owner), &length) ||
      !ConvertSidToStringSidW(owner.user.User.Sid, &sid)) {
    return false;
  }
  UniqueLocal sidText(sid);
  return FormatText(text, size, L"D:P(A;OICI;FA;;;%s)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", sid) > 0;
}

}  // namespace

void* NewPrivateFolderSecurity() {
  wchar_t access[256];
  void* descriptor = nullptr;
  if (!DescribeAccess(access, 256) ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(access, SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

bool CreatePrivateFolder(const wchar_t* path) {
  UniqueLocal descriptor(NewPrivateFolderSecurity());
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES security = {sizeof(security), descriptor.Get(), FALSE};
  const bool created = CreateDirectoryW(path, &security) != FALSE;
  // The caller tells a taken name by the error, which freeing may change.
  LastErrorKeeper error;
  descriptor.Reset();
  return created;
}
