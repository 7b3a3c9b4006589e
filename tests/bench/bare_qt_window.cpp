// bare_qt_window - the reference of bench_startup's whole-process measure:
// a program of its own that links Qt alone (so that its dynamic loader's
// work is a bare Qt program's), shows a QMainWindow with the menus
// described in the file named by its argument (see bare_window.h) and
// waits in Qt's event loop.
#include <QApplication>
#include <QMainWindow>

#include <fstream>
#include <sstream>
#include <string>

#include "bare_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string menus = "800 600\n";
    if (argc > 1) {
        std::ifstream f(argv[1]);
        std::stringstream text;
        text << f.rdbuf();
        if (!text.str().empty()) menus = text.str();
    }
    QMainWindow win;
    int w = 800, h = 600;
    bench::BareWindowMenus(&win, menus, &w, &h);
    win.resize(w, h);
    win.show();
    return app.exec();
}
