// Exit-code precedence, the driver-status mapping, and what each failure
// operation records and whether it aborts.
#include <gtest/gtest.h>

#include "app/exit_status.h"
#include "app/sfx_state.h"

namespace {

TEST(ExitStatusUpdate, PrecedenceRules) {
  struct Case {
    int before;
    int recorded;
    int after;
  } cases[] = {
      {0, 1, 1},     {3, 1, 3},     {1, 2, 2},   {0, 2, 2},     {3, 2, 3},
      {3, 6, 6},     {2, 3, 3},     {6, 3, 3},   {5, 255, 5},   {0, 255, 255},
      {1, 255, 1},   {255, 1, 255}, {9, 8, 8},   {255, 2, 255}, {2, 1, 2},
  };
  for (const Case& c : cases) {
    ExitStatus status;
    status.exitCode = static_cast<ExitCode>(c.before);
    status.Update(static_cast<ExitCode>(c.recorded));
    EXPECT_EQ(static_cast<int>(status.exitCode), c.after) << c.before << " then " << c.recorded;
  }
}

TEST(MapStatusToExitCode, Table) {
  struct Case {
    ZipStatus status;
    int code;
  } cases[] = {
      {ZR_OK, 0},     {ZR_WARN, 1},   {ZR_ERR, 3},    {ZR_BADERR, 3},      {ZR_MEM_INFLATE, 8},
      {ZR_NOZIP, 6},  {ZR_NOMATCH, 1}, {ZR_EOF, 1},   {ZR_CREATE, 9},      {ZR_ISDIR, 1},
      {ZR_UNSUPPORTED, 1}, {ZR_BADPASSWORD, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(MapStatusToExitCode(c.status)), c.code) << static_cast<int>(c.status);
}

// Without a dialog nothing is logged, so these show only codes and aborts.
TEST(ExitStatusFailures, CodesAndAborts) {
  struct Case {
    const char* name;
    int before;
    void (*operation)();
    int thrown;  // code carried by ZELT_EXIT, -1 when the run goes on
    int after;
  } cases[] = {
      {"MemoryError", 3, [] { exitStatus.MemoryError(); }, -1, 8},
      {"CloseErrorAbort", 1, [] { exitStatus.CloseErrorAbort(L"f"); }, 2, 2},
      {"CloseErrorAbort after 3", 3, [] { exitStatus.CloseErrorAbort(L"f"); }, 2, 3},
      {"SeekErrorAbort", 0, [] { exitStatus.SeekErrorAbort(L"f"); }, 2, 2},
      {"OpenError", 3, [] { exitStatus.OpenError(nullptr, L"f"); }, -1, 6},
      {"CreateError", 6, [] { exitStatus.CreateError(L"a", L"f"); }, -1, 9},
      {"ReadErrorAbort", 5, [] { exitStatus.ReadErrorAbort(L"f"); }, 2, 5},
      {"DamagedArchive", 2, [] { exitStatus.DamagedArchive(L"a"); }, -1, 3},
      {"UnknownMethod", 0, [] { exitStatus.UnknownMethod(L"a", L"f"); }, -1, 2},
      {"WriteErrorAbort", 9, [] { exitStatus.WriteErrorAbort(nullptr, L"f"); }, 5, 5},
  };
  for (const Case& c : cases) {
    exitStatus.exitCode = static_cast<ExitCode>(c.before);
    int thrown = -1;
    try {
      c.operation();
    } catch (ZELT_EXIT code) {
      thrown = static_cast<int>(code);
    }
    EXPECT_EQ(thrown, c.thrown) << c.name;
    EXPECT_EQ(static_cast<int>(exitStatus.exitCode), c.after) << c.name;
  }
  exitStatus.exitCode = EXIT_OK;
}

// An abort thrown outside any run (during start-up) ends the program with its
// code: the entry point's catch unwinds first, so destructors on the way run.
int destructorsRun = 0;
struct CountsItsDestructor {
  ~CountsItsDestructor() { ++destructorsRun; }
};

TEST(StartUpAbort, EndsWithTheCodeItCarries) {
  struct Case {
    const char* name;
    int before;
    int (*body)();
    int code;
    int destructors;
  } cases[] = {
      {"returns normally", 0, [] { return 7; }, 7, 0},
      {"aborts with write error", 0,
       []() -> int {
         CountsItsDestructor guard;
         exitStatus.Abort(EXIT_WRITE);
       },
       5, 1},
      {"abort keeps a graver earlier code", 3,
       []() -> int {
         CountsItsDestructor guard;
         exitStatus.Abort(EXIT_FATAL);
       },
       3, 1},
  };
  for (const Case& c : cases) {
    exitStatus.exitCode = static_cast<ExitCode>(c.before);
    destructorsRun = 0;
    EXPECT_EQ(RunCatchingAbort(c.body), c.code) << c.name;
    EXPECT_EQ(destructorsRun, c.destructors) << c.name;
  }
  exitStatus.exitCode = EXIT_OK;
}

// The fallback: an abort that reaches std::terminate (here through a
// noexcept frame) ends the process with its code, not as a crash.
void AbortThroughNoexcept() noexcept { exitStatus.Abort(EXIT_WRITE); }

TEST(StartUpAbortDeathTest, ReachingTerminateStillEndsWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AbortThroughNoexcept(), ::testing::ExitedWithCode(5), "");
}

}  // namespace
