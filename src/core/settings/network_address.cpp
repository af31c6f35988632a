/*
 * Works out which IPv4 address other devices can use to reach this computer, and decides whether a
 * request's Host header names it. Addresses come through an AddressSource: the resolver's answer
 * for the machine's host name or, when that lookup throws, the local end of a connected UDP
 * socket. local_ipv4 picks one of them, and home_network_url and the last check of
 * host_names_this_machine build on that choice. Nothing is cached, so a new call asks the source
 * again.
 */
#include "core/settings/network_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "base/text.h"

namespace core {

namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

std::string ipv4_text(const in_addr& address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET, &address, text.data(), text.size()) == nullptr) return {};
  return text.data();
}

std::vector<std::string> resolve_host_name() {
  std::array<char, 256> name{};
  // One byte is held back so that the zeroed last element still ends the text when a long name is
  // cut off without a terminator.
  if (gethostname(name.data(), name.size() - 1) != 0) throw std::runtime_error("no host name");
  addrinfo hints{};
  // Asking for AF_INET alone is what makes the sockaddr_in cast in the loop below valid; the
  // stream type keeps the resolver from listing an address once per socket type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  const int rc = getaddrinfo(name.data(), nullptr, &hints, &raw);
  if (rc != 0) throw std::runtime_error(gai_strerror(rc));
  const std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
  std::vector<std::string> addresses;
  for (const addrinfo* it = list.get(); it != nullptr; it = it->ai_next) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(it->ai_addr);
    auto text = ipv4_text(in->sin_addr);
    if (!text.empty()) addresses.push_back(std::move(text));
  }
  return addresses;
}

std::optional<std::string> outgoing_address_of(int fd, const std::string& probe_address) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(80);
  if (inet_pton(AF_INET, probe_address.c_str(), &target.sin_addr) != 1) return std::nullopt;
  // Connecting a datagram socket makes the kernel choose a route and with it a source address,
  // which getsockname can read only afterwards.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
    return std::nullopt;
  }
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
  auto text = ipv4_text(local.sin_addr);
  if (text.empty()) return std::nullopt;
  return text;
}

// Owns the socket: outgoing_address_of has several early returns, so the descriptor is closed
// here, after whichever one was taken.
std::optional<std::string> udp_local_address(const std::string& probe_address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  auto address = outgoing_address_of(fd, probe_address);
  ::close(fd);
  return address;
}

}  // namespace

AddressSource system_address_source(std::string probe_address) {
  return AddressSource{
      .host_addresses = resolve_host_name,
      .outgoing_address = [probe = std::move(probe_address)] { return udp_local_address(probe); },
  };
}

std::optional<std::string> local_ipv4(const AddressSource& source) {
  std::vector<std::string> addresses;
  try {
    addresses = source.host_addresses();
  } catch (const std::exception&) {
    try {
      return source.outgoing_address ? source.outgoing_address() : std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  std::optional<std::string> first;
  for (const auto& address : addresses) {
    if (address.starts_with("127.")) continue;
    if (address.starts_with("192.168.")) return address;
    if (!first) first = address;
  }
  return first;
}

std::optional<std::string> local_ipv4() {
  return local_ipv4(system_address_source());
}

std::pair<std::string_view, std::string_view> split_host(std::string_view host) {
  const auto colon = host.rfind(':');
  const auto bracket = host.rfind(']');
  // In "[::1]" the last colon lies inside the brackets, so the whole text is the name; in
  // "[::1]:80" it follows them and splits off "80". Both parts are views into the caller's text.
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && bracket > colon)) {
    return {host, {}};
  }
  return {host.substr(0, colon), host.substr(colon + 1)};
}

std::string machine_host_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return base::ascii_lower(name.data());
}

bool host_names_this_machine(std::string_view request_host, int port, bool home_network,
                             const AddressSource& source) {
  const auto [name_part, port_part] = split_host(request_host);
  // The ports are compared as text: "localhost" on port 5008 compares "80" with "5008" and is
  // refused, while "localhost:5008" passes.
  if (port > 0 && (port_part.empty() ? "80" : port_part) != std::to_string(port)) return false;
  const std::string name = base::ascii_lower(name_part);
  if (name.empty()) return false;
  if (name == "localhost" || name == "127.0.0.1" || name == "[::1]" ||
      name == machine_host_name()) {
    return true;
  }
  if (!home_network) return false;
  try {
    for (const auto& address : source.host_addresses()) {
      if (name == address) return true;
    }
  } catch (const std::exception&) {
    // No addresses by the host name: the probe's address below may still be ours.
  }
  // Adds something only when the lookup threw, since local_ipv4 then answers with the outgoing
  // address; nullopt equals no name.
  return name == local_ipv4(source);
}

std::string port_from_host(std::string_view request_host) {
  const auto colon = request_host.rfind(':');
  if (colon == std::string_view::npos) return "80";
  return std::string(request_host.substr(colon + 1));
}

std::optional<std::string> home_network_url(std::string_view request_host,
                                            const AddressSource& source) {
  const auto address = local_ipv4(source);
  if (!address) return std::nullopt;
  return "http://" + *address + ":" + port_from_host(request_host);
}

std::optional<std::string> home_network_url(std::string_view request_host) {
  return home_network_url(request_host, system_address_source());
}

}  // namespace core
