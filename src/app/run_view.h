// What the run's flow needs of whatever shows the run: the start dialog, or
// nothing at all in a hidden run. The flow decides what happens and when;
// the view only shows it and asks the user.
#pragma once
#include <windows.h>

class RunView {
 public:
  // The window that owns the script's actions, the prompts and the
  // elevated copy's consent prompt; null when there is none.
  HWND Window() const { return window; }

  // The archive has no setup program: the run speaks of extracting.
  virtual void UseExtractWording() = 0;
  // The script's text, or the default help, in the text pane.
  virtual void ShowText(const wchar_t* text) = 0;
  // The view comes to the front and, when ask, shows the script's licence;
  // true unless the user declined it.
  virtual bool AcceptLicence(bool ask) = 0;
  // The destination may no longer be typed (and, with browseToo, not picked).
  virtual void LockDestination(bool browseToo) = 0;
  // Starts the run by itself once the view is shown, as a click would.
  virtual void StartSoon() = 0;

  // A try at a destination starts: after a refused one, what the refusal
  // showed goes; clearLog: the log holds nothing worth keeping.
  virtual void BeginTry(bool afterRefusal, bool clearLog) = 0;
  // A box that waits for the user to read it.
  virtual void Warn(const wchar_t* text) = 0;
  // The destination was refused: the user is to give another one.
  virtual void OfferAnotherDestination() = 0;
  // The destination was taken and the run goes (installing), or it is over.
  virtual void ShowInstalling(bool installing) = 0;
  // The run logged errors: the view stays, with its summary, until closed.
  virtual void ShowErrorSummary(unsigned summaryText) = 0;
  // After a fatal error the run can only be closed; reveal: the view shows
  // itself, and the log with what went wrong.
  virtual void ShowFatalError(bool reveal) = 0;
  // The run is over (or handed over): the view goes.
  virtual void End() = 0;

 protected:
  // Views are never owned through this interface.
  ~RunView() = default;

  HWND window = nullptr;
};
