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
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

// Shared by both file dialogs when a person answers.
bool RunRealFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& caption,
                       const QString& filter, QString& fileName, int& filterIndex, const QString& suffix) {
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = QtNameFilters(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = filterIndex >= 1 && filterIndex <= filters.size() ? filterIndex : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (!fileName.isEmpty()) {
        const QFileInfo info(fileName);
        if (!info.path().isEmpty() && info.path() != QLatin1String("."))
            dialog.setDirectory(info.path());
        dialog.selectFile(info.fileName());
    }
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
    if (!Answerer())
        throw std::logic_error("AnswerModal called with no answerer installed");
    return Answerer()(request);
}

bool RunOpenFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex) {
    if (!HasModalAnswerer())
        return RunRealFileDialog(parent, QFileDialog::AcceptOpen, caption, filter, fileName, filterIndex,
                                 QString());
    TModalRequest request;
    request.kind = TModalRequest::OpenFile;
    request.caption = caption;
    request.text = filter;
    request.value = fileName;
    request.filterIndex = filterIndex;
    if (AnswerModal(request) != 1)
        return false;
    fileName = request.value;
    filterIndex = request.filterIndex;
    return true;
}

bool RunSaveFileDialog(QWidget* parent, const QString& caption, const QString& filter, QString& fileName,
                       int& filterIndex, const QString& defaultExt) {
    const QString suffix = BareSuffix(defaultExt);
    if (!HasModalAnswerer())
        return RunRealFileDialog(parent, QFileDialog::AcceptSave, caption, filter, fileName, filterIndex,
                                 suffix);
    TModalRequest request;
    request.kind = TModalRequest::SaveFile;
    request.caption = caption;
    request.text = filter;
    request.value = fileName;
    request.filterIndex = filterIndex;
    request.defaultExt = suffix;
    if (AnswerModal(request) != 1)
        return false;
    // The answer stands for what a person typed; the dialog adds the extension as the real one does.
    fileName = WithDefaultSuffix(request.value, suffix);
    filterIndex = request.filterIndex;
    return true;
}

bool RunColorDialog(QWidget* parent, QColor& color) {
    if (!HasModalAnswerer()) {
        const QColor chosen = QColorDialog::getColor(color, parent);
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
    if (pipeFilter.trimmed().isEmpty())
        return result;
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

QString ToQtFilter(const QString& pipeFilter) {
    return QtNameFilters(pipeFilter).join(QLatin1String(";;"));
}

int FilterIndexOf(const QString& pipeFilter, const QString& qtNameFilter) {
    const qsizetype index = QtNameFilters(pipeFilter).indexOf(qtNameFilter);
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

void SetShellOpener(TShellOpener opener) {
    Opener() = std::move(opener);
}

bool ShellOpen(const TShellRequest& request) {
    if (Opener())
        return Opener()(request);
    if (request.kind == TShellRequest::Url)
        return QDesktopServices::openUrl(request.url);
    return QProcess::startDetached(request.program, request.arguments, request.workingDir);
}

} // namespace moyin
