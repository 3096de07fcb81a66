// Base64 (RFC 4648) through LibTomCrypt, and the size-query protocol that runs any buffer
// transform of its calling convention. Every operation returns true on success.
#pragma once

#include "framework/tstring.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace aur {

// Input bytes, input length, output buffer, in: the buffer's capacity, out: the length
// produced or needed. Returns 0 on success, 6 when the buffer is too small (the needed length
// is then written back), another non-zero code for bad input: LibTomCrypt's return codes.
using BufferTransform = std::function<int(const unsigned char *in, unsigned long inLength, unsigned char *out,
                                          unsigned long *outLength)>;

constexpr int kTransformBufferTooSmall = 6;

// Standard alphabet with "=" padding, no line breaks. An empty range is refused.
bool Base64Encode(const void *data, size_t size, cstring &out);
// URL alphabet ("-" and "_"), no padding, no line breaks.
bool Base64UrlEncode(const void *data, size_t size, cstring &out);
// The standard form (urlVariant false) or the URL form of the bytes; empty bytes give an empty
// text and true.
bool Base64Encode(const std::vector<uint8_t> &bytes, cstring &out, bool urlVariant);
// Non-strict decoders: characters outside the alphabet are skipped. An empty text is refused;
// on failure the content of out is not meaningful.
bool Base64Decode(const char *text, size_t size, std::vector<uint8_t> &out);
bool Base64UrlDecode(const char *text, size_t size, std::vector<uint8_t> &out);

// Runs a transform whose output is text: asks for the size first, then fills the string and
// cuts it at its first NUL. A null or empty input returns false and leaves out untouched.
bool TransformToString(const BufferTransform &transform, const unsigned char *in, unsigned long inLength,
                       cstring &out);
// Runs a transform whose output never exceeds its input length, in one call.
bool TransformToBytes(const BufferTransform &transform, const unsigned char *in, unsigned long inLength,
                      std::vector<uint8_t> &out);

} // namespace aur
