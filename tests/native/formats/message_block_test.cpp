// The window-by-window search for the message block's marker. Windows
// overlap so that a marker lying across two is seen whole in the second; the
// UTF-16 marker is 26 bytes and is only tested where 32 are left, so an
// overlap shorter than that lost every UTF-16 marker starting in the last
// 31 bytes of a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "formats/texts/message_block.h"

namespace {

int ReadString(void* source, int64_t position, uint8_t* buffer, size_t size) {
  const std::string& file = *static_cast<const std::string*>(source);
  if (static_cast<size_t>(position) >= file.size()) return 0;
  const size_t n = std::min(size, file.size() - static_cast<size_t>(position));
  std::memcpy(buffer, file.data() + position, n);
  return static_cast<int>(n);
}

// Built at run time, so that no program file holds the marker.
std::string Marker() { return std::string(3, '*') + "messages" + std::string(3, '*'); }

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, c) + std::string(1, '\0');
  return out;
}

int64_t Search(const std::string& file, bool* utf16) {
  return FindBlockMarkerInFile(ReadString, const_cast<std::string*>(&file), utf16);
}

TEST(MessageBlockSearch, FindsTheMarkerAtEveryOffsetAcrossAWindowEnd) {
  const std::string block = "\r\n3e075711=\"Fehler\"\r\n";
  for (bool wide : {false, true}) {
    const std::string marked = wide ? Utf16(Marker() + block) : Marker() + block;
    for (size_t at = kMarkerWindowBytes - 40; at <= kMarkerWindowBytes + 4; ++at) {
      SCOPED_TRACE(std::to_string(at) + (wide ? " UTF-16" : " 8-bit"));
      bool utf16 = !wide;
      EXPECT_EQ(Search(std::string(at, 'x') + marked + std::string(9000, 'z'), &utf16),
                static_cast<int64_t>(at));
      EXPECT_EQ(utf16, wide);
    }
  }
}

TEST(MessageBlockSearch, EndsAtTheStopSignatureAndAfterTheLastWindow) {
  std::string stop;
  for (uint8_t b : kStopSignatureComplement) stop.push_back(static_cast<char>(~b));
  const std::string marked = Marker() + "\n3e075711=\"x\"\n";
  bool utf16 = false;
  EXPECT_EQ(Search("abc" + stop + std::string(100, 'z') + marked, &utf16), -1);
  EXPECT_EQ(Search("abc" + marked + stop, &utf16), 3);

  // The last window read starts this far in; its last 16 bytes are not tested.
  const size_t lastWindow = (kMarkerWindowCount - 1) * (kMarkerWindowBytes - kMarkerWindowOverlap);
  const size_t lastTested = lastWindow + kMarkerWindowBytes - 16;
  EXPECT_EQ(Search(std::string(lastTested, 'q') + marked, &utf16), static_cast<int64_t>(lastTested));
  EXPECT_EQ(Search(std::string(lastTested + 1, 'q') + marked, &utf16), -1);
}

}  // namespace
