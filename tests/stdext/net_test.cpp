// IPv4 address text and subnet listing.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "stdext/exception.h"
#include "stdext/net.h"

namespace {

// Pins the conversion between dotted text and 32-bit IPv4 addresses, and the listing of a subnet's
// hosts. Addresses are held as inet_pton leaves them, in network byte order, so the expected
// values go through the same helper, and a malformed literal fails the calling test.
uint32_t ip(const char* text)
{
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1);
    return a.s_addr;
}

} // namespace

TEST(Net, AddressText)
{
    EXPECT_EQ(stdext::ip_to_string(ip("192.168.1.7")), "192.168.1.7");
    // In memory the bytes are 7F 00 00 01 on a little-endian host, which this constant assumes.
    EXPECT_EQ(stdext::ip_to_string(0x0100007F), "127.0.0.1");
    EXPECT_EQ(stdext::string_to_ip("10.20.30.40"), ip("10.20.30.40"));
    EXPECT_EQ(stdext::string_to_ip("127.0.0.1"), 0x0100007Fu);
    EXPECT_THROW(stdext::string_to_ip("300.1.1.1"), stdext::exception);
    EXPECT_THROW(stdext::string_to_ip("localhost"), stdext::exception);
    EXPECT_THROW(stdext::string_to_ip(""), stdext::exception);
}

TEST(Net, SubnetAddresses)
{
    const auto c24 = stdext::list_subnet_addresses(ip("192.168.1.7"), 24);
    ASSERT_EQ(c24.size(), 254u);
    EXPECT_EQ(c24.front(), ip("192.168.1.1"));
    EXPECT_EQ(c24.back(), ip("192.168.1.254"));

    EXPECT_EQ(stdext::list_subnet_addresses(ip("10.0.0.255"), 32), std::vector<uint32_t>{ip("10.0.0.255")});
    // A prefix above 32 acts like 32: the address alone.
    EXPECT_EQ(stdext::list_subnet_addresses(ip("10.0.0.0"), 40), std::vector<uint32_t>{ip("10.0.0.0")});
    EXPECT_EQ(stdext::list_subnet_addresses(ip("10.0.0.7"), 31),
              (std::vector<uint32_t>{ip("10.0.0.6"), ip("10.0.0.7")}));
    EXPECT_EQ(stdext::list_subnet_addresses(ip("10.0.0.1"), 31), std::vector<uint32_t>{ip("10.0.0.1")});

    const auto c16 = stdext::list_subnet_addresses(ip("172.16.9.9"), 16);
    EXPECT_EQ(c16.size(), 256u * 254u);
    EXPECT_EQ(c16.front(), ip("172.16.0.1"));
    // Each third octet gives 254 hosts, so index 254 opens the second block.
    EXPECT_EQ(c16[254], ip("172.16.1.1"));
    EXPECT_EQ(c16.back(), ip("172.16.255.254"));

    // Broader prefixes would list millions of addresses: refused.
    EXPECT_TRUE(stdext::list_subnet_addresses(ip("10.0.0.1"), 15).empty());
    EXPECT_TRUE(stdext::list_subnet_addresses(ip("10.0.0.1"), 0).empty());
}
