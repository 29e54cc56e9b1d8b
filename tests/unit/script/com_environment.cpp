// The program initialises OLE for its one thread before any script stage
// runs; the tests do the same, once for the whole test program.
#include <gtest/gtest.h>
#include <ole2.h>

namespace {

class OleEnvironment : public testing::Environment {
 public:
  void SetUp() override { OleInitialize(nullptr); }
  void TearDown() override { OleUninitialize(); }
};

[[maybe_unused]] testing::Environment* const kOle = testing::AddGlobalTestEnvironment(new OleEnvironment);

}  // namespace
