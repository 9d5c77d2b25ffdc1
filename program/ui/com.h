#pragma once
// COM for the forms: interface pointers that release themselves, and the errors a failed
// COM call raises (their text is the system's description of the result code).
#include <objbase.h>

#include <string>
#include <utility>

#include "ui/types.h"

namespace ui {

// The system's description of a result code, without the trailing line end and full stop
// (the error box adds its own); the code in hexadecimal when the system has none.
std::string systemErrorText(HRESULT code);

class EOleSysError : public Exception {
 public:
  explicit EOleSysError(HRESULT code);
  HRESULT ErrorCode() const { return code_; }

 private:
  HRESULT code_;
};

// An object that does not offer the interface asked for.
class EIntfCastError : public EOleSysError {
 public:
  using EOleSysError::EOleSysError;
};

// Raises EOleSysError for a failed result.
inline void OleCheck(HRESULT code) {
  if (FAILED(code)) throw EOleSysError(code);
}

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the out parameter of a call that hands over a reference.
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

  // The object's interface U; raises EIntfCastError when it has none.
  template <class U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> other;
    HRESULT code = p_ ? p_->QueryInterface(iid, other.Out()) : E_POINTER;
    if (FAILED(code)) throw EIntfCastError(code);
    return other;
  }

 private:
  T* p_ = nullptr;
};

// A new object of the class, as its IUnknown, from an in-process or local server;
// raises EOleSysError when it cannot be made.
ComPtr<IUnknown> CreateComObject(REFCLSID clsid);

}  // namespace ui
