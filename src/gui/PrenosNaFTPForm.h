#pragma once

#include "files/DownloadEvidence.h"
#include "files/RunDownloads.h"
#include "ftp/ConnectionProfile.h"
#include "ftp/FtpClient.h"
#include "store/Query.h"

#include <QHash>
#include <QWidget>
#include <memory>

namespace Ui {
class TPrenosNaFTP;
}

// The transfer window: one FTP connection for the work of one client, with its status
// text and progress bar. It frees itself after closing, but never inside one of its own
// operations: those pump events, so a Zapri may close it in the middle of one, and it is
// freed once that operation has returned. Given a parent, it is that window's own: above it,
// with no task bar button of its own.
class TPrenosNaFTP : public QWidget
{
    Q_OBJECT
public:
    // runDownloads: what the refresh run it works for has written, which its downloads consult
    // and add to; none outside a run.
    explicit TPrenosNaFTP(kavrin::ftp::ConnectionProfile mainProfile = kavrin::ftp::ConnectionProfile::mainProfile(),
                          kavrin::ftp::ConnectionProfile secondProfile
                          = kavrin::ftp::ConnectionProfile::secondProfile(),
                          QWidget* parent = nullptr, std::shared_ptr<kavrin::files::RunDownloads> runDownloads = {});
    ~TPrenosNaFTP() override;

    // Closed: from here on nothing may use the window's list or connection.
    bool isReleased() const { return m_released; }

    bool VzpostaviPovezavo(const QString& folder);
    bool VzpostaviPovezavoMerilux(const QString& first, const QString& second, const QString& third);
    void PrekiniPovezavo();
    void ListaDatotekNaFtp(const QString& taxNumber);
    bool PotegniDatoteko(const QString& name, const QString& localFolder, const QString& remoteFolder);
    // Deletes the file of the last successful PotegniDatoteko() from the server, but only with
    // evidence that all of it arrived, and only when a SIZE asked now still finds it as it
    // arrived: the maker may be writing it still, or have put out a new version since. False
    // when it stays; the errors of the SIZE and the DELE pass on.
    bool removeIfArrivedWhole(const QString& name);
    bool SkopirajDatoteko(const QString& localPath, const QString& remoteFolder);
    void PreimenujDatoteko(const QString& name, const QString& remoteFolder);

    void AdvGlowButton1Click();
    void IdFTP1Work(kavrin::ftp::FtpClient::WorkMode mode, qint64 count);
    void FormCreate();

    kavrin::store::Query Fajli;
    kavrin::ftp::FtpClient IdFTP1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Marks one of the window's own operations for as long as it runs.
    class Operation
    {
    public:
        explicit Operation(TPrenosNaFTP& window);
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        ~Operation();

    private:
        TPrenosNaFTP& m_window;
    };

    // What the listing said of one entry of the scratch list.
    struct RemoteEntry
    {
        QString name; // as the scratch list keeps it
        QByteArray remoteName; // the server's own bytes
        qint64 listedSize = -1; // from the entry's listing line, -1 when it gives none
        bool twin = false; // an entry of other bytes lands on the same local file
    };

    RemoteEntry entryFor(const QString& name) const;
    // The server's own bytes for a name of the scratch list: those of the list's current
    // entry when it carries that name.
    QByteArray remoteName(const QString& name) const;
    void markTwins();
    void FormClose();
    bool connectWith(const kavrin::ftp::ConnectionProfile& profile, const QList<QByteArray>& folders);
    void setProgressMaximum(qint64 maximum);
    kavrin::platform::LetterCase localLetterCase() const;
    void freeOnceClosedAndIdle();

    std::unique_ptr<Ui::TPrenosNaFTP> ui;
    kavrin::ftp::ConnectionProfile m_mainProfile;
    kavrin::ftp::ConnectionProfile m_secondProfile;
    QHash<int, RemoteEntry> m_entries; // by row of the scratch list
    kavrin::files::DownloadEvidence m_lastDownload; // no evidence after a failed download
    std::shared_ptr<kavrin::files::RunDownloads> m_runDownloads;
    int m_progressShift = 0; // the bar counts in int: large sizes are scaled down
    int m_operations = 0; // of its own, running
    bool m_released = false;
};
