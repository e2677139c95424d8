#include "ShowPainted.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kavrin::gui {

namespace {

// Sees a window's first paint and ends the wait for it; the rest of that paint, and its way
// to the screen, still happen before the wait returns.
class PaintWatcher : public QObject
{
public:
    PaintWatcher(QWidget& window, QEventLoop& wait)
        : m_wait(wait)
    {
        window.installEventFilter(this);
    }

    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted = true;
            m_wait.quit();
        }
        return false;
    }

private:
    QEventLoop& m_wait;
    bool m_painted = false;
};

bool isOnScreen(const QWidget& widget)
{
    const QWindow* handle = widget.window()->windowHandle();
    return handle && handle->isExposed();
}

} // namespace

void showPainted(QWidget& window, int timeoutMs)
{
    QEventLoop wait;
    const PaintWatcher watcher(window, wait);
    window.show();
    if (watcher.painted() || (window.parentWidget() && !isOnScreen(*window.parentWidget())))
        return;
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace kavrin::gui
