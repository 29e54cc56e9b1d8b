// The -t switch: the extraction run with an output that keeps nothing.
#include "app/verify_run.h"

#include <windows.h>

#include <memory>
#include <new>

#include "app/exit_status.h"
#include "app/sfx_state.h"
#include "engine/discarding_output.h"
#include "engine/extraction_run.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "resources/resource_ids.h"
#include "ui/dialog_observer.h"
#include "ui/message_table.h"
#include "ui/reporting.h"

namespace {

constexpr size_t kLineChars = 2304;

// A line naming each file that passed: with the error lines of those that
// did not, the log gives every member's result.
class LoggedMembers final : public DiscardingOutput {
 protected:
  void MemberPassed(const wchar_t* name) override {
    wchar_t line[kLineChars];
    FormatText(line, kLineChars, LoadText(IDS_TEST_MEMBER_OK), name);
    AppendLog(false, line);
  }
};

// The box is captioned with the program's own name: the one it tested.
void ShowResult() {
  const int code = static_cast<int>(exitStatus.exitCode);
  wchar_t text[512];
  FormatText(text, 512, LoadText(code == 0 ? IDS_TEST_PASSED : IDS_TEST_FAILED), code);
  MessageBoxW(nullptr, text, NamePartOf(sfx.modulePath),
              (code == 0 ? MB_ICONINFORMATION : MB_ICONWARNING) | MessageBoxLayoutFlags());
}

}  // namespace

void RunArchiveTest() {
  try {
    // Every member, whatever the script's update and freshen modes say.
    PrepareExtractOptions(extractOptions, sfx.modulePath, false, false);
    // Nothing is shown but the log; without -s1 the password prompt may
    // still come, with it nothing at all. No file is ever found in the way,
    // so the overwrite question cannot come: were it asked, "replace" would
    // answer it without a window.
    DialogObserver observer({true, false}, IsHiddenRun() ? RunVisibility::Unattended : RunVisibility::Hidden);
    LoggedMembers output;
    const RunContext context{output, observer, extractOptions, cmdPassword, 0, &runFileSystem};
    auto run = std::make_unique<ExtractionRun>(context);
    const RunOutcome outcome = run->Execute();
    output.Finish();
    if (outcome.exitCode != EXIT_OK) exitStatus.Update(outcome.exitCode);
  } catch (const std::bad_alloc&) {
    exitStatus.MemoryError();
  }
  // As at the end of a hidden extraction: an error line that moved no code
  // of its own still makes the outcome a warning.
  if (uiState.loggedCount > 0) exitStatus.Update(EXIT_WARNING);
  if (!IsHiddenRun()) ShowResult();
}
