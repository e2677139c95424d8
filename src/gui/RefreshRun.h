#pragma once

#include "ftp/ConnectionProfile.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace kavrin::files {
class RunDownloads;
}
namespace kavrin::store {
class Dataset;
}
class TPrenosNaFTP;

// The refresh run behind Osveži: for every active client of the client list a transfer window
// of its own, which fetches the client's waiting files into the transfer folder and deletes
// each from the server once it is here whole. One run at a time. Its steps, and what each
// failure does, are in RefreshRun.cpp.
class RefreshRun : public QObject
{
    Q_OBJECT
public:
    // clients: the list it walks. Its transfer windows connect with profile and are
    // windowOwner's own.
    RefreshRun(kavrin::store::Dataset& clients, kavrin::ftp::ConnectionProfile profile, QWidget& windowOwner);
    ~RefreshRun() override;

    // The whole run; returns when it has ended. Raises nothing: an error that ended it has
    // been shown by then. While a run is going (a click let through by one of its pumps), it
    // does nothing.
    void run();
    bool isGoing() const { return m_going; }

    // The transfer window of the newest active client, still there after the run when an
    // error left it open; empty once it has been freed.
    TPrenosNaFTP* currentWindow() const;

Q_SIGNALS:
    // When the run starts, and when it has ended, before an error that ended it is shown. The
    // handlers must not raise.
    void goingChanged(bool going);

private:
    void walkClients();
    void serveClient(const QString& taxNumber);
    void fetchFile(const QString& name);
    bool windowOpen() const;

    kavrin::store::Dataset& m_clients;
    kavrin::ftp::ConnectionProfile m_profile;
    QWidget& m_windowOwner;
    // What this run has written, and how its transfer folder tells names apart; shared with its
    // windows, one of which may outlive the run.
    std::shared_ptr<kavrin::files::RunDownloads> m_downloads;
    QPointer<TPrenosNaFTP> m_window;
    bool m_going = false;
};
