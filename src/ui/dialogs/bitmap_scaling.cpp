// Logo scaling with halftone StretchBlt. Each bitmap static remembers, in two
// window properties, the bitmap it was given first (not owned: the logo is
// shared by the dialogs) and the copy made for it (owned by the dialog).
#include "ui/dialogs/bitmap_scaling.h"

#include "platform/win_handles.h"
#include "ui/dialogs/window_dpi.h"

namespace {

constexpr wchar_t kSourceProperty[] = L"OstrelBitmapSource";
constexpr wchar_t kScaledProperty[] = L"OstrelBitmapScaled";
constexpr int kMaxChildren = 512;

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  GetObjectW(bitmap, sizeof(info), &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

class ScreenDc {
 public:
  ScreenDc() noexcept : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC Get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

bool IsBitmapStatic(HWND child) {
  wchar_t cls[16];
  if (GetClassNameW(child, cls, 16) == 0 || lstrcmpiW(cls, L"STATIC") != 0) return false;
  return (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

HBITMAP Property(HWND window, const wchar_t* name) { return static_cast<HBITMAP>(GetPropW(window, name)); }

// Shows `image` in the static and deletes what the static gives back when
// the dialog made it: the copy of the previous scale, or a copy the control
// took of its own of a bitmap with alpha.
void ReplaceImage(HWND child, HBITMAP image, HBITMAP source, HBITMAP ownedBefore) {
  auto previous = reinterpret_cast<HBITMAP>(
      SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
  if (previous != nullptr && previous != source && previous != ownedBefore && previous != image) {
    DeleteObject(previous);
  }
  if (ownedBefore != nullptr && ownedBefore != image) DeleteObject(ownedBefore);
}

template <typename F>
void ForEachBitmapStatic(HWND dialog, F f) {
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int i = 0; i < kMaxChildren && child != nullptr; i++) {
    if (IsBitmapStatic(child)) f(child);
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

}  // namespace

HBITMAP StretchBitmap(HBITMAP bitmap, int width, int maxHeight) {
  const SIZE source = BitmapSize(bitmap);
  if (source.cx <= 0 || source.cy <= 0 || width <= 0 || maxHeight <= 0) return nullptr;
  int height = MulDiv(width, source.cy, source.cx);
  if (height > maxHeight) height = maxHeight;
  if (height <= 0) height = 1;
  ScreenDc screen;
  if (screen.Get() == nullptr) return nullptr;
  UniqueMemoryDc from(CreateCompatibleDC(screen.Get()));
  UniqueMemoryDc to(CreateCompatibleDC(screen.Get()));
  UniqueGdi<HBITMAP> result(CreateCompatibleBitmap(screen.Get(), width, height));
  if (!from || !to || !result) return nullptr;
  {
    SelectedObject fromSelection(from.Get(), bitmap);
    SelectedObject toSelection(to.Get(), result.Get());
    // Halftone averages the source pixels each target pixel covers; the
    // brush origin must be set again after the mode is chosen.
    SetStretchBltMode(to.Get(), HALFTONE);
    SetBrushOrgEx(to.Get(), 0, 0, nullptr);
    if (!StretchBlt(to.Get(), 0, 0, width, height, from.Get(), 0, 0, source.cx, source.cy, SRCCOPY)) {
      return nullptr;
    }
  }
  return result.Release();
}

void ScaleDialogBitmaps(HWND dialog) { ScaleDialogBitmapsTo(dialog, WindowDpi(dialog)); }

void ScaleDialogBitmapsTo(HWND dialog, int dpi) {
  ForEachBitmapStatic(dialog, [dpi](HWND child) {
    HBITMAP source = Property(child, kSourceProperty);
    if (source == nullptr) {
      source = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (source == nullptr) return;
      SetPropW(child, kSourceProperty, source);
    }
    HBITMAP ownedBefore = Property(child, kScaledProperty);
    HBITMAP scaled = nullptr;
    if (dpi != 96) {
      const SIZE size = BitmapSize(source);
      scaled = StretchBitmap(source, ScaleForDpi(size.cx, dpi), ScaleForDpi(size.cy, dpi));
    }
    // Without a copy (96 DPI, or no memory for one) the original shows.
    if (scaled != nullptr) {
      SetPropW(child, kScaledProperty, scaled);
    } else {
      RemovePropW(child, kScaledProperty);
    }
    ReplaceImage(child, scaled != nullptr ? scaled : source, source, ownedBefore);
  });
}

void ReleaseDialogBitmaps(HWND dialog) {
  ForEachBitmapStatic(dialog, [](HWND child) {
    auto source = static_cast<HBITMAP>(RemovePropW(child, kSourceProperty));
    auto owned = static_cast<HBITMAP>(RemovePropW(child, kScaledProperty));
    if (owned != nullptr) ReplaceImage(child, nullptr, source, owned);
  });
}
