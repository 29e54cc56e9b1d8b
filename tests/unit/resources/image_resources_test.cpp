// The icon group and the logo bitmap as the stub loads them: the icon must
// offer both sizes in both colour depths, each with a transparency mask,
// and the logo must have the size and depth the logo scaling code expects.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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

TEST(IconGroup, HoldsBothSizesInBothDepthsWithMasks) {
  ResourceBytes group = FindBytes(MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  ASSERT_NE(group.data, nullptr);
  ASSERT_GE(group.size, sizeof(GroupIconHeader));
  GroupIconHeader header;
  std::memcpy(&header, group.data, sizeof(header));
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(group.size, sizeof(header) + header.count * sizeof(GroupIconEntry));

  std::vector<std::pair<int, int>> images;  // (size, bits per pixel)
  for (WORD i = 0; i < header.count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data + sizeof(header) + i * sizeof(entry), sizeof(entry));
    SCOPED_TRACE(i);
    ResourceBytes image = FindBytes(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3) /* RT_ICON */);
    ASSERT_NE(image.data, nullptr);
    ASSERT_GE(image.size, sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER info;
    std::memcpy(&info, image.data, sizeof(info));
    EXPECT_EQ(info.biWidth, entry.width);
    EXPECT_EQ(info.biHeight, 2 * entry.height);  // colour image and mask together
    EXPECT_EQ(info.biBitCount, entry.bitCount);
    EXPECT_EQ(image.size, entry.bytesInRes);
    // Header, full palette, colour rows and 1-bit mask rows: a missing mask
    // would leave the size one mask short.
    DWORD expected = sizeof(BITMAPINFOHEADER) + 4u * (1u << info.biBitCount) +
                     (RowBytes(entry.width, info.biBitCount) + RowBytes(entry.width, 1)) * entry.height;
    EXPECT_EQ(image.size, expected);

    // The system accepts the image, at its own size.
    HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, TRUE, 0x00030000,
                                          entry.width, entry.height, LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);
    images.emplace_back(entry.width, info.biBitCount);
  }
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{16, 4}, {16, 8}, {32, 4}, {32, 8}}));
}

// The mask really makes the round icon's corners transparent and its middle
// solid: an inverted or empty mask would pass the size checks above.
TEST(IconGroup, MaskIsTransparentOutsideTheDiscOnly) {
  ResourceBytes group = FindBytes(MAKEINTRESOURCEW(100), MAKEINTRESOURCEW(14));
  ASSERT_NE(group.data, nullptr);
  GroupIconHeader header;
  std::memcpy(&header, group.data, sizeof(header));
  for (WORD i = 0; i < header.count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data + sizeof(header) + i * sizeof(entry), sizeof(entry));
    SCOPED_TRACE(i);
    ResourceBytes image = FindBytes(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));
    ASSERT_NE(image.data, nullptr);
    BITMAPINFOHEADER info;
    std::memcpy(&info, image.data, sizeof(info));
    const int size = entry.width;
    const BYTE* mask = image.data + sizeof(info) + 4u * (1u << info.biBitCount) +
                       RowBytes(size, info.biBitCount) * size;
    auto transparent = [&](int x, int y) {  // rows are stored bottom-up
      const BYTE* row = mask + RowBytes(size, 1) * (size - 1 - y);
      return (row[x / 8] & (0x80 >> (x % 8))) != 0;
    };
    EXPECT_TRUE(transparent(0, 0));
    EXPECT_TRUE(transparent(size - 1, size - 1));
    EXPECT_FALSE(transparent(size / 2, size / 2));
  }
}

TEST(LogoBitmap, Is93By302With16Colours) {
  ResourceBytes logo = FindBytes(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  ASSERT_NE(logo.data, nullptr);
  ASSERT_GE(logo.size, sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER info;
  std::memcpy(&info, logo.data, sizeof(info));
  EXPECT_EQ(info.biWidth, 93);
  EXPECT_EQ(info.biHeight, 302);
  EXPECT_EQ(info.biBitCount, 4);
  EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(logo.size, sizeof(info) + 16 * 4 + RowBytes(93, 4) * 302);

  // LoadBitmapW, as the stub calls it, gives a bitmap of that size.
  HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
  ASSERT_NE(bitmap, nullptr);
  BITMAP object{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof(object), &object), static_cast<int>(sizeof(object)));
  EXPECT_EQ(object.bmWidth, 93);
  EXPECT_EQ(object.bmHeight, 302);
  DeleteObject(bitmap);
}

TEST(AppIcon, LoadsAtBothSizes) {
  for (int size : {16, 32}) {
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
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
