// getrandom() blocks only until the kernel's pool is first seeded, then never;
// /dev/urandom stands in on kernels or libraries without it.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "mksfx/host_files.h"
#include "mksfx/system_random.h"

namespace mksfx {
namespace {

bool FromDevice(unsigned char* bytes, size_t count) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool good = true;
  while (count > 0 && good) {
    const ssize_t got = read(fd, bytes, count);
    if (got < 0 && errno == EINTR) continue;
    good = got > 0;
    if (good) {
      bytes += got;
      count -= static_cast<size_t>(got);
    }
  }
  close(fd);
  return good;
}

}  // namespace

void FillSystemRandom(unsigned char* bytes, size_t count) {
  unsigned char* at = bytes;
  size_t left = count;
  while (left > 0) {
    const ssize_t got = getrandom(at, left, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    at += got;
    left -= static_cast<size_t>(got);
  }
  if (left > 0 && !FromDevice(at, left)) throw ToolError("the system gave no random bytes for the salts");
}

}  // namespace mksfx
