// Every block of the resource has the same frame: its length, the length of
// its value, whether the value is text, a UTF-16 key, then the value and the
// child blocks, each starting on a four-byte boundary.
#include "mksfx/version_info.h"

#include "mksfx/zip_records.h"

namespace mksfx {
namespace {

// Builds a version resource as bytes and reads one back. Encoding works from the inside out: each
// string becomes a block, the finished blocks become the children of the next one, and each length
// is filled in once its contents are known. Decoding walks the same frame from the root down into
// a tree of nodes, which hold offsets into the caller's bytes rather than copies of the values.
// Both sides must agree on the padding and on how a text value's length is counted.
constexpr uint32_t kFixedSignature = 0xFEEF04BD;

void Pad(Bytes& b) {
  while (b.size() % 4 != 0) b.push_back(0);
}
void Set16(Bytes& b, size_t at, size_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// valueLength is passed apart from value because text counts UTF-16 units and binary data counts
// bytes. For the key "Translation" the header, key and terminator take 6 + 22 + 2 = 30 bytes,
// padding makes 32, and the four-byte value ends the block at 36.
Bytes Block(const std::u16string& key, bool text, const Bytes& value, size_t valueLength,
            const std::vector<Bytes>& children) {
  Bytes b;
  PutU16(b, 0);
  PutU16(b, static_cast<uint32_t>(valueLength));
  PutU16(b, text ? 1 : 0);
  for (char16_t c : key) PutU16(b, c);
  PutU16(b, 0);
  Pad(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    // Padding goes in front of a child, so neither the child's length nor the end of the last one
    // includes it. Since children start on multiples of four, padding counted from their own start
    // stays right inside the parent.
    Pad(b);
    b.insert(b.end(), child.begin(), child.end());
  }
  // The length field has 16 bits. Each nested block passes this test too, before its parent takes
  // it in.
  if (b.size() > 0xFFFF) throw ToolError("the version information is too long");
  Set16(b, 0, b.size());
  return b;
}

Bytes Text(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) PutU16(b, c);
  PutU16(b, 0);
  return b;
}

uint32_t High(const uint16_t (&v)[4]) { return static_cast<uint32_t>(v[0]) << 16 | v[1]; }
uint32_t Low(const uint16_t (&v)[4]) { return static_cast<uint32_t>(v[2]) << 16 | v[3]; }

struct Node {
  std::u16string key;
  bool text = false;
  size_t valueStart = 0, valueBytes = 0;
  std::vector<Node> children;
};

class Decoder {
 public:
  explicit Decoder(const Bytes& b) : b_(b) {}
  uint16_t Get16(size_t at) const {
    if (at + 2 > b_.size()) throw ToolError("the version resource is cut short");
    return static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8));
  }
  // Reads the block at offset at, which must end by limit, and its children by recursion. Root,
  // string info, table and string use depths 0 to 3; the depth test bounds the recursion on
  // hostile nesting.
  Node Read(size_t at, size_t limit, int depth) {
    if (depth > 4) throw ToolError("the version resource nests too deep");
    const size_t length = Get16(at);
    const size_t end = at + length;
    // The minimum of 6 also makes the child loop move forward, as each child's length is added to
    // p.
    if (length < 6 || end > limit) throw ToolError("the version resource is malformed");
    Node node;
    const size_t valueLength = Get16(at + 2);
    node.text = Get16(at + 4) == 1;
    size_t p = at + 6;
    for (uint16_t c; (c = Get16(p)) != 0; p += 2) node.key.push_back(static_cast<char16_t>(c));
    // p stands on the key's terminator: 28 becomes 28 + 2 = 30, rounded up to 32.
    p = (p + 2 + 3) / 4 * 4;
    node.valueStart = p;
    node.valueBytes = node.text ? valueLength * 2 : valueLength;
    if (p + node.valueBytes > end) {
      // Some writers count text values in bytes; take what lies inside.
      node.valueBytes = p < end ? end - p : 0;
    }
    p = (p + node.valueBytes + 3) / 4 * 4;
    while (p + 6 <= end) {
      node.children.push_back(Read(p, end, depth + 1));
      // The child's length is read again to step over it, then rounded up over the padding its
      // length leaves out.
      p = (p + Get16(p) + 3) / 4 * 4;
    }
    return node;
  }
  std::u16string Text(const Node& n) const {
    std::u16string s;
    for (size_t i = 0; i + 2 <= n.valueBytes; i += 2) {
      const char16_t c = static_cast<char16_t>(Get16(n.valueStart + i));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  uint32_t Get32(size_t at) const { return Get16(at) | static_cast<uint32_t>(Get16(at + 2)) << 16; }

 private:
  const Bytes& b_;
};

void Split(uint32_t high, uint32_t low, uint16_t (&v)[4]) {
  v[0] = static_cast<uint16_t>(high >> 16);
  v[1] = static_cast<uint16_t>(high);
  v[2] = static_cast<uint16_t>(low >> 16);
  v[3] = static_cast<uint16_t>(low);
}

}  // namespace

bool ParseVersionNumber(const std::string& text, uint16_t (&parts)[4]) {
  uint16_t out[4] = {0, 0, 0, 0};
  size_t part = 0;
  size_t i = 0;
  while (true) {
    if (part == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      // Tested after each digit, so value stays below 655360 and cannot wrap however long the text
      // is.
      if (value > 0xFFFF) return false;
    }
    out[part++] = static_cast<uint16_t>(value);
    if (i == text.size()) break;
    if (text[i++] != '.') return false;
  }
  for (int k = 0; k < 4; ++k) parts[k] = out[k];
  return true;
}

std::string VersionNumberText(const uint16_t (&parts)[4]) {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

Bytes EncodeVersionInfo(const VersionInfo& info) {
  Bytes fixed;
  // The order is the layout: thirteen 32-bit values, 52 bytes, with the file version at offset 8
  // and the product version at 16, where DecodeVersionInfo reads them.
  for (uint32_t v : {kFixedSignature, 0x00010000u, High(info.fileVersion), Low(info.fileVersion),
                     High(info.productVersion), Low(info.productVersion),
                     0x3Fu,         // the flags that are defined
                     0u,            // none set: a release build
                     0x00040004u,   // for 32- and 64-bit Windows NT
                     1u, 0u,        // an application
                     0u, 0u})       // no date
    PutU32(fixed, v);
  std::vector<Bytes> strings;
  // The length counts the terminator: "1.0" is 4 units in 8 bytes.
  for (const auto& s : info.strings) strings.push_back(Block(s.first, true, Text(s.second), s.second.size() + 1, {}));
  const Bytes table = Block(info.table, true, Bytes(), 0, strings);
  const Bytes stringInfo = Block(u"StringFileInfo", true, Bytes(), 0, {table});
  // The translation pairs the table's language with its code page.
  uint32_t language = 0, codePage = 0;
  for (size_t i = 0; i < 8 && i < info.table.size(); ++i) {
    const char16_t c = info.table[i];
    // The bit 0x20 makes 'B' and 'b' both give 11. "000004b0" yields language 0 and code page
    // 0x04B0, which is 1200.
    const uint32_t digit = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
    (i < 4 ? language : codePage) = (i < 4 ? language : codePage) * 16 + (digit & 0xF);
  }
  Bytes translation;
  PutU16(translation, language);
  PutU16(translation, codePage);
  const Bytes var = Block(u"Translation", false, translation, 4, {});
  const Bytes varInfo = Block(u"VarFileInfo", true, Bytes(), 0, {var});
  return Block(u"VS_VERSION_INFO", false, fixed, fixed.size(), {stringInfo, varInfo});
}

VersionInfo DecodeVersionInfo(const Bytes& block) {
  Decoder d(block);
  const Node root = d.Read(0, block.size(), 0);
  if (root.key != u"VS_VERSION_INFO" || root.valueBytes < 52 || d.Get32(root.valueStart) != kFixedSignature)
    throw ToolError("not a version resource");
  VersionInfo info;
  Split(d.Get32(root.valueStart + 8), d.Get32(root.valueStart + 12), info.fileVersion);
  Split(d.Get32(root.valueStart + 16), d.Get32(root.valueStart + 20), info.productVersion);
  for (const Node& child : root.children) {
    if (child.key != u"StringFileInfo" || child.children.empty()) continue;
    const Node& table = child.children.front();
    // Only the first table is taken. The translation is not read, since EncodeVersionInfo derives
    // it from the table's key.
    info.table = table.key;
    for (const Node& s : table.children) info.strings.emplace_back(s.key, d.Text(s));
  }
  return info;
}

}  // namespace mksfx
