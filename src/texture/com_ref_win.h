#pragma once
// Holds one counted reference to a COM object and releases it when it goes.
#include <unknwn.h>

template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  // Where a creating call stores the new reference; releases the old one.
  T** Out() {
    Reset();
    return &m_object;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  void Reset() {
    if (m_object != nullptr) m_object->Release();
    m_object = nullptr;
  }

 private:
  T* m_object = nullptr;
};
