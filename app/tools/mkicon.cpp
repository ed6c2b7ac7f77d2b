// Writes the program file's Windows icon, resources/windows/zk4update.ico,
// from the same drawing as the window's icon. Run it after the drawing
// changes (the desktop program's tests compare the file with the drawing):
//   build/app/tools/zk4_mkicon resources/windows/zk4update.ico
#include "ProgramIcon.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zk4_mkicon <file.ico>\n");
        return 64;
    }
    const QByteArray ico = ProgramIcon::WindowsIconFile();
    if (ico.isEmpty()) {
        std::fprintf(stderr, "zk4_mkicon: the icon's images could not be made\n");
        return 1;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size() || !file.commit()) {
        std::fprintf(stderr, "zk4_mkicon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
