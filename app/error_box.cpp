#include "app/error_box.h"

#include <QMessageBox>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "acquisition/error_text.h"
#include "app/app_title.h"

namespace {

QString hintFor(int osCode)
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

QMessageBox *makeDialog(const ErrorBox &box)
{
    auto *dialog = new QMessageBox(QMessageBox::Critical, box.caption, box.text, QMessageBox::Ok);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(box.details);
    return dialog;
}

QString detailsWithCount(const QString &details, int times)
{
    const QString count = QStringLiteral("This has happened %1 times.").arg(times);
    return details.isEmpty() ? count : details + QStringLiteral("\n\n") + count;
}

// A box that is on screen, and how often its error has happened since it opened.
struct OpenBox {
    QPointer<QMessageBox> dialog;
    QString details;
    int times;
};

// The boxes on screen by their text. A failure that repeats with every tick would otherwise
// pile up one box per tick, each to be clicked away, until memory runs out.
std::map<QString, OpenBox> &openBoxes()
{
    static std::map<QString, OpenBox> boxes;
    return boxes;
}

} // namespace

QString errorBoxText(const std::string &message)
{
    return QString::fromStdString(errorText(message));
}

ErrorBox makeErrorBox(const std::string &message, int osCode)
{
    ErrorBox box{applicationTitle(), errorBoxText(message), {}};
    if (osCode != 0) {
        box.details = QString::fromLocal8Bit(std::strerror(osCode)) + u'.';
        const QString hint = hintFor(osCode);
        if (!hint.isEmpty())
            box.details += u'\n' + hint;
    }
    return box;
}

void showErrorBox(const ErrorBox &box)
{
    std::map<QString, OpenBox> &boxes = openBoxes();
    if (auto found = boxes.find(box.text); found != boxes.end() && found->second.dialog &&
                                           found->second.dialog->isVisible()) {
        OpenBox &open = found->second;
        open.dialog->setInformativeText(detailsWithCount(open.details, ++open.times));
        return;
    }
    // Not exec(): a failure that repeats with every tick would otherwise stack one nested
    // event loop per tick until the stack runs out.
    QMessageBox *dialog = makeDialog(box);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    boxes.insert_or_assign(box.text, OpenBox{dialog, box.details, 1});
    QObject::connect(dialog, &QDialog::finished, [dialog, text = box.text] {
        std::map<QString, OpenBox> &open = openBoxes();
        if (auto found = open.find(text); found != open.end() && found->second.dialog == dialog)
            open.erase(found);
    });
    dialog->show();
}

void showErrorBoxAndWait(const ErrorBox &box)
{
    std::unique_ptr<QMessageBox> dialog(makeDialog(box));
    dialog->exec();
}
