/*
 * The main window: a grid of the rows of the book table in the BAZA database, buttons that add,
 * delete, save and refresh those rows, and a file list for the current row. The constructor sets
 * up the fields, the grid model and the buttons. FormCreate then creates or alters the table,
 * prepares the transfer folder and fills the grid. Stranke supplies the grid's rows, while Ukaz
 * runs the single statements that save and delete. The refresh run m_run works over Stranke; while
 * it goes, the controls that could move its cursor are disabled, and a close waits until it ends.
 */
#include "KavrinOsnovaForm.h"

#include "ClientGridModel.h"
#include "KavrinApplication.h"
#include "Looks.h"
#include "files/TransferFolder.h"
#include "store/BookTable.h"
#include "store/Table.h"
#include "text/Blank.h"
#include "ui_KavrinOsnovaForm.h"

#include <QCloseEvent>
#include <QDir>
#include <QScreen>
#include <utility>

using namespace kavrin;
using store::FieldDef;
using store::FieldType;

TKavrinOsnova::TKavrinOsnova(ftp::ConnectionProfile profile, QWidget* parent)
    : QWidget(parent)
    , BAZA(QStringLiteral("BAZA"), store::LockProtocol { 15, 100 })
    , Stranke(QStringLiteral("BAZA"), this)
    , Ukaz(QStringLiteral("BAZA"), this)
    , ui(std::make_unique<Ui::TKavrinOsnova>())
    , m_run(Stranke, std::move(profile), *this)
{
    // The database is connected before FormCreate runs its statements on it.
    BAZA.setConnected(true);
    // These definitions shape the grid: the text sizes 13 and 20 cap the cell editors, and the
    // Boolean field becomes a check column.
    Stranke.setFieldDefs({
        FieldDef { QStringLiteral("davcna"), FieldType::Text, 13 },
        FieldDef { QStringLiteral("naziv"), FieldType::Text, 20 },
        FieldDef { QStringLiteral("aktiven"), FieldType::Boolean, 0 },
    });

    ui->setupUi(this);
    ui->Label1->raise();
    ui->Klient->tabBar()->setExpanding(false);
    for (QLabel* picture : { ui->AdvPicture1, ui->AdvPicture2 })
        picture->setPixmap(gui::logoPixmap(QSize(185, 53), devicePixelRatioF()));
    const std::pair<QToolButton*, const char*> buttons[] = { { ui->AdvGlowButton1, "dodaj" },
                                                             { ui->AdvGlowButton3, "zbrisi" },
                                                             { ui->AdvGlowButton15, "shrani" },
                                                             { ui->AdvGlowButton11, "osvezi" },
                                                             { ui->AdvGlowButton2, "zapri" } };
    for (const auto& [button, picture] : buttons) {
        button->setIcon(gui::pictureIcon(QLatin1String(picture)));
        button->setFocusPolicy(Qt::NoFocus); // a click leaves the grid's cell editor where it is
    }

    m_gridModel = new ClientGridModel(Stranke,
                                      { { QStringLiteral("naziv"), QStringLiteral("Stranka") },
                                        { QStringLiteral("davcna"), QStringLiteral("Davčna") },
                                        { QStringLiteral("aktiven"), QStringLiteral("Aktiven") } },
                                      this);
    ui->DBAdvGrid1->setClientModel(m_gridModel);

    // An error of the file list leaves the move that ran the handler, for its caller to end on.
    Stranke.setAfterScroll([this] { StrankeAfterScroll(); });
    connect(&m_run, &RefreshRun::goingChanged, this, &TKavrinOsnova::followRun);
    // Each click handler is wrapped so that its error goes to the error display.
    connect(ui->AdvGlowButton1, &QToolButton::clicked, this, gui::toErrorDisplay([this] { AdvGlowButton1Click(); }));
    connect(ui->AdvGlowButton3, &QToolButton::clicked, this, gui::toErrorDisplay([this] { AdvGlowButton3Click(); }));
    connect(ui->AdvGlowButton15, &QToolButton::clicked, this, gui::toErrorDisplay([this] { AdvGlowButton15Click(); }));
    connect(ui->AdvGlowButton11, &QToolButton::clicked, this, gui::toErrorDisplay([this] { AdvGlowButton11Click(); }));
    connect(ui->AdvGlowButton2, &QToolButton::clicked, this, gui::toErrorDisplay([this] { AdvGlowButton2Click(); }));

    // An error of FormCreate is shown and the window is still built, so it opens even when the
    // table or the folder could not be set up.
    try {
        FormCreate();
    } catch (const std::exception& error) {
        gui::KavrinApplication::showError(error);
    }
}

TKavrinOsnova::~TKavrinOsnova() = default;

void TKavrinOsnova::showCentred()
{
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    show();
}

void TKavrinOsnova::AdvGlowButton2Click()
{
    close();
}

void TKavrinOsnova::BazaBook()
{
    store::Table table(BAZA.name(), QStringLiteral("Book.dat"));
    BAZA.setConnected(false);
    BAZA.setConnected(true);

    store::defineBookTable(table);
    // A missing table is created first, so alterTable runs on an existing table.
    if (!table.exists())
        table.createTable();
    table.alterTable();
}

void TKavrinOsnova::AdvGlowButton1Click()
{
    // Any value still in a cell editor is committed before the new row is appended.
    ui->DBAdvGrid1->takeOverEdit();
    Stranke.append();
    Stranke.setFieldBool(QStringLiteral("aktiven"), true);
    // Posted at once, so the new row is stored with aktiven set to true.
    Stranke.post();
}

void TKavrinOsnova::AdvGlowButton15Click()
{
    // The typed value is committed first so that the statement saves it.
    ui->DBAdvGrid1->takeOverEdit();
    const auto bindCurrentRow = [this] {
        Ukaz.setParamText(0, Stranke.fieldText(QStringLiteral("naziv")));
        Ukaz.setParamBool(1, Stranke.fieldBool(QStringLiteral("aktiven")));
        Ukaz.setParamText(2, Stranke.fieldText(QStringLiteral("davcna")));
    };

    Ukaz.clearSql();
    // Asks whether a row with this davcna exists; the count chooses between insert and update.
    Ukaz.addLine(QStringLiteral("select * from book where davcna = :dv1"));
    Ukaz.setParamText(0, Stranke.fieldText(QStringLiteral("davcna")));
    Ukaz.setActive(true);
    // No matching row gives an insert; one or more give an update of every row with that davcna.
    if (Ukaz.recordCount() <= 0) {
        Ukaz.setActive(false);
        Ukaz.clearSql();
        Ukaz.addLine(QStringLiteral("insert into book"));
        Ukaz.addLine(QStringLiteral("(naziv, aktiven, davcna)"));
        Ukaz.addLine(QStringLiteral("values (:naz1, :akt, :dv1)"));
    } else {
        Ukaz.setActive(false);
        Ukaz.clearSql();
        Ukaz.addLine(QStringLiteral("update book"));
        Ukaz.addLine(QStringLiteral("set naziv = :naz1,"));
        Ukaz.addLine(QStringLiteral("    aktiven = :akt"));
        Ukaz.addLine(QStringLiteral("where davcna = :dv1"));
    }
    // Both statements use :naz1, :akt and :dv1 in that order, so the same binding by position
    // serves either one.
    bindCurrentRow();
    Ukaz.execSql();
}

void TKavrinOsnova::FormCreate()
{
    BazaBook();
    QDir().mkpath(files::transferFolderPath()); // a failure shows when the folder is entered
    // Entering the folder also makes it the process's current directory.
    ui->FileListBox1->setDirectory(files::transferFolderPath());
    NapolniTabelo();
}

void TKavrinOsnova::NapolniTabelo()
{
    Stranke.setActive(false);
    Stranke.clearSql();
    Stranke.addLine(QStringLiteral("select * from book order by naziv"));
    Stranke.setActive(true);
}

void TKavrinOsnova::AdvGlowButton3Click()
{
    ui->DBAdvGrid1->takeOverEdit();
    Ukaz.clearSql();
    Ukaz.addLine(QStringLiteral("delete from book"));
    Ukaz.addLine(QStringLiteral("where davcna = :dv1"));
    Ukaz.setParamText(0, Stranke.fieldText(QStringLiteral("davcna")));
    // The row is removed from the table by its davcna before it is removed from Stranke.
    Ukaz.execSql();
    Stranke.deleteRow();
}

void TKavrinOsnova::AdvGlowButton11Click()
{
    // A click while a run is going does nothing.
    if (m_run.isGoing())
        return;
    ui->DBAdvGrid1->takeOverEdit();
    // run returns only after the refresh has ended, which the close check below relies on.
    m_run.run();
    // Asked for during the run: now that it has ended, and its error has been read.
    if (m_closeRequested)
        close();
}

void TKavrinOsnova::StrankeAfterScroll()
{
    // With no rows, the file list keeps its previous mask.
    if (Stranke.isEmpty())
        return;
    const QString davcna = Stranke.fieldText(QStringLiteral("davcna"));
    // For example, a davcna of 12345678 gives the mask 12345678*.*, and an empty one gives *.err.
    ui->FileListBox1->setMask(davcna + (text::isBlank(davcna) ? QStringLiteral("*.err") : QStringLiteral("*.*")));
}

void TKavrinOsnova::followRun(bool going)
{
    // The run owns the client list's cursor: nothing may move it or change the book meanwhile.
    for (QWidget* control : { static_cast<QWidget*>(ui->DBAdvGrid1), static_cast<QWidget*>(ui->AdvGlowButton1),
                              static_cast<QWidget*>(ui->AdvGlowButton3), static_cast<QWidget*>(ui->AdvGlowButton15),
                              static_cast<QWidget*>(ui->AdvGlowButton11) })
        control->setEnabled(!going);
    // The file list is read again only when the run has ended.
    if (going)
        return;
    // The current client's files as the run has left them; a folder that cannot be entered
    // now is the run's own error, if any, and shown by it.
    try {
        ui->FileListBox1->read();
    } catch (const std::exception&) {
    }
}

void TKavrinOsnova::closeEvent(QCloseEvent* event)
{
    if (m_run.isGoing()) {
        // The run finishes first; the program ends when it has returned.
        m_closeRequested = true;
        // The close is ignored but remembered; AdvGlowButton11Click closes the window again once
        // the run returns.
        event->ignore();
        return;
    }
    event->accept();
    // The quit is queued so the close event finishes before the event loop ends; with
    // quitOnLastWindowClosed off, this is what ends the program.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TKavrinOsnova::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The frame strips run along the whole top and left edges; the page control fills the rest.
    ui->AdvPanel6->setGeometry(0, 0, width(), 8);
    // The left strip starts below the top strip. For example, at 600 by 400 it takes 8 by 392 at
    // (0, 8), and Klient gets 592 by 392 at (8, 8).
    ui->AdvPanel1->setGeometry(0, 8, 8, height() - 8);
    ui->Klient->setGeometry(8, 8, width() - 8, height() - 8);
}
