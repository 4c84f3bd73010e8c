// The image library dialog on the real main window and a real "DATA.db3" in a temporary folder.
#include "DialogTestUtil.h"
#include "app/LabelFrames.h"
#include "app/MainForm.h"
#include "app/Workspace.h"
#include "core/DrawImage.h"
#include "core/PaintImage.h"
#include "library/AddImageForm.h"
#include "library/ImageStore.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <sqlite3.h>

using namespace moyin;
using namespace moyin::test;

namespace {

struct StoredRow {
    QString id, name, height, width;
};

// Has the shape of an sqlite3_exec row callback (user pointer, column count, values, column
// names); ReadImageLibrary hands each row to it, and returning 0 lets the read go on to the next
// row.
int CollectRow(void* user, int count, char** values, char**) {
    auto* rows = static_cast<std::vector<StoredRow>*>(user);
    // A column past the reported count or a NULL value becomes an empty QString rather than being
    // read, so a short or NULL-bearing row still yields a full StoredRow.
    auto text = [&](int i) { return i < count && values[i] ? QString::fromUtf8(values[i]) : QString(); };
    rows->push_back({text(0), text(1), text(2), text(3)});
    return 0;
}

// Reads through the store's own connection, the one init opened, so it sees what the store sees;
// tests index the result as if rows come back in the order they were added.
std::vector<StoredRow> StoredRows() {
    std::vector<StoredRow> rows;
    ReadImageLibrary(&CollectRow, &rows);
    return rows;
}

// A logo with transparency: opaque red left third, half-transparent green middle, clear right.
QImage Logo(int width, int height) {
    // The bands use integer division: for width 90 they are x 0..29, 30..59 and 60..89; for width
    // 8 they are 0..1, 2..4 and 5..7.
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The middle band's alpha varies with the row between 128 and 134, so an exact image
            // comparison after a store round trip notices any change to partial transparency, not
            // only to the opaque and clear parts.
            if (x < width / 3)
                img.setPixel(x, y, qRgba(220, 20, 30, 255));
            else if (x < 2 * width / 3)
                img.setPixel(x, y, qRgba(10, 200, 40, 128 + (y % 7)));
            else
                img.setPixel(x, y, qRgba(0, 0, 255, 0));
        }
    // Format_ARGB32 is kept as is, so callers compare against logo.convertToFormat(ARGB32) without
    // any premultiplication changing the values.
    return img;
}

// The table as the file on disk holds it, read over a connection of its own.
struct FileRow {
    // Height, width and ID are read as integers here, unlike StoredRow's text, so these rows
    // compare with plain numbers such as 16.
    int id = 0;
    QString name;
    int height = 0, width = 0;
    QByteArray png;
    // Compares every column including the PNG bytes, so after == before proves a row was left byte
    // for byte untouched, not just its name and size.
    bool operator==(const FileRow& o) const {
        return id == o.id && name == o.name && height == o.height && width == o.width && png == o.png;
    }
};

// A separate read-only connection shows what has been committed to the file itself, independent of
// anything the store holds in memory; on any failure the result is simply empty, which size checks
// then catch.
std::vector<FileRow> FileRows(const QString& db) {
    std::vector<FileRow> rows;
    sqlite3* connection = nullptr;
    // sqlite3_open_v2 may hand back a connection object even when opening fails, so it is closed
    // before returning; closing a null connection does nothing.
    if (sqlite3_open_v2(db.toUtf8().constData(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // If preparing fails the loop is skipped and an empty list comes back; sqlite3_finalize on the
    // still-null statement is harmless.
    if (sqlite3_prepare_v2(connection, "SELECT ID, ImageName, Height, Width, PngImage FROM ImageTable", -1,
                           &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            FileRow row;
            row.id = sqlite3_column_int(statement, 0);
            row.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            row.height = sqlite3_column_int(statement, 2);
            row.width = sqlite3_column_int(statement, 3);
            // The blob pointer is fetched before its byte count as SQLite expects; an empty blob
            // gives a null pointer with 0 bytes, which makes an empty QByteArray.
            const void* blob = sqlite3_column_blob(statement, 4);
            row.png = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(statement, 4));
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

// Many rows at once, in one transaction of a connection of its own (the store commits each).
bool InsertRows(const QString& db, int count, int firstId, const QByteArray& png, int height, int width) {
    sqlite3* connection = nullptr;
    // Each later step runs only while ok holds, so the first failing step stops the rest, while
    // finalize and close below still always run.
    bool ok =
        sqlite3_open_v2(db.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    // One explicit transaction around all inserts, so 300 rows land in a single commit instead of
    // one commit per row.
    ok = ok && sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The test supplies IDs itself: InsertRows(db, 300, 1000, ...) writes IDs 1000 to 1299 named
    // logo0 to logo299.
    ok = ok && sqlite3_prepare_v2(connection,
                                  "INSERT INTO ImageTable (ID, ImageName, Height, Width, PngImage) "
                                  "VALUES (?, ?, ?, ?, ?)",
                                  -1, &statement, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < count; ++i) {
        // name is rebuilt each pass and destroyed at its end, which is why it is bound with
        // SQLITE_TRANSIENT so SQLite takes its own copy.
        const QByteArray name = QStringLiteral("logo%1").arg(i).toUtf8();
        sqlite3_bind_int(statement, 1, firstId + i);
        sqlite3_bind_text(statement, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, height);
        sqlite3_bind_int(statement, 4, width);
        // SQLITE_STATIC is enough for the picture because the caller's png array lives until the
        // statement is finalized below.
        sqlite3_bind_blob(statement, 5, png.constData(), int(png.size()), SQLITE_STATIC);
        // Each step must report SQLITE_DONE, and the reset lets the same statement be bound again
        // for the next row.
        ok = sqlite3_step(statement) == SQLITE_DONE && sqlite3_reset(statement) == SQLITE_OK;
    }
    sqlite3_finalize(statement);
    // COMMIT is tried only when every insert succeeded; otherwise the connection closes with the
    // transaction still open and SQLite rolls it back, leaving no partial batch.
    ok = ok && sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return ok;
}

QImage Solid(int width, int height, QRgb colour) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Compares red, green and blue only, ignoring alpha: with tolerance 12, (220,20,30) is near
// (230,25,30) but not near (235,20,30).
bool Near(QRgb a, QRgb b, int tolerance = 12) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Counts pixels within 30 per channel in the given rectangle, bounds inclusive; the looser
// tolerance allows for smoothing when thumbnails and text are scaled and drawn.
int CountNear(const QImage& shot, QRgb colour, const QRect& area) {
    int n = 0;
    // Clipping to the image first means an area that runs past the grabbed viewport, as
    // ThumbnailArea of an off-screen row may, is never read out of range.
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (Near(shot.pixel(x, y), colour, 30))
                ++n;
    return n;
}

// Decodes PNG bytes and converts to Format_ARGB32 so QImage comparisons do not depend on which
// format the decoder picked; bytes that do not decode give a null image, which fails any size or
// pixel check.
QImage Straight(const QByteArray& png) {
    QImage img;
    img.loadFromData(png, "PNG");
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each test runs on a fresh temporary folder, a fresh store and a fresh main window with the
// dialog registered on it, set up by init and torn down by cleanup.
class ImageLibraryTest : public QObject {
    Q_OBJECT

private:
    // Replaced in every init and dropped last in cleanup, so the database file is removed only
    // after the store and the main window are gone.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TMainForm> main;
    // The dialog is created with the main window as parent, so resetting main deletes it too;
    // tests that recreate main must assign a new form before using it again, as listAfterReopening
    // and longName do.
    TAddImageForm* form = nullptr;

    QString Path(const QString& name) const { return dir->filePath(name); }
    QString Db() const { return Path(QStringLiteral("DATA.db3")); }

    // Returns an empty path when writing fails, so a following AddImageFile fails and dropFiles
    // can check the result with isEmpty.
    QString WritePng(const QString& name, const QImage& img) {
        const QString path = Path(name);
        if (!WriteFile(path, Encode(img, "png")))
            return {};
        return path;
    }

    // Waiting for exposure makes sure the dialog has a size and has painted before rows are
    // measured, clicked or grabbed.
    void Show() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    // The base fill of (240, 240, 240) is the colour later checks expect wherever no label draws
    // on the composite, such as pixel (350, 200).
    void LoadBase(int width, int height) {
        QImage base(width, height, QImage::Format_RGB32);
        base.fill(qRgb(240, 240, 240));
        main->BaseImage().UpdateImage(Encode(base, "png"));
        main->ResizeWorkspace(width, height);
    }

    void AddThroughButton(ModalScript& script, const QString& path) {
        // The answer is queued before the click because the click opens the file dialog at once,
        // and the script must already hold the path to give it.
        script.ThenOpenFile(path);
        QTest::mouseClick(form->Btn_AddImage, Qt::LeftButton);
    }

    // The right end of a row, where its thumbnail is drawn, and the rest of it.
    QRect ThumbnailArea(int row) const {
        // The last 48 pixels of the row, inclusive: for a row spanning x 0 to 299 this is x 252 to
        // 299, enough for a 32-pixel thumbnail with margin.
        const QRect r = form->ImageTree->visualRect(form->Rows().index(row));
        return QRect(r.right() - 47, r.top(), 48, r.height());
    }
    QRect TextArea(int row) const {
        // The rest of the row to the left of ThumbnailArea; the two rectangles meet without
        // overlapping, so colour found here was drawn outside the thumbnail.
        const QRect r = form->ImageTree->visualRect(form->Rows().index(row));
        return QRect(r.left(), r.top(), r.width() - 48, r.height());
    }
    QImage Decoration(int row) const {
        // The model's thumbnail for the row; if the role holds no QImage this is a null image
        // whose size compares as empty.
        return form->Rows().data(form->Rows().index(row), Qt::DecorationRole).value<QImage>();
    }
    QAction* SizeItem(int n) const {
        // Matches on the action's data, so SizeItem(16) finds the item labelled "16x16"; returns
        // null when no item carries that number.
        for (QAction* a : form->CISize1->actions())
            if (a->data().toInt() == n)
                return a;
        return nullptr;
    }

    // Drags mime over target and drops it there, each event sent as the window system sends it to
    // the widget under the pointer; returns whether the drop was taken.
    static bool DropOn(QWidget* target, const QPoint& at, const QMimeData& mime, bool* entered = nullptr) {
        // A refused enter ends the drag here, as the window system would send no move or drop
        // after it, so refused drops never reach the drop handler.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (entered)
            *entered = enter.isAccepted();
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // Unlike the enter and move events, the drop event takes a floating point position, so the
        // point is converted.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // A drop counts as taken only when it is accepted and the action is a copy.
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    static std::unique_ptr<QMimeData> Files(const QStringList& paths) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << (p.startsWith(QLatin1String("http")) ? QUrl(p) : QUrl::fromLocalFile(p));
        mime->setUrls(urls);
        return mime;
    }

    int RowOf(const QString& name) const {
        // Returns the first row with that display name, or -1 if none; since "a.png" and
        // "a.old.png" both show as "a", a duplicate name finds the earlier row.
        for (int i = 0; i < form->Rows().Count(); ++i)
            if (form->Rows().Node(i).Text == name)
                return i;
        return -1;
    }

private slots:
    void init() {
        // A new temporary folder each time means "DATA.db3" starts absent, so every test sees an
        // empty library unless it fills one itself.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // The store is opened before the main window is created, the same order the restart in
        // listAfterReopening repeats.
        OpenImageLibrary(Db());
        main = std::make_unique<TMainForm>();
        // Registering the dialog through TMainFormDialogs is what lets the main window's image
        // button open this very form, as throughImageButton checks.
        form = new TAddImageForm(*main, main.get());
        TMainFormDialogs dialogs;
        dialogs.AddImageForm = form;
        main->SetDialogs(dialogs);
    }
    void cleanup() {
        // Resetting main also deletes the dialog; listAfterReopening shows the store is no longer
        // open afterwards, so the check below closes only a store still left open, such as the
        // read-only one from addStoreError.
        main.reset();
        if (ImageLibraryOpened())
            CloseImageLibrary();
        dir.reset();
    }

    void layoutAndMenus() {
        Show();
        // Title, sizes, tooltips and menu texts are pinned to exact values, so any change to the
        // dialog's layout or wording shows up here first.
        QCOMPARE(form->windowTitle(), QStringLiteral("添加图像"));
        QCOMPARE(form->size(), QSize(352, 541));
        QCOMPARE(form->Toolbar->height(), 44);
        QCOMPARE(form->Btn_AddImage->toolTip(), QStringLiteral("添加图像文件到库."));
        QCOMPARE(form->Btn_Add->toolTip(), QStringLiteral("像底图添加图像."));
        QCOMPARE(form->Btn_Vacuum->toolTip(), QStringLiteral("清扫数据库."));
        QCOMPARE(form->Btn_AddImage->size(), QSize(38, 38));
        QCOMPARE(form->Gb_Viwe->height(), 229);
        QCOMPARE(form->Add1->text(), QStringLiteral("添加"));
        QCOMPARE(form->Delete1->text(), QStringLiteral("删除"));
        QCOMPARE(form->CISize1->title(), QStringLiteral("大小"));
        QStringList sizes;
        for (QAction* a : form->CISize1->actions())
            sizes << a->text();
        // Twelve size items in ascending order; listAfterReopening checks there are still twelve
        // after a second showing, so showing again must not add a second set.
        QCOMPARE(sizes, QStringList({"10x10", "12x12", "16x16", "24x24", "32x32", "48x48", "56x56", "72x72",
                                     "88x88", "128x128", "256x256", "512x512"}));
        QVERIFY(form->FontHeight() > 0);
        form->hide();
    }

    // a.png and a.old.png both become "a"; rows appear at the end; the stored picture is the
    // re-encoded PNG with every pixel kept; identifiers differ and lie in 0..999998.
    void addFiles() {
        Show();
        ModalScript script;
        const QImage logo = Logo(90, 30);
        // The stems "a.png" and "a.old.png" give the same display name, proving the name ends at
        // the first dot, not at the last one.
        const QString a = WritePng(QStringLiteral("a.png"), logo);
        const QString aOld = WritePng(QStringLiteral("a.old.png"), Logo(40, 60));
        const QString brand = WritePng(QStringLiteral("brand.png"), Logo(12, 12));
        AddThroughButton(script, a);
        AddThroughButton(script, aOld);
        // No answer is queued, so this file request goes unanswered and adds nothing; Pending() of
        // 0 confirms the script had no answer left for it.
        form->Add1->trigger();
        QCOMPARE(script.Pending(), 0); // the third answer is still to come
        script.ThenOpenFile(brand);
        form->Add1->trigger();

        const auto files = script.Of(TModalRequest::OpenFile);
        // Four file requests: a, a.old, the unanswered one and brand, but only three rows, so the
        // unanswered request left the list unchanged.
        QCOMPARE(int(files.size()), 4);
        // The first request's filter text, in the "( label )|pattern" form the dialog passes on.
        QCOMPARE(files[0].text, QStringLiteral("( Png File )|*.png"));
        QCOMPARE(form->Rows().Count(), 3);
        QCOMPARE(form->Rows().Node(0).Text, QStringLiteral("a"));
        QCOMPARE(form->Rows().Node(1).Text, QStringLiteral("a"));
        QCOMPARE(form->Rows().Node(2).Text, QStringLiteral("brand"));
        QCOMPARE(form->Rows().Node(0).Height, 30);
        QCOMPARE(form->Rows().Node(0).Width, 90);
        QCOMPARE(form->Rows().Node(1).Height, 60);
        QCOMPARE(form->Rows().Node(1).Width, 40);
        QSet<int> ids;
        for (int i = 0; i < 3; ++i) {
            const int id = form->Rows().Node(i).ID;
            // IDs are chosen by the dialog; the test only requires each to lie between 0 and
            // 999998 and all three to differ.
            QVERIFY(id >= 0 && id <= 999998);
            ids.insert(id);
        }
        QCOMPARE(ids.size(), 3);

        const auto stored = StoredRows();
        QCOMPARE(int(stored.size()), 3);
        // The table keeps insertion order and the same ID as the list, and stores height and width
        // separately from the picture bytes.
        QCOMPARE(stored[0].name, QStringLiteral("a"));
        QCOMPARE(stored[0].id, QString::number(form->Rows().Node(0).ID));
        QCOMPARE(stored[0].height, QStringLiteral("30"));
        QCOMPARE(stored[0].width, QStringLiteral("90"));
        QByteArray png;
        QVERIFY(ReadLibraryImage(form->Rows().Node(0).ID, png));
        // The stored bytes begin with the PNG signature, and decoding them gives exactly the
        // logo's pixels, partial alpha included.
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(Straight(png), logo.convertToFormat(QImage::Format_ARGB32));

        // Selecting a row previews it.
        form->SelectRow(1);
        // Selecting a row shows its size as width x height: row 1 came from a 40 wide, 60 high
        // file, hence 40x60.
        QCOMPARE(form->Lab_ImageSize->text(), QStringLiteral("尺寸: 40x60"));
    }

    void addRefused() {
        Show();
        ModalScript script;
        const QString fakePng = Path(QStringLiteral("photo.png"));
        // Converted to RGB32 first because JPEG holds no alpha; the file has a .png name but JPEG
        // contents, so the extension alone must not be trusted.
        QVERIFY(WriteFile(fakePng, Encode(Logo(20, 20).convertToFormat(QImage::Format_RGB32), "jpeg")));
        const QString junk = Path(QStringLiteral("junk.png"));
        // A valid PNG signature followed by garbage, so checking the first bytes alone would not
        // be enough to refuse it.
        QVERIFY(WriteFile(junk, "\x89PNG\r\n\x1a\nbroken"));
        QVERIFY(!form->AddImageFile(fakePng));
        QVERIFY(!form->AddImageFile(junk));
        QVERIFY(!form->AddImageFile(Path(QStringLiteral("missing.png"))));
        const auto errors = script.Of(TModalRequest::Error);
        // All three refusals raise an error box, a missing file included; the first two share one
        // message, and none leaves a row in the list or the table.
        QCOMPARE(int(errors.size()), 3);
        QCOMPARE(errors[0].text, QStringLiteral("所选文件不是有效的PNG图像."));
        QCOMPARE(errors[1].text, QStringLiteral("所选文件不是有效的PNG图像."));
        QCOMPARE(form->Rows().Count(), 0);
        QVERIFY(StoredRows().empty());
    }

    // A store that refuses the entry leaves no phantom row.
    void addStoreError() {
        Show();
        const QString a = WritePng(QStringLiteral("a.png"), Logo(10, 10));
        // Replacing the store opened in init with a read-only one makes the insert fail while
        // reading still works.
        CloseImageLibrary();
        OpenImageLibraryReadOnly(Db());
        ModalScript script;
        QVERIFY(!form->AddImageFile(a));
        QCOMPARE(int(script.Of(TModalRequest::Error).size()), 1);
        QCOMPARE(form->Rows().Count(), 0);
        QVERIFY(StoredRows().empty());
    }

    // The list comes back after the program is started again; a second showing reads nothing.
    void listAfterReopening() {
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("one.png"), Logo(30, 20))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("two.png"), Logo(50, 10))));
        const TImageNode first = form->Rows().Node(0);
        const TImageNode second = form->Rows().Node(1);

        // A second showing keeps the list as it is, even when the table changed behind it.
        form->hide();
        // Written straight into the store with a chosen ID while the dialog is hidden; the next
        // Show must not pick it up.
        AddLibraryImage(QStringLiteral("behind"), 5, 5, Encode(Logo(5, 5), "png"), 424242);
        Show();
        QCOMPARE(form->Rows().Count(), 2);
        QCOMPARE(form->CISize1->actions().size(), 12);

        // Program restart: a new main window, a new dialog, the store closed (the main window
        // closes it when it goes) and opened again.
        main.reset();
        QVERIFY(!ImageLibraryOpened());
        OpenImageLibrary(Db());
        main = std::make_unique<TMainForm>();
        form = new TAddImageForm(*main, main.get());
        // A new dialog holds no rows until its first showing, which is when it reads the table.
        QCOMPARE(form->Rows().Count(), 0);
        Show();
        // All three rows come back in table order, the one added behind the dialog last, each with
        // its own ID and size.
        QCOMPARE(form->Rows().Count(), 3);
        QCOMPARE(form->Rows().Node(0).Text, first.Text);
        QCOMPARE(form->Rows().Node(0).ID, first.ID);
        QCOMPARE(form->Rows().Node(0).Height, 20);
        QCOMPARE(form->Rows().Node(0).Width, 30);
        QCOMPARE(form->Rows().Node(1).ID, second.ID);
        QCOMPARE(form->Rows().Node(2).Text, QStringLiteral("behind"));
        QCOMPARE(form->Rows().Node(2).ID, 424242);
    }

    void longName() {
        Show();
        // 60 ASCII letters and 40 copies of one non-ASCII character make 100 characters, more than
        // the 64 the list shows.
        const QString name = QString(60, QLatin1Char('n')) + QString(40, QChar(0x58A8)); // 100 characters
        QVERIFY(form->AddImageFile(WritePng(name + QStringLiteral(".png"), Logo(8, 8))));
        // The list shows the first 64 characters while the table keeps all 100; after the restart
        // below the list, now read from the table, still cuts at 64.
        QCOMPARE(form->Rows().Node(0).Text, name.left(64));
        QCOMPARE(StoredRows().at(0).name, name);
        // And again after reading the table.
        form->hide();
        main.reset();
        OpenImageLibrary(Db());
        main = std::make_unique<TMainForm>();
        form = new TAddImageForm(*main, main.get());
        Show();
        QCOMPARE(form->Rows().Node(0).Text, name.left(64));
    }

    // Rows: 36 pixels, the bold name and a blue size line; right click selects.
    void rowDrawing() {
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("first.png"), Logo(120, 80))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("second.png"), Logo(16, 16))));
        QListView* tree = form->ImageTree;
        const QRect r0 = tree->visualRect(form->Rows().index(0));
        const QRect r1 = tree->visualRect(form->Rows().index(1));
        // Each row is exactly 36 pixels high with no gap, so row n starts 36 × n pixels below row
        // 0.
        QCOMPARE(r0.height(), 36);
        QCOMPARE(r1.top(), r0.top() + 36);
        QCOMPARE(tree->selectionBehavior(), QAbstractItemView::SelectRows);

        const QImage shot = tree->viewport()->grab().toImage();
        // This counter uses a strict bound of 30 and does not clip, unlike CountNear; the areas
        // passed here all lie inside row 0.
        auto countNear = [&](QColor c, QRect area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    if (qAbs(p.red() - c.red()) < 30 && qAbs(p.green() - c.green()) < 30 &&
                        qAbs(p.blue() - c.blue()) < 30)
                        ++n;
                }
            return n;
        };
        // Where the second text line begins: with a font height of 16 lineTwo is 21, so blue is
        // looked for in y 21 to 35 of the row and must be absent from y 0 to 19.
        const int lineTwo = int(form->FontHeight()) + 5;
        QVERIFY(countNear(QColor(0, 128, 255), QRect(0, r0.top() + lineTwo, r0.width(), 36 - lineTwo)) > 10);
        QCOMPARE(countNear(QColor(0, 128, 255), QRect(0, r0.top(), r0.width(), lineTwo - 1)), 0);
        // Dark pixels in the first line come from the name, which the row draws in black.
        QVERIFY(countNear(QColor(0, 0, 0), QRect(0, r0.top(), r0.width(), lineTwo)) > 10);

        // A right click selects the row under the pointer and updates the preview, just as a left
        // click does.
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, r1.center());
        QCOMPARE(form->SelectedRow(), 1);
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, r0.center());
        QCOMPARE(form->SelectedRow(), 0);
        QCOMPARE(form->Lab_ImageSize->text(), QStringLiteral("尺寸: 120x80"));
    }

    // Placing: a label at (5, 5) at the picture's size, listed, with its own record; the dialog
    // stays open. Without a base image: the message.
    void placeTwice() {
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("logo.png"), Logo(60, 24))));
        form->SelectRow(0);
        ModalScript script;
        // Before any base image exists, placing gives one error box and creates no label.
        form->Btn_AddClick();
        QCOMPARE(int(script.Of(TModalRequest::Error).size()), 1);
        QCOMPARE(script.Of(TModalRequest::Error)[0].text, QStringLiteral("未创建底图无法添加."));
        QCOMPARE(main->ImageFrames.Count(), 0);

        LoadBase(400, 300);
        QTest::mouseClick(form->Btn_Add, Qt::LeftButton);
        QCOMPARE(main->ImageFrames.Count(), 1);
        const QRect row = form->ImageTree->visualRect(form->Rows().index(0));
        // A double click as the window system delivers it: a click, then the double-click event.
        QTest::mouseClick(form->ImageTree->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(main->ImageFrames.Count(), 1);
        QTest::mouseDClick(form->ImageTree->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(main->ImageFrames.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            TImageFrame* label = main->ImageFrames.Items(i);
            // Each label sits at (5, 5) on the base panel at the picture's own 60x24, carries a
            // copy of the row's record and uses the main window's image menu.
            QCOMPARE(label->geometry(), QRect(5, 5, 60, 24));
            QCOMPARE(label->parentWidget(), static_cast<QWidget*>(main->PanelBase));
            QCOMPARE(label->Node.ID, form->Rows().Node(0).ID);
            QCOMPARE(label->Node.Text, QStringLiteral("logo"));
            QCOMPARE(label->PopupMenu(), main->PM_ImageObject);
        }
        QVERIFY(form->isVisible());
        // Placing with a base image raises no further errors and leaves the dialog open for more.
        QCOMPARE(int(script.Of(TModalRequest::Error).size()), 1);
    }

    // 300x100 to 16x16: the row and the table say 16 and 16, the placed label keeps its size on
    // screen, and the composite stretches the resized picture into the label.
    void resizeSquare() {
        Show();
        QImage wide(300, 100, QImage::Format_ARGB32);
        // The left half alternates black and white columns and the right half is solid blue, so a
        // downscale turns the stripes grey and leaves the blue as it is.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x)
                wide.setPixel(x, y,
                              x < 150 ? ((x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) : qRgb(0, 0, 255));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("wide.png"), wide)));
        LoadBase(400, 300);
        form->SelectRow(0);
        form->Btn_AddClick();
        QCOMPARE(main->ImageFrames.Count(), 1);
        TImageFrame* label = main->ImageFrames.Items(0);
        QCOMPARE(label->size(), QSize(300, 100));

        QAction* item16 = nullptr;
        for (QAction* a : form->CISize1->actions())
            if (a->text() == QStringLiteral("16x16"))
                item16 = a;
        QVERIFY(item16);
        ModalScript script;
        // The Yes answer is queued before the trigger, because the size command asks first and
        // only goes on after Yes.
        script.ThenYes();
        item16->trigger();
        QCOMPARE(int(script.Of(TModalRequest::Question).size()), 1);

        QCOMPARE(form->Rows().Node(0).Height, 16);
        QCOMPARE(form->Rows().Node(0).Width, 16);
        QCOMPARE(StoredRows().at(0).height, QStringLiteral("16"));
        QCOMPARE(StoredRows().at(0).width, QStringLiteral("16"));
        QByteArray png;
        QVERIFY(ReadLibraryImage(form->Rows().Node(0).ID, png));
        QCOMPARE(Straight(png).size(), QSize(16, 16));
        QCOMPARE(form->Lab_ImageSize->text(), QStringLiteral("尺寸: 16x16"));
        // The placed label keeps its 300x100 on screen even though the stored picture is now
        // 16x16.
        QCOMPARE(label->size(), QSize(300, 100));

        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::ReadWrite);
        // Renders the current scene onto the base into the buffer; Straight then decodes that
        // output, so the result is a 400x300 image.
        NewDrawImage(main->BaseImage().GetBaseBitmap(), QString(), main->CurrentScene())->Draw(0, buffer);
        const QImage composite = Straight(out);
        QCOMPARE(composite.size(), QSize(400, 300));
        // The stripes were averaged away by the 16x16 picture: mid grey, not black or white.
        for (int x : {20, 21, 80, 81}) {
            const int grey = qGreen(composite.pixel(5 + x, 55));
            QVERIFY2(grey > 60 && grey < 200, qPrintable(QString::number(grey)));
        }
        // Picture x 250 falls in the blue half even after scaling to 16 columns and back, so it
        // stays exactly blue; (350, 200) lies outside the label's 5..304 by 5..104 and shows the
        // base.
        QCOMPARE(composite.pixel(5 + 250, 55), qRgb(0, 0, 255));
        QCOMPARE(composite.pixel(350, 200), qRgb(240, 240, 240));
    }

    // Deleting an entry whose label is on the workspace: the row goes, the label stays with its
    // own record and draws nothing in the saved composite.
    void deleteWhilePlaced() {
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("gone.png"), Logo(30, 30))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("kept.png"), Logo(20, 20))));
        LoadBase(200, 150);
        form->SelectRow(0);
        const int id = form->Rows().Node(0).ID;
        form->Btn_AddClick();
        TImageFrame* label = main->ImageFrames.Items(0);
        // Moving the label to (100, 100) puts composite pixel (105, 105) inside it, which is
        // checked after deletion.
        label->move(100, 100);
        QCOMPARE(form->Lab_ImageSize->text(), QStringLiteral("尺寸: 30x30"));

        {
            // Scoped so this Yes answers only the delete question and is not left for the save
            // below.
            ModalScript yes;
            yes.ThenYes();
            form->Delete1->trigger();
        }
        QCOMPARE(form->Rows().Count(), 1);
        QCOMPARE(form->Rows().Node(0).Text, QStringLiteral("kept"));
        // Deleting the selected row empties the size preview.
        QVERIFY(form->Lab_ImageSize->text().isEmpty());
        QCOMPARE(StoredRows().size(), size_t(1));
        QByteArray png;
        QVERIFY(!ReadLibraryImage(id, png));
        QCOMPARE(main->ImageFrames.Count(), 1);
        // The placed label still holds the deleted row's ID and name; deletion does not reach
        // labels already on the workspace.
        QCOMPARE(label->Node.ID, id);
        QCOMPARE(label->Node.Text, QStringLiteral("gone"));

        ModalScript script;
        const QString out = Path(QStringLiteral("out.png"));
        script.ThenSaveFile(out, 1);
        main->Btn_DrawImageClick();
        const QImage composite = Straight(ReadFile(out));
        QCOMPARE(composite.size(), QSize(200, 150));
        // The label's area shows plain base grey, so a label whose picture is gone from the
        // library draws nothing, and saving raises no error.
        QCOMPARE(composite.pixel(105, 105), qRgb(240, 240, 240));
        QVERIFY(script.Of(TModalRequest::Error).empty());
    }

    // The main window's image button opens the dialog modally; placing leaves it open.
    void throughImageButton() {
        LoadBase(320, 240);
        const QString logo = WritePng(QStringLiteral("logo.png"), Logo(30, 12));
        ModalScript script;
        bool stayedOpen = false;
        // DriveModal runs the first function, which opens the dialog modally, and hands the modal
        // widget to the second, which works the dialog and then closes it to end the modal loop.
        QVERIFY(DriveModal([&] { main->Btn_ImageClick(); },
                           [&](QWidget* modal) {
                               QCOMPARE(modal, static_cast<QWidget*>(form));
                               script.ThenOpenFile(logo);
                               QTest::mouseClick(form->Btn_AddImage, Qt::LeftButton);
                               QCOMPARE(form->Rows().Count(), 1);
                               form->SelectRow(0);
                               QTest::mouseClick(form->Btn_Add, Qt::LeftButton);
                               // Read before the close below, so it records whether placing itself
                               // kept the dialog open.
                               stayedOpen = form->isVisible();
                               form->close();
                           }));
        QVERIFY(stayedOpen);
        QCOMPARE(main->ImageFrames.Count(), 1);
        QCOMPARE(main->ImageFrames.Items(0)->geometry(), QRect(5, 5, 30, 12));
    }

    void compact() {
        Show();
        // 700x700 opaque pixels of pseudo-random colour, which PNG compression can barely shrink,
        // so the deleted row leaves much free space in the file.
        QImage noise(700, 700, QImage::Format_ARGB32);
        quint32 seed = 12345;
        for (int y = 0; y < 700; ++y)
            for (int x = 0; x < 700; ++x) {
                // A linear congruential step with a fixed seed, so every run writes the same
                // picture; the OR below forces alpha to fully opaque.
                seed = seed * 1664525u + 1013904223u;
                noise.setPixel(x, y, seed | 0xFF000000u);
            }
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("big.png"), noise)));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("small.png"), Logo(10, 10))));
        form->SelectRow(0);
        {
            ModalScript yes;
            yes.ThenYes();
            // Row 0, the large picture, is deleted; the file keeps its size until the vacuum.
            form->Delete1Click();
        }
        const qint64 before = QFileInfo(Db()).size();
        QTest::mouseClick(form->Btn_Vacuum, Qt::LeftButton);
        const qint64 after = QFileInfo(Db()).size();
        // The vacuum must shrink the file to under a quarter of its size, and the remaining 10x10
        // row must still read back intact.
        QVERIFY2(after < before / 4, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QByteArray png;
        QVERIFY(ReadLibraryImage(form->Rows().Node(0).ID, png));
        QCOMPARE(Straight(png).size(), QSize(10, 10));
    }

    // Every row shows a thumbnail of its picture at its right end, scaled into 32 x 32 with its
    // proportions kept and never enlarged; drawing them leaves the stored pictures as they were.
    void thumbnails() {
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("red.png"), Solid(40, 40, qRgb(220, 20, 30)))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("blue.png"), Solid(10, 20, qRgb(20, 40, 230)))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("wide.png"), Logo(300, 100))));
        const std::vector<FileRow> before = FileRows(Db());
        QCOMPARE(int(before.size()), 3);

        // Thumbnails fit in 32x32 with proportions kept and never grow: 40x40 becomes 32x32, 10x20
        // stays, and 300x100 becomes 32x10 because 100 × 32 / 300 is about 10.7.
        QCOMPARE(Decoration(0).deviceIndependentSize().toSize(), QSize(32, 32));
        QCOMPARE(Decoration(1).deviceIndependentSize().toSize(), QSize(10, 20));
        QCOMPARE(Decoration(2).deviceIndependentSize().toSize(), QSize(32, 10));
        QVERIFY(Near(Decoration(0).pixel(16, 16), qRgb(220, 20, 30)));
        QVERIFY(Near(Decoration(1).pixel(5, 10), qRgb(20, 40, 230)));
        const QImage wide = Decoration(2).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(Near(wide.pixel(2, 5), qRgb(220, 20, 30)));
        // In the 32 wide thumbnail, x 30 lies in the clear right third, which starts at x 21, so
        // transparency must survive into the thumbnail.
        QCOMPARE(qAlpha(wide.pixel(30, 5)), 0);

        // The repaint happens synchronously, so the grab below sees thumbnails that were actually
        // drawn.
        form->ImageTree->viewport()->repaint();
        const QImage shot = form->ImageTree->viewport()->grab().toImage();
        // At least 900 of the 32x32 red pixels must appear in the thumbnail strip, allowing for
        // edge smoothing, and none may appear where the text is.
        QVERIFY(CountNear(shot, qRgb(220, 20, 30), ThumbnailArea(0)) >= 30 * 30);
        QCOMPARE(CountNear(shot, qRgb(220, 20, 30), TextArea(0)), 0);
        const int blue = CountNear(shot, qRgb(20, 40, 230), ThumbnailArea(1));
        // The 10x20 blue thumbnail should cover about 200 pixels; the bounds 9 × 19 and 11 × 21
        // allow one pixel of smoothing on each side.
        QVERIFY2(blue >= 9 * 19 && blue <= 11 * 21, qPrintable(QString::number(blue)));
        // The wide thumbnail's red third is about 10 columns by 10 rows, hence at least 90.
        QVERIFY(CountNear(shot, qRgb(220, 20, 30), ThumbnailArea(2)) >= 9 * 10);
        QCOMPARE(CountNear(shot, qRgb(220, 20, 30), ThumbnailArea(1)), 0);

        // Making and drawing thumbnails must not write to the table: every row, bytes included, is
        // unchanged.
        QVERIFY(FileRows(Db()) == before);
    }

    // A large library opens without reading every picture: only the rows drawn get thumbnails,
    // and each is made once.
    void thumbnailsLazy() {
        // 300 rows are written behind the store before the dialog's first showing, so the first
        // showing reads them all as list rows.
        QVERIFY(InsertRows(Db(), 300, 1000, Encode(Logo(64, 64), "png"), 64, 64));
        Show();
        QCOMPARE(form->Rows().Count(), 300);
        form->ImageTree->viewport()->repaint();
        // Rows that can show at once, plus one partial row at each end: a viewport 400 high gives
        // 400 / 36 + 2 = 13.
        const int visible = form->ImageTree->viewport()->height() / 36 + 2;
        const int made = form->Rows().ThumbnailsMade();
        QVERIFY2(made > 0 && made <= visible, qPrintable(QStringLiteral("%1 of %2").arg(made).arg(visible)));
        form->ImageTree->viewport()->repaint();
        form->ImageTree->viewport()->repaint();
        // Repainting rows that already have thumbnails makes no new ones, so each thumbnail is
        // made once.
        QCOMPARE(form->Rows().ThumbnailsMade(), made);

        form->ImageTree->verticalScrollBar()->setValue(form->ImageTree->verticalScrollBar()->maximum());
        form->ImageTree->viewport()->repaint();
        const int scrolled = form->Rows().ThumbnailsMade();
        // Scrolling to the bottom makes thumbnails for the newly shown rows only, so the total
        // stays under twice the visible count.
        QVERIFY(scrolled > made && scrolled <= 2 * visible);
        const QImage shot = form->ImageTree->viewport()->grab().toImage();
        QVERIFY(CountNear(shot, qRgb(220, 20, 30), ThumbnailArea(299)) > 50);
    }

    // The size menu and delete change the library for good, so both ask first; only Yes goes on.
    void destructiveCommandsAsk_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer"); // button code the box returns
        QTest::addColumn<bool>("changes");
        for (const char* command : {"delete", "size"}) {
            // The row names pair code 6 with Yes, 7 with No and 0 with a closed box; only the Yes
            // rows expect a change.
            QTest::addRow("%s, Yes", command) << command << 6 << true;
            QTest::addRow("%s, No", command) << command << 7 << false;
            QTest::addRow("%s, box closed", command) << command << 0 << false;
        }
    }
    void destructiveCommandsAsk() {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(bool, changes);
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("wide.png"), Logo(300, 100))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("kept.png"), Logo(20, 20))));
        form->SelectRow(0);
        const int id = form->Rows().Node(0).ID;
        const std::vector<FileRow> before = FileRows(Db());
        QCOMPARE(int(before.size()), 2);
        QCOMPARE(Decoration(0).deviceIndependentSize().toSize(), QSize(32, 10));

        ModalScript script;
        // Every question the script sees gets this row's code.
        script.Then([answer](TModalRequest&) { return answer; });
        if (command == QLatin1String("delete")) {
            form->Delete1->trigger();
        } else {
            QVERIFY(SizeItem(16));
            SizeItem(16)->trigger();
        }
        const auto questions = script.Of(TModalRequest::Question);
        QCOMPARE(int(questions.size()), 1);
        QCOMPARE(questions[0].caption, QStringLiteral("Confirm"));
        // Both questions name the selected row, "wide", and the size question also names the
        // chosen size.
        QCOMPARE(questions[0].text,
                 command == QLatin1String("delete")
                     ? QStringLiteral("确定从图像库删除 \"wide\"?\r\n删除后无法恢复.")
                     : QStringLiteral("确定将 \"wide\" 的图像改为 16x16?\r\n图像库中的原图将被替换."));
        QVERIFY(script.Of(TModalRequest::Error).empty());

        const std::vector<FileRow> after = FileRows(Db());
        if (!changes) {
            // Any answer but Yes leaves the table byte for byte as it was and keeps list,
            // selection, preview and thumbnail as they were.
            QVERIFY(after == before);
            QCOMPARE(form->Rows().Count(), 2);
            QCOMPARE(form->Rows().Node(0).Height, 100);
            QCOMPARE(form->Rows().Node(0).Width, 300);
            QCOMPARE(form->SelectedRow(), 0);
            QCOMPARE(form->Lab_ImageSize->text(), QStringLiteral("尺寸: 300x100"));
            QCOMPARE(Decoration(0).deviceIndependentSize().toSize(), QSize(32, 10));
            return;
        }
        if (command == QLatin1String("delete")) {
            QCOMPARE(int(after.size()), 1);
            // Deleting removes only the selected row; the other row's bytes stay identical.
            QVERIFY(after[0] == before[1]);
            QCOMPARE(form->Rows().Count(), 1);
            QCOMPARE(form->Rows().Node(0).Text, QStringLiteral("kept"));
        } else {
            QCOMPARE(int(after.size()), 2);
            // Resizing keeps the row's ID and replaces its picture and stored size in place.
            QCOMPARE(after[0].id, id);
            QCOMPARE(after[0].height, 16);
            QCOMPARE(after[0].width, 16);
            QCOMPARE(Straight(after[0].png).size(), QSize(16, 16));
            QVERIFY(after[1] == before[1]);
            QCOMPARE(form->Rows().Node(0).Height, 16);
            // The thumbnail follows the new picture.
            QCOMPARE(Decoration(0).deviceIndependentSize().toSize(), QSize(16, 16));
        }
    }

    // Without a selected row there is nothing to confirm.
    void noQuestionWithoutSelection() {
        Show();
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("logo.png"), Logo(30, 30))));
        // Selecting -1 clears the selection; both commands then return without asking, and
        // Requests stays empty, so no box of any kind appears.
        form->SelectRow(-1);
        ModalScript script;
        form->Delete1->trigger();
        // SizeItem(32) exists because the size menu always lists "32x32", as layoutAndMenus
        // checks.
        SizeItem(32)->trigger();
        QVERIFY(script.Requests.empty());
        QCOMPARE(int(FileRows(Db()).size()), 1);
    }

    // PNG files dropped on the dialog are added as the add button adds them; other files are
    // refused with the same messages, and one drop of several files reports in one box.
    void dropFiles_data() {
        QTest::addColumn<QStringList>("files");  // names in the temporary folder, or web addresses
        QTest::addColumn<bool>("ontoList");      // dropped on a row of the list, else on the preview
        QTest::addColumn<bool>("taken");         // the dialog takes the drop
        QTest::addColumn<QStringList>("added");  // display names of the new rows, in order
        QTest::addColumn<QStringList>("errors"); // the error boxes
        QTest::addColumn<QString>("details");    // the details of the last box; "@" is the folder

        const QString notPng = QStringLiteral("所选文件不是有效的PNG图像.");
        QTest::newRow("one PNG") << QStringList{"logo.png"} << false << true << QStringList{"logo"}
                                 << QStringList{} << QString();
        QTest::newRow("one PNG on the list")
            << QStringList{"logo.png"} << true << true << QStringList{"logo"} << QStringList{} << QString();
        QTest::newRow("a JPEG") << QStringList{"photo.jpg"} << false << true << QStringList{}
                                << QStringList{notPng} << QString();
        QTest::newRow("a JPEG named .png")
            << QStringList{"fake.png"} << false << true << QStringList{} << QStringList{notPng} << QString();
        // Two PNG files are added as "b" and "a"; the JPEG and the text file are refused in one
        // box counting two files; the folder is skipped without being counted or listed.
        QTest::newRow("several") << QStringList{"b.png", "photo.jpg", "folder", "notes.txt", "a.old.png"}
                                 << true << true << QStringList{"b", "a"}
                                 << QStringList{"2 个文件未添加到图像库.\r\n" + notPng}
                                 << notPng + "\n    @photo.jpg\n    @notes.txt";
        // A drop holding only a folder or only a web address is refused already at drag enter, so
        // nothing is added and no box appears.
        QTest::newRow("a folder only")
            << QStringList{"folder"} << false << false << QStringList{} << QStringList{} << QString();
        QTest::newRow("a web address") << QStringList{"https://example.com/logo.png"} << false << false
                                       << QStringList{} << QStringList{} << QString();
    }
    void dropFiles() {
        QFETCH(QStringList, files);
        QFETCH(bool, ontoList);
        QFETCH(bool, taken);
        QFETCH(QStringList, added);
        QFETCH(QStringList, errors);
        QFETCH(QString, details);
        Show();
        // One row exists before the drop, so there is a row to drop onto and new rows start at
        // index 1.
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("first.png"), Logo(12, 12))));
        QVERIFY(!WritePng(QStringLiteral("logo.png"), Logo(60, 30)).isEmpty());
        QVERIFY(!WritePng(QStringLiteral("b.png"), Solid(8, 8, qRgb(20, 40, 230))).isEmpty());
        QVERIFY(!WritePng(QStringLiteral("a.old.png"), Logo(9, 9)).isEmpty());
        // The same JPEG bytes are written under a .jpg and a .png name, so the content decides,
        // not the name.
        const QByteArray jpeg = Encode(DetailedPicture(40, 30), "jpeg");
        QVERIFY(WriteFile(Path(QStringLiteral("photo.jpg")), jpeg));
        QVERIFY(WriteFile(Path(QStringLiteral("fake.png")), jpeg));
        QVERIFY(WriteFile(Path(QStringLiteral("notes.txt")), "not a picture"));
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        QStringList paths;
        for (const QString& f : files)
            paths << (f.startsWith(QLatin1String("http")) ? f : Path(f));

        ModalScript script;
        const auto mime = Files(paths);
        // Drops onto the list go to its viewport at the centre of row 0; the others go to the
        // preview widget.
        QWidget* target = ontoList ? form->ImageTree->viewport() : form->Image;
        const QPoint at = ontoList ? form->ImageTree->visualRect(form->Rows().index(0)).center()
                                   : form->Image->rect().center();
        bool entered = false;
        QCOMPARE(DropOn(target, at, *mime, &entered), taken);
        // A refused drop must be refused already at enter, not only at the drop itself.
        QCOMPARE(entered, taken);

        const int expected = 1 + int(added.size());
        // QTRY waits up to 5 seconds, since adding and error boxes may only happen once the event
        // loop runs after the drop.
        QTRY_COMPARE_WITH_TIMEOUT(form->Rows().Count(), expected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(int(script.Of(TModalRequest::Error).size()), int(errors.size()), 5000);
        // After a short wait the count is checked again, so a late extra row would show up as a
        // failure.
        QTest::qWait(20); // nothing more arrives
        QCOMPARE(form->Rows().Count(), expected);
        const auto boxes = script.Of(TModalRequest::Error);
        for (int i = 0; i < int(errors.size()); ++i)
            QCOMPARE(boxes[size_t(i)].text, errors[i]);
        if (!boxes.empty())
            QCOMPARE(boxes.back().details,
                     QString(details).replace(QLatin1Char('@'), QDir::toNativeSeparators(dir->path() + "/")));

        const std::vector<FileRow> stored = FileRows(Db());
        QCOMPARE(int(stored.size()), expected);
        for (int i = 0; i < int(added.size()); ++i) {
            QCOMPARE(form->Rows().Node(1 + i).Text, added[i]);
            QCOMPARE(stored[size_t(1 + i)].name, added[i]);
            QCOMPARE(stored[size_t(1 + i)].id, form->Rows().Node(1 + i).ID);
            QVERIFY(stored[size_t(1 + i)].png.startsWith("\x89PNG"));
        }
        if (added.contains(QStringLiteral("logo"))) {
            // A dropped PNG is stored as an add button choice would store it: same pixels, 60 wide
            // and 30 high.
            QCOMPARE(Straight(stored[1].png), Logo(60, 30).convertToFormat(QImage::Format_ARGB32));
            QCOMPARE(stored[1].height, 30);
            QCOMPARE(stored[1].width, 60);
        }
        // A drop is no click: the add button's file dialog is not shown.
        QVERIFY(script.Of(TModalRequest::OpenFile).empty());
    }

    void screenshot() {
        // Runs only when the environment variable names a folder for pictures; otherwise the test
        // is skipped.
        if (qEnvironmentVariableIsEmpty("MOYIN_SHOTS_DIR"))
            QSKIP("MOYIN_SHOTS_DIR not set");
        Show();
        struct Entry {
            const char* name;
            QImage image;
        };
        // Two drawn pictures with transparent backgrounds and antialiased edges, together with two
        // logos, fill the list for the picture.
        QImage round(96, 96, QImage::Format_ARGB32);
        round.fill(Qt::transparent);
        {
            QPainter p(&round);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(255, 128, 0));
            p.setPen(QPen(Qt::white, 6));
            p.drawEllipse(QRectF(6, 6, 84, 84));
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(40);
            f.setBold(true);
            p.setFont(f);
            p.drawText(round.rect(), Qt::AlignCenter, QStringLiteral("墨"));
        }
        QImage stamp(160, 60, QImage::Format_ARGB32);
        stamp.fill(Qt::transparent);
        {
            QPainter p(&stamp);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(200, 30, 40), 4));
            p.drawRoundedRect(QRectF(3, 3, 154, 54), 8, 8);
            QFont f = p.font();
            f.setPixelSize(26);
            f.setBold(true);
            p.setFont(f);
            p.drawText(stamp.rect(), Qt::AlignCenter, QStringLiteral("版权所有"));
        }
        // Non-ASCII file names check that display names keep such characters; "icon.small.png"
        // shows the name cut at its first dot.
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("墨印标志.png"), round)));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("版权印章.png"), stamp)));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("company-logo.png"), Logo(240, 80))));
        QVERIFY(form->AddImageFile(WritePng(QStringLiteral("icon.small.png"), Logo(32, 32))));
        form->SelectRow(0);
        // The short wait lets the selection and the preview paint before the dialog is captured.
        QTest::qWait(50);
        Shot(*form, QStringLiteral("dlg_library"));
    }
};

MOYIN_DIALOG_TEST_MAIN(ImageLibraryTest)
#include "tst_image_library.moc"
