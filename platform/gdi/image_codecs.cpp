/*
 * Decodes JPEG, GIF and TIFF data held in memory into 32-bit pixels with alpha in the top byte,
 * then red, green and blue, top row first. Each reader checks the signature, lets its library
 * parse the data, and has the picture's size checked before the output pixels are allocated. GIF
 * and TIFF are read through small callbacks over a cursor on the caller's bytes, which must stay
 * in place during the call. When a reader returns false, the output may already hold a size and
 * some pixels, so callers must not use it.
 */
#include "image_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

namespace aur::platform::gdi {

namespace {

// Pictures beyond these are refused before their pixels are allocated.
constexpr int kLargestSide = 16384;
// 67,108,864 pixels, or 256 MiB at four bytes each: 16384 by 4096 just passes, while 16384 by
// 16384 fails although both sides are allowed.
constexpr uint64_t kLargestArea = uint64_t{1} << 26;

bool SizeAllowed(uint64_t width, uint64_t height)
{
  // The sides are tested first, so the product cannot overflow. A negative int cast to uint64_t is
  // huge and fails here as well.
  return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide &&
         width * height <= kLargestArea;
}

bool Allocate(DecodedPicture &out, int width, int height, uint32_t fill)
{
  if (!SizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
    return false;
  out.width = width;
  out.height = height;
  // The fill is what remains wherever a decoder writes no pixel: opaque black for JPEG, fully
  // transparent for GIF and TIFF.
  out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  return true;
}

// Sets the flag only if some pixel is not fully opaque, whatever the file says about transparency.
void NoteAlpha(DecodedPicture &out)
{
  out.alpha = false;
  for (uint32_t p : out.pixels)
    if ((p >> 24) != 0xFF) {
      out.alpha = true;
      return;
    }
}

// --- JPEG

struct JpegError
{
  // Must stay the first member: JpegFail gets a pointer to the manager and casts it to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg does not expect its error handler to return, so this jumps back to DecodeJpeg. The jump
// runs no destructors, so nothing between the two may own memory through a local object.
void JpegFail(j_common_ptr info)
{
  std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

// Drops warnings and trace messages. Damage that libjpeg only warns about therefore does not stop
// the decoding.
void JpegQuiet(j_common_ptr, int) {}

// Decodes into out, whose storage exists before the jump point; false on any error.
bool DecodeJpeg(const uint8_t *data, size_t size, DecodedPicture &out, std::vector<uint8_t> &row)
{
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  // The handlers go in before jpeg_create_decompress, which can itself report an error.
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegQuiet;
  // Returns 0 when first called; an error in any later libjpeg call comes back here with 1.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // The header gives the size before jpeg_start_decompress allocates its working buffers.
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      !SizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // libjpeg does not convert inks to RGB but can turn YCCK into CMYK, so both arrive as four
  // channels and are converted below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  const int channels = info.output_components;
  if ((channels != 3 && channels != 4) || !Allocate(out, width, height, 0xFF000000u)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  row.resize(static_cast<size_t>(width) * static_cast<size_t>(channels));
  while (info.output_scanline < info.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&info, rows, 1) != 1)
      break;
    uint32_t *target = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const uint8_t *p = row.data() + static_cast<size_t>(x) * channels;
      uint32_t r, g, b;
      if (cmyk) {
        // Adobe's files store the inks inverted.
        const uint32_t k = p[3];
        // With inverted inks, 255 means no ink, so a product of the two gives the colour: 200 with
        // a black value of 128 gives 100.
        r = p[0] * k / 255;
        g = p[1] * k / 255;
        b = p[2] * k / 255;
      } else {
        r = p[0];
        g = p[1];
        b = p[2];
      }
      target[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// --- GIF

struct GifSource
{
  const uint8_t *data;
  size_t size;
  size_t at;
};

int GifRead(GifFileType *gif, GifByteType *buffer, int length)
{
  auto *source = static_cast<GifSource *>(gif->UserData);
  if (length <= 0)
    return 0;
  const size_t wanted = static_cast<size_t>(length);
  // The position never passes the size, so this cannot wrap. At the end of the data the read
  // returns 0 and giflib reports an error.
  const size_t left = source->size - source->at;
  const size_t n = wanted < left ? wanted : left;
  std::memcpy(buffer, source->data + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

// Draws the first frame onto a transparent canvas of the GIF's full screen size, since a frame may
// cover only part of it. False if the data ends or fails before the frame is complete.
bool DecodeGifFrame(GifFileType *gif, DecodedPicture &out)
{
  if (!Allocate(out, gif->SWidth, gif->SHeight, 0))
    return false;
  // No colour index is negative, so -1 matches none until an extension names a transparent one.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR)
      return false;
    if (type == TERMINATE_RECORD_TYPE)
      return false; // no picture at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
      // The block begins with its length; bit 0 of the next byte says whether a transparent index
      // is given, and byte 4 holds that index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
        transparent = block[4];
      // The remaining sub-blocks must be read, or the next record would be looked for in the
      // middle of this one.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
          return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR)
      return false;
    const GifImageDesc &desc = gif->Image;
    // A frame's own colours take the place of the global ones.
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || desc.Width <= 0 || desc.Height <= 0 ||
        !SizeAllowed(static_cast<uint64_t>(desc.Width), static_cast<uint64_t>(desc.Height)))
      return false;
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    // Interlaced frames come in four passes over the rows.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      // An interlaced frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      for (int row = start; row < desc.Height; row += step) {
        // Rows outside the canvas are read too, because the compressed data can only be decoded in
        // order.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
          return false;
        const int y = desc.Top + row;
        if (y < 0 || y >= out.height)
          continue;
        for (int column = 0; column < desc.Width; ++column) {
          const int x = desc.Left + column;
          const int index = line[static_cast<size_t>(column)];
          // Pixels outside the canvas, transparent ones and indices beyond the colour table leave
          // the canvas as it was.
          if (x < 0 || x >= out.width || index == transparent || index >= map->ColorCount)
            continue;
          const GifColorType &c = map->Colors[index];
          out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
              0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
        }
      }
    }
    return true; // the first frame only
  }
}

// --- TIFF

struct TiffSource
{
  const uint8_t *data;
  toff_t size;
  toff_t at;
};

tmsize_t TiffRead(thandle_t handle, void *buffer, tmsize_t length)
{
  auto *source = static_cast<TiffSource *>(handle);
  // A seek may leave the position beyond the end, so this is tested before the subtraction, which
  // would wrap.
  if (length <= 0 || source->at >= source->size)
    return 0;
  const toff_t left = source->size - source->at;
  const toff_t n = static_cast<toff_t>(length) < left ? static_cast<toff_t>(length) : left;
  std::memcpy(buffer, source->data + source->at, static_cast<size_t>(n));
  source->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t, void *, tmsize_t)
{
  return 0;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
  auto *source = static_cast<TiffSource *>(handle);
  toff_t base = 0;
  // Any other whence counts from the start of the data.
  if (whence == SEEK_CUR)
    base = source->at;
  else if (whence == SEEK_END)
    base = source->size;
  // Tested before adding, so an offset too large for the type fails instead of wrapping to a small
  // position.
  if (offset > static_cast<toff_t>(-1) - base)
    return static_cast<toff_t>(-1);
  source->at = base + offset;
  return source->at;
}

// Nothing to release, as the bytes belong to the caller.
int TiffClose(thandle_t)
{
  return 0;
}

toff_t TiffSize(thandle_t handle)
{
  return static_cast<TiffSource *>(handle)->size;
}

// Zero tells libtiff that the data cannot be mapped, so it uses TiffRead and TiffSeek instead.
int TiffMap(thandle_t, void **, toff_t *)
{
  return 0;
}

void TiffUnmap(thandle_t, void *, toff_t) {}

} // namespace

bool IsJpeg(const uint8_t *data, size_t size)
{
  return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsGif(const uint8_t *data, size_t size)
{
  return data && size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

// The byte order mark decides where the 42 stands. BigTIFF files carry 43 and are refused.
bool IsTiff(const uint8_t *data, size_t size)
{
  return data && size >= 4 &&
         ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
          (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
}

bool ReadJpeg(const uint8_t *data, size_t size, DecodedPicture &out)
{
  if (!IsJpeg(data, size))
    return false;
  // Lives here and not in DecodeJpeg, so that a jump out of libjpeg cannot skip its destructor.
  std::vector<uint8_t> row;
  if (!DecodeJpeg(data, size, out, row))
    return false;
  out.alpha = false;
  return true;
}

bool ReadGif(const uint8_t *data, size_t size, DecodedPicture &out)
{
  if (!IsGif(data, size))
    return false;
  GifSource source{data, size, 0};
  int error = 0;
  GifFileType *gif = DGifOpen(&source, GifRead, &error);
  if (!gif)
    return false;
  const bool decoded = DecodeGifFrame(gif, out);
  // Closed whether or not the frame decoded, and while source, which the callback reads, still
  // exists.
  DGifCloseFile(gif, &error);
  if (decoded)
    NoteAlpha(out);
  return decoded;
}

bool ReadTiff(const uint8_t *data, size_t size, DecodedPicture &out)
{
  if (!IsTiff(data, size))
    return false;
  // The library's complaints about damaged files would go to the standard error stream.
  TIFFSetErrorHandler(nullptr);
  // Both handlers are process-wide in libtiff, so its other users in the process are silenced too.
  TIFFSetWarningHandler(nullptr);
  TiffSource source{data, static_cast<toff_t>(size), 0};
  TIFF *tiff = TIFFClientOpen("memory", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                              TiffMap, TiffUnmap);
  if (!tiff)
    return false;
  bool decoded = false;
  uint32_t width = 0, height = 0;
  char message[1024] = {};
  // The order matters: the size is checked before anything is allocated, and TIFFRGBAImageOK rules
  // out formats that the RGBA reader cannot convert.
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) &&
      SizeAllowed(width, height) && TIFFRGBAImageOK(tiff, message) &&
      Allocate(out, static_cast<int>(width), static_cast<int>(height), 0)) {
    // ORIENTATION_TOPLEFT puts the top row first, where libtiff's default is the bottom one. The
    // final 0 asks it not to stop at the first decoding error.
    decoded = TIFFReadRGBAImageOriented(tiff, width, height, out.pixels.data(), ORIENTATION_TOPLEFT, 0) != 0;
    // Red and blue change places: 0x80112233 from the library becomes 0x80332211.
    if (decoded) {
      // The library packs each pixel as A, B, G, R from the high byte down.
      for (uint32_t &p : out.pixels)
        p = (TIFFGetA(p) << 24) | (TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p);
      NoteAlpha(out);
    }
  }
  TIFFClose(tiff);
  return decoded;
}

} // namespace aur::platform::gdi
