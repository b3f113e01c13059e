/*
 * Makes and checks tickets of the form expiry.nonce.mac. issue() and check() both go through
 * mac(), so its message layout and length must be the same on every server that shares the secret.
 * No ticket is stored: check() recomputes the MAC from its own arguments and the ticket's first
 * two parts.
 */
#include "service/cluster/ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <random>
#include <vector>

namespace sf::service {

namespace {

std::string hex(const unsigned char* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: 0xAF gives "af".
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

constexpr std::size_t kMacBytes = 16;  // of the 32 HMAC-SHA256 gives: 128 bits against forgery

}  // namespace

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
    // The system's generator is not ready: std::random_device reads the same source.
    std::random_device rd;
    for (auto& b : buf) b = static_cast<unsigned char>(rd());
  }
  return hex(buf.data(), buf.size());
}

std::string TicketIssuer::mac(std::string_view endpoint, std::string_view version, std::string_view room,
                              std::string_view expiry, std::string_view nonce) const {
  std::string msg;
  for (std::string_view part : {endpoint, version, room, expiry, nonce}) {
    msg.append(part);
    // The NUL marks where each part ends; without it "ab", "c" and "a", "bc" would give the same
    // message.
    msg.push_back('\0');
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), out, &len);
  return hex(out, std::min<std::size_t>(len, kMacBytes));
}

std::string TicketIssuer::issue(std::string_view endpoint, std::string_view version, std::string_view room,
                                std::int64_t expiresAt) const {
  const std::string expiry = std::to_string(expiresAt);
  // 8 bytes make the 16 digits that check() requires.
  const std::string nonce = randomHex(8);
  return expiry + "." + nonce + "." + mac(endpoint, version, room, expiry, nonce);
}

bool TicketIssuer::check(std::string_view ticket, std::string_view endpoint, std::string_view version,
                         std::string_view room, std::int64_t now) const {
  const auto a = ticket.find('.');
  if (a == std::string_view::npos) return false;
  const auto b = ticket.find('.', a + 1);
  if (b == std::string_view::npos) return false;
  const std::string_view expiry = ticket.substr(0, a), nonce = ticket.substr(a + 1, b - a - 1), given = ticket.substr(b + 1);
  // 18 digits stay below the 64-bit limit of about 9.2e18, so the sum below cannot overflow.
  if (expiry.empty() || expiry.size() > 18 || nonce.size() != 16) return false;
  std::int64_t at = 0;
  for (char ch : expiry) {
    if (ch < '0' || ch > '9') return false;
    at = at * 10 + (ch - '0');
  }
  // A ticket still passes in the very second it expires.
  if (at < now) return false;
  const std::string want = mac(endpoint, version, room, expiry, nonce);
  // The sizes must match first, as CRYPTO_memcmp reads want.size() bytes from both; its time does
  // not depend on where they differ.
  return given.size() == want.size() && CRYPTO_memcmp(given.data(), want.data(), want.size()) == 0;
}

}  // namespace sf::service
