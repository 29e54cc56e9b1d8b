// Owning wrappers for Win32 handles, so that no early return or abort can
// leak one. One template, UniqueHandle, takes a policy per handle family that
// names its type, its invalid value and how it is released; plus a COM
// pointer, a GDI selection that is undone at scope end, a ScopeExit for the
// odd cleanup and a guard that keeps GetLastError across cleanup.
//
// Release functions' results are ignored here: a wrapper that owns a handle
// has nobody to report to. Code that must learn of a failed close (DiskFile)
// closes explicitly.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <utility>

template <typename Policy>
class UniqueHandle {
 public:
  using Type = typename Policy::Type;

  UniqueHandle() noexcept : value_(Policy::Invalid()) {}
  explicit UniqueHandle(Type value) noexcept : value_(value) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Type Get() const noexcept { return value_; }
  bool IsValid() const noexcept { return value_ != Policy::Invalid(); }
  explicit operator bool() const noexcept { return IsValid(); }

  // Releases the current value and takes a new one (the invalid value by default).
  void Reset(Type value = Policy::Invalid()) noexcept {
    if (IsValid()) Policy::Close(value_);
    value_ = value;
  }
  // Gives up ownership without releasing.
  Type Release() noexcept { return std::exchange(value_, Policy::Invalid()); }
  // For out-parameters: releases the current value and returns its address.
  Type* Put() noexcept {
    Reset();
    return &value_;
  }

 private:
  Type value_;
};

// Files, pipes: CreateFileW reports failure with INVALID_HANDLE_VALUE.
struct FileHandlePolicy {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};
// Searches of FindFirstFileW.
struct FindHandlePolicy {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::FindClose(h); }
};
// Processes, threads, events, file mappings: failure is null.
struct KernelHandlePolicy {
  using Type = HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};
struct RegKeyPolicy {
  using Type = HKEY;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::RegCloseKey(h); }
};
// Views of MapViewOfFile.
struct MappedViewPolicy {
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type p) noexcept { ::UnmapViewOfFile(p); }
};
// Bitmaps, fonts, brushes, regions: anything DeleteObject frees.
template <typename T>
struct GdiObjectPolicy {
  using Type = T;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteObject(h); }
};
// Memory device contexts of CreateCompatibleDC.
struct MemoryDcPolicy {
  using Type = HDC;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteDC(h); }
};
struct ModulePolicy {
  using Type = HMODULE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::FreeLibrary(h); }
};
struct IconPolicy {
  using Type = HICON;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyIcon(h); }
};

using UniqueFile = UniqueHandle<FileHandlePolicy>;
using UniqueFind = UniqueHandle<FindHandlePolicy>;
using UniqueKernelHandle = UniqueHandle<KernelHandlePolicy>;
using UniqueRegKey = UniqueHandle<RegKeyPolicy>;
using UniqueMappedView = UniqueHandle<MappedViewPolicy>;
template <typename T>
using UniqueGdi = UniqueHandle<GdiObjectPolicy<T>>;
using UniqueMemoryDc = UniqueHandle<MemoryDcPolicy>;
using UniqueModule = UniqueHandle<ModulePolicy>;
using UniqueIcon = UniqueHandle<IconPolicy>;

// An owning COM interface pointer: Release at scope end.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  // Takes ownership of a reference the caller already holds.
  explicit ComPtr(T* p) noexcept : p_(p) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) noexcept : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) noexcept {
    if (other.p_) other.p_->AddRef();
    Reset(other.p_);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.p_, nullptr));
    return *this;
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Releases the held reference and takes p (already referenced) instead.
  void Reset(T* p = nullptr) noexcept {
    if (p_) p_->Release();
    p_ = p;
  }
  // For out-parameters (CoCreateInstance, QueryInterface): releases first.
  T** Put() noexcept {
    Reset();
    return &p_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
  // QueryInterface into another pointer; returns its HRESULT.
  template <typename U>
  HRESULT As(ComPtr<U>& out) const noexcept {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(__uuidof(U), out.PutVoid());
  }

 private:
  T* p_ = nullptr;
};

// Selects a GDI object into a device context and selects the previous one
// back at scope end, so the object can be deleted afterwards.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Runs a callable at scope end unless dismissed.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
  ~ScopeExit() {
    if (active_) f_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  void Dismiss() noexcept { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

// Keeps the thread's last-error value across cleanup that may change it.
class LastErrorKeeper {
 public:
  LastErrorKeeper() noexcept : saved_(::GetLastError()) {}
  ~LastErrorKeeper() { ::SetLastError(saved_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
  DWORD Saved() const noexcept { return saved_; }

 private:
  DWORD saved_;
};
