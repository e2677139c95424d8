/*
 * Starts the program: marks it as running, claims the book of the start folder so only one copy
 * works on it, switches on OpenSSL when either connection profile uses TLS, then builds and shows
 * the main window and runs the event loop. A copy that cannot claim the book ends with 0. An error
 * in setup is shown and ends with 1.
 */
#include "KavrinApplication.h"
#include "KavrinOsnovaForm.h"
#include "ftp/ConnectionProfile.h"
#include "ftp/TlsBackend.h"
#include "platform/FolderKey.h"
#include "platform/RunningMark.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <memory>

int main(int argc, char** argv)
{
    using kavrin::ftp::ConnectionProfile;
    using kavrin::ftp::TlsPolicy;
    // First of all, so that setup finds even a copy that is still starting.
    const kavrin::platform::RunningMark running;
    kavrin::gui::KavrinApplication app(argc, argv);
    // One copy per book: the book lives in the start folder.
    kavrin::platform::SingleInstance book(QStringLiteral("Kavrin-") + kavrin::platform::folderKey(QDir::currentPath()));
    if (!book.claim())
        return 0;
    std::unique_ptr<TKavrinOsnova> window;
    try {
        if (ConnectionProfile::mainProfile().tls != TlsPolicy::Off
            || ConnectionProfile::secondProfile().tls != TlsPolicy::Off)
            kavrin::ftp::useOpenSsl();
        window = std::make_unique<TKavrinOsnova>();
    } catch (const std::exception& error) {
        kavrin::gui::KavrinApplication::showApplicationError(error);
        return 1;
    }
    // The lambda captures window by reference, which holds because window lives until main
    // returns, after app.exec() has ended.
    QObject::connect(&book, &kavrin::platform::SingleInstance::frontRequested, window.get(),
                     [&window] { kavrin::gui::KavrinApplication::bringToFront(*window); });
    window->showCentred();
    return app.exec();
}
