// The names of a payload folder as the stub will write them. The stub keeps
// every member below the destination and away from what Windows would read
// otherwise: a device name (CON, aux.txt, LPT1) gets a '_' in front, trailing
// dots and spaces go, a ':' becomes '_'. Windows also holds only one of two
// names that differ in case, and refuses some characters outright. Each of
// these gives the user something other than what the author packed, so the
// author hears of it before the build; by default the build stops.
#include <map>

#include "mksfx/payload.h"
#include "mksfx/text_codec.h"
#include "platform/paths.h"

namespace mksfx {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "names reach the stub's rule as UTF-16");

// The member's name with '\' between its components, no trailing separator.
std::u16string AsWritten(const std::string& name) {
  std::u16string units;
  Utf8ToUtf16(name, units);
  while (!units.empty() && units.back() == u'/') units.pop_back();
  for (char16_t& c : units)
    if (c == u'/') c = u'\\';
  return units;
}

// What the stub's own rule makes of the name.
std::u16string StubName(const std::u16string& name) {
  std::u16string buffer(name);
  buffer.resize(kPathBufferChars, 0);
  MakeSafeMemberName(reinterpret_cast<wchar_t*>(buffer.data()));
  buffer.resize(buffer.find(u'\0'));
  return buffer;
}

// Windows compares names without case. Its table covers every script; this
// covers the letters of the Latin, Greek and Cyrillic alphabets that most
// names are made of.
char16_t Folded(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs a capital with the small letter after it; the
    // pairs start at an even code from 0x100 and an odd one from 0x139.
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool small = oddPairs ? (c % 2 == 0) : (c % 2 == 1);
    return small ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

std::u16string FoldedName(const std::u16string& name) {
  std::u16string out(name);
  for (char16_t& c : out) c = Folded(c);
  return out;
}

std::string LastComponent(const std::string& name) {
  std::string trimmed = name;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

std::vector<NameFinding> CheckPayloadNames(const std::vector<PayloadItem>& items) {
  std::vector<NameFinding> findings;
  std::map<std::u16string, const PayloadItem*> seen;  // by the folded name the stub writes
  for (const PayloadItem& item : items) {
    const std::u16string written = AsWritten(item.name);
    const std::u16string stubName = StubName(written);
    // Each entry answers for its own component; its folders have their own
    // findings.
    const std::string component = LastComponent(item.name);
    const std::string problem = NameProblem(component);
    const std::u16string componentUnits = AsWritten(component);
    if (!problem.empty()) {
      findings.push_back({item.hostPath, stubName == written || stubName.empty()
                                             ? problem
                                             : problem + "; the stub writes it as '" + Utf16ToUtf8(stubName) + "'"});
    } else if (StubName(componentUnits) != componentUnits) {
      findings.push_back({item.hostPath, "Windows reads this name as a device; the stub writes it as '" +
                                             Utf16ToUtf8(stubName) + "'"});
    }
    // Two folders of one name become one folder with both contents: not
    // what the author laid out either.
    auto [place, added] = seen.emplace(FoldedName(stubName), &item);
    if (!added)
      findings.push_back({item.hostPath, "on Windows this is the same name as " + place->second->hostPath +
                                             " (names differ only in case there, or not at all)"});
  }
  return findings;
}

}  // namespace mksfx
