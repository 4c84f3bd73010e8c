/*
 * Keeps processing a folder as pictures arrive. TWatcher watches the tree with inotify, remembers
 * each picture it has handed out by size and modification time, and on each call returns the
 * pictures that look complete. WatchBatch runs RunBatch on each such group until Stop is set or a
 * run reports an error, starting with the pictures present at the start. Output names, and a
 * report opened here, are shared across runs, so a picture processed again keeps its output and
 * one summary covers every run. Without inotify, the watcher falls back to periodic scans.
 */
#include "BatchWatch.h"

#include "BatchReport.h"
#include "BatchTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moyin {

// Compares canonical paths; an output folder that does not exist yet is compared by its cleaned
// absolute path. An input folder that cannot be resolved gives false.
bool OutputInsideInput(const QString& Folder, const QString& Out) {
    const QString in = QDir(Folder).canonicalPath();
    QString out = QDir(Out).canonicalPath();
    if (out.isEmpty())
        out = QDir::cleanPath(QFileInfo(Out).absoluteFilePath());
    return !in.isEmpty() && (out == in || out.startsWith(in + QLatin1Char('/')) || in == QLatin1String("/"));
}

namespace {

struct TSignature {
    // Size -1 marks a file that could not be stat'ed. Mtime is in nanoseconds, so 2 s and 5 ns
    // give 2000000005.
    qint64 Size = -1;
    qint64 Mtime = 0;
    bool operator==(const TSignature& o) const { return Size == o.Size && Mtime == o.Mtime; }
};

TSignature SignatureOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

struct TPending {
    bool Writing = false; // open for writing, as far as the notices tell
    bool Noticed = false; // seen through a change notice (else by a scan)
    TSignature Signature; // for a scan: the last one seen
    qint64 Since = 0;     // when that signature was first seen
};

class TWatcher {
public:
    TWatcher(const TBatchOptions& o) : FOptions(o) {
        FRoot = QFileInfo(o.ImageFolder).absoluteFilePath();
        if (!FRoot.endsWith(QLatin1Char('/')))
            FRoot += QLatin1Char('/');
        FClock.start();
        // On failure FFd stays -1, and Ready then sleeps and scans instead of polling.
        FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    ~TWatcher() {
        if (FFd >= 0)
            ::close(FFd);
    }

    // Watches the folders of the tree; then lists what is already there as processed.
    QStringList Start() {
        // Watches are added before the listing, so a file written between the two is still
        // noticed.
        AddFolder(QString());
        const QStringList present = List();
        for (const QString& rel : present)
            FDone[rel] = SignatureOf(FRoot + rel);
        return present;
    }

    // Waits up to a fifth of a second for notices, and returns the pictures complete by now.
    QStringList Ready() {
        if (FFd >= 0) {
            pollfd p{FFd, POLLIN, 0};
            // A timeout or a poll error only skips reading notices; the scan and the pending
            // checks still run.
            if (::poll(&p, 1, 200) > 0)
                ReadNotices();
        } else {
            QThread::msleep(200);
        }
        const qint64 now = FClock.elapsed();
        if (FFd < 0 || FRescan || now - FLastScan >= 5000) {
            // Without notices, or after some were lost, or now and then in case one was missed.
            FRescan = false;
            FLastScan = now;
            for (const QString& rel : List())
                if (!FPending.count(rel) && !(FDone.count(rel) && FDone[rel] == SignatureOf(FRoot + rel)))
                    FPending[rel] = TPending{false, false, SignatureOf(FRoot + rel), now};
        }
        QStringList ready;
        for (auto it = FPending.begin(); it != FPending.end();) {
            TPending& p = it->second;
            bool take = false;
            // A noticed file waits for a close after writing or a move in. A scanned file waits
            // until its signature has held still for WatchSettleMs.
            if (p.Noticed) {
                take = !p.Writing;
            } else {
                const TSignature sig = SignatureOf(FRoot + it->first);
                if (!(sig == p.Signature)) {
                    p.Signature = sig;
                    p.Since = now;
                } else {
                    take = now - p.Since >= WatchSettleMs;
                }
            }
            if (!take) {
                ++it;
                continue;
            }
            const TSignature sig = SignatureOf(FRoot + it->first);
            const auto done = FDone.find(it->first);
            // A file that is gone by now (Size -1) or unchanged since it was done is dropped
            // without a run.
            if (sig.Size >= 0 && (done == FDone.end() || !(done->second == sig))) {
                ready << it->first;
                FDone[it->first] = sig; // once, whatever becomes of it
            }
            it = FPending.erase(it);
        }
        // Sorted so that each run gets its files in a stable order.
        std::sort(ready.begin(), ready.end());
        return ready;
    }

private:
    QStringList List() {
        return ListTree(FRoot, BatchExtsFor(FOptions.AllFormats), FOptions.Recursive, FOptions.Hidden,
                        FOptions.OutPath);
    }

    bool Wanted(const QString& name) const {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return MatchFileExt(dot < 0 ? QString() : name.mid(dot).toUpper(), BatchExtsFor(FOptions.AllFormats));
    }

    void AddFolder(const QString& rel) {
        if (FFd < 0)
            return;
        // IN_ONLYDIR refuses anything but a folder. inotify watches are not recursive, so each
        // folder gets its own watch.
        const uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
        const int wd = ::inotify_add_watch(FFd, QFile::encodeName(FRoot + rel).constData(), mask);
        if (wd < 0)
            return;
        FFolders[wd] = rel;
        if (!FOptions.Recursive)
            return;
        QDir dir(FRoot + rel);
        QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
        if (FOptions.Hidden)
            filters |= QDir::Hidden;
        for (const QString& sub : dir.entryList(filters, QDir::Name))
            if (!OutputInsideInput(FRoot + rel + sub, FOptions.OutPath) || FOptions.OutPath.isEmpty())
                AddFolder(rel + sub + QLatin1Char('/'));
    }

    void ReadNotices() {
        // Aligned for inotify_event so records can be read in place. Records vary in length: a
        // header plus len bytes of name.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so read fails once it is drained and the loop ends.
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW) {
                    // Lost notices cannot be recovered, so the next Ready rescans.
                    FRescan = true;
                    continue;
                }
                const auto folder = FFolders.find(e->wd);
                // Notices from unknown watches, and notices without a name, are ignored.
                if (folder == FFolders.end() || e->len == 0)
                    continue;
                const QString name = QFile::decodeName(e->name);
                const QString rel = folder->second + name;
                if (e->mask & IN_ISDIR) {
                    if (FOptions.Recursive && (e->mask & (IN_CREATE | IN_MOVED_TO)) &&
                        (FOptions.Hidden || !name.startsWith(QLatin1Char('.'))) &&
                        !OutputInsideInput(FRoot + rel, FOptions.OutPath)) {
                        AddFolder(rel + QLatin1Char('/'));
                        FRescan = true; // what arrived before its watch was added
                    }
                    continue;
                }
                if (!Wanted(name))
                    continue;
                TPending& p = FPending[rel];
                p.Noticed = true;
                // Creation or modification marks the file as being written; a close after writing
                // or a move in clears the mark, so a file moved in is ready at once.
                if (e->mask & (IN_CREATE | IN_MODIFY))
                    p.Writing = true;
                if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                    p.Writing = false;
            }
        }
    }

    const TBatchOptions& FOptions;
    QString FRoot;
    int FFd = -1;
    QElapsedTimer FClock;
    qint64 FLastScan = 0;
    bool FRescan = false;
    std::map<int, QString> FFolders;
    std::map<QString, TPending> FPending;
    std::map<QString, TSignature> FDone;
};

void Add(TWatchTotals& t, const TBatchResult& r) {
    ++t.Runs;
    t.Found += r.Found;
    t.Written += r.Written;
    t.Renamed += r.Renamed;
    // The same skipped count as the report's summary: damaged pictures that were still written are
    // not counted.
    t.Skipped += r.Undecodable + r.TooLarge + (r.Damaged - r.DamagedWritten);
    t.Failed += r.Failed;
}

} // namespace

TWatchTotals WatchBatch(const TBatchOptions& Options, const DrawScene& Scene, const std::atomic<bool>& Stop,
                        const std::function<void(const TBatchResult&)>& OnRun) {
    TWatchTotals totals;
    TBatchOptions o = Options;
    // Every run writes to a folder, gets its files from the watcher and covers the whole tree,
    // whatever the options said.
    o.OutZip = false;
    o.FilesFrom.clear();
    o.ShardCount = o.ShardIndex = 0;
    // The report is opened once here and handed to every run through o.Report.
    if (!o.ReportFile.isEmpty() && !o.Report) {
        o.Report = std::make_shared<TBatchReport>(o.ReportFile);
        if (!o.Report->IsOpen()) {
            totals.Error = o.Report->Error();
            return totals;
        }
    }
    // Only a report opened here gets the combined summary; a report supplied by the caller is left
    // to the caller.
    const bool ownReport = !Options.Report && o.Report;
    if (!o.Names)
        o.Names = std::make_shared<TOutputNames>();
    TWatcher watcher(o);
    // One run over the files that are ready, added to the totals.
    const auto runOn = [&](const QStringList& files) {
        if (files.isEmpty())
            return;
        o.FileList = files;
        const TBatchResult r = RunBatch(o, Scene, Stop);
        Add(totals, r);
        if (OnRun)
            OnRun(r);
        if (!r.Error.isEmpty())
            totals.Error = r.Error;
    };
    runOn(watcher.Start());
    // Stop is checked between runs, and an error from any run ends the watch.
    while (!Stop && totals.Error.isEmpty())
        runOn(watcher.Ready());
    if (ownReport)
        o.Report->Summary(totals.Found, totals.Written, totals.Renamed, totals.Skipped, totals.Failed, !!Stop,
                          totals.Error);
    return totals;
}

} // namespace moyin
