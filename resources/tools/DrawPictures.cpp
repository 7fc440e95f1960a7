// SPDX-License-Identifier: GPL-3.0-or-later
// Development tool that draws the program's pictures (flags, filter symbol,
// about-box logos) into resources/pictures. Run it once after changing a
// drawing and commit the files; the build only packs them:
//   cmake --build build --target qm-draw-pictures && build/tools/qm-draw-pictures resources/pictures
#include <cmath>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A flat flag: the stripes clipped to a rectangle with rounded corners and a thin rim.
template <typename Stripes>
QImage flag(Stripes&& drawStripes)
{
    const QSize size(96, 64);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined contents, so it is cleared before anything is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin of 2 leaves 92 by 60 for the flag and room for the outer half of the rim, 0.75
    // wide.
    const QRectF r(2, 2, size.width() - 4, size.height() - 4);
    QPainterPath clip;
    clip.addRoundedRect(r, 6, 6);
    // Rounds the corners for the callback, which can then fill plain rectangles up to the edge and
    // beyond.
    p.setClipPath(clip);
    drawStripes(p, r);
    // Switched off before the rim is drawn, or its outer half would be cut away.
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 70), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 6, 6);
    return img;
}

void horizontal(QPainter& p, const QRectF& r, const QList<QColor>& colours)
{
    // Three colours on a height of 60 give stripes of 20. Each is painted 0.5 too high, so that no
    // seam shows between smoothed edges; the next stripe covers the excess and the clip of flag()
    // cuts off the last one.
    const double h = r.height() / colours.size();
    for (int i = 0; i < colours.size(); ++i)
        p.fillRect(QRectF(r.left(), r.top() + i * h, r.width(), h + 0.5), colours.at(i));
}

void vertical(QPainter& p, const QRectF& r, const QList<QColor>& colours)
{
    // Here the overlap matters most: 92 over three colours is about 30.67, so the borders fall
    // between pixels.
    const double w = r.width() / colours.size();
    for (int i = 0; i < colours.size(); ++i)
        p.fillRect(QRectF(r.left() + i * w, r.top(), w + 0.5, r.height()), colours.at(i));
}

void unionFlag(QPainter& p, const QRectF& r)
{
    const QColor blue(1, 33, 105), red(200, 16, 46);
    p.fillRect(r, blue);
    p.save();
    p.setClipRect(r);
    // Widths are given in thirtieths of the height; on a flag 60 high one unit is 2 pixels.
    const double unit = r.height() / 30.0;
    auto diagonal = [&](double width, const QColor& c) {
        p.setPen(QPen(c, width * unit, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.bottomLeft(), r.topRight());
    };
    // White goes first and the narrower red over it: 12 and 4 pixels wide, which leaves 4 of white
    // on either side.
    diagonal(6, Qt::white);
    diagonal(2, red);
    const QPointF c = r.center();
    p.setPen(Qt::NoPen);
    // The upright cross comes after the diagonals, to cover them where they meet. Both white arms
    // are laid before the red ones; otherwise the second white arm would cut through the red. Arms
    // of 10 and 6 units leave a white edge of 2 units, or 4 pixels.
    p.fillRect(QRectF(r.left(), c.y() - 5 * unit, r.width(), 10 * unit), Qt::white);
    p.fillRect(QRectF(c.x() - 5 * unit, r.top(), 10 * unit, r.height()), Qt::white);
    p.fillRect(QRectF(r.left(), c.y() - 3 * unit, r.width(), 6 * unit), red);
    p.fillRect(QRectF(c.x() - 3 * unit, r.top(), 6 * unit, r.height()), red);
    p.restore();
}

// A funnel over three lines: the symbol of the account and period filter.
QImage filterIcon()
{
    QImage img(QSize(96, 96), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath funnel;
    funnel.moveTo(14, 18);
    funnel.lineTo(82, 18);
    funnel.lineTo(56, 50);
    funnel.lineTo(56, 78);
    funnel.lineTo(40, 86);
    funnel.lineTo(40, 50);
    funnel.closeSubpath();
    // Runs from the top of the funnel at 18 to its lowest point at 86, so the full range of colour
    // falls inside the shape.
    QLinearGradient g(0, 18, 0, 86);
    g.setColorAt(0, QColor(52, 120, 200));
    g.setColorAt(1, QColor(20, 70, 140));
    p.setBrush(g);
    p.setPen(QPen(QColor(12, 40, 90), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(funnel);
    p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
    // A highlight, drawn after the fill that would otherwise hide it. At height 25 the funnel
    // reaches from about 20 to 76, so the line stays inside it, round ends included.
    p.drawLine(QPointF(24, 25), QPointF(72, 25));
    return img;
}

// The program's logo: a ledger sheet with rising columns and a quill stroke.
QImage programLogo()
{
    QImage img(QSize(260, 260), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 0, 0), 4));
    p.setBrush(QColor(255, 252, 240));
    p.drawRoundedRect(QRectF(20, 20, 220, 220), 24, 24);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    for (int y = 60; y < 220; y += 20)
        p.drawLine(40, y, 220, y);
    const int heights[] = {40, 70, 55, 100, 130};
    for (int i = 0; i < 5; ++i) {
        // Bars stand on a common base at 200, so the top is 200 less the height: the fourth starts
        // at x 150 and runs from 100 down to 200. The fifth ends at 208, within the ruled lines.
        const QRectF bar(48 + i * 34, 200 - heights[i], 24, heights[i]);
        // drawRect outlines with the current pen, which is still the grey of the lines when the
        // first bar is drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? QColor(192, 0, 0) : QColor(40, 90, 160));
        p.drawRect(bar);
    }
    QPainterPath quill;
    quill.moveTo(60, 150);
    quill.cubicTo(110, 120, 150, 90, 215, 50);
    p.setPen(QPen(QColor(30, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
    // With the last bar's brush still set, drawPath would also fill the area between the curve and
    // its chord.
    p.setBrush(Qt::NoBrush);
    p.drawPath(quill);
    // Where this font is not installed Qt picks another one, so the lettering depends on the
    // machine that draws it.
    QFont f(QStringLiteral("DejaVu Serif"), 22, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(120, 0, 0));
    p.drawText(QRectF(20, 204, 220, 36), Qt::AlignCenter, QStringLiteral("Tallyfen"));
    return img;
}

// The maker's mark: an "H" in a ring on white (saved as JPEG, without transparency).
QImage makerLogo()
{
    // A format without transparency, filled with white, as JPEG cannot store an alpha channel.
    QImage img(QSize(90, 72), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(192, 0, 0), 4));
    p.setBrush(Qt::NoBrush);
    // Radius 30 plus half the pen is 32, so the ring spans 4 to 68 of the height of 72.
    p.drawEllipse(QPointF(45, 36), 30, 30);
    QFont f(QStringLiteral("DejaVu Serif"), 26, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    // The box has its centre at 45, 36, the same as the ring, so centring the text centres it in
    // the ring.
    p.drawText(QRectF(15, 6, 60, 60), Qt::AlignCenter, QStringLiteral("H"));
    return img;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Lets the tool run without a display; it has to be set before the application object is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(out.path());
    bool ok = true;
    // With &= rather than && the remaining pictures are still drawn after one fails to save, and
    // the exit code reports the failure at the end.
    ok &= flag([](QPainter& p, const QRectF& r) {
              horizontal(p, r, {QColor(174, 28, 40), Qt::white, QColor(33, 70, 139)});
          }).save(out.filePath(QStringLiteral("Netherlands_flat.png")));
    ok &= flag([](QPainter& p, const QRectF& r) {
              unionFlag(p, r);
          }).save(out.filePath(QStringLiteral("UnitedKingdom_flat.png")));
    ok &= flag([](QPainter& p, const QRectF& r) {
              horizontal(p, r, {QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0)});
          }).save(out.filePath(QStringLiteral("Germany_flat.png")));
    ok &= flag([](QPainter& p, const QRectF& r) {
              vertical(p, r, {QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)});
          }).save(out.filePath(QStringLiteral("France_flat.png")));
    ok &= filterIcon().save(out.filePath(QStringLiteral("filter_icon.png")));
    ok &= programLogo().save(out.filePath(QStringLiteral("LogoTallyfen300.png")));
    // Format and quality are named here; the other pictures take their format from the file name.
    ok &= makerLogo().save(out.filePath(QStringLiteral("Harlowe.jpg")), "JPG", 92);
    return ok ? 0 : 1;
}
