// form-geometry FORM.ui: the place of every control of a Qt Designer form, as shell variable
// assignments for the scripts that drive the window from outside (NAME_X, NAME_Y, NAME_W,
// NAME_H in the window's coordinates, a control inside a group box offset by the box's place),
// and the window's own place and size as FORM_X, FORM_Y, FORM_W and FORM_H. Read from the form
// the program is built from, so that a moved control moves the scripts' clicks with it.
#include <QFile>
#include <QRect>
#include <QXmlStreamReader>
#include <cstdio>
#include <vector>

namespace {

struct Frame {
    QString name;
    QPoint origin;  // of the widget's parent, in the window
    QRect geometry;
    bool placed = false;
};

QRect ReadRect(QXmlStreamReader &xml)
{
    QRect rect;
    while (xml.readNextStartElement()) {
        const QString field = xml.name().toString();
        const int value = xml.readElementText().toInt();
        if (field == "x")
            rect.moveLeft(value);
        else if (field == "y")
            rect.moveTop(value);
        else if (field == "width")
            rect.setWidth(value);
        else if (field == "height")
            rect.setHeight(value);
    }
    return rect;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: form-geometry FORM.ui\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "form-geometry: cannot read %s\n", argv[1]);
        return 1;
    }
    QXmlStreamReader xml(&file);
    std::vector<Frame> open;  // the widgets the reader is inside, outermost first
    bool inGeometry = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"widget") {
            QPoint origin;
            if (open.size() > 1)  // the window's own place on the screen does not count
                origin = open.back().origin + open.back().geometry.topLeft();
            open.push_back({xml.attributes().value("name").toString(), origin, {}, false});
        } else if (xml.isStartElement() && xml.name() == u"property") {
            inGeometry = !open.empty() && !open.back().placed && xml.attributes().value("name") == u"geometry";
        } else if (xml.isStartElement() && xml.name() == u"rect" && inGeometry) {
            Frame &frame = open.back();
            frame.geometry = ReadRect(xml);
            frame.placed = true;
            inGeometry = false;
            if (open.size() == 1) {
                std::printf("FORM_X=%d FORM_Y=%d FORM_W=%d FORM_H=%d\n", frame.geometry.x(), frame.geometry.y(),
                            frame.geometry.width(), frame.geometry.height());
                continue;
            }
            const QPoint at = frame.origin + frame.geometry.topLeft();
            const QByteArray name = frame.name.toLatin1();
            std::printf("%s_X=%d %s_Y=%d %s_W=%d %s_H=%d\n", name.constData(), at.x(), name.constData(), at.y(),
                        name.constData(), frame.geometry.width(), name.constData(), frame.geometry.height());
        } else if (xml.isEndElement() && xml.name() == u"widget") {
            open.pop_back();
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "form-geometry: %s: %s\n", argv[1], qPrintable(xml.errorString()));
        return 1;
    }
    return 0;
}
