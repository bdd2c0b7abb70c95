#include "app/error_box.h"

#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <memory>

#include "acquisition/error_text.h"
#include "app/app_title.h"

namespace {

QString Hint(int osCode)
{
    switch (osCode) {
    case EACCES:
    case EPERM:
        return QStringLiteral(
            "Your user account may not use this port. Serial ports usually belong to the "
            "group \"dialout\": add yourself with \"sudo adduser $USER dialout\", then log out "
            "and in again.");
    case EBUSY:
    case EWOULDBLOCK:
        return QStringLiteral(
            "Another program is holding the port. Close it, or pick another port.");
    default:
        return {};
    }
}

QMessageBox *MakeDialog(const ErrorBox &box)
{
    auto *dialog = new QMessageBox(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(box.details);
    return dialog;
}

} // namespace

QString ErrorBoxText(const std::string &message)
{
    return QString::fromStdString(ErrorText(message));
}

ErrorBox MakeErrorBox(const std::string &message, int osCode)
{
    ErrorBox box{ApplicationTitle(), ErrorBoxText(message), {}};
    if (osCode != 0) {
        box.details = QString::fromLocal8Bit(std::strerror(osCode)) + u'.';
        const QString hint = Hint(osCode);
        if (!hint.isEmpty())
            box.details += u'\n' + hint;
    }
    return box;
}

void ShowErrorBox(const ErrorBox &box)
{
    // Not exec(): a failure that repeats with every tick would otherwise stack one nested
    // event loop per tick until the stack runs out.
    QMessageBox *dialog = MakeDialog(box);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void ShowErrorBoxAndWait(const ErrorBox &box)
{
    std::unique_ptr<QMessageBox> dialog(MakeDialog(box));
    dialog->exec();
}
