// The build without a window: Qt Core and Network only, for servers and NAS boxes.
#include "app/core/CoreMain.h"

int main(int argc, char** argv) {
    return CoreMain(argc, argv, {"tolvane-nox", {}});
}
