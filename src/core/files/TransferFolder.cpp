/*
 * Builds the transfer folder's path only; the folder is not created here.
 */
#include "files/TransferFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace kavrin::files {

QString transferFolderPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Prenosi"));
}

} // namespace kavrin::files
