#pragma once

#include <QColor>

// The Material 3 light scheme that the tonal-spot rules derive from one seed colour, at
// standard contrast: each role is a tone of one of six tonal palettes built around the seed's
// hue.
struct ColorScheme
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant, outline, outlineVariant;
    QColor shadow, scrim, inverseSurface, inverseOnSurface, inversePrimary;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest, surfaceTint;

    static ColorScheme tonalSpotLight(QColor seed);
};

// A hue and chroma from which every tone 0..100 is taken.
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    QColor tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};
