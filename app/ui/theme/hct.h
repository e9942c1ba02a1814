#pragma once

#include <QRgb>

// Colours in the HCT space (hue and chroma of CAM16, tone as CIE L*), in which Material 3
// builds its tonal palettes. Works in the default viewing conditions (D65 white, background
// L* 50, average surround), as the Material colour rules do.
namespace Hct {

struct Color
{
    double hue = 0;    // degrees, [0, 360)
    double chroma = 0; // CAM16 chroma
    double tone = 0;   // L*, [0, 100]
};

Color fromRgb(QRgb rgb);

// The sRGB colour with the given hue and tone whose chroma is as close to the one asked as the
// sRGB gamut allows; opaque.
QRgb toRgb(double hue, double chroma, double tone);

} // namespace Hct
