/*
 * Opens a link with the desktop's handler, showing the wait cursor until the call returns.
 */
#include "app/MakerLinks.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>

void OpenLink(const QUrl& url)
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QDesktopServices::openUrl(url);
    QGuiApplication::restoreOverrideCursor();
}
