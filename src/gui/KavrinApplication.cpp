#include "KavrinApplication.h"

#include "Looks.h"
#include "ftp/FtpError.h"
#include "store/StoreError.h"
#include "text/ErrorText.h"

#include <QMessageBox>
#include <QWidget>

namespace kavrin::gui {

namespace {

QString errorTypeName(const std::exception& error)
{
    if (dynamic_cast<const store::StoreError*>(&error))
        return QStringLiteral("StoreError");
    if (dynamic_cast<const ftp::FtpError*>(&error))
        return QStringLiteral("FtpError");
    return QStringLiteral("Error");
}

} // namespace

KavrinApplication::KavrinApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kavrin"));
    // The task bar takes the title from the desktop entry (and on Windows from the
    // executable's version resource). Qt's display name would instead be appended to every
    // window's caption, so it is left unset.
    setDesktopFileName(QStringLiteral("kavrin"));
    // The main window decides when the program ends: a transfer window left open must
    // not keep it alive, and closing the main window during a run must not end it early.
    setQuitOnLastWindowClosed(false);
    applyLooks(*this);
}

bool KavrinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(error);
        return false;
    }
}

void KavrinApplication::showError(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(title),
                    text::withFullStop(QString::fromUtf8(error.what())), QMessageBox::Ok);
    box.exec();
}

void KavrinApplication::showApplicationError(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    QStringLiteral("%1: %2").arg(errorTypeName(error), QString::fromUtf8(error.what())),
                    QMessageBox::Ok);
    box.exec();
}

void KavrinApplication::bringToFront(QWidget& mainWindow)
{
    QWidget* window = activeModalWidget() ? activeModalWidget() : &mainWindow;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

} // namespace kavrin::gui
