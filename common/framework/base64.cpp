/*
 * Turns bytes into Base64 text and back by handing LibTomCrypt's functions to two generic runners.
 * Encoders go through TransformToString, which calls the transform twice, first for the size and
 * then for the text; decoders go through TransformToBytes, which calls it once.
 */
#include "framework/base64.h"

#include <tomcrypt.h>

namespace aur {

bool TransformToString(const BufferTransform &transform, const unsigned char *in, unsigned long inLength,
                       cstring &out)
{
  if (in == nullptr || inLength == 0)
    return false;
  // LibTomCrypt refuses a null output buffer even when it only reports the size.
  unsigned char probe = 0;
  unsigned long needed = 0;
  // With a capacity of 0, "too small" is the expected answer; any other code, even success, ends
  // the call.
  if (transform(in, inLength, &probe, &needed) != kTransformBufferTooSmall)
    return false;
  cstring text(needed, '\0');
  unsigned long length = needed;
  if (transform(in, inLength, reinterpret_cast<unsigned char *>(text.data()), &length) != 0)
    return false;
  // The size asked for includes the terminator: 3 bytes need 5 characters, and the cut leaves 4.
  if (const size_t end = text.find('\0'); end != cstring::npos)
    text.resize(end);
  out = std::move(text);
  return true;
}

bool TransformToBytes(const BufferTransform &transform, const unsigned char *in, unsigned long inLength,
                      std::vector<uint8_t> &out)
{
  if (inLength == 0 || in == nullptr)
    return false;
  // The input must not lie inside out, which is overwritten here before the transform reads.
  // Decoding 4 characters without padding fills 3 of the 4 bytes, and the resize below drops the
  // rest.
  out.assign(inLength, 0);
  unsigned long length = inLength;
  if (transform(in, inLength, out.data(), &length) != 0)
    return false;
  out.resize(length);
  return true;
}

bool Base64Encode(const void *data, size_t size, cstring &out)
{
  return TransformToString(base64_encode, static_cast<const unsigned char *>(data), size, out);
}

bool Base64UrlEncode(const void *data, size_t size, cstring &out)
{
  return TransformToString(base64url_encode, static_cast<const unsigned char *>(data), size, out);
}

bool Base64Encode(const std::vector<uint8_t> &bytes, cstring &out, bool urlVariant)
{
  // Handled here because TransformToString refuses empty input.
  if (bytes.empty()) {
    out.clear();
    return true;
  }
  return urlVariant ? Base64UrlEncode(bytes.data(), bytes.size(), out)
                    : Base64Encode(bytes.data(), bytes.size(), out);
}

bool Base64Decode(const char *text, size_t size, std::vector<uint8_t> &out)
{
  return TransformToBytes(base64_decode, reinterpret_cast<const unsigned char *>(text), size, out);
}

bool Base64UrlDecode(const char *text, size_t size, std::vector<uint8_t> &out)
{
  return TransformToBytes(base64url_decode, reinterpret_cast<const unsigned char *>(text), size, out);
}

} // namespace aur
