#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// A display of the test's own on which it runs the real program and handles the program's
// windows through the window system, as a user would: finds a window by its caption,
// presses a key in it, clicks in it. On Linux a display of Xvfb, driven with xdotool; on
// Windows the desktop the test runs on, driven with window messages.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Empty when the session is running.
    const QString& unavailableReason() const { return m_unavailable; }

    // The environment for a program that shows its windows on this display.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // The captions of the windows on the screen.
    QStringList captions() const;
    // The ids of the windows on the screen with exactly this caption.
    QStringList windowsCaptioned(const QString& caption) const;
    // The window in front of the others: on Windows the foreground window, on the Linux
    // display the top of the stacking order (without a window manager the keyboard focus
    // follows only requests newer than its last change); empty if none.
    QString frontWindow() const;
    // Brings the window in front of the others, as a click on it would.
    bool bringToFront(const QString& window) const;
    // Waits until a window on the screen has exactly this caption, or until program has
    // ended or the time is up; the window's id, or an empty text.
    QString waitForWindow(const QString& caption, QProcess& program, int timeoutMs) const;
    // Gives the window the keyboard focus and presses the key ("Return").
    bool pressKey(const QString& window, const QString& key) const;
    // A left click at a point of the window, in its own coordinates.
    bool click(const QString& window, QPoint at) const;

private:
    struct Window
    {
        QString id;
        QString caption;
    };
    QList<Window> windows() const;
    // Runs xdotool with these arguments; its output, or nothing when it failed.
    std::optional<QByteArray> xdotool(const QStringList& arguments) const;

    QProcess m_server;
    QString m_display;
    QString m_unavailable;
};
