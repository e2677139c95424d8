// Every text of the windows whole in the room its control gives it: the transfer window's
// status texts, the buttons' captions, the headings, tabs and column titles. Measured on what
// the controls really draw, with the metrics of the font they draw with, at the device pixel
// ratio the test runs at (CTest runs it at 96, 120 and 144 DPI), on Windows with Windows' own
// fonts.
#include "KavrinOsnovaForm.h"
#include "Looks.h"
#include "PrenosNaFTPForm.h"
#include "support/WorkingFolder.h"
#include "support/gui/DesktopTestMain.h"
#include "support/gui/DrawnTexts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <memory>

namespace {

enum class Window { Main, Transfer };
// What of a control draws the text: the control itself, the tab row of a page control, the
// column titles of a grid.
enum class Part { Control, Tabs, ColumnTitles };

} // namespace

Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Part)

class TestTextsFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void textIsWhole_data();
    void textIsWhole();

private:
    QWidget* drawer(Window window, const QString& name, Part part) const;

    std::unique_ptr<WorkingFolder> m_folder;
    std::unique_ptr<TKavrinOsnova> m_main;
    TPrenosNaFTP* m_transfer = nullptr;
};

void TestTextsFit::initTestCase()
{
    m_folder = std::make_unique<WorkingFolder>();
    kavrin::gui::applyLooks(*qApp);
    qInfo("device pixel ratio %g on %s", qApp->devicePixelRatio(), qPrintable(qApp->platformName()));
    m_main = std::make_unique<TKavrinOsnova>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // Owned by the main window, as the refresh run shows it.
    m_transfer = new TPrenosNaFTP(kavrin::ftp::ConnectionProfile::mainProfile(),
                                  kavrin::ftp::ConnectionProfile::secondProfile(), m_main.get());
    m_transfer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_transfer));
}

void TestTextsFit::cleanupTestCase()
{
    m_main.reset();
    m_folder.reset();
}

QWidget* TestTextsFit::drawer(Window window, const QString& name, Part part) const
{
    QWidget* root = window == Window::Main ? static_cast<QWidget*>(m_main.get()) : m_transfer;
    QWidget* control = root->findChild<QWidget*>(name);
    if (!control)
        return nullptr;
    switch (part) {
    case Part::Control:
        return control;
    case Part::Tabs:
        return static_cast<QTabWidget*>(control)->tabBar();
    case Part::ColumnTitles:
        return static_cast<QTableView*>(control)->horizontalHeader()->viewport();
    }
    return nullptr;
}

void TestTextsFit::textIsWhole_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Part>("part");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("set"); // the window puts the text into the label itself

    for (const char* status :
         { "Vzpostavljam povezavo...", "Kopiram podatke v računalo.", "Podatki skopirani na računalo!",
           "Kopiram podatke na strežnik.", "Podatki skopirani na strežnik!" })
        QTest::addRow("status %s", status)
            << Window::Transfer << "EllipsLabel19" << Part::Control << QString::fromUtf8(status) << true;
    QTest::newRow("work under way") << Window::Transfer << "EllipsLabel1" << Part::Control << "Obdelava v teku..."
                                    << false;
    QTest::newRow("transfer Zapri") << Window::Transfer << "AdvGlowButton1" << Part::Control << "Zapri" << false;
    QTest::newRow("transfer tab") << Window::Transfer << "AdvOfficePager1" << Part::Tabs << "FTP strežnik Velmira"
                                  << false;

    const std::pair<const char*, const char*> buttons[] = { { "AdvGlowButton1", "Dodaj" },
                                                            { "AdvGlowButton3", "Zbriši" },
                                                            { "AdvGlowButton15", "Shrani" },
                                                            { "AdvGlowButton11", "Osveži" },
                                                            { "AdvGlowButton2", "Zapri" } };
    for (const auto& [name, caption] : buttons)
        QTest::addRow("button %s", caption)
            << Window::Main << name << Part::Control << QString::fromUtf8(caption) << false;
    QTest::newRow("heading") << Window::Main << "Label1" << Part::Control << "Prenos datotek strank v računovodstvo"
                             << false;
    QTest::newRow("file list caption") << Window::Main << "EllipsLabel15" << Part::Control << "Datoteke stranke"
                                       << false;
    QTest::newRow("main tab") << Window::Main << "Klient" << Part::Tabs << "Stranke" << false;
    for (const char* title : { "Stranka", "Davčna", "Aktiven" })
        QTest::addRow("column %s", title)
            << Window::Main << "DBAdvGrid1" << Part::ColumnTitles << QString::fromUtf8(title) << false;
}

void TestTextsFit::textIsWhole()
{
    QFETCH(Window, window);
    QFETCH(QString, name);
    QFETCH(Part, part);
    QFETCH(QString, text);
    QFETCH(bool, set);

    QWidget* widget = drawer(window, name, part);
    QVERIFY2(widget, qPrintable(name));
    if (set)
        static_cast<QLabel*>(widget)->setText(text);
    const QList<DrawnText> drawn = drawnTexts(*widget, qApp->devicePixelRatio());
    QStringList seen;
    bool found = false;
    for (const DrawnText& line : drawn) {
        seen.append(line.text);
        if (line.text != text)
            continue;
        found = true;
        const QString cut = line.cutOff(*widget);
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
    QVERIFY2(found, qPrintable(QStringLiteral("drawn instead: ") + seen.join(QStringLiteral(" | "))));
}

KAVRIN_DESKTOP_TEST_MAIN(TestTextsFit)
#include "TestTextsFit.moc"
