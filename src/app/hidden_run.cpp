// A hidden run asked for on the command line: the run's flow over a view
// with no window. Nothing is shown and nobody is asked; the destination
// field's stand-in holds what the script and the command line set.
#include "app/exit_status.h"
#include "app/run_flow.h"
#include "app/sfx_state.h"

namespace {

class NoWindowView final : public RunView {
 public:
  void UseExtractWording() override {}
  void ShowText(const wchar_t*) override {}
  // A hidden run never asks: its silent mode skips the licence.
  bool AcceptLicence(bool) override { return true; }
  void LockDestination(bool) override {}
  void StartSoon() override {}
  void BeginTry(bool, bool) override {}
  void Warn(const wchar_t*) override {}
  void OfferAnotherDestination() override {}
  void ShowInstalling(bool) override {}
  void ShowErrorSummary(unsigned) override {}
  void ShowFatalError(bool) override {}
  void End() override {}
};

}  // namespace

void RunHiddenWithoutWindow() {
  NoWindowView view;
  RunFlow flow(view);
  // No exception may leave the run, as none may leave a window procedure;
  // the extraction step catches its own, so anything here is an allocation
  // failure outside it.
  try {
    flow.Begin();
  } catch (...) {
    exitStatus.MemoryError();
    uiState.stopRequested = true;
  }
}
