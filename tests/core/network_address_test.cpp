#include "core/network_address.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace core {
namespace {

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
  source.host_addresses = []() -> std::vector<std::string> {
    throw std::runtime_error("no such host");
  };
  EXPECT_EQ(local_ipv4(source), "10.9.9.9");

  source.outgoing_address = []() -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(local_ipv4(source), std::nullopt);
  source.outgoing_address = []() -> std::optional<std::string> {
    throw std::runtime_error("no route");
  };
  EXPECT_EQ(local_ipv4(source), std::nullopt);
}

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

}  // namespace
}  // namespace core
