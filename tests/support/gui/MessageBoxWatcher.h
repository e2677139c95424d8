#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers every message box that opens while it lives, as a user pressing OK would,
// and keeps what each one said.
class MessageBoxWatcher : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString title;
        QString text;
    };

    MessageBoxWatcher();
    const QList<Box>& boxes() const { return m_boxes; }
    QStringList texts() const;
    // Runs while each box is up, before it is answered: what the user does meanwhile, or a
    // look at the program as the box finds it.
    void whileUp(std::function<void()> action) { m_whileUp = std::move(action); }

private:
    void answer();

    QTimer m_timer;
    QList<Box> m_boxes;
    std::function<void()> m_whileUp;
};
