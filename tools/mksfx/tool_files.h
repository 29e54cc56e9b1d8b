// The files mksfx finds for itself: the stub, and the message block of a
// language for --lang.
#pragma once
#include <string>
#include <vector>

#include "mksfx/host_files.h"

namespace mksfx {

// The stub: given, or sfx.exe beside the tool, in build/bin below the
// current folder, or in the build/bin of the source tree the tool was built
// in (the native build puts the tool in build-native/bin). Throws ToolError
// naming every place looked at.
std::string FindStub(const std::string& given);

// The message block of a language: translations/CODE.txt beside the tool or
// in the source tree. Its bytes, checked to hold a block marker. Throws
// ToolError naming the code and the places looked at.
Bytes LoadLanguageBlock(const std::string& code);

}  // namespace mksfx
