#include "formats/zip/end_record_search.h"

#include "formats/zip/zip_fields.h"

namespace {

// Whether the comment of the record at p ends at n or in the alignment
// padding just before it.
bool ReachesEnd(const uint8_t* tail, size_t n, size_t p) {
  const size_t reach = p + kEndRecordBytes + (tail[p + 20] | (static_cast<size_t>(tail[p + 21]) << 8));
  if (reach > n || n - reach >= 8) return false;
  for (size_t i = reach; i < n; ++i)
    if (tail[i] != 0) return false;
  return true;
}

}  // namespace

int64_t ChooseEndRecord(const uint8_t* tail, size_t n) {
  int64_t nearest = -1;
  int64_t fitting = -1;
  ScanBackward(tail, n, kEndRecordBytes, kEndSignature, [&](size_t p) {
    if (nearest < 0) nearest = static_cast<int64_t>(p);
    if (ReachesEnd(tail, n, p)) fitting = static_cast<int64_t>(p);
    return false;  // every record is looked at: the one furthest back that fits wins
  });
  return fitting >= 0 ? fitting : nearest;
}
