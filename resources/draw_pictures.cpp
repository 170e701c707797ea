// Draws the program's pictures into PNG files: the icon, the title picture,
// the emblem and the banner. Run it again after changing a drawing:
//   QT_QPA_PLATFORM=offscreen build/resources/draw_pictures resources
#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace {

// Sized in pixels, not points, so the text keeps its proportion to the fixed picture sizes
// whatever the screen's resolution. The second family serves where the first is not installed.
QFont Face(int pixels, bool bold = true)
{
    QFont font;
    font.setFamilies({"Liberation Sans", "DejaVu Sans"});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The fill is needed even for a transparent picture: a new QImage's pixels are uninitialised.
QImage Canvas(int width, int height, const QColor& fill)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// Draws the white keys side by side over the whole area, then the black ones on top, so the order
// of the two loops matters.
void Keyboard(QPainter& p, const QRectF& area, int whiteKeys, double lineWidth = 1)
{
    const double keyWidth = area.width() / whiteKeys;
    p.setPen(QPen(Qt::black, lineWidth));
    for (int i = 0; i < whiteKeys; ++i)
        p.fillRect(QRectF(area.left() + i * keyWidth, area.top(), keyWidth, area.height()), Qt::white),
            p.drawRect(QRectF(area.left() + i * keyWidth, area.top(), keyWidth, area.height()));
    // Whether a black key follows each white key of an octave that starts at C: none after the
    // third and the seventh.
    const bool black[] = {true, true, false, true, true, true, false};
    // Stops before the last white key, so no black key hangs over the right edge. Each spans 0.65
    // to 1.35 key widths from its white key's left side, centred on the boundary between two.
    for (int i = 0; i + 1 < whiteKeys; ++i)
        if (black[i % 7])
            p.fillRect(QRectF(area.left() + (i + 0.65) * keyWidth, area.top(), keyWidth * 0.7, area.height() * 0.6),
                       Qt::black);
}

void Waveform(QPainter& p, const QRectF& area, double cycles, double lineWidth = 2)
{
    QPainterPath wave;
    // One point per unit of the painter's coordinates, not per pixel: 29 points across the icon's
    // 28 grid units, at every icon size.
    for (int x = 0; x <= area.width(); ++x) {
        const double t = x / area.width();
        // Subtracted because y grows downwards. The swing shrinks from half the area's height at
        // the left to 0.4 of that at the right.
        const double y = area.center().y() - std::sin(t * cycles * 2 * M_PI) * (1 - t * 0.6) * area.height() / 2;
        x == 0 ? wave.moveTo(area.left() + x, y) : wave.lineTo(area.left() + x, y);
    }
    p.setPen(QPen(QColor(0, 200, 0), lineWidth));
    p.drawPath(wave);
}

// Drawn on a 32 x 32 grid and scaled, so every size shows the same picture.
// Below 32 pixels lines keep at least a pixel's width and the keyboard has
// fewer, wider keys, so that the small icons stay sharp.
QImage Icon(int size)
{
    QImage image = Canvas(size, size, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // One pixel in grid units: 2 at size 16, 0.5 at size 64. `width` takes the larger of a grid
    // width and a pixel width, so width(2, 1.5) is 3 units (1.5 pixels) at size 16 and 2 units at
    // size 32.
    const double pixel = 32.0 / size;
    const auto width = [pixel](double grid, double pixels) { return std::max(grid, pixels * pixel); };
    Keyboard(p, QRectF(1, 17, 30, 14), size < 32 ? 5 : 7, width(1, 1));
    Waveform(p, QRectF(2, 3, 28, 12), 2, width(2, 1.5));
    // The magnifier's handle starts about where the lens's rim crosses the diagonal: centre 15,
    // radius 8, so near 20.7.
    p.setPen(QPen(QColor(90, 60, 20), width(3, 2)));
    p.drawLine(QPointF(21, 21), QPointF(29, 29));
    p.setPen(QPen(QColor(40, 40, 40), width(2, 1)));
    // Mostly see-through, so the keys and the wave drawn before it still show inside the lens.
    p.setBrush(QColor(200, 230, 255, 110));
    p.drawEllipse(QPointF(15, 15), 8, 8);
    return image;
}

QImage Title()
{
    QImage image = Canvas(230, 129, QColor(16, 16, 48));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Keyboard(p, QRectF(0, 96, 230, 33), 21);
    Waveform(p, QRectF(10, 56, 210, 30), 5);
    // Runs in the picture's coordinates, from y 8 to 50, over the height of the title's box. Text
    // is painted with the pen, so the gradient goes in as the pen's brush.
    QLinearGradient gold(0, 8, 0, 50);
    gold.setColorAt(0, QColor(255, 230, 120));
    gold.setColorAt(1, QColor(220, 140, 20));
    p.setPen(QPen(QBrush(gold), 1));
    p.setFont(Face(30));
    p.drawText(QRectF(0, 4, 230, 44), Qt::AlignCenter, "KRZ Sweeper");
    p.setPen(Qt::white);
    p.setFont(Face(9, false));
    p.drawText(QRectF(0, 44, 230, 14), Qt::AlignCenter, "a K2000 object file browser");
    return image;
}

QImage Emblem()
{
    QImage image = Canvas(68, 85, QColor(255, 214, 0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A candle with its flame, wrapped in a strand of wire.
    p.fillRect(QRectF(26, 38, 16, 40), QColor(250, 250, 245));
    p.setPen(QPen(Qt::black, 1.5));
    p.drawRect(QRectF(26, 38, 16, 40));
    p.drawLine(QPointF(34, 38), QPointF(34, 31));
    QPainterPath flame;
    // Two curves mirrored about x = 34, from the tip down to the top of the wick and back up.
    flame.moveTo(34, 8);
    flame.cubicTo(44, 20, 40, 31, 34, 31);
    flame.cubicTo(28, 31, 24, 20, 34, 8);
    p.setBrush(QColor(255, 120, 0));
    p.drawPath(flame);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1.2));
    // Four arcs, at y 44, 52, 60 and 68, each reaching 6 pixels past the candle on both sides.
    // Angles are in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse.
    for (int y = 44; y < 76; y += 8)
        p.drawArc(QRectF(20, y, 28, 8), 0, 180 * 16);
    return image;
}

QImage Banner()
{
    QImage image = Canvas(426, 35, QColor(24, 24, 72));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn before the title, whose box reaches x = 208 and so overlaps the wave's left end: the
    // letters stay on top. The wave ends at 280, where the two small lines' boxes begin.
    Waveform(p, QRectF(170, 4, 110, 27), 6);
    p.setPen(QColor(255, 210, 80));
    p.setFont(Face(24));
    p.drawText(QRectF(8, 0, 200, 35), Qt::AlignLeft | Qt::AlignVCenter, "KRZ Sweeper");
    p.setPen(Qt::white);
    p.setFont(Face(9, false));
    p.drawText(QRectF(280, 3, 140, 14), Qt::AlignRight | Qt::AlignVCenter, "Finds every .KRZ file");
    p.drawText(QRectF(280, 18, 140, 14), Qt::AlignRight | Qt::AlignVCenter, "on a drive, with its objects");
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Made before any drawing, since Qt's fonts need it, and before the count of arguments is
    // checked, since it takes Qt's own options out of argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: draw_pictures DIRECTORY\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The icon at every size the desktop's icon theme asks for; the 32-pixel
    // one is also the windows' icon.
    std::vector<std::pair<QString, QImage>> pictures;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        pictures.emplace_back(QString("icon-%1.png").arg(size), Icon(size));
    pictures.emplace_back("title.png", Title());
    pictures.emplace_back("emblem.png", Emblem());
    pictures.emplace_back("banner.png", Banner());
    // The pictures are all drawn before the first is written. `save` takes the format from the
    // name's suffix and makes no directory; the first failure ends the run, leaving the files
    // written so far.
    for (const auto& [name, image] : pictures)
        if (!image.save(dir + "/" + name)) {
            std::cerr << "draw_pictures: cannot write " << name.toStdString() << '\n';
            return 1;
        }
    return 0;
}
