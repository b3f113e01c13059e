#pragma once
// An int kept in memory only in masked form (cash, prices, ammunition), so a memory
// scanner looking for the plain number finds nothing. Every reader and writer goes
// through get()/set(); the mask is the device's `cnst`.

#include <cstdint>

namespace sitefall {

class MaskedInt {
 public:
  MaskedInt() = default;
  MaskedInt(int value, std::int32_t key) : key_(key) { set(value); }

  int get() const {
    const std::uint32_t m = rotr(static_cast<std::uint32_t>(masked_), 7) ^ static_cast<std::uint32_t>(key_);
    return static_cast<int>(m);
  }
  void set(int value) {
    const std::uint32_t m = static_cast<std::uint32_t>(value) ^ static_cast<std::uint32_t>(key_);
    masked_ = static_cast<std::int32_t>(rotl(m, 7));
  }
  void add(int delta) { set(get() + delta); }
  // Re-keys without changing the value.
  void setKey(std::int32_t key) {
    const int v = get();
    key_ = key;
    set(v);
  }
  std::int32_t rawMasked() const { return masked_; }

 private:
  static std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
  static std::uint32_t rotr(std::uint32_t x, int k) { return (x >> k) | (x << (32 - k)); }
  std::int32_t masked_ = 0;
  std::int32_t key_ = 0;
};

}  // namespace sitefall
