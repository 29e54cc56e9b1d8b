// The icon group and the logo bitmap as the stub loads them: the icon must
// offer every size the system asks for at the usual scales, in full colour
// with alpha, and the logo, which the stub keeps packed, must unpack to the
// bitmap the build drew, with the size and depth the logo scaling code
// expects.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/dialogs/packed_bitmap.h"
#include "ui/dialogs/packed_dib.h"

namespace {

#pragma pack(push, 2)
struct GroupIconHeader {
  WORD reserved;
  WORD type;  // 1 = icon
  WORD count;
};
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colourCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInRes;
  WORD id;
};
#pragma pack(pop)

struct ResourceBytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

ResourceBytes FindBytes(const wchar_t* name, const wchar_t* type) {
  HRSRC found = FindResourceW(nullptr, name, type);
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  if (!loaded) return {};
  return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

DWORD RowBytes(LONG width, WORD bits) { return ((width * bits + 31) / 32) * 4; }

constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const ResourceBytes& image) {
  return image.size >= sizeof(kPngSignature) && std::memcmp(image.data, kPngSignature, sizeof(kPngSignature)) == 0;
}

struct IconImage {
  int size;  // the group's 0 stands for 256
  WORD bits;
  ResourceBytes bytes;
};

std::vector<IconImage> IconImages() {
  std::vector<IconImage> images;
  ResourceBytes group = FindBytes(MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  if (group.data == nullptr || group.size < sizeof(GroupIconHeader)) return images;
  GroupIconHeader header;
  std::memcpy(&header, group.data, sizeof(header));
  if (header.type != 1 || group.size != sizeof(header) + header.count * sizeof(GroupIconEntry)) return images;
  for (WORD i = 0; i < header.count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data + sizeof(header) + i * sizeof(entry), sizeof(entry));
    ResourceBytes image = FindBytes(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3) /* RT_ICON */);
    EXPECT_EQ(image.size, entry.bytesInRes) << entry.width;
    images.push_back({entry.width == 0 ? 256 : entry.width, entry.bitCount, image});
  }
  return images;
}

// Every size a caption, the taskbar, the desktop and the file list ask for,
// at 100 % to 150 % and for the largest views, in full colour with alpha;
// the largest compressed as PNG.
TEST(IconGroup, HoldsEverySizeInFullColourTheLargestAsPng) {
  const std::vector<IconImage> images = IconImages();
  std::vector<int> sizes;
  for (const IconImage& image : images) {
    SCOPED_TRACE(image.size);
    sizes.push_back(image.size);
    EXPECT_EQ(image.bits, 32);
    ASSERT_NE(image.bytes.data, nullptr);
    if (image.size == 256) {
      EXPECT_TRUE(IsPng(image.bytes));
    }
    if (IsPng(image.bytes)) continue;
    ASSERT_GE(image.bytes.size, sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER info;
    std::memcpy(&info, image.bytes.data, sizeof(info));
    EXPECT_EQ(info.biWidth, image.size);
    EXPECT_EQ(info.biHeight, 2 * image.size);  // colour image and mask together
    EXPECT_EQ(info.biBitCount, 32);
    // Header, colour rows and 1-bit mask rows, for readers that ignore alpha.
    EXPECT_EQ(image.bytes.size, sizeof(BITMAPINFOHEADER) + (RowBytes(image.size, 32) + RowBytes(image.size, 1)) *
                                                               static_cast<DWORD>(image.size));
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 48, 256}));
}

// The round icon's corners are transparent and its middle solid, in the
// alpha channel and in the mask alike: an inverted or empty channel would
// pass the size checks above.
TEST(IconGroup, TransparentOutsideTheDiscOnly) {
  for (const IconImage& image : IconImages()) {
    SCOPED_TRACE(image.size);
    if (IsPng(image.bytes)) continue;  // its alpha is seen through LoadImage below
    const int size = image.size;
    const BYTE* colour = image.bytes.data + sizeof(BITMAPINFOHEADER);
    const BYTE* mask = colour + RowBytes(size, 32) * size;
    auto alpha = [&](int x, int y) {  // rows are stored bottom-up
      return colour[RowBytes(size, 32) * (size - 1 - y) + 4 * x + 3];
    };
    auto masked = [&](int x, int y) {
      const BYTE* row = mask + RowBytes(size, 1) * (size - 1 - y);
      return (row[x / 8] & (0x80 >> (x % 8))) != 0;
    };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(size - 1, size - 1), 0);
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
    EXPECT_TRUE(masked(0, 0));
    EXPECT_TRUE(masked(size - 1, size - 1));
    EXPECT_FALSE(masked(size / 2, size / 2));
  }
}

// The logo as the build drew it, which the stub carries packed: the test
// runs in the build folder.
std::vector<BYTE> DrawnLogo() {
  std::vector<BYTE> bytes;
  HANDLE file = CreateFileW(L"generated\\logo.bmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
    bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

constexpr size_t kBmpFileHeader = 14;

// The resource unpacks to the drawn bitmap byte for byte: 93 x 302 at 4
// bits per pixel, the size and depth the logo scaling code expects.
TEST(LogoBitmap, UnpacksToTheDrawnBitmap) {
  const std::vector<BYTE> drawn = DrawnLogo();
  ASSERT_GT(drawn.size(), kBmpFileHeader + sizeof(BITMAPINFOHEADER));
  ResourceBytes packed = FindBytes(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  ASSERT_NE(packed.data, nullptr);
  EXPECT_LT(packed.size, drawn.size() / 3);  // why it is packed at all

  UnpackedDib dib;
  ASSERT_TRUE(UnpackDib(packed.data, packed.size, dib));
  ASSERT_EQ(dib.size, drawn.size() - kBmpFileHeader);
  EXPECT_EQ(std::memcmp(dib.bytes.get(), drawn.data() + kBmpFileHeader, dib.size), 0);
  BITMAPINFOHEADER info;
  std::memcpy(&info, dib.bytes.get(), sizeof(info));
  EXPECT_EQ(info.biWidth, 93);
  EXPECT_EQ(info.biHeight, 302);
  EXPECT_EQ(info.biBitCount, 4);
  EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(dib.size, sizeof(info) + 16 * 4 + RowBytes(93, 4) * 302);
}

// The bitmap the stub makes of it shows the drawn pixels: every pixel of
// the GDI bitmap, read back at 32 bits, is the drawn index's palette colour.
TEST(LogoBitmap, LoadsWithTheDrawnPixels) {
  const std::vector<BYTE> drawn = DrawnLogo();
  ASSERT_GT(drawn.size(), kBmpFileHeader + sizeof(BITMAPINFOHEADER) + 16 * 4);
  const BYTE* palette = drawn.data() + kBmpFileHeader + sizeof(BITMAPINFOHEADER);
  const BYTE* rows = palette + 16 * 4;
  constexpr LONG kWidth = 93;
  constexpr LONG kHeight = 302;
  ASSERT_EQ(drawn.size(), static_cast<size_t>(rows - drawn.data()) + RowBytes(kWidth, 4) * kHeight);

  HBITMAP bitmap = LoadPackedBitmap(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
  ASSERT_NE(bitmap, nullptr);
  BITMAP object{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof(object), &object), static_cast<int>(sizeof(object)));
  EXPECT_EQ(object.bmWidth, kWidth);
  EXPECT_EQ(object.bmHeight, kHeight);

  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(request.bmiHeader);
  request.bmiHeader.biWidth = kWidth;
  request.bmiHeader.biHeight = kHeight;  // bottom-up, as drawn
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> shown(kWidth * kHeight);
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bitmap, 0, kHeight, shown.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  ASSERT_EQ(lines, kHeight);

  int wrong = 0;
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      const BYTE pair = rows[RowBytes(kWidth, 4) * y + x / 2];
      const BYTE* quad = palette + 4 * ((x % 2 == 0) ? pair >> 4 : pair & 0x0F);  // blue, green, red
      const DWORD expected = DWORD{quad[0]} | DWORD{quad[1]} << 8 | DWORD{quad[2]} << 16;
      if ((shown[y * kWidth + x] & 0xFFFFFF) != expected && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown[y * kWidth + x] << " not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(LogoBitmap, MissingResourceGivesNoBitmap) {
  EXPECT_EQ(LoadPackedBitmap(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(199)), nullptr);
}

TEST(AppIcon, LoadsAtEverySizeWithAlpha) {
  for (int size : {16, 20, 24, 32, 48, 256}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO parts{};
    ASSERT_TRUE(GetIconInfo(icon, &parts));
    BITMAP colour{};
    GetObjectW(parts.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    EXPECT_EQ(colour.bmBitsPixel, 32);
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
