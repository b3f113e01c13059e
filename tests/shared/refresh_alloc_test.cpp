// The localisation reader's per-frame refresh must not allocate: count heap allocations
// made while it runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/core/harness.h"
#include "shared/xml_reader.h"

namespace {
// Gates the counter, so allocations by the harness, the device setup and gtest stay out of the
// total.
bool counting = false;
int allocations = 0;
}  // namespace

// The replacement pair allocates with malloc and frees with free, which GCC cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  // malloc(0) may return null, which would look like a failed allocation and throw, so an empty
  // request asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which counts; an array allocation is therefore counted once,
// not twice.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(Localisation, RefreshDoesNotAllocate) {
  sf::Harness h;
  sf::Device& d = h.addDevice();
  auto& x = d.createObject("menu").addComponent<sitefall::xmlReader>();
  ASSERT_EQ(x.languageCount(), 7);
  // Starts after the component exists and its languages are loaded, since only the refresh has to
  // be free of allocations.
  counting = true;
  for (int l = 0; l < 7; ++l) {
    x.currentLanguage = l;
    x.refresh();
  }
  counting = false;
  EXPECT_EQ(allocations, 0);
  // Language 6 was refreshed last; a filled slot shows that the loop did real work without
  // allocating.
  EXPECT_FALSE(x.button(27).empty());
}
