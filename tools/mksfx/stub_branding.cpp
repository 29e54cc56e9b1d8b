/*
 * Brands a stub in memory: its resources are read into a tree, the icon group and the version
 * entry are replaced there as the branding asks, and the tree is written back to give the result.
 * With no branding set, the stub is returned unchanged. Version strings that are not UTF-8 end in
 * a ToolError.
 */
#include "mksfx/stub_branding.h"

#include "mksfx/icon_file.h"
#include "mksfx/pe_resources.h"
#include "mksfx/text_codec.h"
#include "mksfx/version_info.h"

namespace mksfx {
namespace {

std::u16string Wide(const std::string& text) {
  std::u16string out;
  if (!Utf8ToUtf16(text, out)) throw ToolError("--version-string: '" + text + "' is not UTF-8");
  return out;
}

VersionInfo MakeVersion(const Branding& b) {
  VersionInfo info;
  // One number given stands for both, as a product of one file usually has.
  const uint16_t(&file)[4] = b.fileVersionGiven ? b.fileVersion : b.productVersion;
  const uint16_t(&product)[4] = b.productVersionGiven ? b.productVersion : b.fileVersion;
  for (int i = 0; i < 4; ++i) {
    info.fileVersion[i] = file[i];
    info.productVersion[i] = product[i];
  }
  bool fileText = false, productText = false;
  for (const auto& s : b.strings) {
    info.strings.emplace_back(Wide(s.first), Wide(s.second));
    fileText = fileText || s.first == "FileVersion";
    productText = productText || s.first == "ProductVersion";
  }
  // The author's own FileVersion string wins; the number's text fills in only when a number was
  // given.
  if (!fileText && (b.fileVersionGiven || b.productVersionGiven))
    info.strings.emplace_back(u"FileVersion", Wide(VersionNumberText(info.fileVersion)));
  if (!productText && (b.fileVersionGiven || b.productVersionGiven))
    info.strings.emplace_back(u"ProductVersion", Wide(VersionNumberText(info.productVersion)));
  return info;
}

uint16_t FirstLanguage(const ResourceTree& tree, uint16_t type, uint16_t name) {
  const auto t = tree.find(ResourceKey::Id(type));
  if (t == tree.end()) return 0;
  const auto n = t->second.find(ResourceKey::Id(name));
  return n == t->second.end() || n->second.empty() ? 0 : n->second.begin()->first;
}

}  // namespace

Bytes ApplyBranding(const Bytes& stub, const Branding& branding) {
  if (!branding.Any()) return stub;
  ResourceTree tree = ReadResources(stub);
  if (!branding.icon.empty()) {
    const std::vector<IconImage> images = ParseIconFile(ReadWholeFile(branding.icon), branding.icon);
    ReplaceIconGroup(tree, kStubIconGroup, images);
  }
  if (branding.ChangesVersion()) {
    // Must be read before the clear below, which drops every language: the new block takes the old
    // first language, or 0 if there was none.
    const uint16_t language = FirstLanguage(tree, kRtVersion, 1);
    ResourceLanguages& version = tree[ResourceKey::Id(kRtVersion)][ResourceKey::Id(1)];
    version.clear();
    version[language].bytes = EncodeVersionInfo(MakeVersion(branding));
  }
  return ReplaceResources(stub, tree);
}

}  // namespace mksfx
