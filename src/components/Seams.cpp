/*
 * Routes modal dialogs and shell opens through replaceable process-wide hooks. With a modal
 * answerer installed, each Run*Dialog fills a TModalRequest, passes it on, and treats a return of
 * 1 as acceptance, copying the edited fields back; otherwise a real Qt dialog runs. Pipe-separated
 * filters such as "Text|*.txt;*.log|All|*.*" are converted into Qt name filters and mapped back to
 * 1-based filter indexes. A save dialog's default suffix is either fixed or follows the chosen
 * filter.
 */
#include "components/Seams.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace moyin {

namespace {

TModalAnswerer& Answerer() {
    // The function-local static is built on first use, so a hook installed before any dialog runs
    // is seen by every later call.
    static TModalAnswerer answerer;
    return answerer;
}

TShellOpener& Opener() {
    static TShellOpener opener;
    return opener;
}

// "*.ZIP", ".ZIP" and "ZIP" all name the suffix "ZIP".
QString BareSuffix(QString ext) {
    ext = ext.trimmed();
    while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

QString WithDefaultSuffix(const QString& fileName, const QString& suffix) {
    // An empty name or suffix, or a name that already has a suffix, is returned untouched: "a.txt"
    // stays, while "a" with "ZIP" becomes "a.ZIP".
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

bool FollowsType(const QString& defaultExt) {
    // ExtOfChosenType in defaultExt marks a suffix that follows the selected filter instead of a
    // fixed one.
    return defaultExt == QLatin1String(ExtOfChosenType);
}

// Shared by both file dialogs when a person answers.
bool RunRealFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& caption,
                       const QString& filter, QString& fileName, int& filterIndex, const QString& suffix,
                       const QString& startFolder) {
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Keeping the overwrite confirmation on makes saving onto an existing file ask first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters = QtNameFilters(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Indexes are 1-based; an out-of-range filterIndex, 0 included, falls back to the first
        // filter.
        const int index = filterIndex >= 1 && filterIndex <= filters.size() ? filterIndex : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    if (FollowsType(suffix)) {
        // The overwrite question then names the file that will really be written.
        auto follow = [&dialog, filter](const QString& nameFilter) {
            dialog.setDefaultSuffix(FilterExt(filter, FilterIndexOf(filter, nameFilter)));
        };
        follow(dialog.selectedNameFilter());
        // The connection refreshes the suffix each time the user switches filter; the lambda holds
        // its own copy of filter.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    } else if (!suffix.isEmpty()) {
        dialog.setDefaultSuffix(suffix);
    }
    const QFileInfo info(fileName);
    // A bare name such as "out.txt" has path "." and so does not set the folder; startFolder is
    // used instead, and only when it is an existing folder.
    const bool namesFolder =
        !fileName.isEmpty() && !info.path().isEmpty() && info.path() != QLatin1String(".");
    if (namesFolder)
        dialog.setDirectory(info.path());
    else if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        dialog.setDirectory(startFolder);
    if (!fileName.isEmpty())
        dialog.selectFile(info.fileName());
    // Cancel or an empty selection leaves fileName and filterIndex unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    if (!filters.isEmpty())
        filterIndex = FilterIndexOf(filter, dialog.selectedNameFilter());
    return true;
}

} // namespace

void SetModalAnswerer(TModalAnswerer answerer) {
    Answerer() = std::move(answerer);
}

bool HasModalAnswerer() {
    return static_cast<bool>(Answerer());
}

int AnswerModal(TModalRequest& request) {
    // Throwing keeps a missing answerer from being read as an answer; callers check
    // HasModalAnswerer first.
    if (!Answerer())
        throw std::logic_error("AnswerModal called with no answerer installed");
    return Answerer()(request);
}

bool RunOpenFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex, const QString& startFolder) {
    if (!HasModalAnswerer())
        return RunRealFileDialog(parent, QFileDialog::AcceptOpen, caption, filter, fileName, filterIndex,
                                 QString(), startFolder);
    TModalRequest request;
    request.kind = TModalRequest::OpenFile;
    request.caption = caption;
    request.text = filter;
    request.value = fileName;
    request.filterIndex = filterIndex;
    request.directory = startFolder;
    if (AnswerModal(request) != 1)
        return false;
    fileName = request.value;
    filterIndex = request.filterIndex;
    return true;
}

bool RunSaveFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex, const QString& defaultExt, const QString& startFolder) {
    const bool follows = FollowsType(defaultExt);
    // A fixed extension loses its leading "*" and "." characters, so ".zip" and "*.zip" both
    // become "zip".
    const QString suffix = follows ? defaultExt : BareSuffix(defaultExt);
    if (!HasModalAnswerer())
        return RunRealFileDialog(parent, QFileDialog::AcceptSave, caption, filter, fileName, filterIndex,
                                 suffix, startFolder);
    TModalRequest request;
    request.kind = TModalRequest::SaveFile;
    request.caption = caption;
    request.text = filter;
    request.value = fileName;
    request.filterIndex = filterIndex;
    // The answerer sees the extension of the filter it starts on; the final suffix uses the filter
    // it answers with.
    request.defaultExt = follows ? FilterExt(filter, filterIndex) : suffix;
    request.directory = startFolder;
    if (AnswerModal(request) != 1)
        return false;
    // The answer stands for what a person typed; the dialog adds the extension as the real one does.
    fileName = WithDefaultSuffix(request.value, follows ? FilterExt(filter, request.filterIndex) : suffix);
    filterIndex = request.filterIndex;
    return true;
}

bool RunColorDialog(QWidget* parent, QColor& color) {
    if (!HasModalAnswerer()) {
        const QColor chosen = QColorDialog::getColor(color, parent);
        // An invalid colour is how QColorDialog reports a cancel.
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    }
    TModalRequest request;
    request.kind = TModalRequest::Color;
    request.color = color;
    if (AnswerModal(request) != 1)
        return false;
    color = request.color;
    return true;
}

bool RunFolderDialog(QWidget* parent, const QString& caption, QString& folder) {
    if (!HasModalAnswerer()) {
        const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder);
        // An empty result is how the folder dialog reports a cancel.
        if (chosen.isEmpty())
            return false;
        folder = QDir::toNativeSeparators(chosen);
        return true;
    }
    TModalRequest request;
    request.kind = TModalRequest::Folder;
    request.caption = caption;
    request.value = folder;
    if (AnswerModal(request) != 1)
        return false;
    folder = request.value;
    return true;
}

QStringList QtNameFilters(const QString& pipeFilter) {
    QStringList result;
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    // An all-blank filter gives no filters, so the real dialog keeps Qt's default.
    if (pipeFilter.trimmed().isEmpty())
        return result;
    // Parts pair up as description and patterns: "Images|*.png;*.jpg|All|*" gives "Images (*.png
    // *.jpg)" and "All (*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i);
        // A description without its pattern list filters by the description itself, as the
        // described toolkit does with a trailing single part.
        const QString patterns = i + 1 < parts.size() ? parts.at(i + 1) : description;
        QStringList globs;
        for (const QString& glob : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            globs << glob.trimmed();
        result << description + QLatin1String(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

QString FilterExt(const QString& pipeFilter, int filterIndex) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    // Filter n's patterns sit at part 2n-1: index 2 in "A|*.a|B|*.b;*.c" reads "*.b;*.c", takes
    // "*.b" and returns "b"; a wildcard suffix such as "*.*" gives an empty result.
    const qsizetype at = qsizetype(filterIndex - 1) * 2 + 1;
    if (filterIndex < 1 || at >= parts.size())
        return QString();
    const QString first = parts.at(at).section(QLatin1Char(';'), 0, 0).trimmed();
    const QString ext = QFileInfo(first).suffix();
    return ext.contains(QLatin1Char('*')) ? QString() : ext;
}

QString ToQtFilter(const QString& pipeFilter) {
    return QtNameFilters(pipeFilter).join(QLatin1String(";;"));
}

int FilterIndexOf(const QString& pipeFilter, const QString& qtNameFilter) {
    const qsizetype index = QtNameFilters(pipeFilter).indexOf(qtNameFilter);
    // A name filter not in the list maps to 1, the first filter.
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

void SetShellOpener(TShellOpener opener) {
    Opener() = std::move(opener);
}

bool ShellOpen(const TShellRequest& request) {
    // An installed opener takes every request; otherwise a Url goes to the desktop, and anything
    // else is started detached, where true only means the process started.
    if (Opener())
        return Opener()(request);
    if (request.kind == TShellRequest::Url)
        return QDesktopServices::openUrl(request.url);
    return QProcess::startDetached(request.program, request.arguments, request.workingDir);
}

} // namespace moyin
