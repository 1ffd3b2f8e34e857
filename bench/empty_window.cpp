// The peer of the window's start-up figure: the least a Qt Widgets program pays to map a window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Empty Qt window");
    window.resize(320, 200);
    window.show();
    return QApplication::exec();
}
