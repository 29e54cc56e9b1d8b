// The private folder (its access list read back from the system) and the
// removal of a tree on the disk: nested, read-only, deeper than the plain
// path limit, and with a link inside where the system can make one.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "platform/private_folder.h"
#include "platform/tree_removal.h"
#include "temp_folder.h"

namespace {

// Files, folders and links all count, and a link is judged by itself rather than by its target. A
// failure of the query for whatever reason reads as "not there". Inside this namespace it hides
// the function of the same name from temp_folder.h.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CREATE_NEW refuses a name that is already there, so a true result also shows that the file was
// made by this call.
bool WriteFile(const std::wstring& path, const char* text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The leading :: reaches the Win32 call. Without it the name would find this helper, whose two
  // parameters do not fit.
  const bool ok = ::WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr) != FALSE;
  CloseHandle(file);
  return ok;
}

std::vector<unsigned char> TokenUserSid() {
  HANDLE token = nullptr;
  // The call fills in a TOKEN_USER and puts the SID it points to behind it in the same buffer, so
  // the size must cover both.
  std::vector<unsigned char> buffer(256);
  DWORD length = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const bool ok = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &length);
  CloseHandle(token);
  if (!ok) return {};
  // The pointer leads into buffer, so the SID's bytes are copied out before the buffer goes.
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const unsigned char* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

// Starts at the largest size a SID can have and cuts down to the length reported, so that vectors
// compare by exact length: SYSTEM (S-1-5-18) ends up with 12 bytes, Administrators (S-1-5-32-544)
// with 16. On failure the result is empty and matches no real SID.
std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// Checks a descriptor's access list: protected from the parent, and full
// control for the user, SYSTEM and Administrators alone, passed on to what
// is made inside.
void ExpectPrivateAccess(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  // A failed ASSERT leaves this helper but not the test that called it, so the caller's cleanup
  // still runs.
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited from the temporary folder";
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(acl, nullptr) << "a null list would let everybody in";

  // The order counts, because entry i of the list is compared with expected[i]: the user first,
  // then SYSTEM, then Administrators.
  const std::vector<unsigned char> expected[] = {TokenUserSid(), WellKnown(WinLocalSystemSid),
                                                 WellKnown(WinBuiltinAdministratorsSid)};
  // Exactly three entries rules out a further account and also keeps expected[i] within its bounds
  // below.
  ASSERT_EQ(acl->AceCount, 3u);
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(acl, i, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
    // Masking first means a missing right fails the check while bits outside FILE_ALL_ACCESS are
    // ignored.
    EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS)) << i;
    EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
        << "passed on to what is extracted inside, entry " << i;
    EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0) << i;
    // SidStart is just the first DWORD of the SID. The rest runs on behind the structure, so its
    // address serves as the SID and GetLengthSid gives the real length.
    PSID sid = &allowed->SidStart;
    const unsigned char* bytes = static_cast<const unsigned char*>(sid);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid)), expected[i]) << "entry " << i;
  }
}

// Wine's ntdll exports this function and the one of Windows does not, so its presence tells the
// two apart.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Looks at the descriptor in memory without making a folder, so it also runs where the folder test
// below is skipped.
TEST(PrivateFolder, TheDescriptorGivesTheUserSystemAndAdministratorsAlone) {
  void* descriptor = NewPrivateFolderSecurity();
  ASSERT_NE(descriptor, nullptr);
  ExpectPrivateAccess(descriptor);
  // The descriptor belongs to the caller and comes from the local heap, hence LocalFree.
  LocalFree(descriptor);
}

TEST(PrivateFolder, TheFolderKeepsThatList) {
  // Wine makes a folder's list up from the Unix mode bits instead of storing
  // the one it was given.
  if (UnderWine()) GTEST_SKIP() << "this system does not store the access lists of folders";
  TempFolder temp;
  const std::wstring folder = temp / L"ZeltSFX123";
  ASSERT_TRUE(CreatePrivateFolder(folder.c_str()));
  DWORD needed = 0;
  // Asked with no buffer, the call is expected to fail. It is made for the byte count it leaves in
  // needed.
  GetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  ASSERT_GT(needed, 0u);
  std::vector<unsigned char> buffer(needed);
  ASSERT_TRUE(GetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed));
  ExpectPrivateAccess(buffer.data());
}

// A name that exists must be refused, be it a folder or a file. Otherwise whatever somebody put
// there beforehand, here planted.dll, would end up among the private files.
TEST(PrivateFolder, AnExistingNameIsNotTakenOver) {
  TempFolder temp;
  const std::wstring folder = temp / L"taken";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteFile(folder + L"\\planted.dll", "x"));
  ASSERT_TRUE(WriteFile(temp / L"file", "x"));
  for (const std::wstring& name : {folder, temp / L"file"}) {
    // Cleared so that a code left by an earlier call cannot pass for the one expected below.
    SetLastError(0);
    EXPECT_FALSE(CreatePrivateFolder(name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  }
  EXPECT_TRUE(Exists(folder + L"\\planted.dll"));
}

// One tree holds the cases that stop a plain delete: a path that is too long, a read-only system
// file, and a read-only folder with something in it.
TEST(RemoveFolderTree, RemovesNestedReadOnlyAndLongNamedEntries) {
  TempFolder temp;
  const std::wstring root = temp / L"tree";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  // Deeper than MAX_PATH: the walk takes the long form.
  std::wstring deep = L"\\\\?\\" + root;
  for (int i = 0; i < 12; ++i) {
    // Each level adds a backslash and 30 equal letters, "aaa..." down to "lll...". Twelve levels
    // make 12 * 31 = 372 characters below the root, well past the 260 of MAX_PATH.
    deep += L"\\" + std::wstring(30, static_cast<wchar_t>(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << i;
  }
  ASSERT_TRUE(WriteFile(deep + L"\\bottom.txt", "x"));
  ASSERT_TRUE(WriteFile(root + L"\\readonly.txt", "x"));
  // DeleteFileW refuses a read-only file, so the removal has to deal with the attribute first.
  SetFileAttributesW((root + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(CreateDirectoryW((root + L"\\ro").c_str(), nullptr));
  ASSERT_TRUE(WriteFile(root + L"\\ro\\inner.txt", "x"));
  SetFileAttributesW((root + L"\\ro").c_str(), FILE_ATTRIBUTE_READONLY);

  // The root is passed in its plain form although the tree was built through the long one, so the
  // caller needs no prefix.
  EXPECT_TRUE(RemoveFolderTree(root.c_str()));
  EXPECT_FALSE(Exists(root));
  // The removal ends at the root it was given, and the parent folder stays.
  EXPECT_TRUE(Exists(temp.Path()));
}

TEST(RemoveFolderTree, AnEntryHeldOpenStaysAndIsReported) {
  TempFolder temp;
  const std::wstring root = temp / L"tree";
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(WriteFile(root + L"\\held.txt", "x"));
  ASSERT_TRUE(WriteFile(root + L"\\free.txt", "x"));
  // Opened without delete sharing, as a running program holds its files.
  HANDLE held = CreateFileW((root + L"\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // One entry that cannot go makes the whole result false, yet its sibling free.txt is still
  // removed.
  EXPECT_FALSE(RemoveFolderTree(root.c_str()));
  EXPECT_TRUE(Exists(root + L"\\held.txt"));
  EXPECT_FALSE(Exists(root + L"\\free.txt"));
  CloseHandle(held);
  // With the handle closed, a second call on the half-emptied tree finishes the work, so a failed
  // removal can be repeated.
  EXPECT_TRUE(RemoveFolderTree(root.c_str()));
  EXPECT_FALSE(Exists(root));
}

// Needs a system that makes directory links; where it reports success
// without making a link, there is nothing to show.
TEST(RemoveFolderTree, ALinkInsideGoesAndWhatItPointsToStays) {
  TempFolder temp;
  // Lies beside the tree and not in it, so the link is the one way from the tree to the document.
  const std::wstring outside = temp / L"documents";
  const std::wstring root = temp / L"tree";
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  ASSERT_TRUE(WriteFile(outside + L"\\thesis.doc", "keep"));
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  const std::wstring link = root + L"\\docs";
  // The attributes are read back because a reported success may have made no link.
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass the reparse-point test, so it needs a
  // check of its own.
  if (!CreateSymbolicLinkW(link.c_str(), outside.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system makes no directory links";
  }
  EXPECT_TRUE(RemoveFolderTree(root.c_str()));
  EXPECT_FALSE(Exists(root));
  // A walk that went through the link as through an ordinary folder would have deleted this file.
  EXPECT_TRUE(Exists(outside + L"\\thesis.doc"));
}

}  // namespace
