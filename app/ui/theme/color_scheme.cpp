/*
 * Builds the tonal-spot light scheme from a seed colour. Only the seed's hue is used. Six palettes
 * each fix a hue and a chroma, and every role takes one tone from one of them, converted to sRGB
 * through Hct::toRgb.
 */
#include "ui/theme/color_scheme.h"

#include "ui/theme/hct.h"

#include <cmath>

QColor TonalPalette::tone(double tone) const
{
    return QColor::fromRgb(Hct::toRgb(m_hue, m_chroma, tone));
}

ColorScheme ColorScheme::tonalSpotLight(QColor seed)
{
    // The seed's own chroma and tone are dropped, so two seeds of the same hue give the same
    // scheme.
    const double hue = Hct::fromRgb(seed.rgb()).hue;
    const TonalPalette primary(hue, 36.0);
    const TonalPalette secondary(hue, 16.0);
    // fmod keeps the shifted hue below 360: a hue of 330 becomes 30 rather than 390.
    const TonalPalette tertiary(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette neutral(hue, 6.0);
    const TonalPalette neutralVariant(hue, 8.0);
    // The hue and chroma are fixed here, so the error roles do not depend on the seed.
    const TonalPalette error(25.0, 84.0);

    ColorScheme s;
    s.primary = primary.tone(40);
    s.onPrimary = primary.tone(100);
    s.primaryContainer = primary.tone(90);
    s.onPrimaryContainer = primary.tone(30);
    s.secondary = secondary.tone(40);
    s.onSecondary = secondary.tone(100);
    s.secondaryContainer = secondary.tone(90);
    s.onSecondaryContainer = secondary.tone(30);
    s.tertiary = tertiary.tone(40);
    s.onTertiary = tertiary.tone(100);
    s.tertiaryContainer = tertiary.tone(90);
    s.onTertiaryContainer = tertiary.tone(30);
    s.error = error.tone(40);
    s.onError = error.tone(100);
    s.errorContainer = error.tone(90);
    s.onErrorContainer = error.tone(30);
    s.surface = neutral.tone(98);
    s.onSurface = neutral.tone(10);
    s.onSurfaceVariant = neutralVariant.tone(30);
    s.outline = neutralVariant.tone(50);
    s.outlineVariant = neutralVariant.tone(80);
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    s.inverseSurface = neutral.tone(20);
    s.inverseOnSurface = neutral.tone(95);
    s.inversePrimary = primary.tone(80);
    s.surfaceContainerLowest = neutral.tone(100);
    s.surfaceContainerLow = neutral.tone(96);
    s.surfaceContainer = neutral.tone(94);
    s.surfaceContainerHigh = neutral.tone(92);
    s.surfaceContainerHighest = neutral.tone(90);
    // Copies primary's colour instead of computing it again from the palette.
    s.surfaceTint = s.primary;
    return s;
}
