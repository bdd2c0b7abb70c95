#pragma once

#include <QString>

// The program's title, as error boxes show it: the executable's file name without
// its folder, cut before its first '.', every letter after the first in lower case.
// "/usr/bin/Meltrion" gives "Meltrion"; a copy stored as "MELTRION.bin" still reads "Meltrion".
QString applicationTitle(const QString &executablePath);

// The title of this process, made once from its own executable.
const QString &applicationTitle();
