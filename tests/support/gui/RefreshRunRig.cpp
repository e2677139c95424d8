/*
 * Sets up and tears down what a refresh test of the main window needs: a temporary server root
 * with the program folder, an FTP test server started on demand, a working folder with the client
 * book, and the window itself. Files reach the server either written straight into its folder or
 * sent through a fresh FtpClient session each time. Names sent that way are remembered and removed
 * again when the rig goes. startServer must come before startProgram, upload and remoteSize, since
 * they all read m_server's profile.
 */
#include "support/gui/RefreshRunRig.h"

#include "KavrinOsnovaForm.h"
#include "PrenosNaFTPForm.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpError.h"
#include "support/Files.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

namespace {

std::unique_ptr<kavrin::ftp::FtpClient> inProgramFolder(const kavrin::ftp::ConnectionProfile& profile)
{
    // Each call opens a new connection in binary mode inside Sorvanta/Kavrin; an FtpError from any
    // step reaches the caller.
    auto client = std::make_unique<kavrin::ftp::FtpClient>();
    client->setProfile(profile);
    client->connectToHost();
    client->setBinary();
    client->changeDir("Sorvanta");
    client->changeDir("Kavrin");
    return client;
}

} // namespace

RefreshRunRig::RefreshRunRig()
{
    // Both calls, so that either a folder or a plain file by that name is gone before the test.
    QDir(transferFolder()).removeRecursively();
    QFile::remove(transferFolder());
    FtpTestServer::makeProgramFolder(m_serverRoot.path());
}

RefreshRunRig::~RefreshRunRig()
{
    // The window goes first, then any transfer form left at top level; qobject_cast gives null for
    // other widgets, and deleting null does nothing.
    m_window.reset();
    for (QWidget* widget : QApplication::topLevelWidgets())
        delete qobject_cast<TPrenosNaFTP*>(widget);
    for (const QByteArray& name : std::as_const(m_uploaded)) {
        try {
            // Removed through the server while it still runs, before m_server is reset below.
            inProgramFolder(m_server->profile())->remove(name);
        } catch (const kavrin::ftp::FtpError&) {
            // the test took it away itself, or the server no longer answers
        }
    }
    m_server.reset();
    QDir(transferFolder()).removeRecursively();
    QFile::remove(transferFolder());
}

QString RefreshRunRig::transferFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Prenosi"));
}

bool RefreshRunRig::serve(const QString& name, const QByteArray& bytes)
{
    return writeFile(remote() + QLatin1Char('/') + name, bytes);
}

bool RefreshRunRig::upload(const QByteArray& name, const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    try {
        // The name goes to the server as raw bytes, and it is recorded only after the store
        // succeeds.
        inProgramFolder(m_server->profile())->store(source, name);
        m_uploaded.append(name);
        return true;
    } catch (const kavrin::ftp::FtpError& error) {
        qWarning("upload of %s: %s", name.constData(), qPrintable(error.text()));
        return false;
    }
}

qint64 RefreshRunRig::remoteSize(const QByteArray& name)
{
    try {
        return inProgramFolder(m_server->profile())->size(name);
    } catch (const kavrin::ftp::FtpError&) {
        // -1 for any failure, a missing file among them.
        return -1;
    }
}

bool RefreshRunRig::startServer(const QString& faults, QString* error, FtpTestServer::Tls tls)
{
    m_server = std::make_unique<FtpTestServer>(m_serverRoot.path());
    m_server->setFaults(faults);
    m_server->setTls(tls);
    return m_server->start(error);
}

bool RefreshRunRig::startProgram(const QList<BookRow>& clients, int replyTimeoutMs)
{
    {
        // The first window lives only in this scope, so the book exists before insertBookRows
        // writes rows into it directly, and it is gone before the second window opens.
        TKavrinOsnova first(m_server->profile(replyTimeoutMs)); // creates the book
    }
    QDir::setCurrent(m_folder.path());
    insertBookRows(m_folder.path(), clients);
    m_window = std::make_unique<TKavrinOsnova>(m_server->profile(replyTimeoutMs));
    m_window->show();
    // False when the window is not exposed within QTest's default wait.
    return QTest::qWaitForWindowExposed(m_window.get());
}

QStringList RefreshRunRig::commands(const QString& pattern) const
{
    return m_server->commands().filter(QRegularExpression(pattern));
}

void RefreshRunRig::clickOsvezi()
{
    QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("AdvGlowButton11")), Qt::LeftButton);
}
