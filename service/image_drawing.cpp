/*
 * Paints a picture with QPainter from a pseudo-random stream and returns it as PNG bytes. drawPng
 * seeds one Dice from prompt, style and variant, passes it to one style function, lays the caption
 * over the result and encodes it. The style functions take their positions and colours from that
 * shared stream, so adding, removing or moving a single draw alters everything drawn after it.
 * Each of them fills the whole canvas before adding shapes.
 */
#include "image_drawing.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdint>
#include <mutex>

namespace {
// Small deterministic generator (SplitMix64) seeded from the request.
class Dice
{
public:
    explicit Dice(std::uint64_t seed) : m_state(seed) { }
    // The stored state only moves by a fixed odd step, wrapping at 64 bits; the mixing is done on
    // the copy z. A seed of zero therefore works like any other.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits and divides by 2^53, which a double holds exactly. The result can be 0
    // but not 1, and range depends on that.
    double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Both ends are included, and low must not exceed high. For range(20, 45), a unit of 0.5 gives
    // 20 + 13 = 33.
    int range(int low, int high) { return low + static_cast<int>(unit() * (high - low + 1)); }

private:
    std::uint64_t m_state;
};

// Takes bytes as they are, so prompts differing only in case get different seeds.
std::uint64_t fnv1a(const std::string &text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

QColor hue(Dice &dice, int saturation, int value)
{
    return QColor::fromHsv(dice.range(0, 359), saturation, value);
}

void drawRealistic(QPainter &p, Dice &dice, int w, int h)
{
    QLinearGradient sky(0, 0, 0, h * 0.65);
    sky.setColorAt(0, QColor::fromHsv(dice.range(190, 220), 160, 230));
    sky.setColorAt(1, QColor::fromHsv(dice.range(20, 45), 70, 250));
    p.fillRect(0, 0, w, h, sky);
    p.setPen(Qt::NoPen);
    // The gradient ends fully transparent at the radius of the ellipse drawn with it, so the sun
    // fades out without a visible rim.
    QRadialGradient sun(w * (0.2 + dice.unit() * 0.6), h * 0.3, w * 0.12);
    sun.setColorAt(0, QColor(255, 250, 210));
    sun.setColorAt(1, QColor(255, 200, 90, 0));
    p.setBrush(sun);
    p.drawEllipse(sun.center(), w * 0.12, w * 0.12);
    // Painted from back to front: the base line moves down from 0.55 to 0.67 to 0.79 of the
    // height, and each nearer ridge is darker and covers the one behind.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        const double base = h * (0.55 + layer * 0.12);
        hills.moveTo(0, h);
        hills.lineTo(0, base);
        // The minimum of 8 keeps the step above zero, since w / 16 is 0 for widths under 16 and
        // the loop would not end. A width of 512 gives 17 points, 32 pixels apart.
        for (int x = 0; x <= w; x += std::max(8, w / 16))
            hills.lineTo(x, base - dice.unit() * h * 0.12);
        hills.lineTo(w, h);
        p.setBrush(QColor::fromHsv(dice.range(90, 140), 120 + layer * 30, 160 - layer * 35));
        p.drawPath(hills);
    }
}

void drawCartoon(QPainter &p, Dice &dice, int w, int h)
{
    p.fillRect(0, 0, w, h, hue(dice, 90, 255));
    p.setPen(QPen(Qt::black, std::max(2, w / 100)));
    for (int i = 0; i < 6; ++i) {
        p.setBrush(hue(dice, 200, 250));
        const int r = dice.range(w / 12, w / 5);
        p.drawEllipse(QPoint(dice.range(0, w), dice.range(0, h * 3 / 4)), r, r);
    }
    // A smiling face in the middle.
    const int r = std::min(w, h) / 5;
    p.setBrush(QColor(255, 220, 60));
    p.drawEllipse(QPoint(w / 2, h / 2), r, r);
    p.setBrush(Qt::black);
    p.drawEllipse(QPoint(w / 2 - r / 3, h / 2 - r / 4), r / 10, r / 8);
    p.drawEllipse(QPoint(w / 2 + r / 3, h / 2 - r / 4), r / 10, r / 8);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From 200
    // over 140 degrees passes through the bottom, which makes a smile.
    p.drawArc(QRect(w / 2 - r / 2, h / 2 - r / 4, r, r / 1.4), 200 * 16, 140 * 16);
}

void drawAbstract(QPainter &p, Dice &dice, int w, int h)
{
    p.fillRect(0, 0, w, h, hue(dice, 60, 40));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        QColor c = hue(dice, 220, 240);
        // Partial opacity lets overlapping shapes blend instead of hiding each other.
        c.setAlpha(dice.range(90, 200));
        p.setBrush(c);
        if (dice.unit() < 0.5)
            p.drawEllipse(QPoint(dice.range(0, w), dice.range(0, h)), dice.range(w / 20, w / 4), dice.range(h / 20, h / 4));
        else
            p.drawRect(dice.range(-w / 4, w), dice.range(-h / 4, h), dice.range(w / 10, w / 2), dice.range(h / 20, h / 6));
    }
}

void drawVintage(QPainter &p, Dice &dice, int w, int h)
{
    p.fillRect(0, 0, w, h, QColor(222, 200, 160));
    p.setPen(QPen(QColor(110, 80, 50), std::max(1, w / 200)));
    for (int i = 0; i < 5; ++i) {
        p.setBrush(QColor(150 + dice.range(0, 40), 110 + dice.range(0, 30), 70));
        // Each block is as tall as the canvas but starts at least a third of the way down, so its
        // foot runs off the bottom edge.
        p.drawRect(dice.range(0, w * 3 / 4), dice.range(h / 3, h * 3 / 4), dice.range(w / 12, w / 5), h);
    }
    // Clear up to 60 percent of the radius, then darkening. At 512x512 the radius is 358, so the
    // tint starts 215 pixels from the centre. It goes on last to cover the blocks too.
    QRadialGradient vignette(w / 2.0, h / 2.0, std::max(w, h) * 0.7);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(60, 40, 20, 170));
    p.fillRect(0, 0, w, h, vignette);
}

void drawFantasy(QPainter &p, Dice &dice, int w, int h)
{
    QLinearGradient night(0, 0, 0, h);
    night.setColorAt(0, QColor(25, 10, 60));
    night.setColorAt(1, QColor(120, 40, 140));
    p.fillRect(0, 0, w, h, night);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 80; ++i) {
        p.setBrush(QColor(255, 255, 255, dice.range(80, 255)));
        // The division is between integers: widths up to 599 give radii from 0.5 to 1.5, and a
        // width of 2048 gives up to 6.5.
        const double r = 0.5 + dice.unit() * std::max(1, w / 300);
        p.drawEllipse(QPointF(dice.range(0, w), dice.range(0, h * 2 / 3)), r, r);
    }
    p.setBrush(QColor(250, 240, 200));
    p.drawEllipse(QPoint(w * 3 / 4, h / 4), w / 10, w / 10);
    p.setBrush(QColor(25, 10, 50));
    // One outline, in fractions of the canvas, of two peaked towers joined by a lower wall.
    // Filling closes it along the bottom edge.
    QPainterPath castle;
    castle.moveTo(w * 0.2, h);
    castle.lineTo(w * 0.2, h * 0.6);
    castle.lineTo(w * 0.27, h * 0.48);
    castle.lineTo(w * 0.34, h * 0.6);
    castle.lineTo(w * 0.34, h * 0.7);
    castle.lineTo(w * 0.6, h * 0.7);
    castle.lineTo(w * 0.6, h * 0.55);
    castle.lineTo(w * 0.66, h * 0.42);
    castle.lineTo(w * 0.72, h * 0.55);
    castle.lineTo(w * 0.72, h);
    p.drawPath(castle);
}

// One lock for all painting, created on first use; C++ makes that initialisation thread-safe.
std::mutex &paintMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

bool ImageDrawing::parseResolution(const std::string &text, int &width, int &height)
{
    const auto x = text.find('x');
    // With 11 characters at most, one side has no more than nine digits, so stoi cannot overflow
    // an int. "x512" and "512x" fail here; a second x fails the digit test below.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    width = std::stoi(text.substr(0, x));
    height = std::stoi(text.substr(x + 1));
    // Both outputs are already written when this is false: "8x512" stores 8 and 512 and is then
    // refused. Use them only after true.
    return width >= 16 && width <= 2048 && height >= 16 && height <= 2048;
}

std::string ImageDrawing::drawPng(const std::string &prompt, const std::string &style, int width, int height,
                                  int variant)
{
    std::lock_guard lock(paintMutex());
    // The separator keeps prompt "ab" with style "c" apart from prompt "a" with style "bc".
    // Variant 0 uses the plain hash.
    Dice dice(fnv1a(prompt + '\x1f' + style) + static_cast<std::uint64_t>(variant) * 7919);
    QImage image(width, height, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // An unknown style is drawn as realistic, though its name still counts in the seed.
        if (style == "cartoon")
            drawCartoon(p, dice, width, height);
        else if (style == "abstract")
            drawAbstract(p, dice, width, height);
        else if (style == "vintage")
            drawVintage(p, dice, width, height);
        else if (style == "fantasy")
            drawFantasy(p, dice, width, height);
        else
            drawRealistic(p, dice, width, height);

        // The prompt as a caption, so the picture says what it was drawn from.
        const int band = std::max(14, height / 7);
        // The caption sizes follow from the band: a height of 512 gives a band of 73, a font of 24
        // pixels and side margins of 18.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRect(0, height - band, width, band);
        QFont font;
        font.setPixelSize(std::max(8, band / 3));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRect box(band / 4, height - band, width - band / 2, band);
        // Measured with the font that draws it, so a prompt too long for the box ends in an
        // ellipsis.
        const QString caption = QFontMetrics(font).elidedText(QString::fromStdString(prompt), Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignCenter, caption);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}
