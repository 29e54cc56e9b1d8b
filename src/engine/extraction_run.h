// ExtractionRun: one extraction of one archive, and everything it needs in one
// object: the archive reader with its buffers, the decoder's state, the
// member being written, the password step, the counters and the run's own
// exit status. It reaches the disk only through a FileSystem and the user
// only through an ExtractionObserver, so the same run works in the product
// (Win32 file system, the start dialog), in native tests and under a fuzzer
// (an in-memory tree, a recording observer).
//
// Execute is the one place where a run's abort (ZELT_EXIT) is caught, and
// the reader's ArchiveUnreadable, which aborts the run the same way.
// Members are written relative to the file system's current folder: the
// destination on Windows, the root of an in-memory tree.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/exit_status.h"
#include "engine/extract_options.h"
#include "engine/extraction_observer.h"
#include "engine/space_needed.h"
#include "formats/crypt/aes_member_cipher.h"
#include "formats/crypt/traditional_cipher.h"
#include "formats/zip/member_stream.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_status.h"
#include "platform/file_system.h"
#include "platform/protected_text.h"

struct Inflater;
enum class InflateResult : int;

// Capacity of the narrow password copy; at most 127 characters are used.
constexpr size_t kPasswordBufferBytes = 129;

// The password step's outcome for one encrypted member.
enum class PasswordResult {
  Ready,     // the member's keys are ready; NextByte decrypts
  Wrong,     // the header check failed: the member is left out
  NotGiven,  // prompt cancelled or left empty: the run ends
  Damaged,   // too short for what its cipher puts around the data
  NoCipher,  // the system refused the cipher: the member is left out
};

enum class Action { Extract, Skip, Cancel, Ask };

// What a run needs from outside, all of it borrowed for the run's length.
struct RunContext {
  FileSystem& files;           // where members are written (relative names)
  ExtractionObserver& observer;
  ExtractOptions& options;     // the archive, masks and modes; the overwrite mode may change
  ProtectedText& password;     // given beforehand or typed at the first prompt; kept for later runs
  uint32_t temporarySeed = 0;  // varies the temporary names between processes
  // Where the archive and its volumes are read from; null: files. Tests and
  // fuzz targets keep the archive out of the tree the members go to.
  FileSystem* archiveFiles = nullptr;
};

// The outcome of Execute.
struct RunOutcome {
  ZipStatus status = ZR_OK;  // the run's status (ZR_OK also after an abort)
  ExitCode exitCode = EXIT_OK;  // the exit code the run recorded
  bool aborted = false;
};

class ExtractionRun final {
 public:
  explicit ExtractionRun(const RunContext& context);
  ~ExtractionRun();
  ExtractionRun(const ExtractionRun&) = delete;
  ExtractionRun& operator=(const ExtractionRun&) = delete;

  // The whole run: ExtractArchive, with the abort caught and the status
  // turned into the exit code (a user's stop is 255).
  RunOutcome Execute();

  // The run as the start dialog drives it, without the catch (for tests):
  // the final status (ZR_ codes); 0 also for an archive name that names a folder.
  ZipStatus ExtractArchive();

  // --- Pieces with their own tests ---
  // The pure overwrite decision: comparison result and modes in, action out
  // (Ask where the user must decide).
  static Action DecideAction(int comparison, OverwriteMode overwriteMode, bool updateMode, bool freshenMode);
  // -1: no such file or folder; 1: the existing one is as new as the member
  // or newer; 0: the member is newer.
  int CompareWithExisting(const wchar_t* name, uint64_t memberModified);
  // Applies the overwrite mode or the observer's answer to the existing file
  // name (a buffer of capacity characters, rewritten by a rename): Extract,
  // Skip or Cancel, never Ask. YesToAll and NoToAll set the options'
  // overwrite mode.
  Action ConfirmOverwrite(wchar_t* name, size_t capacity, uint64_t size, uint64_t time);

  FileSystem& files;
  ExtractionObserver& observer;
  ExtractOptions& options;
  ExitStatus status;
  ZipReader reader;

 private:
  struct MemberLoop;
  friend struct MemberLoop;
  // Tests reach single steps of a member through it.
  friend struct ExtractionRunProbe;

  // What the reader recorded about the volumes since it was last asked, told
  // in the order it happened: a volume opened is announced, one missing is
  // reported (and the run then ends with the open error's code). Called
  // after each reader call that may open a volume, before the run reports
  // anything else.
  void TakeVolumeEvents();
  // The reader could not read or seek: reported like any failed read, and
  // the run ends (throws ZELT_EXIT).
  [[noreturn]] void ArchiveUnreadableAbort(const ArchiveUnreadable& failure);
  // Names a volume that is missing or cut short, once per volume.
  void ReportVolume(int volume, const wchar_t* path);

  ZipStatus ProcessArchive();
  ZipStatus ExtractMembers();

  // The member being written (output_files.cpp).
  ZipStatus ExtractMember();
  // Writes decoded bytes; past the member's declared size it throws
  // MemberOverflow instead (the member is damaged, and its decoding stops).
  void FlushOutput(const unsigned char* bytes, unsigned count);
  // The free-space check before anything is written: the room the members
  // to be written need at the peak (SpaceNeeded) against what the
  // destination's volume has.
  void CheckFreeSpace(uint64_t needed);
  // Counts a selected member, by its stored name and central header's
  // values, as the overwrite decision will treat it: skipped, new, or
  // replacing an existing file (overwrite_decision.cpp).
  void CountSpace(SpaceNeeded& space, const wchar_t* storedName, int host, uint32_t attributes, uint64_t size,
                  uint64_t memberModified);
  // After a member that failed its check: reports the volumes it ran over
  // that look cut short; false when there are none.
  bool ReportShortVolumes(int firstVolume);
  void CopyStored();
  InflateResult InflateMember(bool isDeflate64);
  bool ChooseTemporaryPath();
  bool CreateOutputFile();
  // The member's file created new under its own name (outputPath), where
  // nothing of that name is there; false otherwise, with nothing changed.
  bool CreateInPlace();
  bool CloseOutputFile(bool keep);
  // Progress is the packed bytes of the members behind plus those read of
  // the current one, over the packed bytes of every member to extract: it
  // follows the work whatever order the members lie in, and it never goes
  // back (a member is counted from its own header, not from a file position).
  void ReportProgress();
  void MemberReading(uint64_t packedSize);
  void MemberDone();
  // Every folder on the way to path (and path itself unless parentsOnly);
  // whether the last folder tried was made.
  bool MakeFolders(const wchar_t* path, bool parentsOnly);
  void DiscardOutputFile();
  // Whether every folder on the way to path that exists already is a real
  // folder, none of them a link (real_folders.cpp).
  bool FoldersAreReal(const wchar_t* path);

  // The overwrite decision for the current member (overwrite_decision.cpp);
  // never Ask. A rename changes memberName and outputPath. With createFirst
  // the member's file is first created new under its own name, and only a
  // name that is taken goes through the look-up and the questions: a new
  // file has nothing to decide. Then outputFile is open on return
  // (Extract), and CreateOutputFile keeps it.
  Action ChooseAction(bool createFirst = false);

  // The password step (member_decryption.cpp).
  void StartPasswordRun();
  PasswordResult PreparePassword(const MemberEntry& entry);
  void FreePasswordBuffer();
  // A password in buffer (narrow, cut to fit), from the process's store or
  // the observer; false when none was given.
  bool AskPassword(char* buffer, size_t size);
  // crc: the member's, which a streamed member's header may be checked by.
  bool CheckWithPassword(const unsigned char (&header)[kEncryptionHeaderSize], uint32_t crc);
  PasswordResult CheckAesPassword(const unsigned char* salt, const unsigned char (&verifier)[kAesVerifierSize]);
  // After a member was decoded: true when it failed its checks. crc is the
  // CRC-32 of what was written. An AES member's authentication code is
  // checked, and its CRC too unless its vendor version (2) leaves it 0.
  bool MemberCheckFailed(uint32_t crc);

  ProtectedText& password;
  uint32_t temporarySeed;
  unsigned temporaryCounter = 0;

  // The decoder's window and trees, and the window of the stored copy: large,
  // so kept on the heap.
  std::unique_ptr<Inflater> inflater;
  std::unique_ptr<unsigned char[]> storedWindow;
  // A stored member is written in pieces this large: as large as the
  // archive's reads, so a large file costs few write calls.
  static constexpr uint32_t kStoredPiece = 256 * 1024;

  // The member's bytes from the reader, through its cipher if it has one.
  MemberStream stream{reader};

  // The member being written: its name (made safe; a rename changes it),
  // declared size, DOS date and time (the prompt shows them) and attributes.
  wchar_t memberName[kNameChars] = {};
  uint64_t memberSize = 0;
  uint32_t memberDosTime = 0;
  uint32_t memberAttributes = 0;
  // Output of the member being written.
  std::unique_ptr<FileStream> outputFile;
  // Where the member goes; it is written under temporaryPath in the same
  // folder and put in place only once it is known to be good.
  wchar_t outputPath[kNameChars] = {};
  wchar_t temporaryPath[kNameChars] = {};
  // The overwrite decision found nothing at outputPath: the member is written
  // there directly (created new, so nothing that appeared since is touched),
  // and removed again if it fails. writtenInPlace says it was.
  bool outputAbsent = false;
  // The deepest folder FoldersAreReal last found clean, and its length;
  // realFolderThere: every folder on the way to it was there when looked
  // at. Only the space count, before anything is made, may trust that: a
  // member in a folder that is not there cannot have a file to replace.
  wchar_t realFolder[kNameChars] = {};
  size_t realFolderLength = 0;
  bool realFolderThere = true;
  bool writtenInPlace = false;
  uint32_t runningCrc = 0;
  uint64_t outputWritten = 0;  // bytes of the member written so far
  uint64_t outputLimit = 0;    // its declared size: nothing beyond it is written
  uint64_t modified = 0;
  uint64_t accessed = 0;
  uint64_t created = 0;

  // The password step.
  CipherKeys memberKeys = {};       // the running keys of the member being read
  // The keys of the AES member being read; made at the first AES member
  // (its buffers are large, and most archives have none).
  std::unique_ptr<AesMemberCipher> aesCipher;
  char passwordCopy[kPasswordBufferBytes] = {};
  bool passwordCopyHeld = false;    // passwordCopy holds the password tried last
  bool firstEncrypted = true;       // no encrypted member met yet in this run

  // Progress (ReportProgress): the total, the members finished, the packed
  // size of the member being read (0 between members) and what was shown.
  uint64_t progressTotal = 0;
  uint64_t progressFinished = 0;
  uint64_t progressMember = 0;
  uint64_t progressShown = 0;

  // Volumes of a split archive already reported missing (one report each),
  // a byte a volume: the byte vector's code is in the stub already, a
  // vector<bool>'s would be a kilobyte of its own.
  std::vector<unsigned char> volumesReported;
  bool volumeNotOpened = false;  // a volume was not there (or could not be opened)
};
