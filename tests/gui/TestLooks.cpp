/*
 * Checks the program's look in a running GUI: built pictures at 1x and 2x, the application icon,
 * the logo's scaling, the style sheet's effect on a window built with the object names it selects
 * by, the progress bar's colours, font substitution, caption widths, the real main and transfer
 * windows, and the error box's layout. initTestCase runs before the other slots: it moves the
 * working folder into a temporary directory and calls applyLooks once on qApp, and the slots after
 * it run on that same application. Pixel checks go through looksLike, which sorts a colour by
 * rough channel margins rather than exact values. WarningCatcher turns warnings printed during a
 * step into failures.
 */
#include "KavrinApplication.h"
#include "KavrinOsnovaForm.h"
#include "Looks.h"
#include "PrenosNaFTPForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

using namespace kavrin::gui;

namespace {

// Collects every warning while it lives, so a test can fail on what Qt only prints.
class WarningCatcher
{
public:
    // Clears the shared list before installing, so each catcher starts empty; the handler it
    // replaces is kept for the destructor.
    WarningCatcher()
    {
        s_caught.clear();
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    // Puts back the handler that was installed before this catcher, so messages after it reach
    // their usual output again.
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    QStringList caught() const { return s_caught; }

private:
    // Debug and info messages are dropped; warnings and worse are recorded. Nothing is passed on
    // to the previous handler, so a caught message is not printed.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_caught << message;
    }
    // Static because a Qt message handler is a plain function with no object; every live catcher
    // shares this one list, and a new catcher clears what an earlier one held.
    static inline QStringList s_caught;
    QtMessageHandler m_previous = nullptr;
};

enum class Colour { Transparent, Yellow, Green, Red, Blue, White };

// All opaque colours need alpha above 240, and the rest are margins between channels, so edge
// smoothing and scaling still pass. For example, (230, 180, 60) is Yellow: r > 180, g > 120, b =
// 60 < 180 − 60, and r ≥ g.
bool looksLike(QColor pixel, Colour colour)
{
    const int r = pixel.red(), g = pixel.green(), b = pixel.blue();
    switch (colour) {
    case Colour::Transparent:
        return pixel.alpha() < 16;
    case Colour::Yellow:
        return pixel.alpha() > 240 && r > 180 && g > 120 && b < g - 60 && r >= g;
    case Colour::Green:
        return pixel.alpha() > 240 && g > r + 40 && g > b + 40;
    case Colour::Red:
        return pixel.alpha() > 240 && r > g + 80 && r > b + 80;
    case Colour::Blue:
        return pixel.alpha() > 240 && b > r + 40 && b > 60;
    case Colour::White:
        return pixel.alpha() > 240 && r > 200 && g > 200 && b > 200;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// A picture as the build rendered it, at 1x or 2x, in the format a pixmap holds it.
QImage rendered(const QString& name, int scale)
{
    const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
    return QImage(QStringLiteral(":/pictures/%1%2.png").arg(name, suffix))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestLooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pictures_data();
    void pictures();
    void pictureIconsStaySharp_data();
    void pictureIconsStaySharp();
    void applicationIcon();
    void logoFitsItsBox();
    void styleSheetLoadsAndTakesEffect();
    void progressBarGreenAtEveryLevel_data();
    void progressBarGreenAtEveryLevel();
    void fontsResolveToMetricFamily_data();
    void fontsResolveToMetricFamily();
    void captionsFitTheirBoxes_data();
    void captionsFitTheirBoxes();
    void windows();
    void errorBoxGivesTextAndButtonRoom();

private:
    // Lives as long as the test object, so the folder made current in initTestCase stays for every
    // slot.
    QTemporaryDir m_workingFolder;
};

void TestLooks::initTestCase()
{
    QVERIFY(m_workingFolder.isValid());
    // The main window binds its database to the working folder: keep it out of the tree.
    QVERIFY(QDir::setCurrent(m_workingFolder.path()));
    // Any warning printed while applyLooks runs fails the whole run here, before the other slots
    // start.
    WarningCatcher catcher;
    applyLooks(*qApp);
    QVERIFY2(catcher.caught().isEmpty(), qPrintable(catcher.caught().join('\n')));
}

void TestLooks::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Colour>("colour");

    // Every button picture is 48 × 48 at 1x; the points below are given in those coordinates.
    const QSize button(48, 48);
    // Every button picture: transparent around the box, a yellow front face in the middle.
    for (const char* name : { "osvezi", "zapri", "shrani", "dodaj", "zbrisi" }) {
        // (1, 46) lies near the lower-left corner, outside the drawn box.
        QTest::addRow("%s corner", name) << name << button << QPoint(1, 46) << Colour::Transparent;
        QTest::addRow("%s box side", name) << name << button << QPoint(33, 27) << Colour::Yellow;
    }
    QTest::newRow("osvezi arrow upper left") << "osvezi" << button << QPoint(12, 5) << Colour::Green;
    QTest::newRow("zapri cross lower right") << "zapri" << button << QPoint(37, 37) << Colour::Red;
    QTest::newRow("dodaj plus") << "dodaj" << button << QPoint(37, 37) << Colour::Green;
    QTest::newRow("zbrisi cross") << "zbrisi" << button << QPoint(19, 34) << Colour::Red;
    QTest::newRow("shrani front") << "shrani" << button << QPoint(10, 38) << Colour::Yellow;
    QTest::newRow("shrani closed top") << "shrani" << button << QPoint(24, 17) << Colour::Yellow;

    const QSize logo(257, 74);
    QTest::newRow("logo ground") << "logo" << logo << QPoint(150, 68) << Colour::Blue;
    QTest::newRow("logo emblem") << "logo" << logo << QPoint(37, 14) << Colour::Blue;
    QTest::newRow("logo letter V") << "logo" << logo << QPoint(86, 30) << Colour::White;
}

void TestLooks::pictures()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QPoint, point);
    QFETCH(Colour, colour);

    // The same 1x point is checked on both renders, and the 2x file must be exactly twice the
    // size.
    for (int scale : { 1, 2 }) {
        const QImage image = rendered(name, scale);
        QCOMPARE(image.size(), size * scale);
        // The middle of the point's square of pixels at this scale.
        const QPoint at = point * scale + QPoint(scale / 2, scale / 2);
        const QColor pixel = image.pixelColor(at);
        QVERIFY2(looksLike(pixel, colour),
                 qPrintable(QStringLiteral("%1 at %2x (%3, %4) is %5, alpha %6")
                                .arg(name)
                                .arg(scale)
                                .arg(at.x())
                                .arg(at.y())
                                .arg(pixel.name())
                                .arg(pixel.alpha())));
    }
}

void TestLooks::pictureIconsStaySharp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("ratio");
    for (const char* name : { "osvezi", "zapri", "shrani", "dodaj", "zbrisi" })
        for (qreal ratio : { 1.0, 1.25, 1.5, 2.0 })
            QTest::addRow("%s at %g", name, ratio) << QString::fromLatin1(name) << ratio;
}

void TestLooks::pictureIconsStaySharp()
{
    QFETCH(QString, name);
    QFETCH(qreal, ratio);
    // 48 at ratio 1.25 gives 60, and at 1.5 gives 72.
    const int expected = qRound(48 * ratio);

    const QIcon icon = pictureIcon(name);
    QVERIFY(!icon.isNull());
    // Even at a fractional ratio, the pixmap must come out at exactly that many device pixels
    // while still reporting a 48 × 48 logical size.
    const QPixmap pixmap = icon.pixmap(QSize(48, 48), ratio);
    QCOMPARE(pixmap.size(), QSize(expected, expected));
    QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(48, 48));
    // The yellow box side from pictures_data, (33, 27), scaled to the pixmap: at ratio 1.5 it is
    // 72·33/48 = 49 and 72·27/48 = 40 by integer division.
    QVERIFY(looksLike(pixmap.toImage().pixelColor(expected * 33 / 48, expected * 27 / 48), Colour::Yellow));
    // At a whole ratio the render of that scale itself, not a 48 px picture stretched.
    if (ratio == 1.0 || ratio == 2.0)
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), rendered(name, int(ratio)));
}

void TestLooks::applicationIcon()
{
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    // Each listed size must be among the icon's sizes, and the file behind it must have exactly
    // that size and an alpha channel.
    for (int side : { 16, 32, 48, 128, 256 }) {
        QVERIFY2(icon.availableSizes().contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QImage image(QStringLiteral(":/icons/kavrin-%1.png").arg(side));
        QCOMPARE(image.size(), QSize(side, side));
        QVERIFY(image.hasAlphaChannel());
        // The emblem: a blue disc with a white mark, transparent around it.
        QVERIFY(looksLike(image.pixelColor(0, 0), Colour::Transparent));
        // The sample rows scale with the side: at 64 they are rows 12 and 42 of the centre column,
        // and at 16 they are rows 3 and 10.
        QVERIFY(looksLike(image.pixelColor(side / 2, side * 12 / 64), Colour::Blue));
        QVERIFY(looksLike(image.pixelColor(side / 2, side * 42 / 64), Colour::White));
    }
}

void TestLooks::logoFitsItsBox()
{
    for (qreal ratio : { 1.0, 1.5, 2.0 }) {
        const QPixmap logo = logoPixmap(QSize(185, 57), ratio);
        // Reduced in proportion: 257 × 74 into 185 wide gives 53 high.
        QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(185, 53));
        // Device pixels follow the ratio: at 1.5, 277.5 × 79.5 rounds to 278 × 80.
        QCOMPARE(logo.size(), (QSizeF(185, 53) * ratio).toSize());
        // Two rows above the foot, in the middle, lies the logo's ground, which pictures_data also
        // expects to be blue.
        QVERIFY(looksLike(logo.toImage().pixelColor(logo.width() / 2, logo.height() - 2), Colour::Blue));
    }
}

void TestLooks::styleSheetLoadsAndTakesEffect()
{
    const QString sheet = silverStyleSheet();
    QVERIFY(!sheet.isEmpty());
    // The application's sheet must be exactly this text, installed before this slot runs.
    QCOMPARE(qApp->styleSheet(), sheet);

    // A stand-in of the main window with the names the sheet selects by.
    WarningCatcher catcher;
    QWidget window;
    window.setObjectName(QStringLiteral("KavrinOsnova"));
    window.resize(650, 516);
    auto* strip = new QFrame(&window);
    strip->setObjectName(QStringLiteral("AdvPanel6"));
    strip->setGeometry(0, 0, 650, 8);
    auto* pager = new QTabWidget(&window);
    pager->setObjectName(QStringLiteral("Klient"));
    pager->setGeometry(8, 8, 642, 508);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AdvOfficePage3"));
    pager->addTab(page, QStringLiteral("Stranke"));
    auto* grid = new QTableView(page);
    grid->setObjectName(QStringLiteral("DBAdvGrid1"));
    grid->setGeometry(10, 16, 431, 367);
    // Three columns and no rows: the header shows cells while the viewport shows only its
    // background.
    QStandardItemModel model(0, 3);
    grid->setModel(&model);
    auto* button = new QToolButton(page);
    button->setObjectName(QStringLiteral("AdvGlowButton11"));
    button->setGeometry(272, 393, 81, 72);
    button->setText(QStringLiteral("Osveži"));
    button->setIcon(pictureIcon(QStringLiteral("osvezi")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Grabbed only after the window is exposed, so it has been polished with the sheet and laid
    // out.
    const QImage shot = window.grab().toImage();
    // Warnings printed while polishing and painting under the sheet fail the test.
    QVERIFY2(catcher.caught().isEmpty(), qPrintable(catcher.caught().join('\n')));

    // None of these values is set in the code above, so each must come from the sheet through the
    // object names given to the widgets.
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(button->iconSize(), QSize(48, 48));
    QCOMPARE(button->font().pixelSize(), 15);
    QVERIFY(button->font().bold());
    QCOMPARE(grid->font().pixelSize(), 21);
    QCOMPARE(pager->tabBar()->tabRect(0).size(), QSize(220, 35));

    // Strip: light blue-grey at the top, slate at the bottom.
    const QColor stripTop = shot.pixelColor(300, 0), stripBottom = shot.pixelColor(300, 7);
    // A gradient from top to bottom makes row 0 of the strip at least 40 lighter than row 7.
    QVERIFY2(stripTop.lightness() > stripBottom.lightness() + 40, qPrintable(stripTop.name() + stripBottom.name()));
    QVERIFY(stripBottom.blue() > stripBottom.red());
    // Page: near white at the top, light grey at the bottom.
    const QPoint pageOrigin = page->mapTo(&window, QPoint(0, 0));
    const QColor pageTop = shot.pixelColor(pageOrigin + QPoint(500, 2));
    const QColor pageBottom = shot.pixelColor(pageOrigin + QPoint(500, page->height() - 3));
    QVERIFY2(pageTop.lightness() > 245, qPrintable(pageTop.name()));
    QVERIFY2(pageBottom.lightness() < pageTop.lightness() - 15 && pageBottom.lightness() > 180,
             qPrintable(pageBottom.name()));
    // The grid's cells on grey 176, its header cells darker at their foot than at their head.
    const QPoint cells = grid->viewport()->mapTo(&window, QPoint(200, 200));
    QCOMPARE(shot.pixelColor(cells), QColor(176, 176, 176));
    QHeaderView* header = grid->horizontalHeader();
    const QPoint headerTop = header->mapTo(&window, QPoint(30, 2));
    const QPoint headerFoot = header->mapTo(&window, QPoint(30, header->height() - 3));
    // Measured 2 px inside the header's top and foot, so the header's own border is not sampled.
    QVERIFY(shot.pixelColor(headerTop).lightness() > shot.pixelColor(headerFoot).lightness() + 30);
}

void TestLooks::progressBarGreenAtEveryLevel_data()
{
    QTest::addColumn<int>("value");
    for (int value : { 5, 35, 70, 100 })
        QTest::addRow("%d %%", value) << value;
}

void TestLooks::progressBarGreenAtEveryLevel()
{
    QFETCH(int, value);
    QWidget window;
    window.setObjectName(QStringLiteral("PrenosNaFTP"));
    auto* bar = new QProgressBar(&window);
    bar->setObjectName(QStringLiteral("AdvProgressBar1"));
    bar->setGeometry(32, 88, 409, 41);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setValue(value);
    window.resize(481, 273);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage image = bar->grab().toImage();
    // Inside the fill, at its middle height; and the bar's border darker than its ground.
    const int fillEnd = (bar->width() - 4) * value / 100;
    const QColor fill = image.pixelColor(2 + fillEnd / 2, bar->height() / 2);
    QVERIFY2(looksLike(fill, Colour::Green), qPrintable(fill.name()));
    // Row 0 is the bar's top border, which must be dark.
    QVERIFY(image.pixelColor(bar->width() / 2, 0).lightness() < 150);
    if (value < 100) {
        // Six pixels from the right end lies beyond any fill below 100 %, so it must not look
        // green; at 100 % the fill reaches it, hence the skip.
        const QColor ground = image.pixelColor(bar->width() - 6, bar->height() / 2);
        QVERIFY2(!looksLike(ground, Colour::Green), qPrintable(ground.name()));
    }
}

void TestLooks::fontsResolveToMetricFamily_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("standIn");
    // One row per entry of fontStandIns: its family and the family expected in its place.
    for (const FontStandIn& font : fontStandIns)
        QTest::newRow(font.family) << QString::fromLatin1(font.family) << QString::fromLatin1(font.standIn);
}

void TestLooks::fontsResolveToMetricFamily()
{
    QFETCH(QString, family);
    QFETCH(QString, standIn);

    // Every row first requires that no font is left unresolved at all.
    QVERIFY2(unresolvedFonts().isEmpty(), qPrintable(unresolvedFonts().join(", ")));
    // An installed family is used as it is. Only when it is missing must QFont's own substitutes
    // name the expected family, with QFontInfo confirming it is the one chosen.
    const bool installed = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    if (!installed) {
        // Our own substitution, not an alias that the font configuration may or may not have.
        QVERIFY(QFont::substitutes(family).contains(standIn, Qt::CaseInsensitive));
        QCOMPARE(QFontInfo(QFont(family)).family(), standIn);
    }
    for (bool bold : { false, true }) {
        QFont font(family);
        font.setPixelSize(21);
        font.setBold(bold);
        const QFontMetrics metrics(font);
        // Both weights must carry the Slovenian capital and small č, š and ž at the grid's 21 px.
        for (char16_t letter : { u'Č', u'Š', u'Ž', u'č', u'š', u'ž' })
            QVERIFY2(metrics.inFont(QChar(letter)), qPrintable(QString(QChar(letter))));
    }
}

void TestLooks::captionsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("box");

    const QString serif = QStringLiteral("Times New Roman");
    // A wider fallback family would push these far past the widths the layout gives them;
    // the metric-compatible one keeps within a few pixels of them.
    QTest::newRow("heading") << serif << 21 << QStringLiteral("Prenos datotek strank v računovodstvo") << 349;
    QTest::newRow("file list caption") << serif << 16 << QStringLiteral("Datoteke stranke") << 118;
    QTest::newRow("status") << serif << 24 << QStringLiteral("Vzpostavljam povezavo...") << 252;
    QTest::newRow("work under way") << serif << 24 << QStringLiteral("Obdelava v teku...") << 184;
    QTest::newRow("button Osveži") << serif << 15 << QStringLiteral("Osveži") << 75;
    QTest::newRow("button Zbriši") << serif << 15 << QStringLiteral("Zbriši") << 75;
    QTest::newRow("grid column Davčna") << serif << 21 << QStringLiteral("Davčna") << 106;
    QTest::newRow("grid column Aktiven") << serif << 21 << QStringLiteral("Aktiven") << 75;
}

void TestLooks::captionsFitTheirBoxes()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(QString, text);
    QFETCH(int, box);

    QFont font(family);
    font.setPixelSize(pixels);
    // Bold for all rows but the two grid column captions, which start with "Da" and "Ak".
    font.setBold(!text.startsWith(QLatin1String("Da")) && !text.startsWith(QLatin1String("Ak")));
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // A 5 % allowance: the 349 px heading may take up to 366 px, since 349·105/100 = 366 by
    // integer division.
    QVERIFY2(width <= box * 105 / 100, qPrintable(QStringLiteral("%1 px for %2 px").arg(width).arg(box)));
}

void TestLooks::windows()
{
    // The real windows in the sheet's hands: their pictures and fonts as the user sees them.
    WarningCatcher catcher;
    TKavrinOsnova main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Owned by the main window, as the refresh run shows it.
    TPrenosNaFTP transfer(kavrin::ftp::ConnectionProfile::mainProfile(),
                          kavrin::ftp::ConnectionProfile::secondProfile(), &main);
    transfer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&transfer));
    // Saved before the checks below, so a failing look can be looked at.
    const QByteArray folder = qgetenv("KAVRIN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // At any ratio other than 1 the files get an "@<ratio>x" suffix, so shots from different
        // screens do not overwrite each other.
        const QString suffix = qFuzzyCompare(qApp->devicePixelRatio(), 1.0)
            ? QString()
            : QStringLiteral("@%1x").arg(qApp->devicePixelRatio());
        const QDir dir(QString::fromLocal8Bit(folder));
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        QVERIFY(main.grab().save(dir.filePath(QStringLiteral("kavrin-osnova%1.png").arg(suffix))));
        QVERIFY(transfer.grab().save(dir.filePath(QStringLiteral("prenos-na-ftp%1.png").arg(suffix))));
    }

    // Only messages that mention "parse" or "property" fail here; other warnings printed while
    // building the real windows are allowed.
    for (const QString& message : catcher.caught())
        QVERIFY2(!message.contains(QLatin1String("parse"), Qt::CaseInsensitive)
                     && !message.contains(QLatin1String("property"), Qt::CaseInsensitive),
                 qPrintable(message));

    for (const char* name :
         { "AdvGlowButton1", "AdvGlowButton3", "AdvGlowButton15", "AdvGlowButton11", "AdvGlowButton2" }) {
        auto* button = main.findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        // Both renders, so the picture stays sharp when the window moves to a high-DPI screen.
        QVERIFY2(button->icon().availableSizes() == QList<QSize>({ QSize(48, 48), QSize(96, 96) }), name);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(QFontInfo(button->font()).pixelSize(), 15);
        // 81 is the button width used in styleSheetLoadsAndTakesEffect.
        QVERIFY2(button->sizeHint().width() <= 81, name);
    }
    // The main window's look does not reach into the transfer window it owns.
    TPrenosNaFTP alone;
    // Built without a parent, so nothing of the main window can style it; the owned window's
    // AdvGlowButton1 must match it in every property compared below.
    alone.ensurePolished();
    const auto* ownedZapri = transfer.findChild<QToolButton*>(QStringLiteral("AdvGlowButton1"));
    const auto* aloneZapri = alone.findChild<QToolButton*>(QStringLiteral("AdvGlowButton1"));
    aloneZapri->ensurePolished();
    QCOMPARE(ownedZapri->font(), aloneZapri->font());
    QCOMPARE(ownedZapri->toolButtonStyle(), aloneZapri->toolButtonStyle());
    QCOMPARE(ownedZapri->iconSize(), aloneZapri->iconSize());
    QCOMPARE(ownedZapri->sizeHint(), aloneZapri->sizeHint());

    auto* heading = main.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(heading);
    QCOMPARE(QFontInfo(heading->font()).pixelSize(), 21);
    // The heading's preferred width must fit the width the form gives it, with no allowance.
    QVERIFY2(heading->sizeHint().width() <= heading->width(),
             qPrintable(QStringLiteral("%1 px for %2 px").arg(heading->sizeHint().width()).arg(heading->width())));
    for (const char* name : { "AdvPicture1", "AdvPicture2" }) {
        auto* picture = main.findChild<QLabel*>(QLatin1String(name));
        QVERIFY2(picture, name);
        // Each picture label must have been given a pixmap, not left empty.
        QVERIFY2(!picture->pixmap().isNull(), name);
    }
}

void TestLooks::errorBoxGivesTextAndButtonRoom()
{
    // Measured while the box is up, in the box's coordinates, against the room that a
    // system message box gives: margins of 16 and more, a one-line text centred on the
    // icon, and a 75 x 23 OK button well clear of both.
    QRect icon;
    QRect text;
    QRect ok;
    QTimer answer;
    // The timer polls while showError shows the box. On the first tick that finds a visible
    // message box, the lambda measures it and then accepts it, which lets showError return to the
    // checks below. Later ticks return early because no message box is modal any more.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Maps a rectangle from a child widget's coordinates into the box's.
        const auto placed = [box](const QWidget* widget, const QRect& rect) {
            return QRect(widget->mapTo(box, rect.topLeft()), rect.size());
        };
        const auto* iconLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        const auto* textLabel = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (iconLabel && textLabel) {
            // The icon is measured by its pixmap's logical size and the text by its rendered size,
            // not by the label geometries, which can be larger than what they show.
            icon = placed(
                iconLabel,
                QRect(iconLabel->contentsRect().topLeft(), iconLabel->pixmap().deviceIndependentSize().toSize()));
            text = placed(
                textLabel,
                QRect(textLabel->contentsRect().topLeft(), textLabel->fontMetrics().size(0, textLabel->text())));
        }
        // The OK button is measured even when a label was not found; the isEmpty check after
        // showError then fails the test.
        const QAbstractButton* button = box->button(QMessageBox::Ok);
        ok = placed(button->parentWidget(), button->geometry());
        box->accept();
    });
    answer.start(10);
    KavrinApplication::showError(std::runtime_error("Read timed out"));

    QVERIFY(!icon.isEmpty() && !text.isEmpty());
    const QString where = QStringLiteral("icon %1,%2 %3x%4, text %5,%6 %7x%8, OK %9,%10 %11x%12")
                              .arg(icon.x())
                              .arg(icon.y())
                              .arg(icon.width())
                              .arg(icon.height())
                              .arg(text.x())
                              .arg(text.y())
                              .arg(text.width())
                              .arg(text.height())
                              .arg(ok.x())
                              .arg(ok.y())
                              .arg(ok.width())
                              .arg(ok.height());
    QVERIFY2(icon.left() >= 16 && icon.top() >= 16, qPrintable(where));
    // The text's middle must be within 2 px of the icon's middle, as for one line set beside it.
    QVERIFY2(qAbs(text.center().y() - icon.center().y()) <= 2, qPrintable(where));
    QVERIFY2(text.left() - icon.right() >= 12, qPrintable(where));
    QVERIFY2(ok.width() >= 75 && ok.height() >= 23, qPrintable(where));
    // The gap from the lower of icon and text down to the button's top must be at least 16 px.
    QVERIFY2(ok.top() - std::max(icon.bottom(), text.bottom()) >= 16, qPrintable(where));
}

QTEST_MAIN(TestLooks)
#include "TestLooks.moc"
