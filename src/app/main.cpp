#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("Mivolk needs an X11 display: DISPLAY is not set.\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    return 0;
}
