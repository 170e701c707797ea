#pragma once

class QColor;
class QPalette;

// Contrast ratio of two colours as accessibility guidelines measure text
// against its background: 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast the windows give any text of the desktop's colours.
inline constexpr double kReadableContrast = 4.5;

// `palette` with every text colour that is too faint against its
// background, in the active, inactive and disabled groups, moved towards
// black or white just far enough to be read (kReadableContrast); dark
// themes often draw inactive and disabled text at 3:1 or less. Colours
// that are readable stay as they are.
QPalette ReadablePalette(const QPalette& palette);

// Makes the application's palette readable now and whenever the desktop
// changes it. Call before a window's controls take their colours from it;
// calls after the first do nothing.
void KeepPaletteReadable();
