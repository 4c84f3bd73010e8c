// Whole files written through a temporary name: small ones through the page cache, large ones
// straight to the disk where the file system takes that.
#include "core/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

using namespace moyin;

namespace {

QByteArray Noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random());
    return bytes;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList Leftovers(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(".tmp");
}

} // namespace

// Every size around the page-cache threshold, the 4 KiB blocks and the 4 MiB chunks comes back
// byte for byte, at its own length, over an older file of another size: from bytes anywhere in
// memory (copied through the writer's own buffer) and from bytes on a 4 KiB boundary (written
// from where they are, but for their last part).
TEST(WriteWholeFile, EverySizeComesBackExactly) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const qsizetype mib = qsizetype(1) << 20;
    const qsizetype sizes[] = {0,   1,       4095,    4096,          4097,          mib - 1,
                               mib, mib + 1, 4 * mib, 4 * mib + 123, 9 * mib + 4097};
    struct TFree {
        void operator()(void* p) const { std::free(p); }
    };
    void* block = nullptr;
    ASSERT_EQ(posix_memalign(&block, 4096, std::size_t(10 * mib)), 0);
    const std::unique_ptr<void, TFree> aligned(block);
    unsigned seed = 1;
    for (const bool onBoundary : {false, true})
        for (const qsizetype size : sizes) {
            const QString path = tmp.filePath("out.bin");
            ASSERT_EQ(WriteWholeFile(path, Noise(size / 2 + 7, seed++)), 0);
            QByteArray bytes = Noise(size, seed++);
            if (onBoundary) {
                std::memcpy(aligned.get(), bytes.constData(), std::size_t(size));
                bytes = QByteArray::fromRawData(static_cast<const char*>(aligned.get()), size);
            }
            ASSERT_EQ(WriteWholeFile(path, bytes), 0) << size;
            const QByteArray back = ReadAll(path);
            EXPECT_EQ(back.size(), size);
            EXPECT_TRUE(back == bytes) << size << (onBoundary ? " on a boundary" : "");
            EXPECT_TRUE(Leftovers(tmp.path()).isEmpty()) << size;
        }
}

TEST(WriteWholeFile, AFolderThatIsNotThereIsSaidSo) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const qsizetype size : {qsizetype(10), qsizetype(3) << 20})
        EXPECT_EQ(WriteWholeFile(tmp.filePath("missing/out.bin"), Noise(size, 3)), ENOENT) << size;
}

// A large output on a full file system: the disk's reason, and neither a file nor a temporary
// one left behind; the older file keeps its bytes.
TEST(WriteWholeFile, ALargeFileOnAFullDiskLeavesNothingBehind) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath("fs");
    QDir().mkpath(dir);
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=3m", "tmpfs", dir});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const QByteArray older = Noise(1 << 20, 5);
    EXPECT_EQ(WriteWholeFile(dir + "/old.bin", older), 0);
    const int error = WriteWholeFile(dir + "/old.bin", Noise(qsizetype(5) << 20, 6));
    EXPECT_TRUE(error == ENOSPC || error == EDQUOT) << error;
    EXPECT_TRUE(ReadAll(dir + "/old.bin") == older);
    EXPECT_EQ(WriteWholeFile(dir + "/new.bin", Noise(qsizetype(5) << 20, 7)), ENOSPC);
    EXPECT_FALSE(QFile::exists(dir + "/new.bin"));
    EXPECT_TRUE(Leftovers(dir).isEmpty());
    QProcess umount;
    umount.start("umount", {"-l", dir});
    umount.waitForFinished(30000);
}
