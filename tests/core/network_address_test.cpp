/*
 * Checks which address of this machine is shown to other devices, how it is joined with the
 * request's port into a URL, and which Host values count as this machine. The address lookups are
 * passed in as two callbacks, so the tests script their answers and failures without touching the
 * real network. The outgoing-address callback is a fallback for a host lookup that throws, not for
 * one that finds nothing useful.
 */
#include "core/settings/network_address.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace core {
namespace {

// Builds a source whose host lookup returns the given list and whose outgoing probe answers
// 10.9.9.9. The list is copied into the callback, but udp_called is kept as a pointer, so the flag
// must outlive the source.
AddressSource fixed_source(std::vector<std::string> addresses, bool* udp_called = nullptr) {
  return AddressSource{
      .host_addresses = [addresses] { return addresses; },
      .outgoing_address = [udp_called]() -> std::optional<std::string> {
        if (udp_called != nullptr) *udp_called = true;
        return "10.9.9.9";
      },
  };
}

TEST(LocalIpv4, ChoosesTheHomeNetworkAddress) {
  const struct {
    std::vector<std::string> addresses;
    std::optional<std::string> expected;
  } cases[] = {
      {{"127.0.0.1", "10.0.0.5", "192.168.1.20"}, "192.168.1.20"},
      {{"127.0.0.1", "10.0.0.5"}, "10.0.0.5"},
      {{"172.17.0.1", "10.0.0.5", "192.168.0.2", "192.168.1.3"}, "192.168.0.2"},
      {{"127.0.0.1", "127.0.1.1"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    bool udp_called = false;
    EXPECT_EQ(local_ipv4(fixed_source(c.addresses, &udp_called)), c.expected);
    EXPECT_FALSE(udp_called) << "the UDP way is only for a failed lookup";
  }
}

TEST(LocalIpv4, FallsBackToUdpOnlyWhenTheLookupFails) {
  AddressSource source = fixed_source({});
  // A throwing lookup is what opens the way to the probe; the empty list from fixed_source would
  // not.
  source.host_addresses = []() -> std::vector<std::string> {
    throw std::runtime_error("no such host");
  };
  EXPECT_EQ(local_ipv4(source), "10.9.9.9");

  source.outgoing_address = []() -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(local_ipv4(source), std::nullopt);
  // An exception from the probe ends as no address too, so callers need not catch anything.
  source.outgoing_address = []() -> std::optional<std::string> {
    throw std::runtime_error("no route");
  };
  EXPECT_EQ(local_ipv4(source), std::nullopt);
}

// Splitting at the last colon keeps bracketed IPv6 hosts working: [::1]:5008 gives 5008. Without a
// colon the port is taken as 80.
TEST(PortFromHost, TakesTheTextAfterTheLastColon) {
  EXPECT_EQ(port_from_host("192.168.1.20:5007"), "5007");
  EXPECT_EQ(port_from_host("localhost"), "80");
  EXPECT_EQ(port_from_host("[::1]:5008"), "5008");
  EXPECT_EQ(port_from_host(""), "80");
}

TEST(HomeNetworkUrl, CombinesAddressAndRequestPort) {
  EXPECT_EQ(home_network_url("localhost:5008", fixed_source({"192.168.1.20"})),
            "http://192.168.1.20:5008");
  EXPECT_EQ(home_network_url("localhost", fixed_source({"10.0.0.5"})), "http://10.0.0.5:80");
  EXPECT_EQ(home_network_url("localhost:5008", fixed_source({"127.0.0.1"})), std::nullopt);
}

TEST(HostNamesThisMachine, OnlyOurNamesWithOurPort) {
  const AddressSource lan = fixed_source({"127.0.0.1", "192.168.1.20"});
  // The real host name depends on the machine running the test and may be empty, so its check
  // further down is conditional.
  const std::string own = machine_host_name();
  struct Case {
    std::string host;
    bool loopback_only;  // answer while home-network access is off
    bool with_lan;       // answer while it is on
  };
  const Case cases[] = {
      {"127.0.0.1:5008", true, true},
      {"LocalHost:5008", true, true},
      {"[::1]:5008", true, true},
      {"192.168.1.20:5008", false, true},
      {"10.9.9.9:5008", false, false},  // the probe's address is only asked when the lookup fails
      {"192.168.1.21:5008", false, false},
      {"127.0.0.1:5009", false, false},
      {"127.0.0.1", false, false},
      {"evil.example:5008", false, false},
      {"127.0.0.1.evil.example:5008", false, false},
      {"localhost:5008.evil.example", false, false},
      {"[::1]", false, false},
      {":5008", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_names_this_machine(c.host, 5008, false, lan), c.loopback_only) << c.host;
    EXPECT_EQ(host_names_this_machine(c.host, 5008, true, lan), c.with_lan) << c.host;
  }
  if (!own.empty()) {
    EXPECT_TRUE(host_names_this_machine(own + ":5008", 5008, false, lan));
  }
  // Port 80 may be left out; without a socket any port goes.
  EXPECT_TRUE(host_names_this_machine("localhost", 80, false, lan));
  EXPECT_TRUE(host_names_this_machine("localhost:81", 0, false, lan));
}

}  // namespace
}  // namespace core
