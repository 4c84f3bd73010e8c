// Writes the seed inputs of the pack fuzzer into a folder.
#include "PackFuzzTarget.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (const QByteArray& seed : FuzzSeeds()) {
        QFile f(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/seed%1").arg(n++));
        if (!f.open(QIODevice::WriteOnly) || f.write(seed) != seed.size())
            return 1;
    }
    return n > 0 ? 0 : 1;
}
