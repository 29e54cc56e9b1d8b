// How an extraction run reports and asks: the one way out of the engine to
// whoever watches the run. The start dialog implements it for interactive
// and progress-only runs, a windowless implementation for silent runs, and
// tests and fuzz targets record or script the answers. The engine never
// touches a window itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/exit_status.h"
#include "engine/overwrite_answer.h"

class ProtectedText;

class ExtractionObserver : public MessageSink {
 public:
  // Log lines come through MessageSink::Log: a message kind and its texts.

  // Bytes done of bytes total; done never exceeds total.
  virtual void Progress(uint64_t done, uint64_t total) = 0;
  // A member is about to be written (its name below the destination).
  // False when the user asked to stop.
  virtual bool MemberStarting(const wchar_t* name) = 0;
  // The run starts reading an archive, or the next volume of a split one.
  virtual void ArchiveOpened(const wchar_t* path) = 0;
  // The user asked to stop; asked often, so it must be cheap.
  virtual bool StopRequested() = 0;

  // The questions. Each may also be answered without asking anybody.
  //
  // The file name (a buffer of capacity characters) exists; the member has
  // that size and modified time (UTC FILETIME). After Rename the buffer holds
  // the new name as typed.
  virtual OverwriteAnswer AskOverwrite(wchar_t* name, size_t capacity, uint64_t size,
                                       uint64_t time) = 0;
  // The password of an encrypted member; false when none was given (the run
  // then ends). The answer is only ever kept in protected form.
  virtual bool AskPassword(const wchar_t* memberName, ProtectedText& password) = 0;
  // Writing file failed; true to try the same block again.
  virtual bool AskRetryWrite(const wchar_t* file) = 0;
  // The members to be written declare `needed` bytes, more than the `free`
  // bytes left on the volume of folder; true to look again (the user made
  // room), false to end the run before anything is written.
  virtual bool AskRetryDiskSpace(const wchar_t* folder, uint64_t needed, uint64_t free) = 0;

 protected:
  ~ExtractionObserver() = default;
};
