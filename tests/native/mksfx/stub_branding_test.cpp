// The icon and version options rewrite the resource section of a small
// program made here (code, resources, relocations, as the linker lays out
// the stub): what is read back is what was asked for, the relocations move
// intact behind a grown section, and every header that describes the layout
// agrees with it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mksfx/icon_file.h"
#include "mksfx/pe_resources.h"
#include "mksfx/stub_branding.h"
#include "mksfx/version_info.h"
#include "mksfx_support.h"
#include "small_program.h"

namespace {

using mksfx::Bytes;

using namespace mksfx_test::pe;

// An icon file of images of the given sizes, alternately a bitmap and a PNG.
Bytes IconFile(const std::vector<uint32_t>& sizes) {
  // The header takes 6 bytes and each directory entry 16, and the images follow in order. For
  // sizes 100 and 200 the directory ends at 38, the images start at 38 and 138, and the file is
  // 338 bytes long.
  Bytes b(6 + 16 * sizes.size(), 0);
  Put16(b, 2, 1);
  Put16(b, 4, static_cast<uint32_t>(sizes.size()));
  for (size_t i = 0; i < sizes.size(); ++i) {
    const size_t at = 6 + 16 * i;
    // Width and height get 16, 32, 64 and so on, so that a mixed-up entry shows. The byte holds
    // this up to the fourth image (128); a fifth would wrap to 0, which the icon format reads as
    // 256.
    b[at] = b[at + 1] = static_cast<unsigned char>(16 << i);
    Put16(b, at + 4, 1);
    Put16(b, at + 6, 32);
    Put32(b, at + 8, sizes[i]);
    // Taken before the image is appended, when the file's present end is the place where the image
    // will start.
    Put32(b, at + 12, static_cast<uint32_t>(b.size()));
    // Each image is filled with its own number, so swapped images would not compare equal. The
    // sizes must leave room for the mark written next: 4 bytes for a bitmap, 8 for a PNG.
    Bytes image(sizes[i], static_cast<unsigned char>(i + 1));
    if (i % 2 == 0) {
      Put32(image, 0, 40);
    } else {
      const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      std::copy(png, png + 8, image.begin());
    }
    b.insert(b.end(), image.begin(), image.end());
  }
  return b;
}

struct Section {
  uint32_t virtualSize, rva, rawSize, rawOffset;
};
Section SectionAt(const Bytes& b, size_t index) {
  const size_t at = kSections + 40 * index;
  return {Get32(b, at + 8), Get32(b, at + 12), Get32(b, at + 16), Get32(b, at + 20)};
}
// Rounds up to a multiple of a and leaves a multiple as it is: 0x2010 becomes 0x3000 for a page of
// 0x1000, and 0x3000 stays.
uint32_t Align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Every header that describes the layout agrees with it.
void ExpectConsistent(const Bytes& original, const Bytes& out) {
  // Sections are found by position, not by name, so the rewrite must keep the three in their
  // order.
  const Section text = SectionAt(out, 0), rsrc = SectionAt(out, 1), reloc = SectionAt(out, 2);
  EXPECT_EQ(text.rawOffset, 0x200u);
  EXPECT_EQ(rsrc.rva, 0x2000u);
  EXPECT_EQ(rsrc.rawSize % 0x200, 0u);
  EXPECT_GE(rsrc.rawSize, rsrc.virtualSize);
  EXPECT_EQ(Get32(out, kDirectories + 2 * 8 + 4), rsrc.virtualSize);
  EXPECT_EQ(reloc.rawOffset, rsrc.rawOffset + rsrc.rawSize);
  // The icon-only case is what moves the relocations: its images alone are 1064 + 5000 + 104 =
  // 6168 bytes (0x1818), so .rsrc ends beyond 0x3818 and .reloc can start no lower than 0x4000,
  // instead of 0x3000.
  EXPECT_EQ(reloc.rva, Align(rsrc.rva + rsrc.virtualSize, 0x1000));
  EXPECT_EQ(Get32(out, kDirectories + 5 * 8), reloc.rva);
  EXPECT_EQ(Bytes(out.begin() + reloc.rawOffset, out.begin() + reloc.rawOffset + 12), kRelocations);
  EXPECT_EQ(out.size(), size_t{reloc.rawOffset} + reloc.rawSize);
  EXPECT_EQ(Get32(out, kOptional + 56), Align(reloc.rva + reloc.virtualSize, 0x1000));
  // The size of initialized data must grow by just what .rsrc gained in the file. The 0x200 is the
  // raw size SmallProgram gives .rsrc, so original has to be that program, also after a second
  // rewrite.
  EXPECT_EQ(Get32(out, kOptional + 8), Get32(original, kOptional + 8) + rsrc.rawSize - 0x200);
  const uint32_t checksum = Get32(out, kOptional + 64);
  // SmallProgram leaves the checksum at zero, so a rewrite that never filled it in would show
  // here. The comparison below works on the finished file because the checksum's own field does
  // not count towards it.
  EXPECT_NE(checksum, 0u);
  EXPECT_EQ(checksum, mksfx::PeChecksum(out));
}

struct Rewrite {
  const char* label;
  std::vector<uint32_t> iconSizes;  // empty: no --icon
  std::vector<std::string> arguments;
  // Numbers left out of an option are expected as 0, so 7.1 stands here as 7, 1, 0, 0.
  uint16_t fileVersion[4], productVersion[4];
  // The third case fixes the order. ProductName is given first and again after CompanyName, and
  // only the later value remains, at the later place. An empty value is kept, and the texts of the
  // two version numbers come last.
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // expected, in order
};

TEST(StubBranding, RewritesReadBackAndKeepTheLayoutTrue) {
  const Rewrite cases[] = {
      {"icon only, grown past a page", {40 + 1024, 5000, 40 + 64}, {}, {}, {}, {}},
      {"file version only: both numbers and their texts",
       {},
       {"--file-version", "1.2.3.4"},
       {1, 2, 3, 4},
       {1, 2, 3, 4},
       {{u"FileVersion", u"1.2.3.4"}, {u"ProductVersion", u"1.2.3.4"}}},
      {"everything, a short number and text of any script",
       {200},
       {"--file-version", "7.1", "--product-version", "65535.0.0.9", "--version-string", "ProductName=Démo ✓",
        "--version-string", "CompanyName=Example", "--version-string", "ProductName=Démo 2", "--version-string",
        "Comments="},
       {7, 1, 0, 0},
       {65535, 0, 0, 9},
       {{u"CompanyName", u"Example"},
        {u"ProductName", u"Démo 2"},
        {u"Comments", u""},
        {u"FileVersion", u"7.1.0.0"},
        {u"ProductVersion", u"65535.0.0.9"}}},
  };
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(c.label);
    // The folder has to live until both ApplyBranding calls are done, since the branding holds
    // only the icon's path.
    mksfx_test::ScratchFolder scratch;
    std::vector<std::string> arguments = c.arguments;
    if (!c.iconSizes.empty()) {
      const Bytes ico = IconFile(c.iconSizes);
      scratch.File("app.ico", std::string(ico.begin(), ico.end()));
      arguments.insert(arguments.end(), {"--icon", scratch.Path("app.ico")});
    }
    arguments.insert(arguments.end(), {"-o", "x.exe", "payload"});
    const mksfx::Options options = mksfx::ParseArguments(arguments);
    const Bytes original = SmallProgram();
    Bytes out = mksfx::ApplyBranding(original, options.branding);
    ExpectConsistent(original, out);
    // Twice over: the first icons go, and the numbers never collide.
    out = mksfx::ApplyBranding(out, options.branding);
    ExpectConsistent(original, out);

    const mksfx::ResourceTree tree = mksfx::ReadResources(out);
    const mksfx::ResourceKey groupIcon = mksfx::ResourceKey::Id(mksfx::kRtGroupIcon);
    const mksfx::ResourceKey icon = mksfx::ResourceKey::Id(mksfx::kRtIcon);
    if (!c.iconSizes.empty()) {
      const auto& group = tree.at(groupIcon).at(mksfx::ResourceKey::Id(100));
      // ASSERT, because the next line dereferences begin(): the group must exist in one language
      // only, and not be missing or doubled.
      ASSERT_EQ(group.size(), 1u);
      const auto entries = mksfx::ReadIconGroup(group.begin()->second.bytes);
      ASSERT_EQ(entries.size(), c.iconSizes.size());
      // This count is what catches icons left over from the first of the two rewrites, which the
      // group itself would no longer mention.
      EXPECT_EQ(tree.at(icon).size(), c.iconSizes.size());
      const Bytes ico = IconFile(c.iconSizes);
      const auto images = mksfx::ParseIconFile(ico, "app.ico");
      std::set<uint16_t> ids;
      for (size_t i = 0; i < entries.size(); ++i) {
        ids.insert(entries[i].iconId);
        EXPECT_EQ(entries[i].size, c.iconSizes[i]);
        EXPECT_EQ(entries[i].image.width, images[i].width);
        EXPECT_EQ(tree.at(icon).at(mksfx::ResourceKey::Id(entries[i].iconId)).begin()->second.bytes,
                  images[i].bytes);
      }
      // Two entries sharing an id would leave fewer ids than entries, and one image would have
      // overwritten the other.
      EXPECT_EQ(ids.size(), entries.size());
    } else {
      EXPECT_EQ(tree.count(groupIcon), 0u);
    }
    const mksfx::ResourceKey version = mksfx::ResourceKey::Id(mksfx::kRtVersion);
    // Asks c.arguments and not arguments, which by now also holds the icon, the output and the
    // payload. Without a version option no version resource may appear.
    if (c.arguments.empty()) {
      EXPECT_EQ(tree.count(version), 0u);
      continue;
    }
    const auto& block = tree.at(version).at(mksfx::ResourceKey::Id(1));
    ASSERT_EQ(block.size(), 1u);
    const mksfx::VersionInfo info = mksfx::DecodeVersionInfo(block.begin()->second.bytes);
    // Copied into vectors because EXPECT_EQ on plain arrays would compare addresses, not the four
    // numbers.
    EXPECT_EQ(std::vector<uint16_t>(info.fileVersion, info.fileVersion + 4),
              std::vector<uint16_t>(c.fileVersion, c.fileVersion + 4));
    EXPECT_EQ(std::vector<uint16_t>(info.productVersion, info.productVersion + 4),
              std::vector<uint16_t>(c.productVersion, c.productVersion + 4));
    EXPECT_EQ(info.strings, c.strings);
    EXPECT_EQ(info.table, u"000004b0");
  }
}

// Returns the message of the refusal, or an empty string if the icon was accepted. No expected
// message is found in an empty string, so acceptance fails the test too.
std::string Refusal(const Bytes& stub, const Bytes& ico) {
  mksfx_test::ScratchFolder scratch;
  scratch.File("app.ico", std::string(ico.begin(), ico.end()));
  mksfx::Branding branding;
  branding.icon = scratch.Path("app.ico");
  try {
    mksfx::ApplyBranding(stub, branding);
  } catch (const mksfx::ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(StubBranding, DamagedIconsAndSignedStubsAreRefused) {
  const Bytes good = IconFile({100, 200});
  Bytes cursor = good;
  Put16(cursor, 2, 2);
  Bytes none = good;
  Put16(none, 4, 0);
  Bytes pastEnd = good;
  // The size field of the second entry: 6 for the header, 16 for the first entry, 8 into the
  // second. The image starts at 138, so 5000 bytes run far past the file's 338.
  Put32(pastEnd, 6 + 16 + 8, 5000);
  Bytes notImage = good;
  // The first image's offset is read from its directory entry, and its leading 40 becomes 7.
  Put32(notImage, Get32(good, 6 + 12), 7);  // neither a bitmap header's size nor a PNG
  Bytes signedStub = SmallProgram();
  Put32(signedStub, kDirectories + 4 * 8, 0x800);
  Put32(signedStub, kDirectories + 4 * 8 + 4, 0x100);
  const struct {
    const char* label;
    Bytes stub, ico;
    const char* message;
  } cases[] = {
      {"empty file", SmallProgram(), Bytes(), "not an icon file"},
      {"a cursor", SmallProgram(), cursor, "not an icon file"},
      {"no image", SmallProgram(), none, "holds no image"},
      {"directory cut short", SmallProgram(), Bytes(good.begin(), good.begin() + 30), "cut short"},
      {"image cut short", SmallProgram(), Bytes(good.begin(), good.end() - 1), "image 2 of 2 lies past the end"},
      {"image size past the end", SmallProgram(), pastEnd, "image 2 of 2 lies past the end"},
      {"image of no known kind", SmallProgram(), notImage, "image 1 of 2 is neither a bitmap nor a PNG"},
      {"signed stub", signedStub, good, "sign the finished setup.exe"},
  };
  // In the directory case 30 bytes hold the header, the first entry and half of the second, where
  // 38 are needed. In the image case only the last byte is gone, so image 1 is still whole and the
  // message must name image 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NE(Refusal(c.stub, c.ico).find(c.message), std::string::npos) << Refusal(c.stub, c.ico);
  }
}

TEST(StubBranding, VersionOptionsRefuseWhatIsNotAVersion) {
  // Each breaks one rule: no number, more than four, one above 16 bits (65535 is the largest), an
  // empty part in the middle or at the end, letters, a sign.
  for (const char* bad : {"", "1.2.3.4.5", "65536", "1..2", "1.2.", "a.b", "-1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(mksfx::ParseArguments({"--file-version", bad, "-o", "x.exe", "p"}), mksfx::UsageError);
  }
  // No '=' at all, an empty name, and a name with a blank in it.
  for (const char* bad : {"ProductName", "=x", "Product Name=x"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(mksfx::ParseArguments({"--version-string", bad, "-o", "x.exe", "p"}), mksfx::UsageError);
  }
  // Branding options belong to building a setup, so they are refused together with --list.
  EXPECT_THROW(mksfx::ParseArguments({"--list", "--icon", "a.ico", "setup.exe"}), mksfx::UsageError);
}

}  // namespace
