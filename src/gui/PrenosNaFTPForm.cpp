#include "PrenosNaFTPForm.h"

#include "files/ReplacingFile.h"
#include "ftp/ListingMatch.h"
#include "ftp/ListingSize.h"
#include "platform/FileSystem.h"
#include "text/Blank.h"
#include "text/Paths.h"
#include "text/SafeName.h"
#include "text/Windows1250.h"
#include "ui_PrenosNaFTPForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QSet>
#include <limits>

using namespace kavrin;

namespace {

// The part of a local path after its last separator, whole.
QString lastPathPart(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(slash + 1);
}

} // namespace

TPrenosNaFTP::Operation::Operation(TPrenosNaFTP& window)
    : m_window(window)
{
    ++m_window.m_operations;
}

TPrenosNaFTP::Operation::~Operation()
{
    --m_window.m_operations;
    m_window.freeOnceClosedAndIdle();
}

TPrenosNaFTP::TPrenosNaFTP(ftp::ConnectionProfile mainProfile, ftp::ConnectionProfile secondProfile, QWidget* parent,
                           std::shared_ptr<files::RunDownloads> runDownloads)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , Fajli(QStringLiteral("BAZA"), this)
    , ui(std::make_unique<Ui::TPrenosNaFTP>())
    , m_mainProfile(std::move(mainProfile))
    , m_secondProfile(std::move(secondProfile))
    , m_runDownloads(std::move(runDownloads))
{
    // Above its owner only, and shown without the focus: a run goes on while the user works
    // in another program, and each client's window must not pull the user back.
    setAttribute(Qt::WA_ShowWithoutActivating);
    ui->setupUi(this);
    setFixedSize(size());
    ui->AdvOfficePager1->tabBar()->setExpanding(false);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    Fajli.setFieldDefs({ store::FieldDef { QStringLiteral("NAZIV1"), store::FieldType::Text, 200, true } });
    Fajli.addLine(QStringLiteral("select cast(naziv as char(200)) as NAZIV1 FROM book"));
    Fajli.addLine(QStringLiteral("WHERE NAZIV = 'XXrt'"));

    connect(ui->AdvGlowButton1, &QToolButton::clicked, this, &TPrenosNaFTP::AdvGlowButton1Click);
    connect(&IdFTP1, &ftp::FtpClient::work, this, &TPrenosNaFTP::IdFTP1Work);
    FormCreate();
}

TPrenosNaFTP::~TPrenosNaFTP() = default;

// Freed at the next pass through the event loop, not inside the caller's frame: whoever
// closed it (the refresh run, a test) may still read its state until then.
void TPrenosNaFTP::freeOnceClosedAndIdle()
{
    if (m_released && m_operations == 0)
        deleteLater();
}

// How the run's transfer folder tells names apart; outside a run, what the platform's folders mostly do.
platform::LetterCase TPrenosNaFTP::localLetterCase() const
{
    return m_runDownloads ? m_runDownloads->letterCase() : platform::usualLetterCase();
}

void TPrenosNaFTP::FormCreate() { }

bool TPrenosNaFTP::connectWith(const ftp::ConnectionProfile& profile, const QList<QByteArray>& folders)
{
    const Operation running(*this);
    IdFTP1.setProfile(profile);
    try {
        IdFTP1.connectToHost();
    } catch (const std::exception&) {
        return false; // the client has closed the connection
    }
    if (!IdFTP1.isConnected())
        return false;
    try {
        IdFTP1.setBinary();
        for (const QByteArray& folder : folders)
            IdFTP1.changeDir(folder);
    } catch (const std::exception&) {
        return false; // still connected, standing in the last folder entered
    }
    return true;
}

bool TPrenosNaFTP::VzpostaviPovezavo(const QString& folder)
{
    QList<QByteArray> folders { QByteArrayLiteral("Sorvanta") };
    if (!text::isBlank(folder))
        folders.append(text::encodeRemoteName(folder));
    return connectWith(m_mainProfile, folders);
}

bool TPrenosNaFTP::VzpostaviPovezavoMerilux(const QString& first, const QString& second, const QString& third)
{
    return connectWith(
        m_secondProfile,
        { text::encodeRemoteName(first), text::encodeRemoteName(second), text::encodeRemoteName(third) });
}

void TPrenosNaFTP::PrekiniPovezavo()
{
    IdFTP1.disconnectFromHost();
}

void TPrenosNaFTP::ListaDatotekNaFtp(const QString& taxNumber)
{
    const Operation running(*this);
    ui->Edit1->setText(taxNumber);
    if (!IdFTP1.isConnected())
        return;

    QList<text::ListingLine> lines;
    for (const QByteArray& raw : IdFTP1.list())
        lines.append(text::decodeListingLine(raw));
    ftp::sortListing(lines);
    ui->FileListBox1->clear();
    for (const text::ListingLine& line : lines)
        ui->FileListBox1->addItem(line.text);

    for (const text::ListingLine& line : lines) {
        const auto match = ftp::matchListingLine(line.text, ui->Edit1->text());
        if (!match)
            continue;
        Fajli.append();
        Fajli.setFieldText(QStringLiteral("NAZIV1"), match->name);
        Fajli.post();
        // The list keeps the name without trailing spaces; the server gets the same characters.
        const QString stored = Fajli.fieldText(QStringLiteral("NAZIV1"));
        m_entries.insert(
            Fajli.currentRow(),
            { stored, text::encodePart(line, match->from, stored.size()), ftp::sizeFromListingLine(line.text) });
    }
    markTwins();
}

// Fetching one of two remote files that land on one local file is not enough: a later run
// would fetch the other over it, its original already gone from the server. So neither is
// fetched.
void TPrenosNaFTP::markTwins()
{
    const platform::LetterCase letterCase = localLetterCase();
    QHash<QString, QByteArray> firstRemoteName;
    QSet<QString> twins;
    for (const RemoteEntry& entry : std::as_const(m_entries)) {
        const QString key = platform::fileNameKey(entry.name, letterCase);
        const auto first = firstRemoteName.constFind(key);
        if (first == firstRemoteName.cend())
            firstRemoteName.insert(key, entry.remoteName);
        else if (*first != entry.remoteName)
            twins.insert(key);
    }
    for (RemoteEntry& entry : m_entries)
        entry.twin = twins.contains(platform::fileNameKey(entry.name, letterCase));
}

TPrenosNaFTP::RemoteEntry TPrenosNaFTP::entryFor(const QString& name) const
{
    if (Fajli.isActive()) {
        const auto entry = m_entries.constFind(Fajli.currentRow());
        if (entry != m_entries.cend() && entry->name == name)
            return *entry;
    }
    return { name, text::encodeRemoteName(name) };
}

QByteArray TPrenosNaFTP::remoteName(const QString& name) const
{
    return entryFor(name).remoteName;
}

bool TPrenosNaFTP::PotegniDatoteko(const QString& name, const QString& localFolder, const QString& remoteFolder)
{
    const Operation running(*this);
    m_lastDownload = {};
    const RemoteEntry entry = entryFor(name);
    const QString localPath = text::joinLocalPath(localFolder, name);
    const QByteArray remotePath = text::joinRemotePath(text::encodeRemoteName(remoteFolder), entry.remoteName);
    if (!IdFTP1.isConnected())
        return false;
    // A name that could lead out of the folder is never written, nor a local file that
    // another remote file also lands on: the files stay on the server.
    if (!text::isSafeLocalFileName(name) || entry.twin)
        return false;
    if (m_runDownloads && !m_runDownloads->mayWrite(localPath, entry.remoteName))
        return false;

    ui->EllipsLabel19->setText(QStringLiteral("Kopiram podatke v računalo."));
    files::DownloadEvidence evidence;
    evidence.reportedSize = IdFTP1.size(remotePath);
    evidence.listedSize = entry.listedSize;
    setProgressMaximum(evidence.reportedSize);
    ui->AdvProgressBar1->setValue(0);

    try {
        files::ReplacingFile local(localPath, localLetterCase());
        if (!local.open())
            return false;
        evidence.received = IdFTP1.retrieve(remotePath, local.device());
        evidence.endedWithCloseNotify = IdFTP1.lastDataEndedWithCloseNotify();
        const qint64 expected = evidence.expectedSize();
        if (expected >= 0 && evidence.received != expected)
            return false;
        if (!local.commit())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    if (m_runDownloads)
        m_runDownloads->wrote(localPath, entry.remoteName);
    m_lastDownload = evidence;
    ui->EllipsLabel19->setText(QStringLiteral("Podatki skopirani na računalo!"));
    return true;
}

bool TPrenosNaFTP::removeIfArrivedWhole(const QString& name)
{
    const Operation running(*this);
    if (!m_lastDownload.provesWhole())
        return false;
    const QByteArray remote = remoteName(name);
    if (!m_lastDownload.unchangedAt(IdFTP1.size(remote)))
        return false;
    IdFTP1.remove(remote);
    return true;
}

bool TPrenosNaFTP::SkopirajDatoteko(const QString& localPath, const QString& remoteFolder)
{
    const Operation running(*this);
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        throw std::runtime_error(local.errorString().toStdString());
    const qint64 size = local.size();
    local.close();

    const QByteArray remotePath
        = text::joinRemotePath(text::encodeRemoteName(remoteFolder), text::encodeRemoteName(lastPathPart(localPath)));
    ui->EllipsLabel19->setText(QStringLiteral("Kopiram podatke na strežnik."));
    setProgressMaximum(size);
    ui->AdvProgressBar1->setValue(0);

    bool stored = false;
    try {
        if (local.open(QIODevice::ReadOnly)) {
            IdFTP1.store(local, remotePath);
            stored = true;
        }
    } catch (const std::exception&) {
    }
    if (stored)
        ui->EllipsLabel19->setText(QStringLiteral("Podatki skopirani na strežnik!"));
    ui->EllipsLabel1->hide();
    return stored;
}

void TPrenosNaFTP::PreimenujDatoteko(const QString& name, const QString& remoteFolder)
{
    const Operation running(*this);
    const QByteArray folder = text::encodeRemoteName(remoteFolder);
    const QByteArray oldName = text::joinRemotePath(folder, remoteName(name));
    const QByteArray newName = text::joinRemotePath(folder, QByteArrayLiteral("Uvozeno-") + remoteName(name));
    if (!IdFTP1.isConnected())
        return;
    IdFTP1.rename(oldName, newName);
}

void TPrenosNaFTP::AdvGlowButton1Click()
{
    PrekiniPovezavo(); // also cuts off an operation that is waiting on the server
    close();
}

void TPrenosNaFTP::setProgressMaximum(qint64 maximum)
{
    m_progressShift = 0;
    while ((maximum >> m_progressShift) > std::numeric_limits<int>::max())
        ++m_progressShift;
    const int scaled = int(maximum >> m_progressShift);
    // A maximum below the minimum (no size known) must not fail.
    ui->AdvProgressBar1->setRange(0, std::max(scaled, 0));
}

void TPrenosNaFTP::IdFTP1Work(ftp::FtpClient::WorkMode, qint64 count)
{
    const qint64 scaled = count >> m_progressShift;
    ui->AdvProgressBar1->setValue(int(std::min<qint64>(scaled, ui->AdvProgressBar1->maximum())));
    QCoreApplication::processEvents();
}

void TPrenosNaFTP::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!m_released)
        FormClose();
}

void TPrenosNaFTP::FormClose()
{
    Fajli.close();
    m_entries.clear();
    m_released = true;
    freeOnceClosedAndIdle();
}
