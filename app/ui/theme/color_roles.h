#pragma once

#include <QRgb>

#include <string_view>

// One Material 3 colour role, as 0xRRGGBB (opaque).
struct ColorRole
{
    std::string_view name;
    QRgb rgb;
};

// The light scheme of the tonal-spot variant at standard contrast for the seed #2F6FED, as the
// reference table of the Material colour utilities lists it for that seed. The seed never
// changes at run time, so the roles are that table's values rather than derived at every start;
// another seed needs the utilities' table for it.
inline constexpr ColorRole colorRoles[] = {
    {"primary", 0x485d92},
    {"onPrimary", 0xffffff},
    {"primaryContainer", 0xdae2ff},
    {"onPrimaryContainer", 0x304578},
    {"secondary", 0x585e71},
    {"onSecondary", 0xffffff},
    {"secondaryContainer", 0xdce2f9},
    {"onSecondaryContainer", 0x404659},
    {"tertiary", 0x735472},
    {"onTertiary", 0xffffff},
    {"tertiaryContainer", 0xfed7f9},
    {"onTertiaryContainer", 0x5a3d59},
    {"error", 0xba1a1a},
    {"onError", 0xffffff},
    {"errorContainer", 0xffdad6},
    {"onErrorContainer", 0x93000a},
    {"surface", 0xfaf8ff},
    {"onSurface", 0x1a1b21},
    {"onSurfaceVariant", 0x44464f},
    {"outline", 0x757780},
    {"outlineVariant", 0xc5c6d0},
    {"shadow", 0x000000},
    {"scrim", 0x000000},
    {"inverseSurface", 0x2f3036},
    {"inverseOnSurface", 0xf1f0f7},
    {"inversePrimary", 0xb1c5ff},
    {"surfaceContainerLowest", 0xffffff},
    {"surfaceContainerLow", 0xf4f3fa},
    {"surfaceContainer", 0xeeedf4},
    {"surfaceContainerHigh", 0xe8e7ef},
    {"surfaceContainerHighest", 0xe2e2e9},
    {"surfaceTint", 0x485d92},
};

// A name missing from the table is a compile error rather than a silently black colour.
consteval QRgb colorRole(std::string_view name)
{
    for (const ColorRole &role : colorRoles)
        if (role.name == name)
            return role.rgb;
    throw "no such colour role";
}
