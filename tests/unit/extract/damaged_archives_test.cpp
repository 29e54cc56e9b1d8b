// Archives with one field wrong: what is still extracted, the final status,
// and the line the user reads in the log.
#include <gtest/gtest.h>

#include "app/sfx_state.h"
#include "extract/extraction_harness.h"
#include "formats/zip/zip_status.h"

namespace {

struct DamageCase {
  const wchar_t* archive;
  ZipStatus status;
  Names present;
  Names absent;
  const wchar_t* logged;  // a piece of the log, or null for an empty log
  const wchar_t* password = nullptr;  // given as the command line's -p would
};

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchive, ExtractsWhatIsSoundAndReports) {
  const DamageCase& c = GetParam();
  fs::path out = FreshFolder(std::wstring(L"dmg_") + c.archive);
  if (c.password) cmdPassword.SetText(c.password);
  RunResult run = RunExtraction(Fixture(c.archive), out);
  cmdPassword.Clear();
  EXPECT_FALSE(run.aborted);
  EXPECT_EQ(run.status, c.status);
  ExpectFiles(out, c.present, c.absent);
  if (c.logged)
    EXPECT_NE(run.log.find(c.logged), std::wstring::npos) << fs::path(run.log).string();
  else
    EXPECT_EQ(run.log, L"");
  // No temporary file of a refused or failed member is ever left behind.
  for (auto& entry : fs::recursive_directory_iterator(out))
    EXPECT_NE(entry.path().extension(), L".tmp") << entry.path().string();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchive,
    ::testing::Values(
        DamageCase{L"hm_good.zip", ZR_OK, {L"one.txt", L"two.txt"}, {}, nullptr},
        DamageCase{L"hm_bad_local_sig.zip", ZR_ERR, {L"one.txt"}, {L"two.txt"},
                   L"L'archivio è danneggiato"},
        // A copy of the end record in the comment wins the search; the retry
        // without adjustment still finds the directory, silently.
        DamageCase{L"hm_end_in_comment.zip", ZR_OK, {L"one.txt", L"two.txt"}, {}, nullptr},
        DamageCase{L"hm_count_mismatch.zip", ZR_BADERR, {L"one.txt", L"two.txt"}, {L"three.txt"},
                   L"L'archivio è danneggiato"},
        DamageCase{L"hm_junk_after_cd.zip", ZR_WARN, {L"one.txt", L"two.txt"}, {},
                   L"L'archivio è danneggiato"},
        DamageCase{L"hm_bad_crc.zip", ZR_ERR, {L"ok.txt"}, {L"bad.txt"}, L"Integrità fallita per bad.txt"},
        // A central header of which only part exists is cut short, never read
        // from whatever the buffer held before.
        DamageCase{L"hm_cut_central.zip", ZR_EOF, {}, {L"cut.txt"}, nullptr},
        // Plain text marked AES: its first bytes, read as salt and verifier,
        // refuse the password, so nothing of it is written.
        DamageCase{L"hm_aes.zip", ZR_WARN, {L"clear.txt"}, {L"aes1.txt", L"aes2.txt"},
                   L"La Parola chiave specificata è errata.", L"password"},
        // AES in the local header only: refused, never decrypted or written.
        DamageCase{L"hm_aes_local.zip", ZR_UNSUPPORTED, {}, {L"sneaky.txt"},
                   L"Metodo di cifratura sconoscito in sneaky.txt"},
        DamageCase{L"hm_empty.zip", ZR_NOMATCH, {}, {}, nullptr},
        DamageCase{L"no_such_archive.zip", ZR_NOZIP, {}, {}, L"Impossibile aprire"},
        // Edges of the end-record search.
        DamageCase{L"edge_8192.zip", ZR_OK, {L"p.bin"}, {}, nullptr},
        DamageCase{L"edge_8193.zip", ZR_OK, {L"p.bin"}, {}, nullptr},
        DamageCase{L"edge_8211.zip", ZR_OK, {L"p.bin"}, {}, nullptr},
        DamageCase{L"edge_8212.zip", ZR_OK, {L"p.bin"}, {}, nullptr},
        DamageCase{L"edge_8213.zip", ZR_OK, {L"p.bin"}, {}, nullptr},
        DamageCase{L"edge_8214.zip", ZR_OK, {L"p.bin"}, {}, nullptr},
        DamageCase{L"edge_16404.zip", ZR_OK, {L"p.bin"}, {}, nullptr}));

TEST(ArchiveName, NamingAFolderEndsTheRunQuietly) {
  fs::path out = FreshFolder(L"isdir");
  RunResult run = RunExtraction(FixtureRoot() / L"ref", out);
  EXPECT_EQ(run.status, ZR_OK);
  EXPECT_EQ(run.log, L"");
}

}  // namespace
