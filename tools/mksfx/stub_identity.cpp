#include "mksfx/stub_identity.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "mksfx/pe_resources.h"
#include "mksfx/sha256.h"
#include "mksfx/text_codec.h"
#include "mksfx/tool_files.h"
#include "mksfx/version_info.h"
#include "mksfx/zip_records.h"
#include "platform/signed_extent.h"

namespace mksfx {
namespace {

constexpr size_t kSectionEntry = 40;
constexpr size_t kSymbolEntry = 18;

std::string Hex(const Bytes& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

void Blank(Bytes& bytes, size_t at, size_t count) {
  if (at + count <= bytes.size()) std::fill(bytes.begin() + at, bytes.begin() + at + count, 0);
}

uint32_t Field(const Bytes& bytes, size_t at) {
  if (at + 4 > bytes.size()) throw ToolError("its headers are cut short");
  return GetU32(bytes.data() + at);
}

struct Section {
  size_t entry;  // file offset of its entry in the section table
  uint32_t rva, rawSize, rawOffset;
};

std::vector<Section> Sections(const Bytes& file, const PeLayout& layout) {
  std::vector<Section> sections;
  for (uint16_t i = 0; i < layout.sectionCount; ++i) {
    Section s;
    s.entry = layout.sectionTable + kSectionEntry * i;
    s.rva = Field(file, s.entry + 12);
    s.rawSize = Field(file, s.entry + 16);
    s.rawOffset = Field(file, s.entry + 20);
    sections.push_back(s);
  }
  return sections;
}

// Where the program file ends: its headers, its sections' raw data and, in
// a program that was not stripped, the symbol table with its strings.
uint64_t ProgramExtent(const Bytes& file, const PeLayout& layout, const std::vector<Section>& sections) {
  uint64_t end = Field(file, layout.headerOffset + 60);  // the headers' size
  for (const Section& s : sections)
    if (s.rawSize != 0) end = std::max(end, uint64_t{s.rawOffset} + s.rawSize);
  const uint32_t pe = Field(file, 0x3C);
  const uint32_t symbols = Field(file, pe + 12);
  if (symbols != 0) {
    const uint64_t strings = symbols + uint64_t{Field(file, pe + 16)} * kSymbolEntry;
    if (strings + 4 > file.size()) throw ToolError("its symbol table lies past its end");
    end = std::max(end, strings + Field(file, static_cast<size_t>(strings)));
  }
  return end;
}

bool LooksLikeArchive(const Bytes& file, uint64_t from, uint64_t to) {
  // A local header starts every archive mksfx writes (after the spanning
  // marker of a split one), an end record ends it.
  static const unsigned char kLocal[] = {'P', 'K', 3, 4};
  static const unsigned char kEnd[] = {'P', 'K', 5, 6};
  const auto begin = file.begin() + static_cast<std::ptrdiff_t>(from);
  const auto end = file.begin() + static_cast<std::ptrdiff_t>(to);
  return std::search(begin, end, std::begin(kLocal), std::end(kLocal)) != end ||
         std::search(begin, end, std::begin(kEnd), std::end(kEnd)) != end;
}

// Damaged resources leave the version unknown: the hashes still say which
// stub it is.
void ReadVersion(const Bytes& stub, StubIdentity& identity) try {
  const ResourceTree tree = ReadResources(stub);
  const auto type = tree.find(ResourceKey::Id(kRtVersion));
  if (type == tree.end() || type->second.empty() || type->second.begin()->second.empty()) return;
  const VersionInfo info = DecodeVersionInfo(type->second.begin()->second.begin()->second.bytes);
  identity.version = VersionNumberText(info.fileVersion);
  for (const auto& s : info.strings)
    if (s.first == u"ProductName") identity.productName = Utf16ToUtf8(s.second);
} catch (const ToolError&) {
  identity.version.clear();
  identity.productName.clear();
}

std::string VersionText(const StubIdentity& identity) {
  if (identity.version.empty()) return "none";
  return identity.version + (identity.productName.empty() ? "" : " (" + identity.productName + ")");
}

}  // namespace

StubIdentity IdentifyProgram(const Bytes& file, bool setup) {
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') throw ToolError("not a Windows program");
  StubIdentity identity;
  identity.fileBytes = file.size();
  int64_t content = 0;
  const SignedExtent extent = FindSignedExtent(ReadFromBytes, const_cast<Bytes*>(&file),
                                               static_cast<int64_t>(file.size()), &content);
  if (extent == SignedExtent::Changed)
    throw ToolError("changed after it was signed (its certificate table is not the last thing in it, or does "
                    "not fit in it)");
  identity.isSigned = extent == SignedExtent::Signed;
  identity.signedBytes = static_cast<uint64_t>(content);

  PeLayout layout;
  try {
    layout = ReadPeLayout(file);
  } catch (const ToolError&) {
    throw ToolError("not a Windows program (its headers are not those of one)");
  }
  const std::vector<Section> sections = Sections(file, layout);
  identity.stubBytes = ProgramExtent(file, layout, sections);
  if (identity.stubBytes > static_cast<uint64_t>(content))
    throw ToolError("cut short: its sections reach past " + std::string(identity.isSigned ? "the signed bytes" : "its end"));
  if (setup && (identity.stubBytes == static_cast<uint64_t>(content) ||
                !LooksLikeArchive(file, identity.stubBytes, static_cast<uint64_t>(content))))
    throw ToolError("no archive follows the program, so it is no setup.exe made by mksfx");

  Bytes stub(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(identity.stubBytes));
  const size_t directories = layout.directories;
  auto blankDirectory = [&](Bytes& bytes, uint32_t index, size_t count) {
    if (index < layout.directoryCount) Blank(bytes, directories + 8 * index, count);
  };
  // Signing fills in the certificate entry and a checksum of the whole file.
  // Without the entry, and with the checksum of the stub alone (which the
  // linker writes, as mksfx does after a rewrite), the stub is byte for byte
  // the file it was built from: its hash is that file's sha256sum.
  blankDirectory(stub, kSecurityDirectory, 8);
  const uint32_t checksum = PeChecksum(stub);
  for (int i = 0; i < 4; ++i) stub[layout.headerOffset + 64 + i] = static_cast<unsigned char>(checksum >> (8 * i));
  identity.stubHash = Hex(Sha256(stub));

  // The rewrite of the resources moves the sections behind them and changes
  // every header field that describes the layout; the code, the data and
  // every other field stay as the linker wrote them.
  const uint32_t resources = DirectoryRva(file, layout, kResourceDirectory);
  const size_t headerBytes = std::min<size_t>(Field(file, layout.headerOffset + 60), stub.size());
  Bytes code(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(headerBytes));
  Blank(code, layout.headerOffset + 64, 4);    // the checksum
  Blank(code, Field(file, 0x3C) + 12, 4);      // the symbol table's offset
  Blank(code, layout.headerOffset + 8, 4);     // the initialised data's size
  Blank(code, layout.headerOffset + 56, 4);    // the image's size
  blankDirectory(code, kResourceDirectory, 8);
  blankDirectory(code, kRelocationDirectory, 4);
  for (const Section& s : sections) {
    Blank(code, s.entry + 12, 4);
    Blank(code, s.entry + 20, 4);
    if (resources != 0 && s.rva == resources) {
      Blank(code, s.entry + 8, 4);
      Blank(code, s.entry + 16, 4);
      continue;
    }
    if (s.rawSize != 0) code.insert(code.end(), stub.begin() + s.rawOffset, stub.begin() + s.rawOffset + s.rawSize);
  }
  identity.codeHash = Hex(Sha256(code));

  ReadVersion(stub, identity);
  return identity;
}

int IdentifySetup(const std::string& path, const std::string& givenStub, std::ostream& out) {
  // Without --stub, the stub mksfx would build with, when there is one.
  std::string stubPath = givenStub;
  if (stubPath.empty()) {
    try {
      stubPath = FindStub("");
    } catch (const ToolError&) {
    }
  } else {
    FindStub(givenStub);
  }
  const Bytes file = ReadWholeFile(path);
  StubIdentity setup;
  try {
    setup = IdentifyProgram(file, true);
  } catch (const ToolError& e) {
    throw ToolError(path + ": " + e.what());
  }
  out << path << ": " << setup.fileBytes << " bytes";
  if (setup.isSigned) out << ", signed (the signature covers the first " << setup.signedBytes << ")";
  out << "\nstub: the first " << setup.stubBytes << " bytes\n";
  out << "version information: " << VersionText(setup) << "\n";
  out << "stub sha256: " << setup.stubHash << "\n";
  out << "code and data sha256: " << setup.codeHash << "\n";
  if (stubPath.empty()) {
    out << "result: not compared: no stub found to compare with (give one with --stub)\n";
    return 0;
  }
  StubIdentity known;
  try {
    known = IdentifyProgram(ReadWholeFile(stubPath), false);
  } catch (const ToolError& e) {
    throw ToolError("--stub " + stubPath + ": " + e.what());
  }
  // A branded setup.exe's version information is its author's: the stub's
  // version is the one of the stub it matches.
  const bool same = setup.stubHash == known.stubHash;
  if (same || setup.codeHash == known.codeHash) {
    out << "stub version: " << VersionText(known) << "\n";
    out << "result: the stub is " << stubPath
        << (same ? ": both hashes match\n"
                 : ", its icon or version information rewritten: the code and data hash matches\n");
    return 0;
  }
  out << "result: the stub is not " << stubPath << " (version " << VersionText(known)
      << "): neither hash matches\n";
  return 1;
}

}  // namespace mksfx
