#include "windows/toolkit/readable_palette.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

double Luminance(const QColor& colour)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share)
{
    const auto mix = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())), from.alphaF());
}

// Styles draw a background a shade lighter or darker than its colour
// (gradients on buttons, a hovered row), and thin strokes of small type
// never reach their full colour: text is made readable on the shade
// nearest to it, with some room.
constexpr double kLiftedContrast = kReadableContrast + 0.5;

double WorstContrast(const QColor& text, const QColor& background)
{
    const bool lighter = Luminance(text) > Luminance(background);
    return ContrastRatio(text, lighter ? background.lighter(140) : background.darker(115));
}

// `text` moved towards black or white, whichever is read better on
// `background`, by the least share that makes it readable there.
QColor Readable(const QColor& text, const QColor& background)
{
    if (std::min(ContrastRatio(text, background), WorstContrast(text, background)) >= kReadableContrast)
        return text;
    const QColor end = ContrastRatio(Qt::black, background) > ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                     : QColor(Qt::white);
    const auto readable = [&](const QColor& colour) {
        return std::min(ContrastRatio(colour, background), WorstContrast(colour, background)) >= kLiftedContrast;
    };
    if (!readable(end))
        return end; // a mid grey background: the best there is
    double low = 0, high = 1; // the share found too small, and one large enough
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        (readable(Mix(text, end, middle)) ? high : low) = middle;
    }
    return Mix(text, end, high);
}

// Each text role with the background it is drawn on.
constexpr std::pair<QPalette::ColorRole, QPalette::ColorRole> kTextOn[] = {
    {QPalette::WindowText, QPalette::Window},         {QPalette::Text, QPalette::Base},
    {QPalette::ButtonText, QPalette::Button},         {QPalette::HighlightedText, QPalette::Highlight},
    {QPalette::ToolTipText, QPalette::ToolTipBase},   {QPalette::PlaceholderText, QPalette::Base},
};

class PaletteWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            Apply();
        return false;
    }
    static void Apply()
    {
        const QPalette readable = ReadablePalette(QApplication::palette());
        if (readable != QApplication::palette())
            QApplication::setPalette(readable); // its own change event finds nothing more to do
    }
};

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette ReadablePalette(const QPalette& palette)
{
    QPalette readable = palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto& [text, background] : kTextOn) {
            const QColor colour = palette.color(group, text);
            const QColor lifted = Readable(colour, palette.color(group, background));
            if (lifted != colour)
                readable.setColor(group, text, lifted);
        }
    return readable;
}

void KeepPaletteReadable()
{
    static PaletteWatch* watch = nullptr;
    if (watch || !qApp)
        return;
    watch = new PaletteWatch(qApp);
    qApp->installEventFilter(watch);
    PaletteWatch::Apply();
}
