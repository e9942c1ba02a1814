/*
 * Converts between 8-bit sRGB and hue, chroma and tone. Hue and chroma come from the CAM16
 * appearance model under one fixed set of viewing conditions, built on first use; tone is the CIE
 * L* of the colour's luminance. fromRgb runs forward: it linearizes the colour, maps it to adapted
 * cone responses, and reads hue, lightness and chroma from them. toRgb runs backward on the tone's
 * luminance plane. It first uses Newton iteration on lightness, and when that lands outside sRGB
 * it bisects across the cube's cross-section for the most chromatic colour of that hue that sRGB
 * can show.
 */
#include "ui/theme/hct.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double pi = std::numbers::pi;

constexpr Mat3 xyzFromLinearRgb{{{0.41233895, 0.35762064, 0.18051042},
                                 {0.2126, 0.7152, 0.0722},
                                 {0.01932141, 0.11916382, 0.95034478}}};
constexpr Vec3 yFromLinearRgb{0.2126, 0.7152, 0.0722};
// CAM16's cone space from XYZ.
constexpr Mat3 coneFromXyz{{{0.401288, 0.650173, -0.051461},
                            {-0.250268, 1.204414, 0.045854},
                            {-0.002079, 0.048952, 0.953127}}};
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

// Computes result[i] as row i of the matrix dotted with the vector, which is the matrix applied to
// a column vector.
Vec3 multiply(const Vec3 &row, const Mat3 &matrix)
{
    Vec3 result{};
    for (int i = 0; i < 3; ++i)
        result[i] = row[0] * matrix[i][0] + row[1] * matrix[i][1] + row[2] * matrix[i][2];
    return result;
}

// The usual product a·b; applied through multiply, the right factor acts on the vector first.
Mat3 product(const Mat3 &a, const Mat3 &b)
{
    Mat3 result{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return result;
}

// Each entry is a cofactor divided by the determinant.
Mat3 inverse(const Mat3 &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Returns 0 for 0, so chromaticAdaptation maps a zero response to zero.
double signum(double x)
{
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

// Rounds halves up, as the reference rules do.
int roundHalfUp(double x)
{
    // 2.5 gives 3 and -2.5 gives -2, whereas std::round would give -3.
    return int(std::floor(x + 0.5));
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 until the fix-up turns it into 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// sRGB component 0..255 to linear 0..100.
double linearized(int component)
{
    const double normalized = component / 255.0;
    // Example: 128 normalizes to about 0.502, above the threshold, so the power branch gives about
    // 21.6.
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 to an sRGB component 0..255, unrounded.
double trueDelinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double value = normalized <= 0.0031308 ? normalized * 12.92
                                                 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

int delinearized(double linear)
{
    // Rounding happens before clamping, so solved values slightly outside 0..100 still give a
    // component from 0 to 255.
    return std::clamp(roundHalfUp(trueDelinearized(linear)), 0, 255);
}

QRgb rgbFromLinear(const Vec3 &linear)
{
    return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // The pieces meet at e: cbrt(e) = 6/29, and (kappa·e + 16)/116 = (8 + 16)/116 = 6/29, so labF
    // has no jump.
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double yFromLstar(double lstar)
{
    // Example: L* 50 gives f = 66/116 ≈ 0.569; cubed, that is ≈ 0.184, so Y ≈ 18.4.
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    // The inverse of yFromLstar: Y 100 gives f = 1 and L* 100.
    return labF(y / 100.0) * 116.0 - 16.0;
}

QRgb rgbFromLstar(double lstar)
{
    // Gives a grey, one component for all three channels, for cases where there is no hue to solve
    // for.
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

// Every field is computed once by makeDefaultConditions and only read after that.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, z;
    Vec3 rgbD;
    // Linear sRGB (0..100) to discounted cone responses scaled by the luminance adaptation.
    Mat3 scaledDiscountFromLinearRgb;
    // The exact inverse of the matrix above; findByJ uses it to go from cone space back to linear
    // sRGB.
    Mat3 linearRgbFromScaledDiscount;
};

ViewingConditions makeDefaultConditions()
{
    constexpr double surround = 2.0;
    constexpr double backgroundLstar = 50.0;
    // Adapting luminance from a mid-grey of L* 50: Y ≈ 18.4, times 200/π, divided by 100, gives
    // about 11.7.
    const double adaptingLuminance = (200.0 / pi) * yFromLstar(50.0) / 100.0;
    const Vec3 rgbW = multiply(whitePointD65, coneFromXyz);
    const double f = 0.8 + surround / 10.0;
    // A surround of 2 makes f = 1.0, so the upper branch applies: lerp(0.59, 0.69, 1) = 0.69.
    const double c =
        f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // The degree of adaptation, clamped to the range 0..1.
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    ViewingConditions vc{};
    vc.nc = f;
    vc.c = c;
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    // Background luminance relative to white: about 18.4 / 100, so n ≈ 0.184.
    vc.n = yFromLstar(backgroundLstar) / whitePointD65[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The white's achromatic response; fromRgb divides by it to get lightness.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;

    Mat3 discount{};
    for (int i = 0; i < 3; ++i)
        discount[i][i] = vc.rgbD[i] * vc.fl / 100.0;
    // Chains linear sRGB, then XYZ, then cones, then the discount and luminance scaling, so a
    // single multiply performs every step.
    vc.scaledDiscountFromLinearRgb = product(discount, product(coneFromXyz, xyzFromLinearRgb));
    vc.linearRgbFromScaledDiscount = inverse(vc.scaledDiscountFromLinearRgb);
    return vc;
}

const ViewingConditions &conditions()
{
    // A function-local static: it is initialized once, on the first call, and the language makes
    // that initialization thread-safe.
    static const ViewingConditions vc = makeDefaultConditions();
    return vc;
}

double chromaticAdaptation(double component)
{
    // Compresses the magnitude along a curve that approaches 400 and keeps the sign;
    // inverseChromaticAdaptation undoes it.
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    // For a magnitude above 400 the base would be negative; the max turns it into 0 instead of
    // letting pow return NaN.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The red-green and yellow-blue opponent coordinates of adapted cone responses.
std::pair<double, double> opponents(const Vec3 &adapted)
{
    const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
    const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
    return {a, b};
}

Vec3 adaptedCones(const Vec3 &linear)
{
    const Vec3 scaled = multiply(linear, conditions().scaledDiscountFromLinearRgb);
    return {chromaticAdaptation(scaled[0]), chromaticAdaptation(scaled[1]),
            chromaticAdaptation(scaled[2])};
}

// --- Solving for a colour of given hue, chroma and tone ---------------------------------------

// Hue in radians of a linear sRGB colour.
double hueOf(const Vec3 &linear)
{
    const auto [a, b] = opponents(adaptedCones(linear));
    return std::atan2(b, a);
}

double sanitizeRadians(double angle)
{
    // Adding 8π first means inputs down to -8π come out in the range 0..2π.
    return std::fmod(angle + pi * 8.0, pi * 2.0);
}

bool inCyclicOrder(double a, double b, double c)
{
    // Tells whether b comes before c when turning from a toward increasing angles.
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target)
{
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    // t is the fraction of the way from source to target at which the axis reaches the given
    // value. Callers use this only on an axis where the two points differ.
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return lerpPoint(source, t, target);
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

// A negative first coordinate marks an edge that the plane does not cut; callers test only that
// coordinate.
constexpr Vec3 noVertex{-1.0, -1.0, -1.0};

// The n-th of the 12 edges of the RGB cube, cut by the plane of luminance y.
Vec3 nthVertex(double y, int n)
{
    const double kR = yFromLinearRgb[0], kG = yFromLinearRgb[1], kB = yFromLinearRgb[2];
    // n walks the 12 edges in three groups of four. In each group, n % 4 and n % 2 fix two
    // channels at 0 or 100, and the third is solved from the luminance equation. Example: n = 5
    // fixes b = 0 and r = 100, then solves g.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : noVertex;
    }
    if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : noVertex;
    }
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : noVertex;
}

std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left = noVertex, right = noVertex;
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    // Visits each point where the plane cuts an edge and narrows [left, right] to a pair of points
    // whose hues bracket targetHue.
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // The second point found sets an end without any check. After that, a point replaces an
        // end only when its hue lies inside the current arc.
        if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Linear value (0..100) of the boundary between 8-bit sRGB components i and i + 1.
double criticalPlane(int i)
{
    // The same curve as linearized, but at the half-step i + 0.5, so crossing this value changes
    // the rounded component.
    const double normalized = (i + 0.5) / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// The most chromatic colour of the hue on the luminance plane y: where the hue line leaves
// the RGB cube, found to the precision of 8-bit components.
Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            // The plane indices bracket the two ends in 8-bit steps. floor and ceil swap when the
            // coordinate falls from left to right, so lPlane stays on left's side.
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // At most 8 halvings per axis, stopping early once the planes are adjacent; since 2^8 =
        // 256, 8 halvings are enough for 255 planes.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlane(mPlane), right, axis);
            const double midHue = hueOf(mid);
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // The midpoint of the final bracket, within one 8-bit step of the boundary on each axis that
    // was bisected.
    return lerpPoint(left, 0.5, right);
}

// Newton's method on CAM16 lightness J; 0 when the colour is outside sRGB.
QRgb findByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = conditions();
    // A first guess from luminance alone: y = 18.4 gives about 47.
    double j = std::sqrt(y) * 11.0;
    // These terms do not depend on J, so they are computed once, outside the loop.
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // alpha is set to 0 for zero chroma or zero J, which avoids dividing by zero.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma =
            23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const Vec3 adapted{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                           (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                           (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        const Vec3 scaled{inverseChromaticAdaptation(adapted[0]),
                          inverseChromaticAdaptation(adapted[1]),
                          inverseChromaticAdaptation(adapted[2])};
        const Vec3 linear = multiply(scaled, vc.linearRgbFromScaledDiscount);
        // A negative channel means that at this J the colour lies outside sRGB; returning 0 makes
        // toRgb fall back to bisection.
        if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0)
            return 0;
        const double fnj = yFromLinearRgb[0] * linear[0] + yFromLinearRgb[1] * linear[1] +
                           yFromLinearRgb[2] * linear[2];
        if (fnj <= 0)
            return 0;
        // Accepts once luminance is within 0.002 of the target, or after the fifth round, but
        // still rejects any channel above 100.01.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01)
                return 0;
            return rgbFromLinear(linear);
        }
        // A Newton step that treats luminance as growing with J squared, so its slope is about
        // 2·fnj/j.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

namespace Hct {

Color fromRgb(QRgb rgb)
{
    const ViewingConditions &vc = conditions();
    const Vec3 linear{linearized(qRed(rgb)), linearized(qGreen(rgb)), linearized(qBlue(rgb))};
    const Vec3 adapted = adaptedCones(linear);
    const auto [a, b] = opponents(adapted);
    // Both are weighted sums of the adapted responses: p2 gives lightness, and u is the
    // denominator of t.
    const double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
    const double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;
    // atan2 returns -180..180 degrees; sanitizeDegrees maps the result into 0..360.
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // t grows with hypot(a, b), the distance from the neutral axis in the opponent plane.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double chroma = alpha * std::sqrt(j / 100.0);
    // Tone comes from the Y of XYZ, not from the appearance lightness j.
    const double y = multiply(linear, xyzFromLinearRgb)[1];
    return {hue, chroma, lstarFromY(y)};
}

QRgb toRgb(double hue, double chroma, double tone)
{
    // Near-zero chroma, and tones at either end, leave no hue to solve for, so a grey of that tone
    // is returned.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return rgbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * pi;
    const double y = yFromLstar(tone);
    const QRgb exact = findByJ(hueRadians, chroma, y);
    // When findByJ returns 0, the colour of that hue and tone with the most chroma sRGB can show
    // is used instead; the requested chroma is lowered rather than the call failing.
    if (exact != 0)
        return exact;
    return rgbFromLinear(bisectToLimit(y, hueRadians));
}

} // namespace Hct
