// The writer thread under the Win32 file stream: blocks reach the disk whole
// and in order, Write returns while the disk is still busy, and a block the
// disk refused is never lost: the refusal surfaces at the next Write or at
// Finish, and the block is written again before anything after it. A fake
// disk (calls numbered from 0, some of them refused) shows the queue.
#include "platform/write_behind_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win_handles.h"

namespace {

constexpr uint32_t kSlot = WriteBehind::kSlotBytes;

struct FakeDisk {
  std::string bytes;            // what was written, in order
  std::vector<uint32_t> calls;  // the size of each write that succeeded
  int attempts = 0;
  int refuseFrom = -1;  // attempts refuseFrom .. refuseFrom + refusals - 1 fail
  int refusals = 0;
  HANDLE gate = nullptr;     // when set, every write waits for it
  HANDLE entered = nullptr;  // when set, signalled as a write begins

  static bool Write(void* self, const void* data, uint32_t count) {
    auto* disk = static_cast<FakeDisk*>(self);
    if (disk->entered != nullptr) SetEvent(disk->entered);
    if (disk->gate != nullptr) WaitForSingleObject(disk->gate, INFINITE);
    const int attempt = disk->attempts++;
    if (attempt >= disk->refuseFrom && attempt < disk->refuseFrom + disk->refusals) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    disk->bytes.append(static_cast<const char*>(data), count);
    disk->calls.push_back(count);
    return true;
  }
};

// count bytes that differ from those of any other block of the test.
std::string Block(uint32_t count, unsigned seed) {
  std::string block(count, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& c : block) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return block;
}

TEST(WriteBehind, BlocksReachTheDiskWholeAndInOrder) {
  struct Case {
    const char* what;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {
      {"many small blocks, gathered into slots", std::vector<uint32_t>(200, 5000)},
      {"blocks that fill a slot exactly", {kSlot / 2, kSlot / 2, kSlot, kSlot / 4, kSlot / 4, kSlot / 2}},
      {"a block that does not fit the rest of a slot starts the next", {kSlot - 10, 11, kSlot - 1, 2, 7}},
      {"a block larger than a slot is written on its own, after the queue", {100, kSlot + 1, 300, 3 * kSlot, 5}},
      {"one byte", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDisk disk;
    std::string expected;
    {
      WriteBehind writer;
      writer.Attach(FakeDisk::Write, &disk);
      unsigned seed = 0;
      for (uint32_t size : c.sizes) {
        const std::string block = Block(size, ++seed);
        ASSERT_TRUE(writer.Write(block.data(), size));
        expected += block;
      }
      ASSERT_TRUE(writer.Finish());
    }
    EXPECT_EQ(disk.bytes.size(), expected.size());
    EXPECT_TRUE(disk.bytes == expected);
    for (uint32_t call : disk.calls) {
      // Only a block larger than a slot makes a larger call.
      if (call > kSlot) {
        EXPECT_NE(std::find(c.sizes.begin(), c.sizes.end(), call), c.sizes.end()) << call;
      }
    }
  }
}

TEST(WriteBehind, WriteReturnsWhileTheDiskIsStillWriting) {
  FakeDisk disk;
  UniqueKernelHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueKernelHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  disk.gate = gate.Get();
  disk.entered = entered.Get();
  WriteBehind writer;
  writer.Attach(FakeDisk::Write, &disk);
  const std::string first = Block(kSlot, 1);
  const std::string second = Block(kSlot, 2);
  ASSERT_TRUE(writer.Write(first.data(), kSlot));
  // The thread has the first block and waits at the disk's gate...
  ASSERT_EQ(WaitForSingleObject(entered.Get(), 30000), WAIT_OBJECT_0);
  // ...and the next block is taken all the same.
  ASSERT_TRUE(writer.Write(second.data(), kSlot));
  EXPECT_EQ(disk.attempts, 0);
  SetEvent(gate.Get());
  ASSERT_TRUE(writer.Finish());
  EXPECT_TRUE(disk.bytes == first + second);
}

TEST(WriteBehind, ARefusedBlockSurfacesAtTheNextWriteAndIsNotLost) {
  FakeDisk disk;
  // The thread's attempt and the one Write makes again are both refused.
  disk.refuseFrom = 0;
  disk.refusals = 2;
  WriteBehind writer;
  writer.Attach(FakeDisk::Write, &disk);
  std::string accepted;
  int refused = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::string block = Block(kSlot, seed);
    // As the engine does: a refused block is passed again, whole.
    for (int tries = 0; tries < 3; ++tries) {
      SetLastError(0);
      if (writer.Write(block.data(), kSlot)) {
        accepted += block;
        break;
      }
      ++refused;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    }
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(accepted.size(), 6u * kSlot);
  EXPECT_TRUE(disk.bytes == accepted) << "every block once, in order";
}

TEST(WriteBehind, ARefusalThatLastsFailsFinishAndDropForgetsTheBlocks) {
  FakeDisk disk;
  disk.refuseFrom = 0;
  disk.refusals = 1000;
  WriteBehind writer;
  writer.Attach(FakeDisk::Write, &disk);
  const std::string block = Block(1000, 1);
  ASSERT_TRUE(writer.Write(block.data(), 1000));
  SetLastError(0);
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(writer.Finish()) << "the block is still owed";
  writer.Drop();
  const int attempts = disk.attempts;
  EXPECT_TRUE(writer.Finish()) << "nothing is owed after Drop";
  EXPECT_EQ(disk.attempts, attempts);
  EXPECT_TRUE(disk.bytes.empty());
}

}  // namespace
