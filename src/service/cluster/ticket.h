#pragma once
// Redirect tickets: a server that sends a client to another server of the service gives it a
// ticket the target checks before it creates or joins the room without placing it again. A
// ticket names the target, the lobby, the room and an expiry, and carries a nonce and an
// HMAC-SHA256 over them with the service's shared secret, so nobody without the secret can
// make one, and one made for a room or a server is worth nothing for another.

#include <cstdint>
#include <string>
#include <string_view>

namespace sf::service {

class TicketIssuer {
 public:
  // `secret`: any bytes, the same on every server of the service.
  explicit TicketIssuer(std::string secret) : secret_(std::move(secret)) {}
  // `expiresAt`: seconds on the service's shared wall clock (Unix time).
  std::string issue(std::string_view endpoint, std::string_view version, std::string_view room,
                    std::int64_t expiresAt) const;
  bool check(std::string_view ticket, std::string_view endpoint, std::string_view version, std::string_view room,
             std::int64_t now) const;

 private:
  std::string mac(std::string_view endpoint, std::string_view version, std::string_view room,
                  std::string_view expiry, std::string_view nonce) const;
  std::string secret_;
};

// `bytes` random bytes from the system's generator, as hexadecimal digits.
std::string randomHex(std::size_t bytes);

}  // namespace sf::service
