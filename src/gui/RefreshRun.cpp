#include "RefreshRun.h"

#include "KavrinApplication.h"
#include "PrenosNaFTPForm.h"
#include "ShowPainted.h"
#include "files/LetterCaseProbe.h"
#include "files/ReplacingFile.h"
#include "files/RunDownloads.h"
#include "files/TransferFolder.h"
#include "store/Dataset.h"

#include <QCoreApplication>
#include <optional>
#include <stdexcept>

using namespace kavrin;

// The run, in order:
//   1. Clear what a killed run left half written; ask the transfer folder once whether it tells
//      letter case apart. Suspend the grid's updates from the client list.
//   2. Walk the client list from its first row; each move runs its after-scroll handler, so the
//      file list follows. For each active client: pump the events (which frees the previous
//      client's window), show a new transfer window, connect into "Kavrin", open the scratch
//      list, list the client's files, and for each of them download it and delete it on the
//      server once it arrived whole; then close the window.
//   3. Resume the grid's updates; the windows' controls come back. Only then an error that
//      ended the run goes to the error display.
//
// What each failure does, from the server's reply (or the file system's) to the user's screen:
//
// | Where it fails                                  | What follows                                   |
// |-------------------------------------------------|------------------------------------------------|
// | A file's step (fetchFile): the download fails   | The file stays on the server for a later run;  |
// |   (a refused RETR, a cut or short transfer, a   |   the run goes on with the client's next file. |
// |   local file that cannot be written) or its     |   No message.                                  |
// |   SIZE raises; no evidence that all of it       |                                                |
// |   arrived; the second SIZE finds it changed, or |                                                |
// |   raises; the DELE is refused, or raises.       |                                                |
// | Connecting (VzpostaviPovezavo gives false: no   | The window closes; the run goes on with the    |
// |   server, a refused login or folder).           |   next client. No message.                     |
// | The user's Zapri on the transfer window, inside | That operation is cut off and its error        |
// |   one of its operations.                        |   dropped; the run goes on with the next       |
// |                                                 |   client. No message.                          |
// | Anything else: opening the scratch list (the    | The run ends where it is: the client list's    |
// |   book), the listing (a refused LIST, a cut     |   cursor stays on that client; the grid's      |
// |   connection), a move of the client list whose  |   updates resume; the transfer window stays    |
// |   after-scroll handler raises (the file list's  |   open with its connection until the user      |
// |   folder cannot be entered).                    |   closes it; the error goes to the error       |
// |                                                 |   display, after all of that.                  |
//
// The rows in the code: fetchFile's catch; serveClient's test of VzpostaviPovezavo; windowOpen()
// after every operation of the window, and serveClient's catch; run's catch.

namespace {

// How long a new transfer window may take to reach the screen before its work starts anyway:
// far longer than a busy machine takes, short enough should a window never be drawn.
constexpr int showTimeoutMs = 5000;

// Lets every pending event through, and frees the windows closed since the last pump.
void pumpEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

RefreshRun::RefreshRun(store::Dataset& clients, ftp::ConnectionProfile profile, QWidget& windowOwner)
    : m_clients(clients)
    , m_profile(std::move(profile))
    , m_windowOwner(windowOwner)
{
}

RefreshRun::~RefreshRun() = default;

TPrenosNaFTP* RefreshRun::currentWindow() const
{
    return m_window;
}

void RefreshRun::run()
{
    if (m_going)
        return;
    m_going = true;
    Q_EMIT goingChanged(true);
    m_clients.disableControls();

    std::optional<std::runtime_error> ending;
    try {
        const QString folder = files::transferFolderPath();
        // Of no use: the files they were meant to hold are still on the server.
        files::ReplacingFile::removeLeftovers(folder);
        // Which names are one file is the folder's to say, not the system's.
        m_downloads = std::make_shared<files::RunDownloads>(files::probeLetterCase(folder));
        walkClients();
    } catch (const std::exception& error) {
        ending.emplace(error.what());
    }

    // Every way out of the walk comes here. The box of the error runs an event loop of its
    // own: by then nothing of the run may be held, and no run be marked as going.
    m_downloads.reset();
    m_clients.enableControls();
    m_going = false;
    Q_EMIT goingChanged(false);
    if (ending)
        gui::KavrinApplication::showError(*ending);
}

void RefreshRun::walkClients()
{
    m_clients.first();
    while (!m_clients.eof()) {
        if (m_clients.fieldBool(QStringLiteral("aktiven")))
            serveClient(m_clients.fieldText(QStringLiteral("davcna")));
        m_clients.next();
    }
}

void RefreshRun::serveClient(const QString& taxNumber)
{
    pumpEvents();
    m_window = new TPrenosNaFTP(m_profile, ftp::ConnectionProfile::secondProfile(), &m_windowOwner, m_downloads);
    // Drawn before the connection blocks the thread, not a blank frame until the first transfer.
    gui::showPainted(*m_window, showTimeoutMs);

    try {
        if (windowOpen() && m_window->VzpostaviPovezavo(QStringLiteral("Kavrin")) && windowOpen()) {
            m_window->Fajli.setActive(true);
            m_window->ListaDatotekNaFtp(taxNumber);
            m_window->Fajli.first();
            while (windowOpen() && !m_window->Fajli.eof()) {
                fetchFile(m_window->Fajli.fieldText(QStringLiteral("NAZIV1")));
                if (windowOpen())
                    m_window->Fajli.next();
            }
        }
    } catch (const std::exception&) {
        if (windowOpen())
            throw; // ends the run
        return; // the user closed the window in the middle of its work
    }
    if (windowOpen())
        m_window->close(); // freed at the next pump, its connection with it
}

void RefreshRun::fetchFile(const QString& name)
{
    try {
        if (m_window->PotegniDatoteko(name, files::transferFolderPath(), QString()) && windowOpen())
            m_window->removeIfArrivedWhole(name);
    } catch (const std::exception&) {
        // This file stays on the server for a later run.
    }
}

// The window's own operations pump events, and so does showing it: the user's Zapri may have
// closed it meanwhile, and from then on the run leaves it alone. The run needs no hold on it:
// a window is never freed inside one of its own operations, and one closed outside them goes
// only at a pump, after which m_window is empty.
bool RefreshRun::windowOpen() const
{
    return m_window && !m_window->isReleased();
}
