// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Hoofdscherm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "BuildConfig.h"
#include "driver/ThreadQVD.h"
#include "platform/AppPaths.h"
#include "platform/TempFiles.h"
#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Formats.h"
#include "ui/BANKWindowGraphic.h"
#include "ui/BankDialogs.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindowAccess.h"
#include "ui/Pictures.h"
#include "ui/SWAPwindow.h"
#include "ui/Taalkeuze.h"
#include "ui/UpdateCheck.h"
#include "ui/Updatebeschikbaar.h"
#include "ui/WindowFilter.h"
#include "ui/info.h"

namespace {

// A filled rectangle with a one-point black border, optionally with rounded corners.
class FilledRect : public QWidget {
public:
    // A radius of 0 gives square corners. The value counts as a corner diameter, because painting
    // halves it: 16 gives corners with a radius of 8.
    FilledRect(QWidget* parent, const QColor& fill, int radius) : QWidget(parent), fill_(fill), radius_(radius) {}

protected:
    // The one-point pen is centred on the path, so the rectangle is pulled in by half a point on
    // each side to keep the whole border inside the widget. A panel of 636 by 66 is drawn as 635
    // by 65 from (0.5, 0.5). Smoothing is switched on for rounded corners only.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, radius_ > 0);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(fill_);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (radius_ > 0)
            p.drawRoundedRect(r, radius_ / 2.0, radius_ / 2.0);
        else
            p.drawRect(r);
    }

private:
    QColor fill_;
    int radius_;
};

// Gives the picture name for a language code. An unknown code gives an empty string, which
// setLanguageFlag takes as "keep the present icon".
QString flagFor(const QString& code)
{
    if (code == QLatin1String("NL"))
        return QStringLiteral("Netherlands_flat");
    if (code == QLatin1String("EN"))
        return QStringLiteral("UnitedKingdom_flat");
    if (code == QLatin1String("DE"))
        return QStringLiteral("Germany_flat");
    if (code == QLatin1String("FR"))
        return QStringLiteral("France_flat");
    return QString();
}

constexpr int kWidth = 740;
constexpr int kHeight = 516;
// Stands in for text 104 while the texts are not loaded, both in the designed layout and in
// updateFileOpen.
constexpr const char* kNoBankFile = "geen bankbestand geopend";

}  // namespace

// A QPointer turns null by itself when the window is deleted, so instance() can build a new one
// after a close and existing() does not return a dangling pointer.
QPointer<Hoofdscherm> Hoofdscherm::instance_;

// The constructor already sets instance_, so a call to instance() made during Event_Open gets this
// same window instead of building a second one. WA_DeleteOnClose makes closing free the window, so
// callers must not keep the raw pointer beyond that.
Hoofdscherm* Hoofdscherm::instance()
{
    if (!instance_) {
        auto* window = new Hoofdscherm();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Event_Open();
    }
    return instance_.data();
}

Hoofdscherm* Hoofdscherm::existing() { return instance_.data(); }

// Returns a reference to one shared function object, so that it can be assigned. The worker thread
// reads it without a lock, so a replacement has to be in place before startUpdateCheck runs.
std::function<bool()>& Hoofdscherm::updateCheck()
{
    static std::function<bool()> check = [] { return DECLenFUNCT::Uptodate(); };
    return check;
}

// The order matters: Layout installs the menu bar whose height CreateControls measures and whose
// items AddMenuHandlers binds.
Hoofdscherm::Hoofdscherm() : QMainWindow(nullptr)
{
    instance_ = this;
    setObjectName(QStringLiteral("Hoofdscherm"));
    Layout();
    CreateControls();
    AddMenuHandlers(this);

    mainwindow::Access& access = mainwindow::access();
    access.widget = this;
    // The callback holds a guarded pointer because the access object can outlive the window. Once
    // the window is gone it answers with the Excel code instead of reading deleted radio buttons.
    access.selectedExportCode = [w = QPointer<Hoofdscherm>(this)] {
        return w ? w->selectedExportCode() : QString::fromLatin1(formats::kExcel);
    };
}

// The worker's lambda holds a raw pointer to this window, so the destructor blocks until the check
// has returned. A slow check therefore delays the closing.
Hoofdscherm::~Hoofdscherm()
{
    TimerUpdate->stop();
    // The check holds no widget, but it must not outlive the QThread object.
    if (ThreadUpdate) {
        ThreadUpdate->wait();
        delete ThreadUpdate;
    }
}

void Hoofdscherm::Layout()
{
    // QMainWindow takes ownership of the bar, so it is deleted with the window and
    // MainMenuBar::instance() makes a new one for the next window.
    setMenuBar(MainMenuBar::instance());
    setWindowTitle(QStringLiteral("Quillmark Analyser"));
    // Close and minimise only: the window has a fixed size and no zoom button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void Hoofdscherm::CreateControls() { _CreateControls0(); }

void Hoofdscherm::_CreateControls0()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("HoofdschermContent"));
    central->setFixedSize(kWidth, kHeight);
    setCentralWidget(central);

    // Controls are placed at fixed coordinates without a layout manager, which works because the
    // window cannot be resized. The object name is set along with the geometry.
    auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(left, top, width, height);
    };
    auto label = [&](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* l = new QLabel(text, central);
        place(l, name, left, top, width, height);
        // Plain text keeps a caption that holds account data from being read as markup.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto radio = [&](const char* name, const char* text, int left, int top, int width, int height) {
        auto* r = new QRadioButton(QString::fromLatin1(text), central);
        place(r, name, left, top, width, height);
        return r;
    };
    auto button = [&](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* b = new QPushButton(text, central);
        place(b, name, left, top, width, height);
        b->setAutoDefault(false);
        return b;
    };
    QFont bold = font();
    bold.setBold(true);

    // Siblings made later are drawn on top, so each coloured panel has to be created before the
    // labels that lie on it. This bar runs from 516 - 28 = 488 down to 516, and its label from 491
    // to 513.
    RectangleBodem = new FilledRect(central, QColor(187, 187, 187), 0);
    place(RectangleBodem, "RectangleBodem", 0, kHeight - 28, kWidth, 28);
    LBbodem = label("LBbodem", QStringLiteral("Quillmark Analyser \u00b7 Harlowe"), 145, 491, 446, 22);
    LBbodem->setFont(bold);
    LBbodem->setAlignment(Qt::AlignCenter);

    RRecHuidigeQVD = new FilledRect(central, QColor(177, 251, 248), 16);
    place(RRecHuidigeQVD, "RRecHuidigeQVD", 20, 20, 636, 66);
    LBcurrentFile = label("LBcurrentFile", QString::fromLatin1(kNoBankFile), 33, 29, 612, 20);
    LBcurrentFile->setFont(bold);
    LBcurrentFile->setAlignment(Qt::AlignCenter);
    LBfilteractief = label("LBfilteractief", QString(), 33, 61, 612, 20);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setItalic(true);
    LBfilteractief->setFont(small);
    LBfilteractief->setAlignment(Qt::AlignCenter);

    // The two large buttons: a bigger, bold face than the database buttons.
    QFont large = font();
    large.setPointSizeF(large.pointSizeF() * 1.35);
    large.setBold(true);
    PBopen = button("PBopen", QStringLiteral("Open"), 23, 108, 378, 49);
    PBopen->setFont(large);
    PBexport = button("PBexport", QStringLiteral("Exporteren"), 23, 169, 377, 49);
    PBexport->setFont(large);

    RBexportExcel = radio("RBexportExcel", "Excel", 439, 141, 175, 20);
    // Excel is the starting choice. It stays selected when Event_Open finds no stored export code
    // that matches one of the buttons.
    RBexportExcel->setChecked(true);
    // Wider than the 100 points of the Dutch layout: "Exportoptionen:" and
    // "Options d'export :" need the room.
    LBexportopties = label("LBexportopties", QStringLiteral("Export opties:"), 439, 109, 200, 20);
    LBexportopties->setFont(bold);
    RBexportCAMT = radio("RBexportCAMT", "CAMT053", 439, 198, 175, 20);

    BBtaal = new QToolButton(central);
    place(BBtaal, "BBtaal", 650, 419, 70, 50);
    BBtaal->setIcon(pictures::get(QStringLiteral("Netherlands_flat")));
    BBtaal->setIconSize(QSize(48, 32));

    // Only prepared here; startUpdateCheck starts it. It repeats each second until
    // TimerUpdate_Action sees that the check has finished.
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdate->setInterval(1000);
    TimerUpdate->setSingleShot(false);

    PBdeleteDB = button("PBdeleteDB", QStringLiteral("Verwijder database"), 23, 238, 184, 49);
    PBswap = button("PBswap", QStringLiteral("Verwissel database"), 212, 238, 188, 49);
    RBexportHTML = radio("RBexportHTML", "HTML view", 439, 169, 175, 20);

    BevelBfilter = new QToolButton(central);
    place(BevelBfilter, "BevelBfilter", 668, 24, 57, 56);
    BevelBfilter->setIcon(pictures::get(QStringLiteral("filter_icon")));
    BevelBfilter->setIconSize(QSize(44, 44));
    BevelBfilter->setAutoRaise(true);

    RBexportOFX = radio("RBexportOFX", "Open Financial Exchange (OFX)", 439, 259, 224, 20);
    RBexportMT940 = radio("RBexportMT940", "MT940", 439, 227, 175, 20);

    // The group is exclusive by default, so checking one format from code or by mouse clears the
    // one before it.
    exportGroup_ = new QButtonGroup(this);
    for (QRadioButton* r : {RBexportExcel, RBexportHTML, RBexportCAMT, RBexportMT940, RBexportOFX})
        exportGroup_->addButton(r);

    // Keyboard order follows the order of creation, not the position on screen. The 11 controls
    // are chained in 10 pairs, which is why the loop starts at 1 and links each control to the one
    // before it.
    QWidget* order[] = {PBopen, PBexport,     RBexportExcel, RBexportCAMT, BBtaal,       PBdeleteDB,
                        PBswap, RBexportHTML, BevelBfilter,  RBexportOFX,  RBexportMT940};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(PBopen, &QPushButton::clicked, this, &Hoofdscherm::PBopen_Action);
    connect(PBexport, &QPushButton::clicked, this, &Hoofdscherm::PBexport_Action);
    connect(BBtaal, &QToolButton::clicked, this, &Hoofdscherm::BBtaal_Action);
    connect(PBdeleteDB, &QPushButton::clicked, this, &Hoofdscherm::PBdeleteDB_Action);
    connect(PBswap, &QPushButton::clicked, this, &Hoofdscherm::PBswap_Action);
    connect(BevelBfilter, &QToolButton::clicked, this, &Hoofdscherm::BevelBfilter_Action);
    connect(TimerUpdate, &QTimer::timeout, this, &Hoofdscherm::TimerUpdate_Action);

    // Fixed size: the content area is 740 by 516 below the menu bar.
    setFixedSize(kWidth, kHeight + menuBar()->sizeHint().height());
}

// Excel is not tested but is what remains when none of the other four is checked, so the result is
// a known code in every case.
QString Hoofdscherm::selectedExportCode() const
{
    if (RBexportHTML->isChecked())
        return QString::fromLatin1(formats::kHtml);
    if (RBexportCAMT->isChecked())
        return QString::fromLatin1(formats::kCamt053);
    if (RBexportMT940->isChecked())
        return QString::fromLatin1(formats::kMt940);
    if (RBexportOFX->isChecked())
        return QString::fromLatin1(formats::kOfx);
    return QString::fromLatin1(formats::kExcel);
}

// Menu item accessors: every lookup goes by name through the window's menu bar.
#define QM_MENU(name) \
    QMenu* Hoofdscherm::name() const { return static_cast<MainMenuBar*>(menuBar())->menu(QStringLiteral(#name)); }
// The accessor's own name becomes the lookup string, so the name here and the object name given in
// MainMenuBar have to change together. The cast relies on Layout having installed a MainMenuBar.
#define QM_ITEM(name) \
    QAction* Hoofdscherm::name() const { return static_cast<MainMenuBar*>(menuBar())->item(QStringLiteral(#name)); }
QM_MENU(MIinfo)
QM_ITEM(MIinfoshow)
QM_MENU(MIinstellingen)
QM_ITEM(MIstreep7)
QM_MENU(MIsoortCAMT)
QM_ITEM(MICAMT053B03)
QM_ITEM(MICAMT053B02)
QM_ITEM(MICAMT053B01)
QM_MENU(MIanalyse)
QM_ITEM(MIGrapBijAf)
QM_ITEM(MIGrapverloop)
QM_ITEM(MIstreep2)
QM_ITEM(MIdoubleUseIBAN)
QM_ITEM(MIdayofweek)
QM_ITEM(MIbenfordLaw)
QM_ITEM(MIstreep3)
QM_ITEM(MIsaldoRek)
QM_ITEM(MItransPerPartyIBAN)
QM_ITEM(MItoonTransactiesDetails)
QM_ITEM(MIstreep1)
QM_ITEM(MIsmartfilter)
QM_ITEM(MIinfoBANKfile)
QM_MENU(FileMenu)
QM_ITEM(FileQuit)
QM_ITEM(UntitledSeparator)
QM_ITEM(MimportDatabase)
QM_ITEM(MexportDatabase)
#undef QM_MENU
#undef QM_ITEM

void Hoofdscherm::AddMenuHandlers(Hoofdscherm* target)
{
    // Runs in two passes: first the named items are disabled and connected, then
    // registerMenuHandler enables those that get a handler. Reversing them would leave bound items
    // disabled.
    auto* bar = static_cast<MainMenuBar*>(menuBar());
    // An item acts only through a handler bound to its name; until then it is
    // shown disabled, as automatic enabling would show it.
    for (QAction* a : bar->findChildren<QAction*>()) {
        // Separators and the actions that open a submenu have nothing to run, and an unnamed
        // action could not be looked up in menuHandlers_.
        if (a->objectName().isEmpty() || a->isSeparator() || a->menu())
            continue;
        a->setEnabled(false);
        // The connection carries the item's name, not a handler. The handler is looked up at the
        // moment of the click, so one registered or replaced later works without connecting again.
        connect(a, &QAction::triggered, this, [this, name = a->objectName()] { chooseMenuItem(name); });
    }
    // The handlers capture a raw pointer to target, and target keeps them in its own table, so
    // they go when it does.
    target->registerMenuHandler(QStringLiteral("MIinfoshow"), [target] { return target->_MIinfoshow_Action(); });
    AddAnalysisMenuHandlers(target);
    // The filter and chart items are bound by their own windows' code.
    target->registerMenuHandler(QStringLiteral("MexportDatabase"),
                                [target] { return target->_MexportDatabase_Action(); });
    target->registerMenuHandler(QStringLiteral("MimportDatabase"),
                                [target] { return target->_MimportDatabase_Action(); });
    target->registerMenuHandler(QStringLiteral("FileQuit"), [target] { return target->_FileQuit_Action(); });
    target->registerMenuHandler(QStringLiteral("MICAMT053B01"), [target] { return target->_MICAMT053B01_Action(); });
    target->registerMenuHandler(QStringLiteral("MICAMT053B02"), [target] { return target->_MICAMT053B02_Action(); });
    target->registerMenuHandler(QStringLiteral("MICAMT053B03"), [target] { return target->_MICAMT053B03_Action(); });
    target->registerMenuHandler(QStringLiteral("MIGrapverloop"), [target] { return target->_MIGrapverloop_Action(); });
    target->registerMenuHandler(QStringLiteral("MIGrapBijAf"), [target] { return target->_MIGrapBijAf_Action(); });
}

// A second handler for the same name replaces the first. A name that the menu bar does not have is
// still stored and can be run through chooseMenuItem; there is just no item to enable.
void Hoofdscherm::registerMenuHandler(const QString& item, std::function<bool()> handler)
{
    menuHandlers_.insert(item, std::move(handler));
    if (QAction* a = static_cast<MainMenuBar*>(menuBar())->item(item))
        a->setEnabled(true);
}

// False can mean three things: no handler is bound, the handler itself returned false, or it
// threw. Exceptions stop here because this is called from a Qt signal, and Qt does not support
// exceptions passing through its event handling.
bool Hoofdscherm::chooseMenuItem(const QString& item)
{
    const auto it = menuHandlers_.constFind(item);
    if (it == menuHandlers_.constEnd())
        return false;
    try {
        // The first pair of parentheses belongs to value(), the second calls the function it
        // returns.
        return it.value()();
    } catch (const std::exception& e) {
        qWarning("menu item %s: %s", qPrintable(item), e.what());
    } catch (...) {
        qWarning("menu item %s failed", qPrintable(item));
    }
    return false;
}

void Hoofdscherm::setLanguageFlag(const QString& code)
{
    const QString flag = flagFor(code);
    if (!flag.isEmpty())
        BBtaal->setIcon(pictures::get(flag));
}

// Sets the dialect in memory and ticks its item, without storing it: 2 gives the name
// MICAMT053B02. setChecked does not emit triggered, so the item's handler does not run. Other
// ticks are not cleared, which suits the start-up, when none is set yet.
void Hoofdscherm::selectDialect(int dialect)
{
    DECLenFUNCT::iBankSELECTED = dialect;
    if (QAction* item = static_cast<MainMenuBar*>(menuBar())->item(QStringLiteral("MICAMT053B0%1").arg(dialect)))
        item->setChecked(true);
}

// Without a readable settings database the program still speaks Dutch and
// exports in the ING dialect, rather than showing empty captions and writing
// with an unknown dialect.
void Hoofdscherm::fallBackWithoutSettings()
{
    // The language code is set before Taalkeuze, which takes no argument, and before the flag,
    // which is derived from it.
    DECLenFUNCT::sTaal = QStringLiteral("NL");
    DECLenFUNCT::Taalkeuze();
    setLanguageFlag(DECLenFUNCT::sTaal);
    selectDialect(1);
}

// The steps build on each other: folder and paths come first, then the settings, then the language
// and the choices taken from them. The status line comes after the language, because it is
// composed from loaded texts.
void Hoofdscherm::Event_Open()
{
    // The program ends when its last window closes, which is why closeEvent also has to deal with
    // the about box.
    QApplication::setQuitOnLastWindowClosed(true);
    DECLenFUNCT::sProgvers = QString::fromLatin1(buildconfig::kProgramVersion);
    DECLenFUNCT::sALGkey = QString::fromUtf8(buildconfig::kSettingsKey);

    const QString folder = platform::appDataFolder();
    // mkpath also creates missing parent folders.
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    DECLenFUNCT::fappDATA = folder;
    // The settings file lies directly in the data folder, so fSWAPfolder, taken from the file's
    // path, is that same folder in absolute form.
    DECLenFUNCT::DBfolderALG = QDir(folder).filePath(QStringLiteral("main.sqlite"));
    DECLenFUNCT::fSWAPfolder = QFileInfo(DECLenFUNCT::DBfolderALG).absolutePath();
    platform::removeLeftovers(folder);

    const DECLenFUNCT::SettingsStart store = DECLenFUNCT::openSettingsStore();
    // The error text is shown only when the store could not be created. An error on an existing
    // store leads to the fallback below instead.
    if (!store.created)
        QMessageBox::warning(this, QString(), store.error);
    if (!store.setAside.isEmpty())
        platform::ui::dialogs().message(
            this, QStringLiteral("De instellingen konden niet worden gelezen. Het oude bestand is bewaard als "
                                 "\"%1\"; er zijn nieuwe instellingen begonnen.")
                      .arg(QDir::toNativeSeparators(store.setAside)));
    // A file the key does not open, or whose settings cannot be read: nothing is shown.
    const bool settingsRead = store.opened && store.error.isEmpty();
    // Both conditions are needed: a store may have opened and still report an error, and then its
    // values are not used.
    if (settingsRead) {
        // The stored value goes through validLanguage first, so a missing or odd entry is not used
        // directly as the language code.
        DECLenFUNCT::sTaal = texts::validLanguage(store.settings.value(QStringLiteral("Taal")));
        DECLenFUNCT::Taalkeuze();
        setLanguageFlag(DECLenFUNCT::sTaal);

        // Read through the accessor: two rows of one tag give no answer.
        const QString lastExport = DECLenFUNCT::sGetALGEMEEN(QStringLiteral("LASTEXPORT"));
        // Pairs each stored export code with its button. A code that matches none leaves the Excel
        // button checked, as CreateControls set it.
        const std::pair<const char*, QRadioButton*> exports[] = {{formats::kCamt053, RBexportCAMT},
                                                                 {formats::kOfx, RBexportOFX},
                                                                 {formats::kMt940, RBexportMT940},
                                                                 {formats::kExcel, RBexportExcel},
                                                                 {formats::kHtml, RBexportHTML}};
        for (const auto& [code, rb] : exports)
            if (lastExport == QLatin1String(code))
                rb->setChecked(true);

        selectDialect(static_cast<int>(DECLenFUNCT::storedBankDialect()));
    } else {
        fallBackWithoutSettings();
    }

    // Both flags are cleared before the thread starts. A finished flag left over from an earlier
    // window would make the timer act before the new check has an answer.
    DECLenFUNCT::bUpdate = false;
    DECLenFUNCT::bUpdateklaar = false;
    startUpdateCheck();
    updateFileOpen();
    setWindowTitle(QStringLiteral("Quillmark Analyser ") + DECLenFUNCT::sProgvers);
}

// ThreadUpdate is not reset after the check, so each window runs it at most once and further calls
// return at once.
void Hoofdscherm::startUpdateCheck()
{
    if (ThreadUpdate)
        return;
    ThreadUpdate = QThread::create([this] { ThreadUpdate_Run(); });
    ThreadUpdate->setObjectName(QStringLiteral("ThreadUpdate"));
    ThreadUpdate->start(QThread::NormalPriority);
    TimerUpdate->start();
}

// Runs on the worker thread, so it must not touch widgets; the result travels through the shared
// flags to TimerUpdate_Action. A check that throws counts as "up to date", so a failure does not
// bring up the update notice.
void Hoofdscherm::ThreadUpdate_Run()
{
    bool upToDate = true;
    try {
        upToDate = updateCheck()();
    } catch (...) {
        upToDate = true;
    }
    DECLenFUNCT::bUpdate.store(upToDate, std::memory_order_relaxed);
    // Announces bUpdate and sUpdate, both written before it.
    DECLenFUNCT::bUpdateklaar.store(true, std::memory_order_release);
}

// Runs on the window's own thread, where widgets may be used. The acquire load pairs with the
// release store in ThreadUpdate_Run, so once the finished flag is seen, bUpdate and sUpdate are
// visible too. That is why bUpdate itself can be read relaxed.
void Hoofdscherm::TimerUpdate_Action()
{
    if (!DECLenFUNCT::bUpdateklaar.load(std::memory_order_acquire))
        return;
    if (!DECLenFUNCT::bUpdate.load(std::memory_order_relaxed)) {
        Updatebeschikbaar* notice = Updatebeschikbaar::instance();
        notice->TAupdate->setPlainText(DECLenFUNCT::sUpdate.get());
        notice->show();
        notice->raise();
    }
    // Reached only when there is a result, so the notice comes up at most once for a check.
    TimerUpdate->stop();
}

// Called after start-up and after actions that can change the database or the language. Errors are
// logged and not passed on, so a database that cannot be read does not stop the window; whatever
// was set before the error stays.
void Hoofdscherm::updateFileOpen()
{
    try {
        if (!QFileInfo::exists(CAMTMT940::dataDatabasePath())) {
            // Before the texts are loaded the layout's caption stands in for text 104.
            const QString none = texts::tekst(104);
            LBcurrentFile->setText(none.isEmpty() ? QString::fromLatin1(kNoBankFile) : none);
            LBcurrentFile->setToolTip(QString());
            return;
        }
        // Comes before the reads below, so they see the database as this call leaves it.
        CAMTMT940::UPDATEbankDB();
        const QString iban = CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN"));
        const QString count = CAMTMT940::sGetBANKalgemeen(QStringLiteral("transactions"));
        const QFontMetrics metrics = LBcurrentFile->fontMetrics();
        QString line, shown;
        // One of the two values is enough for the full line. With accounts "A|B" and count "12" it
        // reads: text 150, then " IBAN: A|B (12)".
        if (!iban.isEmpty() || !count.isEmpty()) {
            // Many accounts do not fit the line: the list of accounts ends in an
            // ellipsis, never the count, and the tooltip holds the whole text.
            const QString before = texts::tekst(150) + QStringLiteral(" IBAN: ");
            const QString after = QStringLiteral(" (") + count + QStringLiteral(")");
            line = before + iban + after;
            // What the fixed parts leave for the accounts: if they take 200 of the 612 points, 412
            // remain. When they alone are too wide the result is negative, and max turns it into
            // 0.
            const int room = LBcurrentFile->width() - metrics.horizontalAdvance(before + after);
            shown = before + metrics.elidedText(iban, Qt::ElideRight, std::max(0, room)) + after;
        } else {
            line = texts::tekst(104).isEmpty() ? QString::fromLatin1(kNoBankFile) : texts::tekst(104);
            shown = metrics.elidedText(line, Qt::ElideRight, LBcurrentFile->width());
        }
        LBcurrentFile->setText(shown);
        // The accounts come from the files: shown as they are, never as markup.
        LBcurrentFile->setToolTip(shown == line ? QString() : Qt::convertFromPlainText(line, Qt::WhiteSpaceNoWrap));

        const QString accounts = CAMTMT940::sGetBANKalgemeen(QStringLiteral("IBAN"));
        // The list is emptied first, or each refresh would add the same accounts again. "A|B"
        // becomes the two entries "1|A" and "1|B". The test for empty is needed because splitting
        // an empty string yields one empty piece, which would add a bare "1|".
        DECLenFUNCT::sFILTERoptionsIBAN.clear();
        if (!accounts.isEmpty())
            for (const QString& piece : accounts.split(QLatin1Char('|')))
                DECLenFUNCT::sFILTERoptionsIBAN << QStringLiteral("1|") + piece;
        DECLenFUNCT::sStartDATE = CAMTMT940::sGetBANKalgemeen(QStringLiteral("StartDate"));
        DECLenFUNCT::sEndDATE = CAMTMT940::sGetBANKalgemeen(QStringLiteral("EndDate"));
        // The filter in force stays until the filter window is confirmed again; its
        // line says when it names accounts that this database does not hold.
        if (!DECLenFUNCT::filterAccounts().isEmpty())
            WindowFilter::showFilterLine(LBfilteractief);
    } catch (const std::exception& e) {
        qWarning("status line refresh: %s", e.what());
    } catch (...) {
        qWarning("status line refresh failed");
    }
}

// The status line is refreshed even when the import throws a std::exception, since the database
// may have changed before the failure.
void Hoofdscherm::PBopen_Action()
{
    try {
        DECLenFUNCT::OpenBank();
    } catch (const std::exception& e) {
        qWarning("import: %s", e.what());
    }
    updateFileOpen();
}

void Hoofdscherm::PBexport_Action()
{
    try {
        DECLenFUNCT::SaveBank();
    } catch (const std::exception& e) {
        qWarning("export: %s", e.what());
    }
}

// Steps through the languages in a ring: NL, EN, DE, FR and back to NL. A failure to store the
// choice is only logged, so the new language still applies to this session.
void Hoofdscherm::BBtaal_Action()
{
    static const char* const next[][2] = {{"NL", "EN"}, {"EN", "DE"}, {"DE", "FR"}, {"FR", "NL"}};
    for (const auto& step : next) {
        if (DECLenFUNCT::sTaal == QLatin1String(step[0])) {
            DECLenFUNCT::sTaal = QString::fromLatin1(step[1]);
            setLanguageFlag(DECLenFUNCT::sTaal);
            // Without this break the next row would match the value just set: NL would become EN,
            // then DE, then FR and end at NL again.
            break;
        }
    }
    try {
        DECLenFUNCT::SetALGEMEEN(QStringLiteral("Taal"), DECLenFUNCT::sTaal);
    } catch (const std::exception& e) {
        qWarning("storing the language: %s", e.what());
    }
    // Loads the texts before the refresh, so that the status line is composed in the new language.
    DECLenFUNCT::Taalkeuze();
    updateFileOpen();
}

// Does nothing when there is no database. Any answer other than OK, including closing the
// question, keeps the file.
void Hoofdscherm::PBdeleteDB_Action()
{
    const QString data = CAMTMT940::dataDatabasePath();
    if (!QFileInfo::exists(data))
        return;
    QMessageBox question(QMessageBox::Question, QString(),
                         QStringLiteral("Weet u zeker dat u de database wilt verwijderen ?"),
                         QMessageBox::Ok | QMessageBox::Cancel, this);
    if (question.exec() != QMessageBox::Ok)
        return;
    // The outcome is not checked here; updateFileOpen looks at the disk again, so the line keeps
    // showing the database if the file is still there.
    QFile::remove(data);
    updateFileOpen();
}

void Hoofdscherm::PBswap_Action()
{
    // The window may have put a saved copy in the place of data.sqlite.
    try {
        SWAPwindow::instance()->exec();
    } catch (const std::exception& e) {
        qWarning("saved databases window: %s", e.what());
    }
    // Runs after the window has closed, and also when it threw, because the file may have been
    // exchanged by then.
    updateFileOpen();
}

void Hoofdscherm::BevelBfilter_Action()
{
    // The window stores the filter and writes LBfilteractief itself.
    try {
        WindowFilter::instance()->exec();
    } catch (const std::exception& e) {
        qWarning("filter window: %s", e.what());
    }
}

bool Hoofdscherm::_MIinfoshow_Action()
{
    info* box = info::instance();
    box->show();
    box->raise();
    return true;
}

// The about box ignores the window system's close request and floats on its own: left
// open, it would keep the program running after the main window closed.
void Hoofdscherm::closeEvent(QCloseEvent* event)
{
    // Asks for an existing box only; instance() would create one just to close it.
    if (info* box = info::existing())
        box->OKknop_Action();
    QMainWindow::closeEvent(event);
}

// Ends the event loop directly with code 0, without sending the main window a close request, so
// closeEvent is not involved.
bool Hoofdscherm::_FileQuit_Action()
{
    QCoreApplication::exit(0);
    return true;
}

// The three dialect items are not in an exclusive group, so each handler sets all three ticks. A
// click on the item already ticked would otherwise clear it, because Qt toggles a checkable action
// before it emits triggered.
bool Hoofdscherm::_MICAMT053B01_Action()
{
    MICAMT053B01()->setChecked(true);
    MICAMT053B02()->setChecked(false);
    MICAMT053B03()->setChecked(false);
    // Set before the choice is stored, so the dialect holds for this session even if storing
    // throws; chooseMenuItem then logs the error.
    DECLenFUNCT::iBankSELECTED = 1;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("CAMT053EXPORT"), QStringLiteral("1"));
    return true;
}

bool Hoofdscherm::_MICAMT053B02_Action()
{
    MICAMT053B01()->setChecked(false);
    MICAMT053B02()->setChecked(true);
    MICAMT053B03()->setChecked(false);
    DECLenFUNCT::iBankSELECTED = 2;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("CAMT053EXPORT"), QStringLiteral("2"));
    return true;
}

bool Hoofdscherm::_MICAMT053B03_Action()
{
    MICAMT053B01()->setChecked(false);
    MICAMT053B02()->setChecked(false);
    MICAMT053B03()->setChecked(true);
    DECLenFUNCT::iBankSELECTED = 3;
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("CAMT053EXPORT"), QStringLiteral("3"));
    return true;
}

// The chart window gets its kind and title through shared variables, which must be set before
// showModal. This chart and the one in _MIGrapBijAf_Action differ only in the instruction, "1" or
// "3", and in the title text, 58 or 59.
bool Hoofdscherm::_MIGrapverloop_Action()
{
    DECLenFUNCT::sInstruct = QStringLiteral("1");
    DECLenFUNCT::sWindowName = DECLenFUNCT::sTeksten.value(58);
    BANKWindowGraphic::showModal(this, LBfilteractief->text());
    return true;
}

bool Hoofdscherm::_MIGrapBijAf_Action()
{
    DECLenFUNCT::sInstruct = QStringLiteral("3");
    DECLenFUNCT::sWindowName = DECLenFUNCT::sTeksten.value(59);
    BANKWindowGraphic::showModal(this, LBfilteractief->text());
    return true;
}
