#include "windows/toolkit/twips_placement.h"

#include <QWidget>

#include <cmath>

int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

void TwipsPlacement::SetLeft(double twips)
{
    left_ = twips;
    Place();
}

void TwipsPlacement::SetTop(double twips)
{
    top_ = twips;
    Place();
}

void TwipsPlacement::SetGeometry(double left, double top, double width, double height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Place();
}

void TwipsPlacement::Place()
{
    // Round the edges, not the size, so that neighbours that touch in twips
    // touch on screen too.
    const int x = TwipsToPixels(left_);
    const int y = TwipsToPixels(top_);
    self_->setGeometry(x, y, TwipsToPixels(left_ + width_) - x, TwipsToPixels(top_ + height_) - y);
}
