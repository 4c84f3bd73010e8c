/*
 * Implements the two output writers. The folder writer turns each picture into one file, named
 * through TFolderNames or, for WriteAs, by joining the given relative name to the output folder.
 * The zip writer adds every picture as an entry of one TZipWriter, compressing it here unless the
 * picture already carries an entry, and remembers any failure so that Finish discards the archive.
 * Finish must come last, because only it commits the archive, puts it beside the target or
 * abandons it.
 */
#include "BatchWriters.h"

#include "ZipWriter.h"
#include "core/FileErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace moyin {

namespace {

class TFolderWriter : public TBatchWriter {
public:
    TFolderWriter(const TBatchOptions& o, const TBatchPlan& plan)
        : FNames(o.OutPath, plan.Files), FExt(plan.Ext) {}

    TWriteResult Write(const QString& Base, TPictureResult& Picture) override {
        const auto [path, renamed] = FNames.Pick(Base, FExt);
        TWriteResult w;
        if (const int error = WriteWholeFile(path, Picture.Encoded)) {
            w.Reason = QCoreApplication::translate("BatchOutput", "无法写入 \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(path), SystemReason(error));
            w.EndsRun = HitsEveryFile(error);
            return w;
        }
        // Called only after the bytes are written, so a name whose write failed is not recorded as
        // an output of the run.
        FNames.Written(path);
        w.Ok = true;
        w.Renamed = renamed;
        w.Output = path;
        return w;
    }

    TWriteResult WriteAs(const QString& Name, bool Renamed, TPictureResult& Picture) override {
        const QString path = FNames.Folder() + Name;
        // The folder is everything up to the last slash. For the folder "/out/" and the Name
        // "sub/a.png", the path is "/out/sub/a.png" and the folder made is "/out/sub/".
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        TWriteResult w;
        int error = 0;
        if (!QDir().mkpath(folder))
            error = QFileInfo(folder).exists() ? ENOTDIR : (errno ? errno : EACCES);
        if (!error)
            error = WriteWholeFile(path, Picture.Encoded);
        if (error) {
            w.Reason = QCoreApplication::translate("BatchOutput", "无法写入 \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(path), SystemReason(error));
            // A subfolder that cannot be made stops only its own pictures.
            w.EndsRun = HitsEveryFile(error) && error != ENOTDIR;
            return w;
        }
        w.Ok = true;
        w.Renamed = Renamed;
        w.Output = path;
        return w;
    }

    TWriterEnd Finish(bool) override { return {}; }

private:
    TFolderNames FNames;
    QString FExt;
};

class TZipBatchWriter : public TBatchWriter {
public:
    TZipBatchWriter(const TBatchOptions& o, const TBatchPlan& plan)
        : FNames(plan.EntryPrefix), FExt(plan.Ext), FEffort(EffortFor(plan.ExtIndex)) {
        // This check runs before TZipWriter is constructed, so a run whose output path names one
        // of its inputs throws without opening the archive.
        for (const QString& in : plan.Files)
            if (SameFile(in, o.OutPath))
                throw ZipError(
                    QCoreApplication::translate("BatchOutput", "压缩文件不能替换需处理的图像文件 \"%1\".")
                        .arg(QDir::toNativeSeparators(in))
                        .toStdString());
        FZip = std::make_unique<TZipWriter>(o.OutPath);
    }

    TWriteResult Write(const QString& Base, TPictureResult& Picture) override {
        const auto [name, renamed] = FNames.Pick(Base, FExt);
        return Add(name, renamed, Picture);
    }

    TWriteResult WriteAs(const QString& Name, bool Renamed, TPictureResult& Picture) override {
        return Add(Name, Renamed, Picture);
    }

    TWriteResult Add(const QString& name, bool renamed, TPictureResult& Picture) {
        TWriteResult w;
        // Cleared so that the errno read after a ZipError comes from this Add and not from an
        // earlier call.
        errno = 0;
        try {
            // A picture that arrives with a ready entry is stored as is. Otherwise its encoded
            // bytes are deflated with the effort chosen for the run's extension.
            if (Picture.Entry)
                FZip->Add(name, *Picture.Entry);
            else
                FZip->Add(name, DeflateForZip(Picture.Encoded, FEffort));
        } catch (const ZipError& e) {
            // The archive cannot go on: every picture after this one would fail alike.
            const int error = errno;
            // Makes Finish abandon the archive and mark the outputs counted as written as lost.
            FBroken = true;
            w.Reason = HitsEveryFile(error)
                           ? QCoreApplication::translate("BatchOutput", "无法写入压缩文件 \"%1\": %2.")
                                 .arg(QDir::toNativeSeparators(FZip->FileName()), SystemReason(error))
                           : QString::fromUtf8(e.what());
            w.EndsRun = true;
            return w;
        }
        w.Ok = true;
        w.Renamed = renamed;
        w.Output = name;
        return w;
    }

    TWriterEnd Finish(bool Complete) override {
        TWriterEnd end;
        const QString target = FZip->FileName();
        const QFileInfo existing(target);
        // isSymLink also counts a link whose target is missing; exists() follows the link and
        // would report false for it.
        const bool existed = existing.exists() || existing.isSymLink();
        errno = 0;
        try {
            // The cases, in order. A broken archive is abandoned and marked Lost. With no entries,
            // an existing archive or an incomplete run leads to abandoning with no Archive. With
            // no entries, a complete run and nothing at the target, an empty archive is committed.
            // A complete run commits at the target. An incomplete run with entries gets the path
            // CommitBeside used.
            if (FBroken) {
                FZip->Abandon();
                end.Lost = true;
            } else if (FZip->Count() == 0 && (existed || !Complete)) {
                // Nothing written: an archive already there stays as it was.
                FZip->Abandon();
            } else if (Complete) {
                FZip->Commit();
                end.Archive = target;
            } else {
                end.Archive = FZip->CommitBeside();
            }
        } catch (const std::exception& e) {
            // Writing the central directory is where a full disk often shows.
            const int error = errno;
            // Any failure while committing discards the archive, so the pictures counted as
            // written are reported Lost.
            FZip->Abandon();
            end.Archive.clear();
            end.Lost = true;
            end.Error = HitsEveryFile(error)
                            ? QCoreApplication::translate("BatchOutput", "无法写入压缩文件 \"%1\": %2.")
                                  .arg(QDir::toNativeSeparators(target), SystemReason(error))
                            : QString::fromUtf8(e.what());
        }
        return end;
    }

private:
    TEntryNames FNames;
    QString FExt;
    TDeflateEffort FEffort;
    bool FBroken = false;
    std::unique_ptr<TZipWriter> FZip;
};

} // namespace

std::unique_ptr<TBatchWriter> NewFolderWriter(const TBatchOptions& Options, const TBatchPlan& Plan) {
    return std::make_unique<TFolderWriter>(Options, Plan);
}

std::unique_ptr<TBatchWriter> NewZipWriter(const TBatchOptions& Options, const TBatchPlan& Plan) {
    return std::make_unique<TZipBatchWriter>(Options, Plan);
}

} // namespace moyin
