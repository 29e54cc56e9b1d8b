// Which stub a setup.exe was built from (--identify). A vendor who signs a
// setup.exe signs our stub with it, and wants to know that it is the one a
// release of ours ships: the stub's bytes are hashed without what was added
// to them (the message block, the archive and its script, the signature).
//
// The stub ends where the program file itself ends, at the end of its last
// section: mksfx appends everything behind that, and the signing tools put
// their table behind the archive. Two hashes:
// - the stub's: its bytes as they were before signing filled in the
//   certificate entry of the header and the checksum (the stub's file's own
//   sha256sum, which a release lists);
// - its code and data: the headers and every section but the resources, with
//   the fields that move when mksfx rewrites the icon or the version blanked.
//   A branded setup.exe keeps this one, so it still names its stub.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "mksfx/host_files.h"

namespace mksfx {

struct StubIdentity {
  uint64_t fileBytes = 0;
  uint64_t stubBytes = 0;    // the program's own extent; what follows was appended
  bool isSigned = false;
  uint64_t signedBytes = 0;  // when signed: the bytes in front of the certificate table
  std::string stubHash;      // SHA-256, lowercase hex
  std::string codeHash;
  std::string version;       // A.B.C.D from the version resource; empty when it has none
  std::string productName;   // its ProductName string, if any
};

// The identity of the program at the front of file. With setup, something
// that looks like an archive must follow the program. Throws ToolError
// naming what makes it no setup.exe (or no program at all), and for a file
// changed after it was signed.
StubIdentity IdentifyProgram(const Bytes& file, bool setup);

// --identify: prints the identity of the setup.exe at path, and whether it
// was built from givenStub (--stub; empty: the stub mksfx builds with, when
// one is found, else nothing is compared). Returns 0 when it was, or when
// nothing was compared, 1 when it was not. Throws ToolError.
int IdentifySetup(const std::string& path, const std::string& givenStub, std::ostream& out);

}  // namespace mksfx
