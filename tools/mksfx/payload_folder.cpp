// Walking a payload folder. The order is fixed by the names alone, never by
// the order the host happens to list them in, so that two builds of one tree
// agree byte for byte.
//
// Links: the stub writes every member as a plain file or folder, so a link
// is packed as what it leads to. One that stays inside the payload folder
// packs content the author put there; one that leads out of it would pack
// whatever happens to be at that place on the building machine (a home
// folder, the system), so it is refused unless the author asks for it with
// --follow-links. A link that leads back to a folder the walk is in would
// repeat that folder without end; it is refused either way.
#include <algorithm>

#include "mksfx/payload.h"
#include "mksfx/text_codec.h"

namespace mksfx {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Whether path is folder or lies below it (both canonical).
bool IsWithin(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || IsSeparator(path[folder.size()]) ||
         (!folder.empty() && IsSeparator(folder.back()));
}

struct Walker {
  bool followLinks = false;
  std::string root;                    // the payload folder, canonical
  std::vector<std::string> ancestors;  // the folders being walked, canonical
  std::vector<PayloadItem> items;

  void Walk(const std::string& folder, const std::string& prefix) {
    std::vector<HostEntry> entries = ListFolder(folder);
    std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });
    for (const HostEntry& entry : entries) {
      const std::string hostPath = folder + "/" + entry.name;
      std::u16string units;
      if (!Utf8ToUtf16(entry.name, units)) throw ToolError(hostPath + ": the name is not UTF-8");
      std::string real;
      if (entry.isLink || entry.isFolder) {
        real = CanonicalPath(hostPath);
        if (real.empty()) throw ToolError(hostPath + ": a link to something that cannot be read");
      }
      if (entry.isLink && !followLinks && !IsWithin(real, root))
        throw ToolError(hostPath + ": a link to " + real +
                        ", outside the payload folder; --follow-links packs what such links lead to");
      if (entry.isFolder) {
        for (const std::string& above : ancestors) {
          if (IsWithin(above, real))
            throw ToolError(hostPath + ": a link back to " + real +
                            ", a folder it is in itself: it would be packed without end");
        }
      }
      PayloadItem item;
      item.name = prefix + entry.name + (entry.isFolder ? "/" : "");
      item.hostPath = hostPath;
      item.isFolder = entry.isFolder;
      item.readOnly = entry.readOnly;
      item.size = entry.size;
      item.modified = entry.modified;
      Utf8ToUtf16(item.name, units);
      // The stub holds names in 2048 characters with the terminator.
      if (units.size() > 2047) throw ToolError(hostPath + ": the name is longer than 2047 characters");
      items.push_back(item);
      if (entry.isFolder) {
        ancestors.push_back(real);
        Walk(hostPath, item.name);
        ancestors.pop_back();
      }
    }
  }
};

}  // namespace

std::string NameProblem(const std::string& name) {
  std::u16string units;
  if (!Utf8ToUtf16(name, units)) return "the name is not UTF-8";
  for (char16_t c : units) {
    if (c < 0x20) return "the name holds a control character, which Windows does not allow";
    if (c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'\\' || c == u'|' || c == u'?' || c == u'*')
      return std::string("the name holds '") + static_cast<char>(c) + "', which Windows does not allow";
  }
  if (!units.empty() && (units.back() == u' ' || units.back() == u'.'))
    return "the name ends with a space or a dot, which Windows drops";
  return "";
}

std::vector<PayloadItem> WalkPayloadFolder(const std::string& root, bool followLinks) {
  Walker walker;
  walker.followLinks = followLinks;
  walker.root = CanonicalPath(root);
  if (walker.root.empty()) throw ToolError("cannot read the folder " + root);
  walker.ancestors.push_back(walker.root);
  walker.Walk(root, "");
  return std::move(walker.items);
}

bool IsZipPath(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return tail == ".zip";
}

}  // namespace mksfx
