/*
 * Polls every 10 ms for a visible modal message box, records its title and text, runs the whileUp
 * action and then accepts the box. The timer starts in the constructor and keeps polling for as
 * long as the watcher lives.
 */
#include "support/gui/MessageBoxWatcher.h"

#include <QApplication>
#include <QMessageBox>

MessageBoxWatcher::MessageBoxWatcher()
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::answer);
    m_timer.start();
}

void MessageBoxWatcher::answer()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    m_boxes.append({ box->windowTitle(), box->text() });
    if (m_whileUp)
        m_whileUp();
    box->accept();
}

QStringList MessageBoxWatcher::texts() const
{
    QStringList texts;
    for (const Box& box : m_boxes)
        texts.append(box.text);
    return texts;
}
