// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "store/DECLenFUNCT.h"
#include "ui/Hoofdscherm.h"
#include "ui/Pictures.h"
#include "ui/Taalkeuze.h"
#include "ui/Website.h"

// Builds the about box, a single floating window, and paints the pictures in it. The first call of
// instance() constructs the window and then runs Event_Open, which places it over the main window
// if there is one and replaces the provisional texts. OKknop_Action sets closing_ before it
// closes, and closeEvent refuses a close without that flag. An accepted close deletes the window,
// which clears instance_, so a later instance() starts again with a new one.
PictureCanvas::PictureCanvas(QWidget* parent, const QString& picture) : QWidget(parent), picture_(picture)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

QRectF PictureCanvas::fitRect(const QSizeF& area, const QSizeF& picture)
{
    const double W = area.width(), H = area.height(), w = picture.width(), h = picture.height();
    // A picture that fits is never enlarged, just centred: 100 x 100 in an area of 289 x 297 lands
    // at (94, 98), the halves cut off.
    if (w <= W && h <= H)
        return QRectF(static_cast<int>((W - w) / 2), static_cast<int>((H - h) / 2), w, h);
    // The smaller ratio makes both sides fit and keeps the proportions. For 600 x 300 in 289 x 297
    // it is 289/600, which gives 289 x 144.5 at (0, 76).
    const double s = std::min(W / w, H / h);
    return QRectF(static_cast<int>((W - w * s) / 2), static_cast<int>((H - h * s) / 2), w * s, h * s);
}

void PictureCanvas::paintEvent(QPaintEvent*)
{
    const QPixmap pixmap = pictures::get(picture_);
    // A null pixmap leaves the canvas unpainted.
    if (pixmap.isNull())
        return;
    QPainter p(this);
    // Layout uses device-independent size, the source rectangle real pixels. A 200 x 200 pixmap
    // with ratio 2 is laid out as 100 x 100, yet all its 200 x 200 pixels are drawn.
    const QSizeF natural = pixmap.deviceIndependentSize();
    p.drawPixmap(fitRect(size(), natural), pixmap, QRectF(QPointF(0, 0), pixmap.size()));
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    // Without a button held, moves arrive here only if mouse tracking is on, which the about box
    // sets for Label2.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(255, 0, 0, 91));
    setPalette(pal);
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    website::open();
    // Ignoring the event lets the press travel on to the parent widget.
    event->ignore();
}

QPointer<info> info::instance_;

info* info::instance()
{
    if (!instance_) {
        instance_ = new info();
        // Runs at creation only: a box that is already open keeps its place and its texts.
        instance_->Event_Open();
    }
    return instance_.data();
}

// Null when no box is open; unlike instance(), it never creates one.
info* info::existing() { return instance_.data(); }

QPoint info::centredOver(const QRect& m, const QSize& box)
{
    // A main window at left 100, 1201 wide, with a box 576 wide gives 100 + 312.5, cut to 412.
    // Left of the primary screen, -887.5 becomes -887.
    return QPoint(static_cast<int>(m.left() + (m.width() - box.width()) / 2.0),
                  static_cast<int>(m.top() + (m.height() - box.height()) / 2.0));
}

info::info() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("info"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Floating, in front of the document windows, with no close box: OK is the way out.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(576, 350);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    struct Band : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(192, 0, 0));
            // A pen one pixel wide is centred on the outline. Moving the edges in by half a pixel,
            // to 0.5 and 575.5 across a band of 576, keeps the whole line inside the widget.
            p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    };
    Rectangle1 = new Band(this);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setGeometry(0, 0, 576, 53);

    // Created after the band on purpose: later siblings lie on top, so the title is not hidden by
    // the red.
    LBhead = new QLabel(QStringLiteral("Quillmark Analyser 1.0"), this);
    LBhead->setObjectName(QStringLiteral("LBhead"));
    LBhead->setGeometry(11, 4, 565, 36);
    QFont headFont = font();
    headFont.setBold(true);
    headFont.setPointSize(25);
    LBhead->setFont(headFont);
    LBhead->setAlignment(Qt::AlignCenter);
    QPalette headPal = LBhead->palette();
    headPal.setColor(QPalette::WindowText, QColor(255, 255, 128));
    LBhead->setPalette(headPal);

    Canvas1 = new PictureCanvas(this, QStringLiteral("LogoTallyfen300"));
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(0, 51, 289, 297);

    OKknop = new QPushButton(QStringLiteral("OK"), this);
    OKknop->setObjectName(QStringLiteral("OKknop"));
    OKknop->setGeometry(357, 310, 152, 22);
    OKknop->setAutoDefault(false);

    Label2 = new LinkLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(317, 198, 226, 92);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignCenter);
    // Plain text keeps characters such as < in a translation from being read as markup.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setMouseTracking(true);

    Canvas2 = new PictureCanvas(this, QStringLiteral("Harlowe.jpg"));
    Canvas2->setObjectName(QStringLiteral("Canvas2"));
    Canvas2->setGeometry(384, 62, 98, 79);

    Label3 = new QLabel(QStringLiteral("\u00a9 Harlowe"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(349, 156, 180, 20);
    QFont bold = font();
    bold.setBold(true);
    Label3->setFont(bold);

    connect(OKknop, &QPushButton::clicked, this, &info::OKknop_Action);
}

void info::Event_Open()
{
    if (const Hoofdscherm* main = Hoofdscherm::existing())
        setGeometry(QRect(centredOver(main->geometry(), size()), size()));
    LBhead->setText(QStringLiteral("Quillmark Analyser ") + DECLenFUNCT::sProgvers);
    setWindowTitle(LBhead->text());
    Label2->setText(texts::tekst(171));
    OKknop->setText(texts::tekst(208));
    Canvas1->repaint();
    Canvas2->repaint();
}

void info::OKknop_Action()
{
    // Has to precede close(), which delivers closeEvent before it returns.
    closing_ = true;
    close();
}

void info::closeEvent(QCloseEvent* event)
{
    // Only OK closes the box; the window system's close request is ignored.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

void info::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed here without effect; other keys get the default handling.
    if (event->key() == Qt::Key_Escape)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
