/*
 * Cuts the title out of the executable's path and caches it.
 */
#include "app/app_title.h"

#include <QCoreApplication>

QString applicationTitle(const QString &executablePath)
{
    QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

const QString &applicationTitle()
{
    // Needs the QCoreApplication first: an earlier call would keep an empty title for good.
    static const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    return title;
}
