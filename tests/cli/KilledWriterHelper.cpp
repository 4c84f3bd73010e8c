// Test helper: adds rows to a library inside one transaction that it never ends, so the test can
// kill it while the journal is hot. Prints "ready" once the rows are written past the cache.
#include "library/ImageStore.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    moyin::TSQliteStraw store;
    store.SetFileName(QString::fromLocal8Bit(argv[1]));
    store.Open();
    store.BeginTransaction();
    // Far more than the engine's page cache holds: changed pages reach the database file itself.
    const QByteArray picture(256 * 1024, 'x');
    for (int i = 0, rows = std::atoi(argv[2]); i < rows; ++i)
        store.InsertData(QLatin1String(moyin::ImageTableName), QStringLiteral("half %1").arg(i), 1, 1,
                         picture, 500000 + i);
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        pause();
}
