// The transfer window as the refresh run shows it: drawn before its connection starts, and
// the main window's own, so with no task bar button of its own, above the main window only,
// and not taking the focus from the program the user works in. On Windows (and under Wine)
// the window system's own view of it; the offscreen platform elsewhere has no owners, no
// task bar and no focus between programs, and is asked only what Qt itself knows.
#include "KavrinOsnovaForm.h"
#include "PrenosNaFTPForm.h"
#include "support/gui/DesktopTestMain.h"
#include "support/gui/RefreshRunRig.h"

#include <QAbstractSocket>
#include <QHash>
#include <QSet>
#include <QWindow>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// What a transfer window was like at the moment its connection started.
struct AtConnect
{
    bool seen = false;
    bool painted = false;
    bool ownedByMain = false;
#ifdef Q_OS_WIN
    HWND self = nullptr;
    HWND owner = nullptr;
    LONG_PTR extendedStyle = 0;
    HWND foreground = nullptr;
#endif
};

// Follows each transfer window from its show to the start of its connection.
class TransferWindowWatch : public QObject
{
public:
    explicit TransferWindowWatch(QWidget& main)
        : m_main(main)
    {
        qApp->installEventFilter(this);
    }
    ~TransferWindowWatch() override { qApp->removeEventFilter(this); }

    const QList<AtConnect>& windows() const { return m_windows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<TPrenosNaFTP*>(watched);
        if (!window)
            return false;
        // A run shows each window once; a later one may have the address of one freed before.
        if (event->type() == QEvent::Show) {
            m_painted.insert(window, false);
            m_connected.remove(window);
            for (QAbstractSocket* socket : window->IdFTP1.findChildren<QAbstractSocket*>())
                connect(socket, &QAbstractSocket::stateChanged, this,
                        [this, window](QAbstractSocket::SocketState state) {
                            if (state == QAbstractSocket::ConnectingState)
                                connecting(window);
                        });
        } else if (event->type() == QEvent::Paint) {
            m_painted[window] = true;
        }
        return false;
    }

private:
    void connecting(TPrenosNaFTP* window)
    {
        if (m_connected.contains(window))
            return; // the data connections that follow
        m_connected.insert(window);
        AtConnect seen;
        seen.seen = true;
        seen.painted = m_painted.value(window);
        seen.ownedByMain = window->windowHandle() && window->windowHandle()->transientParent() == m_main.windowHandle();
#ifdef Q_OS_WIN
        const HWND handle = HWND(window->winId());
        seen.self = handle;
        seen.owner = GetWindow(handle, GW_OWNER);
        seen.extendedStyle = GetWindowLongPtrW(handle, GWL_EXSTYLE);
        seen.foreground = GetForegroundWindow();
#endif
        m_windows.append(seen);
    }

    QWidget& m_main;
    QHash<QObject*, bool> m_painted;
    QSet<QObject*> m_connected;
    QList<AtConnect> m_windows;
};

#ifdef Q_OS_WIN
// A window of "another program" that has the focus: a plain one of the system's, no Qt's.
class OtherProgramsWindow
{
public:
    OtherProgramsWindow()
        : m_window(CreateWindowExW(0, L"STATIC", L"Drug program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr))
    {
        if (m_window)
            SetForegroundWindow(m_window);
    }
    ~OtherProgramsWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    HWND handle() const { return m_window; }

private:
    HWND m_window;
};
#endif

} // namespace

class TestTransferWindowOnDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownAsTheRunShowsIt();
};

void TestTransferWindowOnDesktop::shownAsTheRunShowsIt()
{
    RefreshRunRig rig;
    QString error;
    QVERIFY2(rig.startServer({}, &error), qPrintable(error));
    QVERIFY(rig.startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                               { 0, QStringLiteral("22222222"), QStringLiteral("Bor"), true } },
                             5000));
#ifdef Q_OS_WIN
    const OtherProgramsWindow other;
    QVERIFY(other.handle());
    QTRY_COMPARE_WITH_TIMEOUT(GetForegroundWindow(), other.handle(), 60000); // Wine on a busy machine is slow to tell
#endif
    const TransferWindowWatch watch(rig.window());
    rig.clickOsvezi();

    QCOMPARE(watch.windows().size(), 2);
    for (const AtConnect& window : watch.windows()) {
        QVERIFY2(window.painted, "the window was still blank when its connection started");
        QVERIFY2(window.ownedByMain, "the window is no window of the main window's");
#ifdef Q_OS_WIN
        // Owned and no application window: no task bar button of its own.
        QCOMPARE(window.owner, HWND(rig.window().winId()));
        QVERIFY(!(window.extendedStyle & WS_EX_APPWINDOW));
        QVERIFY2(!(window.extendedStyle & WS_EX_TOPMOST), "the window stays above every other program's");
        // Whether the focus is back with the main window meanwhile is the window system's
        // business (Wine hands it on late); the transfer window must not have taken it.
        QVERIFY2(window.foreground != window.self, "the window took the focus from the other program");
#endif
    }
    QCOMPARE(rig.commands(QStringLiteral("^USER ")).size(), 2);
}

KAVRIN_DESKTOP_TEST_MAIN(TestTransferWindowOnDesktop)
#include "TestTransferWindowOnDesktop.moc"
