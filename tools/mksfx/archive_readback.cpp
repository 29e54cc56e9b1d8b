// --list and --test. The file and its volumes are read from the disk in
// pieces through the stub's file system interface, so the reader and the run
// read them exactly as the stub does, and an archive of any size is read in
// bounded memory. The test writes members into a tree that keeps no bytes
// (mksfx/readback_files.h); each file there is dropped once the next
// member starts.
#include "mksfx/archive_readback.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "engine/extraction_run.h"
#include "formats/script/script_grammar.h"
#include "formats/texts/message_block.h"
#include "formats/zip/zip_reader.h"
#include "mksfx/archive_sink.h"
#include "mksfx/host_files.h"
#include "mksfx/progress_line.h"
#include "mksfx/readback_files.h"
#include "mksfx/script_text.h"
#include "mksfx/text_codec.h"
#include "mksfx/zip_records.h"
#include "platform/memory_file_system.h"
#include "platform/paths.h"
#include "platform/protected_text.h"
#include "platform/signed_extent.h"
#include "platform/wide_text.h"

namespace mksfx {
namespace {

const wchar_t kArchiveName[] = L"setup.exe";

// The file and its volumes (setup.z01, ...), under the names the reader
// derives from "setup.exe". A signed file is read as the stub reads it: up to
// the start of its certificate table; one changed after signing, not at all.
struct LoadedArchive {
  HostArchiveFiles files;
  std::unique_ptr<InputFile> file;
  uint64_t fileSize = 0;
  uint64_t content = 0;  // what the stub reads of it
  bool isSigned = false;
  uint32_t volumes = 1;

  explicit LoadedArchive(const std::string& path) : file(std::make_unique<InputFile>(path)), fileSize(file->Size()) {
    int64_t length = 0;
    const SignedExtent extent =
        FindSignedExtent(ReadFromInputFile, file.get(), static_cast<int64_t>(fileSize), &length);
    if (extent == SignedExtent::Changed)
      throw ToolError(path + ": the file was changed after it was signed (its certificate table is not the "
                             "last thing in it, or does not fit in it); the stub refuses to run it");
    isSigned = extent == SignedExtent::Signed;
    content = static_cast<uint64_t>(length);
    files.Add("setup.exe", path, content);
    for (uint32_t n = 1; FileExists(VolumeName(path, n)); ++n) {
      HostEntry facts;
      StatPath(VolumeName(path, n), facts);
      char name[16];
      std::snprintf(name, sizeof name, n < 100 ? "setup.z%02u" : "setup.z%u", n);
      files.Add(name, VolumeName(path, n), facts.size);
      ++volumes;
    }
  }
};

// A volume the listing needs that is not there ends it.
void StopAtMissingVolume(ZipReader& reader) {
  VolumeEvent event;
  while (reader.TakeVolumeEvent(event)) {
    if (event.what != VolumeEvent::What::Missing) continue;
    wchar_t name[kPathBufferChars];
    reader.VolumeName(event.volume, name);
    throw ToolError("the volume " + WideToUtf8(name) + " is missing");
  }
}


// A member name as it is stored ('/' between components); the stub's code
// hands names over with '\\'.
std::string ShownName(const wchar_t* name) {
  std::string out = WideToUtf8(name);
  for (char& c : out) c = c == '\\' ? '/' : c;
  return out;
}

std::string MethodName(uint16_t method) {
  switch (method) {
    case 0:
      return "Stored";
    case 8:
      return "Deflate";
    case 9:
      return "Defl64";
    default:
      return "m" + std::to_string(method);
  }
}

std::string DosText(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63);
  return text;
}

// What a line of the run's log says about a member, for the test's report;
// empty for lines that are no failure.
std::string FailureText(MessageKind kind) {
  switch (kind) {
    case MessageKind::Crc:
    case MessageKind::CrcEncrypted:
    case MessageKind::CrcPacked:
      return "damaged: its CRC does not match";
    case MessageKind::BadPassword:
      return "wrong password, or none given (--password)";
    case MessageKind::Damaged:
      return "the archive is damaged";
    case MessageKind::HeaderBroken:
    case MessageKind::MainHeaderBroken:
    case MessageKind::FileHeaderBroken:
      return "damaged header";
    case MessageKind::UnknownMethod:
    case MessageKind::UnknownEncryption:
      return "a method or cipher the stub does not know";
    case MessageKind::UnexpectedEnd:
      return "the archive ends too soon";
    case MessageKind::MoreThanDeclared:
      return "damaged: more data than its declared size";
    case MessageKind::Overlapping:
      return "its data overlaps another member's";
    case MessageKind::VolumeMissing:
    case MessageKind::MissingVolume:
      return "a volume is missing or too short";
    case MessageKind::Read:
    case MessageKind::Open:
    case MessageKind::Seek:
      return "cannot be read";
    case MessageKind::Memory:
      return "out of memory";
    default:
      return "";
  }
}

class TestObserver final : public ExtractionObserver {
 public:
  TestObserver(FileSystem& out, ProgressLine& progress) : out_(out), progress_(progress) {}

  struct Failure {
    std::string subject;
    std::string what;
  };
  std::vector<Failure> failures;
  size_t members = 0;

  void Log(MessageKind kind, const wchar_t* text1, const wchar_t* text2, const wchar_t*) override {
    const std::string what = FailureText(kind);
    if (what.empty()) return;
    // Member lines name the member second; a few (a wrong password) name none.
    const std::string subject = ShownName(text2 != nullptr && text2[0] != 0 ? text2 : text1);
    failures.push_back({subject, what});
  }
  void Progress(uint64_t done, uint64_t total) override { progress_.UpdateBytes(done, total); }
  bool MemberStarting(const wchar_t* name) override {
    DropPrevious();
    previous_.assign(name, name + TextLength(name));
    previous_.push_back(0);
    ++members;
    return true;
  }
  void ArchiveOpened(const wchar_t*) override {}
  bool StopRequested() override { return false; }
  OverwriteAnswer AskOverwrite(wchar_t*, size_t, uint64_t, uint64_t) override { return OverwriteAnswer::Yes; }
  // Nobody is asked: without --password the run ends at the first encrypted member.
  bool AskPassword(const wchar_t* memberName, ProtectedText&) override {
    failures.push_back({ShownName(memberName), "encrypted: give its password with --password"});
    return false;
  }
  bool AskRetryWrite(const wchar_t*) override { return false; }
  bool AskRetryDiskSpace(const wchar_t*, uint64_t, uint64_t) override { return false; }

  // The member written last is checked already: its bytes can go.
  void DropPrevious() {
    if (previous_.empty()) return;
    out_.SetAttributes(previous_.data(), 0);
    out_.RemoveFile(previous_.data());
    previous_.clear();
  }

 private:
  FileSystem& out_;
  ProgressLine& progress_;
  std::vector<wchar_t> previous_;
};

// The listing, over a reader whose failed reads throw.
int ListReadable(LoadedArchive& loaded, ZipReader& r, const std::string& path, std::ostream& out, std::ostream& err) {
  const ZipStatus located = r.LocateArchive();
  StopAtMissingVolume(r);
  if (r.NotOpened()) throw ToolError("cannot open " + WideToUtf8(r.ArchivePath()));
  if (located != ZR_OK) {
    err << "mksfx: " << path << ": no archive the stub can read\n";
    return 1;
  }
  out << path << ": " << loaded.fileSize << " bytes, " << loaded.volumes
      << (loaded.volumes == 1 ? " volume\n" : " volumes\n");
  if (loaded.isSigned) out << "signed: the signature covers the first " << loaded.content << " bytes\n";
  bool utf16 = false;
  const int64_t block = FindBlockMarkerInFile(ReadFromInputFile, loaded.file.get(), &utf16);
  if (block >= 0) out << "message block at " << block << (utf16 ? " (UTF-16)\n" : " (8-bit)\n");

  // The script is the end record's comment, near the end of what the stub reads.
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(loaded.content, kScriptSearchBytes));
  Bytes tailBuffer(tail);
  if (ReadFromInputFile(loaded.file.get(), static_cast<int64_t>(loaded.content - tail), tailBuffer.data(), tail) !=
      static_cast<int>(tail))
    throw ToolError("cannot read " + path);
  size_t start = 0;
  size_t length = 0;
  const uint8_t* tailBytes = tailBuffer.data();
  if (FindScriptComment(tailBytes, tail, &start, &length)) {
    out << "script:\n";
    std::string text = ScriptBytesToUtf8(tailBytes + start, length);
    size_t from = 0;
    // One line per script line, whatever its line end (CR LF, LF or CR).
    while (from < text.size()) {
      size_t end = text.find_first_of("\r\n", from);
      if (end == std::string::npos) end = text.size();
      out << "  " << text.substr(from, end - from) << "\n";
      from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  } else {
    out << "no script\n";
  }

  out << "    Length    Packed Method  Modified         Attr Name\n";
  uint64_t count = 0;
  MemberEntry entry{};
  for (;;) {
    // The stub's own walk: the names listed are the ones it extracts.
    const CentralStep step = r.ReadCentralEntry(entry, count).step;
    StopAtMissingVolume(r);
    if (step != CentralStep::Entry) break;
    const ::CentralHeader& c = r.Central();
    std::string attributes;
    attributes += (c.externalAttributes & 0x10) != 0 ? 'D' : '-';
    attributes += (c.externalAttributes & 0x01) != 0 ? 'R' : '-';
    attributes += (c.flags & 1) != 0 ? 'E' : '-';
    char line[96];
    std::snprintf(line, sizeof line, "%10llu %9llu %-7s %s %s ", static_cast<unsigned long long>(c.uncompressedSize),
                  static_cast<unsigned long long>(c.compressedSize), MethodName(c.method).c_str(),
                  DosText(c.dosDate, c.dosTime).c_str(), attributes.c_str());
    out << line << ShownName(r.MemberName()) << "\n";
    ++count;
  }
  r.CloseArchive();
  out << count << (count == 1 ? " member\n" : " members\n");
  const uint64_t declared = r.End().totalEntries;
  if (count != declared && declared != 0xFFFF) {
    err << "mksfx: " << path << ": the end record declares " << declared << " members, " << count
        << " were read\n";
    return 1;
  }
  return 0;
}

}  // namespace

int ListArchive(const std::string& path, std::ostream& out, std::ostream& err) {
  auto loaded = std::make_unique<LoadedArchive>(path);
  auto reader = std::make_unique<ZipReader>(loaded->files);
  reader->SetArchivePath(kArchiveName);
  try {
    return ListReadable(*loaded, *reader, path, out, err);
  } catch (const ArchiveUnreadable& failure) {
    throw ToolError("cannot read " + WideToUtf8(failure.path));
  }
}

int TestArchive(const std::string& path, const std::string& password, bool quiet, std::ostream& out,
                std::ostream& err) {
  auto loaded = std::make_unique<LoadedArchive>(path);
  DiscardingFiles extracted;
  ProgressLine progress(!quiet && ErrorIsTerminal());
  TestObserver observer(extracted, progress);
  ExtractOptions options;
  PrepareExtractOptions(options, kArchiveName, false, false);
  options.overwriteMode = OverwriteMode::ReplaceAll;
  ProtectedText secret;
  std::vector<wchar_t> wide;
  for (char c : password) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  wide.push_back(0);
  if (!password.empty()) secret.SetText(wide.data());
  auto run = std::make_unique<ExtractionRun>(RunContext{extracted, observer, options, secret, 0, &loaded->files});
  const RunOutcome outcome = run->Execute();
  observer.DropPrevious();
  progress.Clear();

  // Failures that name no member are told once, with their count.
  std::vector<std::pair<std::string, size_t>> unnamed;
  for (const TestObserver::Failure& failure : observer.failures) {
    if (!failure.subject.empty()) {
      err << "mksfx: " << path << ": " << failure.subject << ": " << failure.what << "\n";
      continue;
    }
    auto same = std::find_if(unnamed.begin(), unnamed.end(), [&](const auto& u) { return u.first == failure.what; });
    if (same == unnamed.end()) {
      unnamed.emplace_back(failure.what, 1);
    } else {
      ++same->second;
    }
  }
  for (const auto& [what, count] : unnamed)
    err << "mksfx: " << path << ": " << what << (count > 1 ? " (" + std::to_string(count) + " members)" : "") << "\n";
  const bool good = observer.failures.empty() && outcome.exitCode == EXIT_OK;
  if (!good && observer.failures.empty())
    err << "mksfx: " << path << ": the test ended with the stub's exit code " << static_cast<int>(outcome.exitCode)
        << "\n";
  if (!quiet)
    out << path << ": " << observer.members << (observer.members == 1 ? " member" : " members") << " tested, "
        << (good ? "all good" : std::to_string(observer.failures.size()) + " failed") << "\n";
  return good ? 0 : 1;
}

}  // namespace mksfx
