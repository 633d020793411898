#pragma once

namespace view {

constexpr int kMinZoom = 6;
constexpr int kMaxZoom = 72;
constexpr int kDefaultZoom = 11;

constexpr int clampZoom(int size)
{
    return size < kMinZoom ? kMinZoom : (size > kMaxZoom ? kMaxZoom : size);
}

// The status bar's percentage: size * 100 / 11, rounded to the nearest.
constexpr int zoomPercent(int size)
{
    return (size * 200 + kDefaultZoom) / (2 * kDefaultZoom);
}

} // namespace view
