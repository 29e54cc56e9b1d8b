// The whole-extraction fuzz target reads a password from its input, so that
// its seeds reach the decryption of both ciphers: the setup read from an
// input's last bytes, and the password seeds run through the checked run
// with every member coming out decrypted.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/zip_builder.h"
#include "unit_support/extraction_invariants.h"

#ifndef OSTREL_SOURCE_DIR
#error "OSTREL_SOURCE_DIR must name the source tree"
#endif

namespace {

Bytes ReadSeed(const std::string& name) {
  std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/fuzz/corpus/extract_archive/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzInputSetup, PasswordStopAndSetupBytesComeFromTheEnd) {
  struct Case {
    const char* what;
    Bytes tail;  // behind an archive of 22 bytes
    std::u16string password;
    uint8_t stopAfter;
    uint8_t bits;
  };
  const Case cases[] = {
      {"password of its stated length", BytesOf(std::string("xyzsecret\x06\x05\x08", 12)), u"secret", 5, 0x08},
      {"the length's top bit apart", BytesOf(std::string("ab\x82\x00\x10", 5)), u"ab", 0, 0x10},
      {"length 0: the default", BytesOf(std::string("secret\x00\x00\x08", 9)), u"12345678", 0, 0x08},
      {"up to a zero byte", BytesOf(std::string("ab\x00" "c\x04\x00\x08", 7)), u"ab", 0, 0x08},
      {"zero first: the default", BytesOf(std::string("\x00" "abc\x04\x00\x08", 7)), u"12345678", 0, 0x08},
  };
  const Bytes archive = ZipBuilder().Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes input = archive;
    input.insert(input.end(), c.tail.begin(), c.tail.end());
    const invariants::RunSetup setup = invariants::SetupFromInput(input.data(), input.size());
    EXPECT_EQ(setup.password, c.password);
    EXPECT_EQ(setup.stopAfter, c.stopAfter);
    EXPECT_EQ(setup.bits, c.bits);
  }
  // The length byte's top bit asks for a kill part way.
  const Bytes killing = BytesOf(std::string("ab\x82\x00\x10", 5));
  const Bytes living = BytesOf(std::string("ab\x02\x00\x10", 5));
  EXPECT_TRUE(invariants::SetupFromInput(killing.data(), killing.size()).kill);
  EXPECT_FALSE(invariants::SetupFromInput(living.data(), living.size()).kill);
  // A length longer than the whole input leaves the default.
  const Bytes shortInput = BytesOf(std::string("ab\x7F\x00\x08", 5));
  EXPECT_EQ(invariants::SetupFromInput(shortInput.data(), shortInput.size()).password, u"12345678");
}

TEST(FuzzInputSetup, PasswordSeedsDecryptEveryMember) {
  // Made by tests/fixtures/make_password_seeds.py: members encrypted with a
  // password of the seed's own, given beforehand (AES) or typed (traditional).
  const Bytes text = [] {
    std::string line = "Decrypted with the password the input carries.\r\n", all;
    for (int i = 0; i < 12; ++i) all += line;
    return BytesOf(all);
  }();
  Bytes counting;
  for (int i = 0; i < 200; ++i) counting.push_back(static_cast<unsigned char>(i));
  const struct {
    const char* seed;
    std::vector<std::pair<std::u16string, Bytes>> members;
  } cases[] = {
      {"password-aes", {{u"ae2-256.txt", text}, {u"ae1-128.bin", counting}}},
      {"password-traditional", {{u"deflated.txt", text}, {u"stored.bin", counting}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    const Bytes input = ReadSeed(c.seed);
    ASSERT_FALSE(input.empty()) << "seed missing";
    invariants::CheckedRun run;
    const RunOutcome outcome = run.Execute(input.data(), input.size(), invariants::SetupFromInput(input.data(), input.size()));
    EXPECT_EQ(outcome.exitCode, EXIT_OK);
    for (const auto& [name, content] : c.members) {
      Bytes written;
      ASSERT_TRUE(run.out.ReadWhole(reinterpret_cast<const wchar_t*>(name.c_str()), written));
      EXPECT_EQ(written, content);
    }
    EXPECT_TRUE(invariants::Check(input.data(), input.size(), run).empty());
  }
}

}  // namespace
