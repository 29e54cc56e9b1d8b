// --identify over a small program made here standing in for the stub: the
// stub's hash is the program file's own, however the setup.exe was finished
// (archive appended, signed); the code and data hash survives a rewritten
// version and nothing else; and what is no setup.exe is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "mksfx/pe_resources.h"
#include "mksfx/sha256.h"
#include "mksfx/stub_branding.h"
#include "mksfx/stub_identity.h"
#include "mksfx_support.h"
#include "small_program.h"

namespace {

using namespace mksfx_test::pe;
using mksfx::StubIdentity;

// Two lower-case digits for each byte, with a leading zero where needed, so 0x0A gives "0a". The
// buffer's third place is for the terminating zero snprintf writes.
std::string Hex(const Bytes& digest) {
  std::string text;
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

mksfx::Branding Version(uint16_t major, const char* product) {
  mksfx::Branding branding;
  branding.fileVersionGiven = true;
  branding.fileVersion[0] = major;
  branding.strings.emplace_back("ProductName", product);
  return branding;
}

// The stand-in stub, with some code, an entry point, a version resource of
// its own and its checksum, as the linker leaves it.
Bytes Stub() {
  // The code byte at 0x200 is where .text begins in the file, and 0x1000 is the same place in
  // memory, so the entry point leads to it. Both must be set before ApplyBranding, which writes
  // the checksum over the result.
  Bytes b = SmallProgram();
  b[0x200] = 0xC3;
  Put32(b, kOptional + 16, 0x1000);
  return mksfx::ApplyBranding(b, Version(1, "Stand-in"));
}

Bytes WithArchive(Bytes program) {
  // Only the signatures of a first entry and of the end record are real; the filler between them
  // cannot be unpacked. The end record is 4 + 18 = 22 bytes, the shortest there is, and its zeros
  // include an empty comment.
  const std::string archive = std::string("PK\3\4") + std::string(40, 'x') + "PK\5\6" + std::string(18, '\0');
  program.insert(program.end(), archive.begin(), archive.end());
  return program;
}

// What the signing tools do: the file padded to eight bytes, a certificate
// table behind it, the security entry pointing at it and the checksum of
// the whole file.
Bytes Signed(Bytes file) {
  // The archive is 66 bytes behind a program that ends on a multiple of 0x200, so a signed setup
  // gets 6 bytes of padding here. These belong neither to the stub nor to the archive.
  file.resize((file.size() + 7) / 8 * 8, 0);
  const uint32_t table = static_cast<uint32_t>(file.size());
  const unsigned char certificate[16] = {16, 0, 0, 0, 0, 2, 2, 0, 0x30, 0x82, 0, 4, 1, 2, 3, 4};
  file.insert(file.end(), certificate, certificate + sizeof certificate);
  Put32(file, kDirectories + 4 * 8, table);
  Put32(file, kDirectories + 4 * 8 + 4, sizeof certificate);
  // Must come last, because the checksum also covers the security entry written just above.
  Put32(file, kOptional + 64, mksfx::PeChecksum(file));
  return file;
}

Bytes Branded(const Bytes& stub) { return mksfx::ApplyBranding(stub, Version(7, "Widget")); }

TEST(StubIdentity, FinishedSetupsNameTheirStub) {
  const Bytes stub = Stub();
  // The second argument tells whether a finished setup is expected: with false a bare program is
  // accepted, with true an archive must follow it.
  const StubIdentity plain = mksfx::IdentifyProgram(stub, false);
  EXPECT_EQ(plain.stubHash, Hex(mksfx::Sha256(stub)));
  EXPECT_EQ(plain.stubBytes, stub.size());
  EXPECT_EQ(plain.version, "1.0.0.0");

  const Bytes branded = Branded(stub);
  const StubIdentity brandedAlone = mksfx::IdentifyProgram(branded, false);
  EXPECT_EQ(brandedAlone.stubHash, Hex(mksfx::Sha256(branded)));
  EXPECT_EQ(brandedAlone.version, "7.0.0.0");
  EXPECT_EQ(brandedAlone.productName, "Widget");

  struct Case {
    const char* label;
    Bytes file;
    // A reference, so plain and brandedAlone must outlive the cases. A branded setup is measured
    // against the branded program, not against the stub it was made from.
    const StubIdentity& expected;
    bool isSigned;
  };
  const Case cases[] = {
      {"appended archive", WithArchive(stub), plain, false},
      {"signed", Signed(WithArchive(stub)), plain, true},
      {"branded", WithArchive(branded), brandedAlone, false},
      {"branded and signed", Signed(WithArchive(branded)), brandedAlone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const StubIdentity found = mksfx::IdentifyProgram(c.file, true);
    EXPECT_EQ(found.stubBytes, c.expected.stubBytes);
    // Signing changed the security entry and the checksum inside the program's own headers. The
    // hash can equal the bare program's only if both are put back to their values before signing.
    EXPECT_EQ(found.stubHash, c.expected.stubHash);
    // Compared with plain in every case, also the branded ones, since new version information must
    // leave this hash alone.
    EXPECT_EQ(found.codeHash, plain.codeHash);
    EXPECT_EQ(found.isSigned, c.isSigned);
    EXPECT_EQ(found.version, c.expected.version);
  }
  // Makes sure branding really changed the program; otherwise the equal code hashes above would
  // prove nothing.
  EXPECT_NE(brandedAlone.stubHash, plain.stubHash);
}

TEST(StubIdentity, CodeAndDataHashSeesEveryChangeButTheResources) {
  const Bytes stub = Stub();
  const std::string code = mksfx::IdentifyProgram(stub, false).codeHash;
  struct Case {
    const char* label;
    size_t at;
  };
  const Case cases[] = {
      {"a byte of code", 0x200 + 5},
      {"the entry point", kOptional + 16},
      {"a relocation", 0x600 + 8},
      {"the image base", kOptional + 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes changed = stub;
    // Flipping one bit changes the byte whatever it held, so no case can pass or fail because the
    // new value happened to equal the old.
    changed[c.at] ^= 0x40;
    const StubIdentity found = mksfx::IdentifyProgram(WithArchive(changed), true);
    EXPECT_NE(found.codeHash, code);
    EXPECT_NE(found.stubHash, mksfx::IdentifyProgram(stub, false).stubHash);
  }
}

TEST(StubIdentity, DamagedVersionResourceLeavesOnlyTheVersionUnknown) {
  const Bytes stub = Stub();
  Bytes damaged = stub;
  const std::u16string key = u"VS_VERSION_INFO";
  // Resource texts are UTF-16, so the key is searched for as its 28 raw bytes, without the
  // terminating zero. This takes the machine running the test to be little-endian, as the file
  // format is.
  const std::string keyBytes(reinterpret_cast<const char*>(key.data()), 2 * key.size());
  const auto at = std::search(damaged.begin(), damaged.end(), keyBytes.begin(), keyBytes.end());
  // ASSERT, because the next line writes through at, which must not be the end.
  ASSERT_NE(at, damaged.end());
  *at = 'X';
  // The call must not throw: an unreadable version gives an empty text, and the setup is still
  // identified by its hashes.
  const StubIdentity found = mksfx::IdentifyProgram(WithArchive(damaged), true);
  EXPECT_EQ(found.version, "");
  EXPECT_EQ(found.codeHash, mksfx::IdentifyProgram(stub, false).codeHash);
}

TEST(StubIdentity, RefusesWhatIsNoSetup) {
  const Bytes stub = Stub();
  Bytes notPe = stub;
  notPe[0x40] = 'Q';
  Bytes cutShort = WithArchive(stub);
  // The section now claims 65536 bytes, far more than the file has left, though an archive does
  // follow the program.
  Put32(cutShort, kSections + 2 * 40 + 16, 0x10000);  // the relocations' raw size
  Bytes junk = stub;
  junk.insert(junk.end(), 300, 'j');
  Bytes changedAfterSigning = Signed(WithArchive(stub));
  // One byte behind the certificate table is enough: the table no longer ends the file, as it did
  // when Signed wrote it.
  changedAfterSigning.push_back('x');
  struct Case {
    const char* label;
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"empty", Bytes(), "not a Windows program"},
      {"text", Bytes(100, 'a'), "not a Windows program"},
      {"no PE header", notPe, "not a Windows program"},
      {"the stub alone", stub, "no archive follows the program"},
      {"no archive after the program", junk, "no archive follows the program"},
      {"sections past the end", cutShort, "cut short"},
      {"changed after signing", changedAfterSigning, "changed after it was signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      mksfx::IdentifyProgram(c.file, true);
      // Reached only if nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const mksfx::ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(StubIdentity, ReportSaysWhichStubItIs) {
  mksfx_test::ScratchFolder folder;
  const Bytes stub = Stub();
  Bytes other = stub;
  // A changed byte of code makes both hashes differ, while the version resource stays the same as
  // the stub's. The missing version line in the last case therefore comes from the hashes, not
  // from a missing version.
  other[0x201] = 0x90;
  auto write = [&](const std::string& name, const Bytes& bytes) {
    folder.File(name, std::string(bytes.begin(), bytes.end()));
    return folder.Path(name);
  };
  const std::string stubPath = write("sfx.exe", stub);
  const std::string otherPath = write("other.exe", other);
  struct Case {
    const char* label;
    Bytes setup;
    std::string knownStub;
    int exitCode;
    const char* result;
  };
  const Case cases[] = {
      {"plain", WithArchive(stub), stubPath, 0, "both hashes match"},
      {"signed", Signed(WithArchive(stub)), stubPath, 0, "both hashes match"},
      {"branded", Signed(WithArchive(Branded(stub))), stubPath, 0,
       "its icon or version information rewritten: the code and data hash matches"},
      {"another stub", WithArchive(stub), otherPath, 1, "neither hash matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ostringstream out;
    // Each case writes its setup under the same name, so the one before has to be replaced. The
    // exit code is 0 if at least the code and data hash matches and 1 if neither does.
    EXPECT_EQ(mksfx::IdentifySetup(write("setup.exe", c.setup), c.knownStub, out), c.exitCode);
    EXPECT_NE(out.str().find(c.result), std::string::npos) << out.str();
    // The stub's version is the matching stub's, whatever the setup's own
    // version information says; a stub that does not match has none.
    EXPECT_EQ(out.str().find("stub version: 1.0.0.0 (Stand-in)\n") != std::string::npos, c.exitCode == 0)
        << out.str();
  }
}

}  // namespace
