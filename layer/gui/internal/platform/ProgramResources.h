// What the layer reads from the resources embedded in the executable
// besides the forms: the manifest's choice of look and the program's icon.
#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <span>

// Whether the manifest declares the dependency on the common controls in
// version 6, which selects the themed style (the classic one otherwise).
bool ManifestAsksForThemedControls();
// The MAINICON resource as an icon; a null icon when it is missing or bad.
QIcon ApplicationIcon();
// Decodes the first image of an icon file: PNG inside, or a 32-bit
// bottom-up bitmap with its alpha channel. A null image when it is neither.
QImage DecodeIcon(std::span<const std::uint8_t> ico);
