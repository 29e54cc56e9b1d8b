// Finding the setup script in the module file: the last bytes in front of its
// (signed) end are read and searched for the archive's end record, whose
// comment is converted from the ANSI code page. Also the environment
// expansion of script values.
#include "app/script/script_reader.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Reads up to kScriptSearchBytes from the end of the file into buffer;
// returns the count, 0 when nothing could be read.
size_t ReadFileTail(FileSystem& files, const wchar_t* path, uint8_t* buffer) {
  std::unique_ptr<FileStream> file = files.OpenForReading(path);
  if (!file) return 0;
  const int64_t size = file->Length();
  if (size < 0) return 0;
  const int64_t start = size < static_cast<int64_t>(kScriptSearchBytes) ? 0 : size - static_cast<int64_t>(kScriptSearchBytes);
  if (!file->Seek(start)) return 0;
  size_t got = 0;
  while (got < kScriptSearchBytes) {
    const int64_t n = file->Read(buffer + got, static_cast<uint32_t>(kScriptSearchBytes - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

wchar_t* LoadSetupScript(FileSystem& files, const wchar_t* modulePath, size_t* length) {
  *length = 0;
  std::unique_ptr<uint8_t, FreeDeleter> buffer(static_cast<uint8_t*>(std::malloc(kScriptSearchBytes)));
  if (!buffer) return nullptr;
  size_t n = 0;
  try {
    n = ReadFileTail(files, modulePath, buffer.get());
  } catch (...) {
    // A file system that throws: the program runs without a script.
    return nullptr;
  }
  size_t start = 0;
  size_t bytes = 0;
  if (!FindScriptComment(buffer.get(), n, &start, &bytes)) return nullptr;

  auto* text = static_cast<wchar_t*>(std::malloc((bytes + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  const int converted = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(buffer.get() + start),
                                            static_cast<int>(bytes), text, static_cast<int>(bytes));
  // A double-byte code page gives fewer characters than bytes; the text ends
  // where the conversion ended, not at the byte count.
  if (converted <= 0) {
    std::free(text);
    return nullptr;
  }
  text[converted] = 0;
  *length = static_cast<size_t>(converted);
  return text;
}

bool ExpandWithEnvironment(const wchar_t* text, wchar_t* out, size_t outSize) {
  const DWORD needed = ExpandEnvironmentStringsW(text, out, static_cast<DWORD>(outSize));
  return needed != 0 && needed <= outSize;
}
