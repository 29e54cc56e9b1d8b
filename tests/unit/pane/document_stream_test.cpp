// The bytes the browser control reads: a UTF-8 byte-order mark, the document
// in UTF-8, and the rest of the 6 x length + 9 byte block as zeros.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <string>

#include "ui/pane/browser_document.h"
#include "platform/win_handles.h"

namespace {

std::string ReadAll(IStream* stream, ULONGLONG* size) {
  STATSTG stat = {};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  *size = stat.cbSize.QuadPart;
  std::string bytes(static_cast<size_t>(*size), '\x7f');
  ULONG read = 0;
  EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
  bytes.resize(read);
  return bytes;
}

struct StreamCase {
  const wchar_t* document;
  std::string utf8;
};

TEST(DocumentStream, MarkTextAndZerosToTheEndOfTheBlock) {
  const StreamCase cases[] = {
      {L"<p>caff\u00e8 \u20ac \U0001F600</p>", "<p>caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80</p>"},
      {L"", ""},
  };
  for (const auto& c : cases) {
    ComPtr<IStream> stream(CreateDocumentStream(c.document));
    ASSERT_TRUE(stream);
    ULONGLONG size = 0;
    std::string bytes = ReadAll(stream.Get(), &size);
    size_t length = std::wstring(c.document).size();
    EXPECT_GE(size, 6 * length + 9);
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.substr(3, c.utf8.size()), c.utf8);
    // The terminator and everything after it: the stream spans the block.
    EXPECT_EQ(bytes.find_first_not_of('\0', 3 + c.utf8.size()), std::string::npos);
  }
}

}  // namespace
