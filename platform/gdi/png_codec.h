// PNG files: captures of drawings for tests and tools, and the PNG images inside icons.
#pragma once

#include "windows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace aur::platform::gdi {

class Surface;

// Writes the surface as an 8-bit RGB (or RGBA) PNG. The file appears complete or not at all.
bool WritePng(const Surface &surface, const std::string &path, bool withAlpha);
// A 32-bit top-down surface with straight alpha, or null when the data is not a PNG image.
std::shared_ptr<Surface> ReadPng(const uint8_t *data, size_t size);
bool IsPng(const uint8_t *data, size_t size);

// Captures for tests and the test driver: the pixels of a bitmap, or of what a DC shows (a
// memory DC's bitmap, the visible part of a window DC).
bool SaveBitmapAsPng(HBITMAP bitmap, const std::string &path);
bool SaveDcAsPng(HDC hdc, const std::string &path);

} // namespace aur::platform::gdi
