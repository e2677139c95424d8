/*
 * Lists the files of one folder whose names match a wildcard mask, sorted, in a list widget.
 * setDirectory and setMask refill the list only when their value changes. Nothing is read until
 * the widget is first shown; after that, read does the work. enterFolder makes the folder the
 * process's current directory and throws if it cannot.
 */
#include "FileListBox.h"

#include "KavrinApplication.h"
#include "platform/FileSystem.h"
#include "text/Wildcard.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace {
constexpr int entryHeight = 13;
}

QString enterFolder(const QString& path)
{
    const QFileInfo info(path);
    // A path to an existing file enters the folder that holds it; any other path is taken as the
    // folder itself.
    const QString folder = info.exists() && !info.isDir() ? info.absolutePath() : path;
    if (!QDir::setCurrent(folder))
        throw std::runtime_error("File not found");
    return QDir::currentPath();
}

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
    , m_directory(QDir::currentPath())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setFrameShape(QFrame::Box);
}

void FileListBox::setDirectory(const QString& path)
{
    const QString entered = enterFolder(path);
    // Paths are compared ignoring case, so a path that differs only in case does not refill the
    // list.
    if (entered.compare(m_directory, Qt::CaseInsensitive) == 0)
        return;
    m_directory = entered;
    read();
}

void FileListBox::setMask(const QString& mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    read();
}

void FileListBox::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The first read happens here, and its error is shown rather than passed out of the show
    // event.
    kavrin::gui::toErrorDisplay([this] { read(); })();
}

void FileListBox::read()
{
    if (!m_shown)
        return;
    // The folder is entered again first, so a folder that can no longer be entered throws before
    // the list is cleared.
    enterFolder(m_directory);
    clear();

    const QFileInfoList files
        = QDir(m_directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList names;
    // Names are gathered pattern by pattern; hidden files, system files and folders are left out.
    for (const QString& pattern : kavrin::text::splitMask(m_mask)) {
        for (const QFileInfo& file : files) {
            if (!kavrin::platform::isHiddenOrSystem(file) && !file.isDir()
                && kavrin::text::matchesPattern(file.fileName(), pattern))
                names.append(file.fileName());
        }
    }
    QCollator order(QLocale(QLocale::Slovenian, QLocale::Slovenia));
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps names that compare equal in the order they were found.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return order(a, b); });
    for (const QString& name : names) {
        auto* entry = new QListWidgetItem(name, this);
        entry->setSizeHint(QSize(0, entryHeight));
    }
}
