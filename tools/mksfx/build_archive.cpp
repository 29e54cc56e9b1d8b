// The build in its order: everything that can refuse the build (the script,
// the payload's names, the language) is read and checked before the first
// byte of setup.exe is written, and a build that fails later removes what it
// wrote.
#include "mksfx/build_archive.h"

#include <cstdlib>
#include <ostream>

#include "mksfx/archive_sink.h"
#include "mksfx/payload.h"
#include "mksfx/progress_line.h"
#include "mksfx/script_check.h"
#include "mksfx/script_text.h"
#include "mksfx/stub_branding.h"
#include "mksfx/tool_files.h"
#include "mksfx/zip_writer.h"

namespace mksfx {
namespace {

// SOURCE_DATE_EPOCH, the usual way to fix the time of a reproducible build.
int64_t FixedTime(std::ostream& err) {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == 0) return 315532800;
  char* end = nullptr;
  const long long seconds = std::strtoll(value, &end, 10);
  if (*end != 0 || seconds < 315532800 || seconds > 4354819199LL) {
    err << "mksfx: warning: SOURCE_DATE_EPOCH=" << value << " is not a time from 1980 to 2107; 1980-01-01 is used\n";
    return 315532800;
  }
  return seconds;
}

}  // namespace

int BuildArchive(const Options& o, std::ostream& out, std::ostream& err) {
  HostEntry payloadFacts;
  if (!StatPath(o.payload, payloadFacts)) throw ToolError(o.payload + ": no such folder or .zip");
  const bool fromZip = !payloadFacts.isFolder;
  if (fromZip && !IsZipPath(o.payload)) throw ToolError(o.payload + ": PAYLOAD must be a folder or a .zip");
  if (fromZip && !o.password.empty())
    throw ToolError((o.passwordSource.empty() ? std::string("--password") : o.passwordSource) +
                    ": the members of a .zip payload are copied as they are and cannot be encrypted");

  // The payload's names first: the script check needs them.
  std::vector<PayloadItem> items;
  std::vector<CopiedMember> copied;
  std::unique_ptr<InputFile> zip;
  PayloadIndex index;
  if (fromZip) {
    zip = std::make_unique<InputFile>(o.payload);
    copied = ReadZipPayload(ReadFromInputFile, zip.get(), zip->Size(), o.payload);
    for (const CopiedMember& m : copied) index.Add(m.record.name);
  } else {
    items = WalkPayloadFolder(o.payload, o.followLinks);
    for (const PayloadItem& item : items) index.Add(item.name);
    const std::vector<NameFinding> findings = CheckPayloadNames(items);
    for (const NameFinding& f : findings)
      err << "mksfx: " << f.hostPath << ": " << (o.strictNames ? "error: " : "warning: ") << f.problem << "\n";
    if (o.strictNames && !findings.empty())
      throw ToolError(o.payload + ": not built: " + std::to_string(findings.size()) +
                      (findings.size() == 1 ? " name" : " names") +
                      " would not come out as packed (--no-strict-names packs them with a warning)");
  }

  Bytes comment;
  if (!o.script.empty()) {
    const std::u16string text = DecodeScriptFile(ReadWholeFile(o.script), o.script);
    comment = EncodeScript(text, o.script);
    const std::vector<ScriptWarning> warnings = CheckScript(text, index);
    for (const ScriptWarning& w : warnings)
      err << "mksfx: " << o.script << ":" << w.line << ": " << (o.strict ? "error: " : "warning: ") << w.message
          << "\n";
    if (o.strict && !warnings.empty()) {
      err << "mksfx: " << o.script << ": not built (--strict)\n";
      return 1;
    }
  }
  if (!o.password.empty() && !o.aes)
    err << "mksfx: warning: --password uses the traditional ZIP cipher, which is weak: it keeps casual readers "
           "out, not a determined attacker (--aes encrypts with AES-256)\n";
  if (fromZip && (o.level != 9 || o.reproducible))
    err << "mksfx: warning: the members of a .zip payload are copied as they are: --store, --level and "
           "--reproducible do not change them\n";

  // Before the output is opened: a refused icon or stub writes nothing.
  const Bytes stub = ApplyBranding(ReadWholeFile(FindStub(o.stub)), o.branding);
  const Bytes block = o.language.empty() ? Bytes() : LoadLanguageBlock(o.language);

  OutputFile file(o.output);
  file.Write(stub.data(), stub.size());
  // The stub looks for a message block from the start of its file and stops
  // at the archive, so the block goes between the two.
  file.Write(block.data(), block.size());
  std::unique_ptr<ArchiveSink> sink = o.splitSize != 0 ? MakeSplitSink(file, o.splitSize) : MakeSingleFileSink(file);

  WriterOptions writerOptions;
  writerOptions.level = o.level;
  writerOptions.deflater = o.deflater;
  writerOptions.password = o.password;
  writerOptions.aes = o.aes;
  writerOptions.reproducible = o.reproducible;
  if (o.reproducible) writerOptions.fixedTime = FixedTime(err);
  // Beside the output: a member too large for memory is compressed into it,
  // and /tmp may be too small for that.
  writerOptions.scratchPath = o.output + ".part";
  ZipWriter writer(*sink, writerOptions);
  ProgressLine progress(!o.quiet && ErrorIsTerminal());
  const size_t total = fromZip ? copied.size() : items.size();
  for (size_t i = 0; i < total; ++i) {
    if (fromZip) {
      writer.AddCopied(copied[i], *zip);
    } else {
      std::unique_ptr<FileSource> content;
      if (!items[i].isFolder) content = std::make_unique<FileSource>(items[i].hostPath);
      writer.AddItem(items[i], content.get());
    }
    progress.Update(i + 1, total, writer.PlainBytes());
  }
  const uint32_t volumes = writer.Finish(comment);
  file.Commit();
  progress.Clear();

  if (!o.quiet) {
    out << "mksfx: wrote " << o.output << " (" << file.Size() << " bytes: stub " << stub.size();
    if (!block.empty()) out << ", language " << o.language << " " << block.size();
    out << "; " << writer.Members() << " members, " << writer.PlainBytes() << " bytes packed into "
        << writer.StoredBytes();
    if (volumes > 1) out << "; " << volumes << " volumes, " << volumes - 1 << " beside it";
    out << ")\n";
  }
  return 0;
}

}  // namespace mksfx
