#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

// Where this computer's addresses come from; replaceable so the address choice can be tested.
struct AddressSource {
  // All IPv4 addresses of the host name, in the resolver's order; throws when the lookup fails.
  std::function<std::vector<std::string>()> host_addresses;
  // The local address of a UDP socket "connected" to a public address (nothing is sent);
  // nullopt when that fails.
  std::function<std::optional<std::string>()> outgoing_address;
};

// The public address used to let the system choose the outgoing interface.
inline constexpr std::string_view kDefaultProbeAddress = "8.8.8.8";

// The real machine's address source; `probe_address` is the UDP "connect" target (port 80).
AddressSource system_address_source(std::string probe_address = std::string(kDefaultProbeAddress));

// This computer's IPv4 address on the home network: of the host name's addresses that do not
// begin "127.", the first beginning "192.168.", else the first; nullopt when none remain. Only when
// the lookup itself fails, the UDP socket's local address. (Also known as get_local_ip.)
std::optional<std::string> local_ipv4(const AddressSource& source);
std::optional<std::string> local_ipv4();

// The host part of a Host header (brackets kept for an IPv6 address) and its port text, ""
// when it names none.
std::pair<std::string_view, std::string_view> split_host(std::string_view host);

// This computer's own host name in lower case; "" when it has none.
std::string machine_host_name();

// Whether a Host header names this computer with the port the connection came in on (a Host
// without a port means 80; a port of 0, no socket, takes any): "localhost", "127.0.0.1",
// "[::1]" or the computer's host name in any letter case, and with home_network also one of
// its home-network addresses.
bool host_names_this_machine(std::string_view request_host, int port, bool home_network,
                             const AddressSource& source);

// The port of a Host header: the text after its last colon, or "80" without one.
std::string port_from_host(std::string_view request_host);

// "http://<local_ipv4>:<port of request_host>", or nullopt without a home-network address.
std::optional<std::string> home_network_url(std::string_view request_host,
                                            const AddressSource& source);
std::optional<std::string> home_network_url(std::string_view request_host);

}  // namespace core
