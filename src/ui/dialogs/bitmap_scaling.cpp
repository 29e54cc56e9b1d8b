// Logo bitmap scaling (WIC with the Fant resampler, StretchBlt otherwise).
#include "ui/dialogs/bitmap_scaling.h"

#include <wincodec.h>

#include "ui/ui_state.h"

namespace {

int dpiX;  // 0 until read
int dpiY;

void ReadDpi() {
  if (dpiX != 0) return;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return;  // tried again next time
  dpiX = GetDeviceCaps(screen, LOGPIXELSX);
  dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  GetObjectW(bitmap, sizeof(info), &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

int ProportionalHeight(HBITMAP bitmap, int width, int maxHeight) {
  SIZE source = BitmapSize(bitmap);
  if (source.cx == 0) return maxHeight;
  int height = width * source.cy / source.cx;
  return height < maxHeight ? height : maxHeight;
}

template <class T>
struct ComReleaser {
  T* p = nullptr;
  ~ComReleaser() {
    if (p != nullptr) p->Release();
  }
};

}  // namespace

int ScaleX(int length) {
  ReadDpi();
  return length * dpiX / 96;
}

int ScaleY(int length) {
  ReadDpi();
  return length * dpiY / 96;
}

bool IsHighDpi() { return ScaleX(100) >= 125 || ScaleY(100) >= 125; }

bool IsTrueColorScreen() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bits >= 32;
}

HBITMAP StretchBitmap(HBITMAP bitmap, int width, int maxHeight) {
  SIZE source = BitmapSize(bitmap);
  int height = ProportionalHeight(bitmap, width, maxHeight);
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HBITMAP result = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ oldFrom = SelectObject(from, bitmap);
  HGDIOBJ oldTo = SelectObject(to, result);
  StretchBlt(to, 0, 0, width, height, from, 0, 0, source.cx, source.cy, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return result;
}

HBITMAP ScaleBitmap(HBITMAP bitmap, int width, int maxHeight) {
  if (!IsTrueColorScreen()) return StretchBitmap(bitmap, width, maxHeight);
  int height = ProportionalHeight(bitmap, width, maxHeight);

  ComReleaser<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p)))) {
    return bitmap;
  }
  ComReleaser<IWICBitmap> source;
  if (FAILED(factory.p->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &source.p))) {
    return bitmap;
  }
  ComReleaser<IWICFormatConverter> converter;
  if (FAILED(factory.p->CreateFormatConverter(&converter.p)) ||
      FAILED(converter.p->Initialize(source.p, GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
    return bitmap;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP result = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (result == nullptr) return bitmap;

  ComReleaser<IWICBitmapScaler> scaler;
  WICRect whole = {0, 0, width, height};
  UINT stride = static_cast<UINT>(width) * 4;
  if (FAILED(factory.p->CreateBitmapScaler(&scaler.p)) ||
      FAILED(scaler.p->Initialize(converter.p, static_cast<UINT>(width), static_cast<UINT>(height),
                                  WICBitmapInterpolationModeFant)) ||
      FAILED(scaler.p->CopyPixels(&whole, stride, stride * static_cast<UINT>(height),
                                  static_cast<BYTE*>(bits)))) {
    DeleteObject(result);
    return bitmap;
  }
  return result;
}

void ScaleDialogBitmaps(HWND dialog) {
  if (!IsHighDpi()) return;
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int i = 0; i < 512 && child != nullptr; i++) {
    wchar_t cls[2048];
    GetClassNameW(child, cls, 2048);
    if (lstrcmpiW(cls, L"STATIC") == 0 && (GetWindowLongW(child, GWL_STYLE) & 0x1F) == SS_BITMAP) {
      auto old = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (old != nullptr) {
        SIZE size = BitmapSize(old);
        HBITMAP scaled = ScaleBitmap(old, ScaleX(size.cx), ScaleY(size.cy));
        SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled));
        // The shared logo stays for the other dialog.
        if (old != uiState.logoBitmap && old != scaled) DeleteObject(old);
      }
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}
