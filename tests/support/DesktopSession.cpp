/*
 * Implements DesktopSession twice, chosen at compile time. On Windows it uses the desktop the test
 * already runs on: it lists the visible top-level windows, names each by its handle in hex, and
 * posts input as window messages after bringing the target forward. Elsewhere the constructor
 * starts Xvfb on a free display. The environment method hands that display to programs, and every
 * query or action runs xdotool against it. captions, windowsCaptioned and waitForWindow work only
 * through windows(), so they behave alike on both.
 */
#include "support/DesktopSession.h"

#include <QDeadlineTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// Each xdotool run gets this long to finish, and as long again to die after a kill.
constexpr int toolTimeoutMs = 10000;

} // namespace
#endif

QStringList DesktopSession::captions() const
{
    QStringList captions;
    for (const Window& window : windows())
        captions.append(window.caption);
    return captions;
}

QStringList DesktopSession::windowsCaptioned(const QString& caption) const
{
    QStringList ids;
    for (const Window& window : windows()) {
        if (window.caption == caption)
            ids.append(window.id);
    }
    return ids;
}

QString DesktopSession::waitForWindow(const QString& caption, QProcess& program, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // The windows are checked before each wait, so a window already shown returns at once; each
    // round otherwise waits up to 100 ms for the program to end.
    while (!deadline.hasExpired()) {
        for (const Window& window : windows()) {
            if (window.caption == caption)
                return window.id;
        }
        // Waits a little, and learns meanwhile whether the program has ended.
        if (program.waitForFinished(100) || program.state() == QProcess::NotRunning)
            break;
    }
    // An empty id means the deadline passed or the program ended without such a window.
    return {};
}

#ifdef Q_OS_WIN

// Windows: the program's windows are on the test's own desktop, found and driven through
// the window messages that keyboard and mouse input would give them.
namespace {

HWND handle(const QString& window)
{
    // Ids are the handle printed in hex, as windows() and frontWindow() make them; this turns one
    // back into a handle.
    return reinterpret_cast<HWND>(window.toULongLong(nullptr, 16));
}

BOOL CALLBACK collectWindow(HWND window, LPARAM found)
{
    // Hidden windows are skipped; a window without a caption still appears, with an empty text,
    // since a length of 0 or less is clamped to 0.
    if (IsWindowVisible(window)) {
        wchar_t caption[512];
        const int length = GetWindowTextW(window, caption, int(std::size(caption)));
        reinterpret_cast<QList<std::pair<HWND, QString>>*>(found)->append(
            { window, QString::fromWCharArray(caption, std::max(length, 0)) });
    }
    // Returning TRUE lets EnumWindows go on through every top-level window.
    return TRUE;
}

} // namespace

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession() = default;

QProcessEnvironment DesktopSession::environment(QProcessEnvironment base) const
{
    // Only the platform is set; the program shows its windows on the test's own desktop, so no
    // display needs to be named.
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    return base;
}

QString DesktopSession::frontWindow() const
{
    const HWND window = GetForegroundWindow();
    return window ? QString::number(reinterpret_cast<quintptr>(window), 16) : QString();
}

bool DesktopSession::bringToFront(const QString& window) const
{
    return SetForegroundWindow(handle(window));
}

bool DesktopSession::pressKey(const QString& window, const QString& key) const
{
    // Only Return is supported; any other key is refused before anything is sent.
    if (key != QLatin1String("Return"))
        return false;
    const HWND target = handle(window);
    SetForegroundWindow(target);
    // The lParam holds a repeat count of 1 in its low bits and the scan code from bit 16; the
    // key-up also sets bits 30 and 31, the key having been down and now being released.
    const LPARAM scanCode = LPARAM(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
    return PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1 | scanCode)
        && PostMessageW(target, WM_KEYUP, VK_RETURN, 1 | scanCode | (LPARAM(3) << 30));
}

bool DesktopSession::click(const QString& window, QPoint at) const
{
    const HWND target = handle(window);
    SetForegroundWindow(target);
    // Client coordinates are packed into one LPARAM; the move goes first so the window sees the
    // pointer there before the button, and the && stops at the first post that fails.
    const LPARAM point = MAKELPARAM(at.x(), at.y());
    return PostMessageW(target, WM_MOUSEMOVE, 0, point) && PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, point)
        && PostMessageW(target, WM_LBUTTONUP, 0, point);
}

QList<DesktopSession::Window> DesktopSession::windows() const
{
    QList<std::pair<HWND, QString>> found;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&found));
    QList<Window> windows;
    for (const auto& [window, caption] : found)
        windows.append({ QString::number(reinterpret_cast<quintptr>(window), 16), caption });
    return windows;
}

#else

DesktopSession::DesktopSession()
{
    // When the session cannot run, m_unavailable is set and m_display stays empty; xdotool then
    // refuses every call, so windows() is empty and every action returns false.
    if (QSysInfo::kernelType() != QLatin1String("linux")) {
        m_unavailable = QStringLiteral("the window system's tools (Xvfb, xdotool) run on Linux only");
        return;
    }
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // Both tools must be present: without xdotool no window could be found or driven.
    if (server.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        m_unavailable = QStringLiteral("Xvfb or xdotool is not installed");
        return;
    }
    // Xvfb picks a free display itself and writes its number to the descriptor given. Without
    // -noreset it starts afresh whenever its last client goes, and refuses clients meanwhile.
    m_server.start(server,
                   { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x1024x24"), QStringLiteral("-dpi"), QStringLiteral("96") });
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    // Output may arrive in pieces; reading stops at the first newline, after 15 seconds, or when
    // Xvfb has exited.
    while (!output.contains('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(int(deadline.remainingTime()));
        output += m_server.readAllStandardOutput();
    }
    bool ok = false;
    // For example, Xvfb writing "99\n" gives display 99 and m_display ":99"; when no number comes,
    // Xvfb's error output becomes the reason.
    const int display = output.trimmed().toInt(&ok);
    if (!ok || display < 0) {
        m_unavailable
            = QStringLiteral("Xvfb gave no display: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        return;
    }
    m_display = QStringLiteral(":%1").arg(display);
}

DesktopSession::~DesktopSession()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // terminate asks Xvfb to end; kill follows only if it has not gone within 5 seconds.
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QProcessEnvironment DesktopSession::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_display);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The program must reach only the Xvfb display: a Wayland session beside it is hidden, and
    // since Xvfb is started here without -auth, the session's XAUTHORITY is not passed on.
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("XAUTHORITY"));
    return base;
}

QString DesktopSession::frontWindow() const
{
    // xdotool lists the windows in their stacking order, the top one last.
    const QList<Window> shown = windows();
    // Empty only when no visible named window was found or xdotool failed.
    return shown.isEmpty() ? QString() : shown.last().id;
}

bool DesktopSession::bringToFront(const QString& window) const
{
    // windowraise only restacks the window; success means just that xdotool exited with code 0.
    return xdotool({ QStringLiteral("windowraise"), window }).has_value();
}

bool DesktopSession::pressKey(const QString& window, const QString& key) const
{
    // With --sync, windowfocus waits until the focus has moved before the key is sent in the same
    // xdotool run.
    return xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"), key })
        .has_value();
}

bool DesktopSession::click(const QString& window, QPoint at) const
{
    // The pointer moves relative to the window's origin and waits for the move, then button 1 is
    // pressed and released.
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("--sync"),
                     QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") })
        .has_value();
}

QList<DesktopSession::Window> DesktopSession::windows() const
{
    QList<Window> found;
    // Finding none is an error to xdotool; to us an empty screen.
    const std::optional<QByteArray> ids = xdotool(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".") });
    // The pattern "." needs at least one character, so windows with an empty name are never
    // listed.
    if (!ids)
        return found;
    // One id per line; blank pieces, such as the one after the last newline, are skipped.
    for (const QByteArray& id : ids->split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const QString windowId = QString::fromLatin1(id.trimmed());
        // A window whose name cannot be read, for example one that closed between the two calls,
        // is left out.
        if (const std::optional<QByteArray> name = xdotool({ QStringLiteral("getwindowname"), windowId })) {
            QByteArray caption = *name;
            // The trailing newline is dropped so captions compare exactly.
            if (caption.endsWith('\n'))
                caption.chop(1);
            found.append({ windowId, QString::fromUtf8(caption) });
        }
    }
    return found;
}

std::optional<QByteArray> DesktopSession::xdotool(const QStringList& arguments) const
{
    if (!m_unavailable.isEmpty())
        return std::nullopt;
    QProcess tool;
    // The tool gets the same environment as the program, so it talks to the Xvfb display.
    tool.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(toolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(toolTimeoutMs);
        return std::nullopt;
    }
    // A crash and a nonzero exit both count as failure; that is how a search that finds nothing
    // becomes nullopt.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

#endif
