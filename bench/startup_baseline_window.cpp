// The start-up benchmark's baseline: a Qt Quick program that shows one
// ApplicationWindow of the main window's size and style, with one line of
// text so that its first frame can be told from a cleared window, and
// nothing else. It runs until its window is closed.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

ApplicationWindow {
    width: 1050
    height: 560
    visible: true
    title: "Baseline"
    Universal.theme: Universal.Light
    Universal.accent: Universal.Cobalt
    font.family: "Segoe UI"
    font.pointSize: 9

    Label {
        anchors.centerIn: parent
        text: "Quellstar Oscillarium"
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
