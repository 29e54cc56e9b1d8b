// The one copy of the fast decoder that the program's callers share
// through InflateStream (inflate.h).
#include "formats/inflate/inflate.h"

InflateResult InflateStreamed(Inflater& state, InflateStream& io, bool isDeflate64) {
  return Inflate(state, io, isDeflate64);
}
