// Colour conversion between RGB and hue, lightness and saturation on the 0 to 255 scale, in
// single precision. A packed HLS value holds hue (0 to 255 for 0 to 360 degrees) in bits 0 to
// 7, lightness in bits 8 to 15 and saturation in bits 16 to 23. (The shell's ColorRGBToHLS
// family uses the 0 to 240 scale instead.)
#pragma once

#include <windows.h>

DWORD RGBToHLS(COLORREF colour);
COLORREF HLSToRGB(DWORD hls);
// One channel (0 to 255) of the colour with extremes t1 and t2 at hue degrees.
int HueToChannel(float t1, float t2, float hue);
// Lightness and saturation moved by signed percentages: towards full for a positive one,
// towards zero for a negative one; the hue is kept.
COLORREF AdjustColorHLS(COLORREF colour, int lightnessPercent, int saturationPercent);
