/*
 * Checks that a recorded exit code of 3 outlasts a later 1.
 */
#include <gtest/gtest.h>
#include "shell/exit_status.h"

TEST(ExitCodePrecedence, Table) {
  ExitStatus s;
  s.Update(3);
  s.Update(1);
  EXPECT_EQ(s.exitCode, 3);
}
