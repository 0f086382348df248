#pragma once
// The platform seam swapped for a test's fakes: the platform as it was is
// kept when this is made and put back when it goes, however the test ends
// (a failed ASSERT returns from the test body early). A fixture's members
// go in the reverse order of their declaration: declared last, it puts the
// platform back first, where a TearDown would.
#include "base/platform.h"

class ScopedPlatform {
 public:
  ScopedPlatform() : m_saved(g_platform) {}
  ~ScopedPlatform() { g_platform = m_saved; }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

  // The platform as it was, for fakes that call through to it.
  const Platform& Saved() const { return m_saved; }

 private:
  Platform m_saved;
};
