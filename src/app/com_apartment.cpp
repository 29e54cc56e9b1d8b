// The run's one apartment; at most one ComApartment is in use at a time.
#include "app/com_apartment.h"

#include <windows.h>
#include <ole2.h>

namespace {

enum class Started { Nothing, Com, Ole };
Started started = Started::Nothing;

}  // namespace

void ComApartment::Start(bool withOle) {
  if (started != Started::Nothing) return;
  if (withOle) {
    if (SUCCEEDED(OleInitialize(nullptr))) started = Started::Ole;
  } else if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    started = Started::Com;
  }
}

ComApartment::~ComApartment() {
  if (started == Started::Ole) OleUninitialize();
  if (started == Started::Com) CoUninitialize();
  started = Started::Nothing;
}

void NeedCom() {
  if (started != Started::Nothing) return;
  if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) started = Started::Com;
}
