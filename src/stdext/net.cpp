// IPv4 address text and subnet listing.
#include "stdext/net.h"

#include <arpa/inet.h>

#include <boost/asio/ip/address_v4.hpp>

#include "stdext/exception.h"

namespace stdext {

// Converts IPv4 addresses between text and 32-bit values and expands a subnet into its addresses.
// Values cross this interface in network byte order while the asio address class and the mask
// arithmetic need host order, so bytes are swapped on the way in and out.
std::string ip_to_string(uint32_t ip)
{
    return boost::asio::ip::address_v4(ntohl(ip)).to_string();
}

uint32_t string_to_ip(const std::string& text)
{
    boost::system::error_code ec;
    const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(text, ec);
    // A script error needs an exception of our own family.
    if(ec)
        throw exception("invalid IPv4 address '" + text + "': " + ec.message());
    return htonl(address.to_uint());
}

std::vector<uint32_t> list_subnet_addresses(uint32_t address, uint8_t prefix)
{
    std::vector<uint32_t> result;
    // Handled first because shifting a 32-bit value by 32 is undefined; a single address is
    // returned even when it ends in .0 or .255.
    if(prefix >= 32) {
        result.push_back(address);
        return result;
    }
    if(prefix < 16)
        return result;
    // The prefix is 16 to 31 here, so host_mask + 1 cannot overflow. Prefix 24 gives mask 0xFF:
    // 256 candidates, 254 kept.
    const uint32_t host_mask = 0xFFFFFFFFu >> prefix;
    const uint32_t network = ntohl(address) & ~host_mask;
    result.reserve(host_mask + 1);
    for(uint32_t i = 0; i <= host_mask; ++i) {
        const uint32_t candidate = network | i;
        const uint32_t last_octet = candidate & 0xFF;
        if(last_octet != 0 && last_octet != 255)
            result.push_back(htonl(candidate));
    }
    return result;
}

} // namespace stdext
