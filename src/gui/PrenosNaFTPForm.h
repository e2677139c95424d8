#pragma once

#include "files/DownloadEvidence.h"
#include "files/RunDownloads.h"
#include "ftp/ConnectionProfile.h"
#include "ftp/FtpClient.h"
#include "store/Query.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class TPrenosNaFTP;
}

// The transfer window: one FTP connection for the work of one client, with its status
// text and progress bar. It frees itself after closing, but never while one of its own
// operations or a holder (the refresh run) still uses it. Given a parent, it is that
// window's own: above it, with no task bar button of its own.
class TPrenosNaFTP : public QWidget
{
    Q_OBJECT
public:
    // Keeps the window from being freed while it is in use; the window may still close.
    class Hold
    {
    public:
        explicit Hold(TPrenosNaFTP* window);
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        QPointer<TPrenosNaFTP> m_window;
    };

    // Marks a refresh run for as long as it lives: meanwhile the downloads of every transfer
    // window remember the remote name each local file came from, and none replaces such a
    // file with the bytes of another remote name. letterCase: how the transfer folder tells
    // names apart, which decides what one local file is.
    class Run
    {
    public:
        explicit Run(kavrin::platform::LetterCase letterCase);
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run();

    private:
        kavrin::files::RunDownloads m_downloads;
        kavrin::files::RunDownloads* m_outer;
    };

    explicit TPrenosNaFTP(kavrin::ftp::ConnectionProfile mainProfile = kavrin::ftp::ConnectionProfile::mainProfile(),
                          kavrin::ftp::ConnectionProfile secondProfile
                          = kavrin::ftp::ConnectionProfile::secondProfile(),
                          QWidget* parent = nullptr);
    ~TPrenosNaFTP() override;

    // The newest transfer window of the refresh run; empty once that window is freed.
    static QPointer<TPrenosNaFTP>& current();

    Hold hold() { return Hold(this); }
    // Closed: from here on nothing may use the window's list or connection.
    bool isReleased() const { return m_released; }

    bool VzpostaviPovezavo(const QString& folder);
    bool VzpostaviPovezavoMerilux(const QString& first, const QString& second, const QString& third);
    void PrekiniPovezavo();
    void ListaDatotekNaFtp(const QString& taxNumber);
    bool PotegniDatoteko(const QString& name, const QString& localFolder, const QString& remoteFolder);
    // What the last successful PotegniDatoteko() tells of its file; no evidence after a failed one.
    const kavrin::files::DownloadEvidence& lastDownload() const { return m_lastDownload; }
    bool SkopirajDatoteko(const QString& localPath, const QString& remoteFolder);
    void PreimenujDatoteko(const QString& name, const QString& remoteFolder);

    void AdvGlowButton1Click();
    void IdFTP1Work(kavrin::ftp::FtpClient::WorkMode mode, qint64 count);
    void FormCreate();

    // The server's own bytes for a name of the scratch list: those of the list's current
    // entry when it carries that name.
    QByteArray remoteName(const QString& name) const;

    kavrin::store::Query Fajli;
    kavrin::ftp::FtpClient IdFTP1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the listing said of one entry of the scratch list.
    struct RemoteEntry
    {
        QString name; // as the scratch list keeps it
        QByteArray remoteName; // the server's own bytes
        qint64 listedSize = -1; // from the entry's listing line, -1 when it gives none
        bool twin = false; // an entry of other bytes lands on the same local file
    };

    RemoteEntry entryFor(const QString& name) const;
    void markTwins();
    void FormClose();
    bool connectWith(const kavrin::ftp::ConnectionProfile& profile, const QList<QByteArray>& folders);
    void setProgressMaximum(qint64 maximum);
    void addHold() { ++m_holds; }
    void dropHold();

    std::unique_ptr<Ui::TPrenosNaFTP> ui;
    kavrin::ftp::ConnectionProfile m_mainProfile;
    kavrin::ftp::ConnectionProfile m_secondProfile;
    QHash<int, RemoteEntry> m_entries; // by row of the scratch list
    kavrin::files::DownloadEvidence m_lastDownload;
    int m_progressShift = 0; // the bar counts in int: large sizes are scaled down
    int m_holds = 0;
    bool m_released = false;
};
