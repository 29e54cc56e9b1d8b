// The owning wrappers: every path releases exactly once, Release hands
// ownership over, and the guards undo what they promise.
#include "platform/win_handles.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The system can give a closed handle's value to a new object, so ask right after the close,
// before another handle is made.
bool IsLiveHandle(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

TEST(UniqueHandle, ReleasesOnceAndHandsOver) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    UniqueKernelHandle owner(raw);
    EXPECT_TRUE(owner);
    // After the move just one of the two owns the event, so leaving the scope closes it once.
    UniqueKernelHandle moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.Get(), raw);
    EXPECT_TRUE(IsLiveHandle(raw));
  }
  EXPECT_FALSE(IsLiveHandle(raw)) << "closed at scope end";

  raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    UniqueKernelHandle owner(raw);
    // The wrapper gives the handle up here, and the test has to close it itself further down.
    EXPECT_EQ(owner.Release(), raw);
  }
  EXPECT_TRUE(IsLiveHandle(raw)) << "released handles are not closed";
  CloseHandle(raw);

  // The two wrappers have different empty values: INVALID_HANDLE_VALUE for files, as CreateFileW
  // returns on failure, and null for kernel handles.
  UniqueFile file;
  EXPECT_FALSE(file) << "INVALID_HANDLE_VALUE is the empty file";
  EXPECT_EQ(file.Get(), INVALID_HANDLE_VALUE);
  UniqueKernelHandle none;
  EXPECT_EQ(none.Get(), nullptr);
}

TEST(UniqueHandle, ResetAndPutReleaseTheOldValue) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  UniqueKernelHandle owner(first);
  // Taking over the second event closes the first. Put then closes the second before it hands out
  // the address to write to.
  owner.Reset(second);
  EXPECT_FALSE(IsLiveHandle(first));
  *owner.Put() = nullptr;
  EXPECT_FALSE(IsLiveHandle(second));
  EXPECT_FALSE(owner);
}

// A COM object that only counts its references. COM interfaces have no
// virtual destructor by design; objects are freed through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Counted : public IUnknown {
 public:
  // Starts at 1, as a COM object does when it is handed to its creator.
  ULONG refs = 1;
  // Answers to whatever interface is asked for and adds the reference that the caller then owns.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Does not delete at zero: the object lives on the test's stack, and its count is read after the
  // last release.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  virtual ~Counted() = default;
};
#pragma GCC diagnostic pop

// The count goes from 1 to 2 with the copy, stays at 2 through the move, and is back at 1 when the
// inner scope ends. As then adds the reference held by queried.
TEST(ComPtr, KeepsTheCountBalanced) {
  Counted object;
  {
    ComPtr<IUnknown> a(&object);  // takes the first reference
    {
      ComPtr<IUnknown> copy = a;
      EXPECT_EQ(object.refs, 2u);
      ComPtr<IUnknown> moved = std::move(copy);
      EXPECT_EQ(object.refs, 2u);
      EXPECT_FALSE(copy);
      moved = a;  // the same object: no net change
      EXPECT_EQ(object.refs, 2u);
    }
    EXPECT_EQ(object.refs, 1u);
    ComPtr<IUnknown> queried;
    EXPECT_EQ(a.As(queried), S_OK);
    EXPECT_EQ(object.refs, 2u);
    // Self-assignment must not lose or gain a reference.
    a = a;
    EXPECT_EQ(object.refs, 2u);
  }
  EXPECT_EQ(object.refs, 0u);
}

TEST(Guards, ScopeExitAndLastError) {
  int runs = 0;
  {
    ScopeExit once([&] { ++runs; });
  }
  {
    ScopeExit dismissed([&] { ++runs; });
    // Once dismissed, the guard leaves its scope without running, so runs stays at 1.
    dismissed.Dismiss();
  }
  EXPECT_EQ(runs, 1);

  SetLastError(ERROR_FILE_NOT_FOUND);
  {
    LastErrorKeeper keep;
    // Overwrites the code while the keeper lives, which shows that the keeper's end restores the
    // earlier one.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(keep.Saved(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Guards, SelectedObjectPutsThePreviousBack) {
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  UniqueGdi<HBITMAP> bitmap(CreateCompatibleBitmap(dc.Get(), 4, 4));
  ASSERT_TRUE(bitmap);
  HGDIOBJ original = GetCurrentObject(dc.Get(), OBJ_BITMAP);
  {
    // The inner scope ends before bitmap and dc do. That order matters, as GDI does not delete a
    // bitmap properly while it is still selected into a device context.
    SelectedObject selected(dc.Get(), bitmap.Get());
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), bitmap.Get());
  }
  EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), original);
}

}  // namespace
