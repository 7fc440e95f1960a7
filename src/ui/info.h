// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: program name and version on a red band, two logos, the maker
// and a link to the maker's web site. Floating, no close box; OK closes it.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QPushButton;

/// A drawing area that shows one picture, centred and scaled down to fit.
class PictureCanvas : public QWidget {
public:
    PictureCanvas(QWidget* parent, const QString& picture);
    /// Where a picture of the given size is drawn inside an area of the given size.
    static QRectF fitRect(const QSizeF& area, const QSizeF& picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString picture_;
};

/// The link text: light red under the mouse, opens the web site when pressed.
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class info : public QWidget {
    Q_OBJECT
public:
    /// The one about box, created (and placed over the main window) on first use.
    static info* instance();
    static info* existing();
    /// Top-left corner that centres a box of the given size over the main
    /// window's rectangle, each coordinate cut toward zero.
    static QPoint centredOver(const QRect& mainWindow, const QSize& box);

    QWidget* Rectangle1;
    QLabel* LBhead;
    PictureCanvas* Canvas1;
    QPushButton* OKknop;
    LinkLabel* Label2;
    PictureCanvas* Canvas2;
    QLabel* Label3;

public slots:
    void OKknop_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    info();
    void Event_Open();
    bool closing_ = false;
    static QPointer<info> instance_;
};
