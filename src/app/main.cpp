#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("Tolvane %s\n", TOLVANE_VERSION);
    return 0;
}
