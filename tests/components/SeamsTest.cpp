// The dialog seam: filter conversion and index mapping, and answered file, folder and colour dialogs.
#include "ModalRecorder.h"

#include <QtTest>

using namespace moyin;

// Each slot drives the dialog seam without any real dialog: a ModalRecorder installs an answerer
// for the slot's lifetime, so each Run*Dialog call gets whatever the lambda writes into the
// request and returns.
class SeamsTest : public QObject {
    Q_OBJECT
private slots:
    void toQtFilter_data();
    void toQtFilter();
    void filterIndexMapsBothWays();
    void openDialogAnswered();
    void openDialogCancelledKeepsArguments();
    void saveDialogAddsDefaultExtension_data();
    void saveDialogAddsDefaultExtension();
    void colourAndFolderAnswered();
    void answererRemoved();
    void shellOpenerSeesRequest();
};

// Rows turn the pipe-separated description and pattern pairs into Qt name filters joined by ";;".
// Within one pair, semicolons between patterns become spaces, so "*.jpg;*.bmp;*.Png" becomes
// "(*.jpg *.bmp *.Png)", and pattern case is kept as given.
void SeamsTest::toQtFilter_data() {
    QTest::addColumn<QString>("pipe");
    QTest::addColumn<QString>("qt");
    QTest::newRow("two types") << "( png File )|*.png|( Jpg File )|*.jpg"
                               << "( png File ) (*.png);;( Jpg File ) (*.jpg)";
    QTest::newRow("several patterns") << "(JPEG,BMP,PNG FILE )|*.jpg;*.bmp;*.Png|( PNG FILE )|*.png"
                                      << "(JPEG,BMP,PNG FILE ) (*.jpg *.bmp *.Png);;( PNG FILE ) (*.png)";
    QTest::newRow("one type") << "( ZIP FILE )|*.ZIP"
                              << "( ZIP FILE ) (*.ZIP)";
    // An empty pipe string gives an empty Qt filter, not a lone "()" entry.
    QTest::newRow("empty") << ""
                           << "";
}

void SeamsTest::toQtFilter() {
    QFETCH(QString, pipe);
    QFETCH(QString, qt);
    QCOMPARE(ToQtFilter(pipe), qt);
}

// Filter indices are 1-based, so names.at(index - 1) is the filter whose index must come back; the
// loop checks the mapping in both directions for all three entries.
void SeamsTest::filterIndexMapsBothWays() {
    const QString pipe = "( png File )|*.png|( Jpg File )|*.jpg|( Bmp File )|*.bmp";
    const QStringList names = QtNameFilters(pipe);
    QCOMPARE(names.size(), 3);
    for (int index = 1; index <= 3; ++index)
        QCOMPARE(FilterIndexOf(pipe, names.at(index - 1)), index);
    QCOMPARE(names.at(1), QString("( Jpg File ) (*.jpg)"));
    // A filter text that matches no entry falls back to index 1, the first filter.
    QCOMPARE(FilterIndexOf(pipe, "not one of them (*.x)"), 1);
}

// Returning 1 counts as acceptance, so the value and filterIndex the answerer wrote are copied
// back into name and index. The recorded request keeps the caption and the unconverted pipe filter
// text.
void SeamsTest::openDialogAnswered() {
    ModalRecorder answer([](TModalRequest& r) {
        r.value = "/tmp/picked.jpg";
        r.filterIndex = 2;
        return 1;
    });
    QString name = "start.png";
    int index = 1;
    QVERIFY(RunOpenFileDialog(nullptr, "Open", "( png File )|*.png|( Jpg File )|*.jpg", name, index));
    QCOMPARE(name, QString("/tmp/picked.jpg"));
    QCOMPARE(index, 2);
    QCOMPARE(answer.requests.size(), 1);
    QCOMPARE(answer.requests[0].kind, TModalRequest::OpenFile);
    QCOMPARE(answer.requests[0].caption, QString("Open"));
    QCOMPARE(answer.requests[0].text, QString("( png File )|*.png|( Jpg File )|*.jpg"));
}

// Returning 0 counts as cancel: although the answerer wrote a new path and index into the request,
// the caller's name and index keep their values, so results are copied back only on acceptance.
void SeamsTest::openDialogCancelledKeepsArguments() {
    ModalRecorder answer([](TModalRequest& r) {
        r.value = "/tmp/ignored.jpg";
        r.filterIndex = 2;
        return 0;
    });
    QString name = "start.png";
    int index = 1;
    QVERIFY(!RunOpenFileDialog(nullptr, QString(), "( png File )|*.png", name, index));
    QCOMPARE(name, QString("start.png"));
    QCOMPARE(index, 1);
}

// The default extension may be written as "*.ZIP", ".png" or bare "bmp". Each is reduced to its
// name part and added after one dot, so "/tmp/out" with "*.ZIP" becomes "/tmp/out.ZIP".
void SeamsTest::saveDialogAddsDefaultExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension, *.ZIP") << "/tmp/out"
                                         << "*.ZIP"
                                         << "/tmp/out.ZIP";
    QTest::newRow("no extension, .png") << "/tmp/out"
                                        << ".png"
                                        << "/tmp/out.png";
    QTest::newRow("no extension, bare") << "/tmp/out"
                                        << "bmp"
                                        << "/tmp/out.bmp";
    // A typed name that already has an extension is left alone even when its case differs from the
    // default, so "out.zip" does not become "out.zip.ZIP".
    QTest::newRow("has extension") << "/tmp/out.zip"
                                   << "*.ZIP"
                                   << "/tmp/out.zip";
    QTest::newRow("no default") << "/tmp/out"
                                << ""
                                << "/tmp/out";
}

void SeamsTest::saveDialogAddsDefaultExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, defaultExt);
    QFETCH(QString, expected);
    // The lambda captures by reference so it returns this row's typed name; the recorder is
    // destroyed at the end of the row, before typed goes out of scope.
    ModalRecorder answer([&](TModalRequest& r) {
        r.value = typed;
        return 1;
    });
    QString name;
    int index = 1;
    QVERIFY(RunSaveFileDialog(nullptr, QString(), "( ZIP FILE )|*.ZIP", name, index, defaultExt));
    QCOMPARE(name, expected);
    QCOMPARE(answer.requests[0].kind, TModalRequest::SaveFile);
}

// One answerer serves both dialogs by branching on kind: a colour request carries its result in
// color, and a folder request carries it in value.
void SeamsTest::colourAndFolderAnswered() {
    ModalRecorder answer([](TModalRequest& r) {
        if (r.kind == TModalRequest::Color)
            r.color = QColor(10, 20, 30);
        else
            r.value = "/tmp";
        return 1;
    });
    QColor color(Qt::white);
    QVERIFY(RunColorDialog(nullptr, color));
    QCOMPARE(color, QColor(10, 20, 30));
    QString folder;
    QVERIFY(RunFolderDialog(nullptr, "Pick", folder));
    QCOMPARE(folder, QString("/tmp"));
    // The colour dialog made request 0, so the folder dialog's request is at index 1.
    QCOMPARE(answer.requests[1].kind, TModalRequest::Folder);
    QCOMPARE(answer.requests[1].caption, QString("Pick"));
}

// The inner scope ends the recorder's life, and its destructor clears the answerer. After that,
// HasModalAnswerer is false, and answering a request with no answerer installed throws
// std::logic_error.
void SeamsTest::answererRemoved() {
    {
        ModalRecorder answer([](TModalRequest&) { return 1; });
        QVERIFY(HasModalAnswerer());
    }
    QVERIFY(!HasModalAnswerer());
    TModalRequest request;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, AnswerModal(request));
}

// The shell opener is a separate seam from the modal answerer and is installed directly. It is
// cleared before the comparisons, so a failing QCOMPARE, which returns early, cannot leave it
// installed.
void SeamsTest::shellOpenerSeesRequest() {
    QList<TShellRequest> seen;
    SetShellOpener([&](const TShellRequest& r) {
        seen.append(r);
        return true;
    });
    TShellRequest request;
    request.url = QUrl("https://example.org/");
    QVERIFY(ShellOpen(request));
    SetShellOpener({});
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].url, QUrl("https://example.org/"));
}

QTEST_MAIN(SeamsTest)
#include "SeamsTest.moc"
