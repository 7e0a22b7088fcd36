// Code page 437, the character set of the documents: bytes to UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace ewp4host {

// The Unicode character of a byte: ASCII for 0x20 to 0x7E, the code page's
// graphic characters for 0x01 to 0x1F, 0x7F and 0x80 to 0xFF; 0x00 is a space.
char32_t Cp437ToUnicode(uint8_t byte);
void AppendUtf8(std::string* out, char32_t c);
std::string Cp437ToUtf8(const std::string& bytes);

}  // namespace ewp4host
