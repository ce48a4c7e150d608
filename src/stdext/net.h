// IPv4 address text and subnet listing; addresses are in network byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stdext {

std::string ip_to_string(uint32_t ip);
// Throws stdext::exception for text that is no IPv4 address.
uint32_t string_to_ip(const std::string& text);
// Every host of the subnet except addresses ending in .0 or .255; a prefix below 16
// gives an empty list rather than millions of addresses.
std::vector<uint32_t> list_subnet_addresses(uint32_t address, uint8_t prefix);

} // namespace stdext
