// Table-driven CRC-16 (CCITT polynomial 0x1021, most significant bit first) and CRC-32
// (reflected polynomial 0xEDB88320), their byte-pair-swapped variants, and a bitwise CRC-8.
// Counts of the CRC-16 and CRC-8 functions are 16-bit: one call covers at most 65535 bytes.
// None of them reads the data when the count is 0.
#pragma once

#include <cstdint>

namespace aur {

// The register after the bytes, no final XOR.
uint16_t Crc16Update(uint16_t reg, const void *data, uint16_t count);
// CRC-16/CCITT-FALSE: Crc16Update from 0xFFFF.
uint16_t Crc16(const void *data, uint16_t count);
uint16_t Crc16(const void *data, uint16_t count, uint16_t start);
// As Crc16Update over count/2 little-endian 16-bit words, each taken high byte first; a trailing
// odd byte is ignored.
uint16_t Crc16UpdateWords(uint16_t reg, const void *data, uint16_t count);

// The reflected register after the bytes, not complemented.
uint32_t Crc32Update(uint32_t reg, const void *data, uint32_t count);
// The complement of Crc32Update from start.
uint32_t Crc32(const void *data, uint32_t count, uint32_t start);
// CRC-32/ISO-HDLC.
uint32_t Crc32(const void *data, uint32_t count);
uint32_t Crc32UpdateWords(uint32_t reg, const void *data, uint32_t count);
uint32_t Crc32Words(const void *data, uint32_t count);

// Bitwise, most significant bit first, no final XOR.
uint8_t Crc8Update(uint8_t polynomial, uint8_t reg, const void *data, uint16_t count);
// Crc8Update with polynomial 0x2F.
uint8_t Crc8(uint8_t start, const void *data, uint16_t count);
// From 0xFF: the complement of CRC-8/AUTOSAR.
uint8_t Crc8(const void *data, uint16_t count);

} // namespace aur
