// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BANKWindowGraphic.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/AppPaths.h"
#include "platform/ui/ChartView.h"
#include "platform/ui/Dialogs.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/OwnFiles.h"
#include "ui/RapportBijAF.h"
#include "ui/RapportSaldoVerloop.h"

namespace {

QString text(int number) { return DECLenFUNCT::sTeksten.value(number); }

// Both the minimum size of the window and the size it opens with when no usable one is stored.
constexpr int kDesignWidth = 754;
constexpr int kDesignHeight = 400;

// A stored size: a number, cut to a whole one; 0 when it is none.
int storedSize(const QString& tag)
{
    // Anything outside 1 to 32000 counts as no size, and the upper bound equals the window's
    // maximum. A parsed 812.7 gives 812, and 0.5 gives 0.
    const std::optional<double> value = numbers::parseDecimal(DECLenFUNCT::sGetALGEMEEN(tag).trimmed());
    if (!value || *value < 1 || *value > 32000)
        return 0;
    return static_cast<int>(std::trunc(*value));
}

QFrame* roundedBox(QWidget* parent, const char* name)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrameShape(QFrame::StyledPanel);
    return box;
}

}  // namespace

// Builds the widgets with fixed Dutch texts, lays them out and connects the buttons. Event_Open()
// has to come last, because it fills these widgets and puts the report into PagePanelStart.
BANKWindowGraphic::BANKWindowGraphic(QWidget* parent, const QString& filterLine) : QDialog(parent)
{
    setObjectName(QStringLiteral("BANKWindowGraphic"));
    setWindowTitle(QStringLiteral("Details"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setMinimumSize(kDesignWidth, kDesignHeight);
    setMaximumSize(32000, 32000);

    PBok = new QPushButton(QStringLiteral("OK"), this);
    PBok->setObjectName(QStringLiteral("PBok"));
    PBok->setMinimumSize(164, 32);
    PBopslaanPNG = new QPushButton(QStringLiteral("Opslaan als PNG"), this);
    PBopslaanPNG->setObjectName(QStringLiteral("PBopslaanPNG"));
    PBopslaanPNG->setMinimumSize(168, 32);
    // In a dialog, Enter can press an auto-default button; without this, it could start the saving
    // of a picture when this button has the focus.
    PBopslaanPNG->setAutoDefault(false);
    RoundRectangleShow = roundedBox(this, "RoundRectangleShow");
    LBshowed = new QLabel(QStringLiteral("Getoonde records:"), RoundRectangleShow);
    LBshowed->setObjectName(QStringLiteral("LBshowed"));
    LBnrShows = new QLabel(QStringLiteral(" 0 / 0"), RoundRectangleShow);
    LBnrShows->setObjectName(QStringLiteral("LBnrShows"));
    RoundRecEXTRA = roundedBox(this, "RoundRecEXTRA");
    LBextra = new QLabel(QStringLiteral("info"), RoundRecEXTRA);
    LBextra->setObjectName(QStringLiteral("LBextra"));
    // The text is shown literally, so characters such as < in it are not taken for markup.
    LBextra->setTextFormat(Qt::PlainText);
    LBextra->setWordWrap(true);
    PagePanelStart = new QStackedWidget(this);
    PagePanelStart->setObjectName(QStringLiteral("PagePanelStart"));

    auto* show = new QVBoxLayout(RoundRectangleShow);
    show->addWidget(LBshowed, 0, Qt::AlignHCenter);
    show->addWidget(LBnrShows, 0, Qt::AlignHCenter);
    RoundRectangleShow->setMinimumWidth(283);
    auto* extra = new QVBoxLayout(RoundRecEXTRA);
    extra->addWidget(LBextra);
    RoundRecEXTRA->setFixedHeight(76);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(37, 0, 40, 0);
    buttons->addWidget(PBok, 0, Qt::AlignBottom);
    buttons->addStretch(1);
    buttons->addWidget(RoundRectangleShow);
    buttons->addStretch(1);
    buttons->addWidget(PBopslaanPNG, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    // Only the page panel stretches, so extra window height goes to the chart and not to the info
    // box or the buttons.
    layout->addWidget(PagePanelStart, 1);
    layout->addWidget(RoundRecEXTRA);
    layout->addLayout(buttons);

    connect(PBok, &QPushButton::clicked, this, &BANKWindowGraphic::PBok_Action);
    connect(PBopslaanPNG, &QPushButton::clicked, this, &BANKWindowGraphic::PBopslaanPNG_Action);
    Event_Open(filterLine);
}

void BANKWindowGraphic::showModal(QWidget* parent, const QString& filterLine)
{
    // Lives on the heap and deletes itself on closing; exec() returns only after that, so the
    // window is not used afterwards.
    QPointer<BANKWindowGraphic> window = new BANKWindowGraphic(parent, filterLine);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->exec();
}

// Takes its input from shared variables that the caller sets before opening: sExtraInfo,
// sWindowName and sInstruct. Only the filter line comes as an argument.
void BANKWindowGraphic::Event_Open(const QString& filterLine)
{
    using namespace DECLenFUNCT;
    if (!sExtraInfo.isEmpty()) {
        LBextra->setText(sExtraInfo);
        // Used up here, so that the next window does not show the explanation of this one.
        sExtraInfo.clear();
    } else {
        RoundRecEXTRA->hide();
    }

    QSize size(kDesignWidth, kDesignHeight);
    const int width = storedSize(QStringLiteral("WDETwidth"));
    const int height = storedSize(QStringLiteral("WDETheight"));
    // Both sizes must be usable; with only a width stored, the design size is taken for both.
    if (width > 0 && height > 0)
        size = QSize(std::max(width, kDesignWidth), std::max(height, kDesignHeight));
    // Centred on the main screen, and never larger than it, so that it opens in view.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The minimum is applied last and wins over the screen: a stored width of 3000 becomes
        // 1920 on a screen 1920 wide, but 754 on one 700 wide.
        size = size.boundedTo(area.size()).expandedTo(QSize(kDesignWidth, kDesignHeight));
        resize(size);
        // On a screen 700 wide, centring 754 would give an offset of -27; max() then keeps the
        // left edge, and likewise the top, on the screen.
        move(std::max(area.left(), area.left() + (area.width() - size.width()) / 2),
             std::max(area.top(), area.top() + (area.height() - size.height()) / 2));
    } else {
        resize(size);
    }

    PBok->setText(text(208));
    PBopslaanPNG->setText(text(173));
    LBshowed->setText(text(172));

    // Kept as a copy, because the later methods choose the report by it and the shared variable
    // may by then have changed.
    sType = sInstruct;
    if (sType == QLatin1String("1")) {
        QString suffix;
        // The filter line is added only to a title that does not already name a filter or pivot
        // table: "Saldo" with filter line "2023" becomes "Saldo - 2023", while "Filter op 2023"
        // stays as it is.
        if (!sWindowName.contains(QLatin1String("Filter op"), Qt::CaseInsensitive) &&
            !sWindowName.contains(QLatin1String("Draaitabel op"), Qt::CaseInsensitive) && !filterLine.isEmpty())
            suffix = QStringLiteral(" - ") + filterLine;
        setWindowTitle(sWindowName + suffix);
        Rapport03 = new RapportSaldoVerloop(PagePanelStart);
        PagePanelStart->addWidget(Rapport03);
    } else if (sType == QLatin1String("3")) {
        setWindowTitle(sWindowName);
        Rapport01 = new RapportBijAF(PagePanelStart);
        PagePanelStart->addWidget(Rapport01);
    } else {
        // No report is made for other values: the panel stays empty, chartOnShow() gives null and
        // the PNG button does nothing.
        setWindowTitle(sWindowName);
    }
    // From here on resizeEvent() may store sizes; the resizing done above is not a choice of the
    // user.
    opened_ = true;
}

void BANKWindowGraphic::PBok_Action() { close(); }

// At most one of the two reports exists, and neither for an unknown type, hence the null checks.
bool BANKWindowGraphic::busy() const { return (Rapport03 && Rapport03->busy()) || (Rapport01 && Rapport01->busy()); }

platform::ui::ChartView* BANKWindowGraphic::chartOnShow() const
{
    if (sType == QLatin1String("1") && Rapport03)
        return Rapport03->ChartView1;
    if (sType == QLatin1String("3") && Rapport01)
        return Rapport01->ChartView1;
    return nullptr;
}

QString BANKWindowGraphic::readFailure() const
{
    if (sType == QLatin1String("1") && Rapport03)
        return Rapport03->readFailure();
    if (sType == QLatin1String("3") && Rapport01)
        return Rapport01->readFailure();
    return QString();
}

// Exceptions are turned into a message here, since one that leaves a slot must not pass through
// Qt's event loop.
void BANKWindowGraphic::PBopslaanPNG_Action()
{
    try {
        platform::ui::ChartView* chart = chartOnShow();
        if (!chart)
            return;
        const QString stored = DECLenFUNCT::sGetALGEMEEN(QStringLiteral("SaveFolder"));
        // The folder is stored with the system's separators and turned back into Qt's form on
        // reading.
        const QString folder = stored.isEmpty() ? platform::documentsFolder() : QDir::fromNativeSeparators(stored);
        const QString title = QStringLiteral("Opslaan als PNG afbeelding");
        const QString target = platform::ui::dialogs().saveFile(
            this, title, title, folder,
            sType == QLatin1String("1") ? QStringLiteral("Grafiek.png") : QStringLiteral("AfBij.png"),
            {QStringLiteral("PNG/Picture"), {QStringLiteral("png")}});
        if (target.isEmpty())
            return;
        // Checked before the folder is remembered, so a refused target does not change the
        // SaveFolder setting.
        if (const QString refused = ownfiles::refusal(target); !refused.isEmpty()) {
            platform::ui::dialogs().message(this, refused);
            return;
        }
        // Remembered before the picture is written, so the choice of folder survives a failed
        // write.
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("SaveFolder"),
                                 QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
        QString error;
        bool written = false;
        // An OutputError ends in the same message as a false result, so both name the target; the
        // outer handler has only the exception's text.
        try {
            written = platform::ui::writePng(chart->exportAsPicture(), ownfiles::checkedTarget(target), &error);
        } catch (const platform::OutputError& e) {
            error = e.message();
        }
        if (!written)
            platform::ui::dialogs().message(this, text(237) + QStringLiteral(" \"") + QDir::toNativeSeparators(target) +
                                                      QStringLiteral("\": ") + error);
    } catch (const std::exception& e) {
        platform::ui::dialogs().message(this, text(237) + QStringLiteral(" ") + QString::fromUtf8(e.what()));
    }
}

void BANKWindowGraphic::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!opened_ || !isVisible())
        return;
    try {
        // Stored as whole numbers under the two tags that Event_Open() reads through storedSize().
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("WDETwidth"), QString::number(width()));
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("WDETheight"), QString::number(height()));
    } catch (const std::exception&) {
        // The size is only a convenience for the next opening.
    }
}
