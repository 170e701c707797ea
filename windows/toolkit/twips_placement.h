#pragma once

class QWidget;

// Layout values are twips; 12 twips are one logical pixel, and Qt's high-DPI
// scaling does the rest.
inline constexpr double kTwipsPerPixel = 12.0;
int TwipsToPixels(double twips);

// A control's position and size in twips, kept exactly (fractions too) so
// that a value written reads back unchanged; rounded only when the widget
// is placed.
class TwipsPlacement {
public:
    explicit TwipsPlacement(QWidget* self) : self_(self) {}

    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    void SetLeft(double twips);
    void SetTop(double twips);
    void SetGeometry(double left, double top, double width, double height);

private:
    void Place();

    QWidget* self_;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};
