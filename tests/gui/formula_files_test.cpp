// Formula files: bytes in and out, titles, and the text conversions between
// file, editor and compiler.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "config/settings.h"
#include "gui_test.h"
#include "shell/formula_text.h"
#include "shell/main_window.h"
#include "shell/recent_files.h"

namespace qurve::test {

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

class FormulaFilesTest : public WindowSuite {
  Q_OBJECT
 private:
  std::unique_ptr<QTemporaryDir> dir;

  QString Path(const QString& name) { return dir->filePath(name); }
  void Load(const QString& path) {
    dialogs->files.push_back(path);
    window->commandAction(kCommandLoad)->trigger();
  }
  // A drop as the window system delivers it: entering, then dropping.
  static void Drop(QWidget* target, QMimeData* data) {
    QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }
  void Save(const QString& path) {
    dialogs->files.push_back(path);
    window->commandAction(kCommandSaveAs)->trigger();
  }
  // The entries of File > Open Recent as it shows when opened, without the
  // separator and "Clear List" below them.
  QList<QAction*> RecentEntries() {
    QMenu* menu = window->commandAction(kCommandRecentFiles)->menu();
    emit menu->aboutToShow();
    QList<QAction*> entries = menu->actions();
    return entries.mid(0, entries.size() - 2);
  }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    OpenWindow(false);
  }
  void cleanup() {
    CloseWindow();
    dir.reset();
  }

  // Valid UTF-8 is shown as UTF-8, anything else byte for byte as Latin-1;
  // either way saving gives back the very bytes that were loaded.
  void loadAndSaveRoundTripTheBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("// Größe\r\nz = p;\r\n") << QString("// Größe\nz = p;\n");
    QTest::newRow("Latin-1 with no-break space") << QByteArray(
                                                        "// Gr\xf6\xdf"
                                                        "e\xa0x\r\nz = 1;")
                                                 << QString("// Größe\u00a0x\nz = 1;");
    QTest::newRow("C1 bytes") << QByteArray("\x80\x9f\r\n") << QString("\u0080\u009f\n");
    QTest::newRow("empty") << QByteArray() << QString();
  }
  void loadAndSaveRoundTripTheBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    WriteFile(Path("wave.fun"), bytes);
    Load(Path("wave.fun"));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(EditorText(window->editor()), shown);
    QCOMPARE(Title(), QString("Surface Plot - wave"));
    QVERIFY(!window->editor()->document()->isModified());

    Save(Path("copy.txt"));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(ReadFile(Path("copy.txt")), bytes);
    QCOMPARE(Title(), QString("Surface Plot - copy"));
  }

  void loadEdgeCases_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // "<missing>": the file does not exist
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("title");
    QTest::newRow("LF and lone CR end lines") << "n.txt" << QByteArray("a\nb\rc") << "a\nb\nc"
                                              << "n";
    QTest::newRow("cut before the last extension") << "a.b.fun" << QByteArray("x") << "x"
                                                   << "a.b";
    QTest::newRow("no extension") << "plain" << QByteArray("x") << "x"
                                  << "plain";
    QTest::newRow("new name: created empty") << "fresh.fun" << QByteArray("<missing>") << ""
                                             << "fresh";
  }
  void loadEdgeCases() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, title);
    if (bytes != "<missing>") WriteFile(Path(name), bytes);
    window->editor()->setPlainText("old text");
    Load(Path(name));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(EditorText(window->editor()), shown);
    QCOMPARE(Title(), "Surface Plot - " + title);
    QVERIFY(QFile::exists(Path(name)));
  }

  void savedLinesEndInCrLf() {
    window->editor()->setPlainText("a = 1;\nz = a;");
    Save(Path("out.fun"));
    QCOMPARE(ReadFile(Path("out.fun")), QByteArray("a = 1;\r\nz = a;"));
  }

  // A character Latin-1 cannot carry would be lost: such text goes out as
  // UTF-8 instead, and loads back unchanged.
  void latin1TextGainingOtherCharactersIsSavedAsUtf8() {
    WriteFile(Path("old.fun"), "// \xe9t\xe9");
    Load(Path("old.fun"));
    window->editor()->appendPlainText("// 5 €");
    Save(Path("old.fun"));
    QCOMPARE(ReadFile(Path("old.fun")), QString("// été\r\n// 5 €").toUtf8());
  }

  void failuresKeepTheEditorAndReport() {
    window->editor()->setPlainText("z = q;");
    window->editor()->document()->setModified(true);
    Save(Path("no/such/dir/x.fun"));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].caption, QString("Surface Plot"));
    QCOMPARE(dialogs->messages[0].text, QString("Error opening file"));
    QVERIFY(window->editor()->document()->isModified());
    QCOMPARE(Title(), QString("Surface Plot"));

    Load(Path("no/such/dir/y.fun"));
    QCOMPARE(dialogs->messages.size(), size_t(3));
    QCOMPARE(dialogs->messages[1].text, QString("Do you wish to save current function ?"));
    QCOMPARE(dialogs->messages[2].text, QString("Error opening file"));
    QCOMPARE(window->editor()->toPlainText(), QString("z = q;"));
    // The failed path is still the one offered next.
    window->commandAction(kCommandSave)->trigger();
    QCOMPARE(dialogs->offeredPaths.back(), Path("no/such/dir/y.fun"));
  }

  // A save that runs out of room fails as a whole: the old file keeps its
  // bytes and no partial file is left beside it.
  void failedWriteKeepsTheOldFile() {
    WriteFile(Path("keep.fun"), "z = 1;\r\n");
    window->editor()->setPlainText(QString("z = p;\n").repeated(400));
    window->editor()->document()->setModified(true);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 256;  // bytes any one file may reach
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    Save(Path("keep.fun"));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text, QString("Error writing file"));
    QCOMPARE(ReadFile(Path("keep.fun")), QByteArray("z = 1;\r\n"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"keep.fun"});
    QVERIFY(window->editor()->document()->isModified());
    QCOMPARE(Title(), QString("Surface Plot"));
  }

  // Nothing is saved that the program would refuse to load again: a text
  // that its CR LF line ends carry past the limit is refused by name and
  // reason before anything is written, and stays modified. A line less fits,
  // and loads again.
  void nothingIsSavedThatCouldNotBeLoadedAgain() {
    WriteFile(Path("big.fun"), "old");
    const QString line = QString(1023, QLatin1Char('x')) + QLatin1Char('\n');
    window->editor()->setPlainText(line.repeated(4096));  // 4 MiB typed, 4 KiB more saved
    window->editor()->document()->setModified(true);
    Save(Path("big.fun"));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text,
             Path("big.fun") + ": larger than 4 MiB, too large for a formula file");
    QCOMPARE(ReadFile(Path("big.fun")), QByteArray("old"));
    QVERIFY(window->editor()->document()->isModified());
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"big.fun"});

    const QString fits = line.repeated(4092);  // 4092 x 1025 bytes saved
    window->editor()->setPlainText(fits);
    window->editor()->document()->setModified(true);
    Save(Path("big.fun"));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY(!window->editor()->document()->isModified());
    window->editor()->clear();
    Load(Path("big.fun"));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(EditorText(window->editor()), fits);
  }

  // Every command that would replace or drop the typed text asks first.
  // Cancel, a cancelled save dialog and a failed save stop the command with
  // the text unchanged and still modified; No and a good save let it go on.
  void saveQuestionOnEveryCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    for (const char* command : {"new", "open", "close", "drop", "recent"}) {
      for (const char* answer :
           {"cancel", "yes, dialog cancelled", "yes, save fails", "no", "yes, saved"}) {
        QTest::addRow("%s, %s", command, answer) << QString(command) << QString(answer);
      }
    }
  }
  void saveQuestionOnEveryCommand() {
    QFETCH(QString, command);
    QFETCH(QString, answer);
    WriteFile(Path("other.fun"), "z = 2;");
    window->show();
    window->editor()->setPlainText("z = 1;");
    window->editor()->document()->setModified(true);
    bool saves = answer.startsWith("yes");
    dialogs->answers.push_back(answer == "cancel" ? QMessageBox::Cancel
                               : saves            ? QMessageBox::Yes
                                                  : QMessageBox::No);
    if (answer == "yes, dialog cancelled") dialogs->files.push_back(QString());
    if (answer == "yes, save fails") dialogs->files.push_back(Path("no/such/dir/x.fun"));
    if (answer == "yes, saved") dialogs->files.push_back(Path("typed.fun"));
    if (command == "open") dialogs->files.push_back(Path("other.fun"));

    bool closed = false;
    if (command == "new") window->commandAction(kCommandNew)->trigger();
    if (command == "open") window->commandAction(kCommandLoad)->trigger();
    if (command == "close") closed = window->close();
    if (command == "drop") {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(Path("other.fun"))});
      Drop(window->editor()->viewport(), &data);
      // Nothing is asked before the drop has ended: the program the file
      // came from is not kept waiting.
      QVERIFY(dialogs->messages.empty());
      QCoreApplication::processEvents();
    }
    if (command == "recent") {
      ClearRecentFiles();
      AddRecentFile(Path("other.fun"));
      RecentEntries().front()->trigger();
    }

    QVERIFY(!dialogs->messages.empty());
    QCOMPARE(dialogs->messages[0].text, QString("Do you wish to save current function ?"));
    QCOMPARE(dialogs->messages[0].icon, QMessageBox::Question);
    bool goesOn = answer == "no" || answer == "yes, saved";
    QCOMPARE(closed, goesOn && command == "close");
    if (!goesOn) {
      QCOMPARE(EditorText(window->editor()), QString("z = 1;"));
      QVERIFY(window->editor()->document()->isModified());
      QVERIFY(window->isWindowModified());
      QVERIFY(window->isVisible());
    } else if (command == "new") {
      QCOMPARE(EditorText(window->editor()), QString());
    } else if (command != "close") {
      QCOMPARE(EditorText(window->editor()), QString("z = 2;"));
      QCOMPARE(Title(), QString("Surface Plot - other"));
    }
    QCOMPARE(ReadFile(Path("typed.fun")),
             answer == "yes, saved" ? QByteArray("z = 1;") : QByteArray("<missing>"));
  }

  // Opening and saving put a file first in Open Recent: each file once, the
  // last ten, and a file that is gone can no longer be chosen.
  void recentFiles() {
    ClearRecentFiles();
    QCOMPARE(RecentEntries().size(), 1);
    QVERIFY(!RecentEntries()[0]->isEnabled());  // "No recent files"
    for (const char* name : {"a.fun", "b&c.fun"}) {
      WriteFile(Path(name), "z = 1;");
      Load(Path(name));
    }
    Save(Path("saved.fun"));
    Load(Path("a.fun"));
    QCOMPARE(ReadRecentFiles(), QStringList({Path("a.fun"), Path("saved.fun"), Path("b&c.fun")}));
    QList<QAction*> entries = RecentEntries();
    QCOMPARE(entries.size(), 3);
    QVERIFY(entries[2]->text().startsWith("&3 "));
    QVERIFY(entries[2]->text().endsWith("b&&c.fun"));

    QFile::remove(Path("saved.fun"));
    QVERIFY(!RecentEntries()[1]->isEnabled());
    RecentEntries()[2]->trigger();
    QCOMPARE(Title(), QString("Surface Plot - b&c"));

    for (int i = 0; i < 12; ++i) {
      WriteFile(Path(QString("f%1.fun").arg(i)), "z = 1;");
      Load(Path(QString("f%1.fun").arg(i)));
    }
    QStringList files = ReadRecentFiles();
    QCOMPARE(files.size(), kMaxRecentFiles);
    QCOMPARE(files.front(), Path("f11.fun"));
    QCOMPARE(files.back(), Path("f2.fun"));
    QCOMPARE(RecentEntries()[9]->text().left(3), QString("&0 "));
    QVERIFY(dialogs->messages.empty());
  }

  // Save writes to the current file without asking; Save As always asks.
  void saveWritesTheCurrentFileSaveAsAsks() {
    window->commandAction(kCommandSave)->trigger();  // no current file: asks, cancelled
    QCOMPARE(dialogs->offeredPaths.size(), size_t(1));
    WriteFile(Path("wave.fun"), "z = 1;");
    Load(Path("wave.fun"));
    window->editor()->appendPlainText("z = 2;");
    QCOMPARE(window->windowTitle(), QString("Surface Plot - wave[*]"));
    QVERIFY(window->isWindowModified());
    window->commandAction(kCommandSave)->trigger();
    QCOMPARE(dialogs->offeredPaths.size(), size_t(2));  // only the Load asked
    QCOMPARE(ReadFile(Path("wave.fun")), QByteArray("z = 1;\r\nz = 2;"));
    QVERIFY(!window->isWindowModified());

    Save(Path("copy.fun"));
    QCOMPARE(dialogs->offeredPaths.size(), size_t(3));
    QCOMPARE(Title(), QString("Surface Plot - copy"));
    window->editor()->appendPlainText("z = 3;");
    window->commandAction(kCommandSave)->trigger();  // now to the copy
    QCOMPARE(dialogs->offeredPaths.size(), size_t(3));
    QCOMPARE(ReadFile(Path("copy.fun")), QByteArray("z = 1;\r\nz = 2;\r\nz = 3;"));
    QCOMPARE(ReadFile(Path("wave.fun")), QByteArray("z = 1;\r\nz = 2;"));

    window->commandAction(kCommandNew)->trigger();  // no current file again
    window->commandAction(kCommandSave)->trigger();
    QCOMPARE(dialogs->offeredPaths.size(), size_t(4));
    QVERIFY(dialogs->messages.empty());
  }

  // What cannot be a formula file is refused without reading it: a pipe or
  // a device would block or never end, 100 MB would freeze the editor. The
  // loaded formula and its modification state stay; a file that is no text
  // is refused by name and reason, and the title keeps the loaded file.
  void unsuitableFilesAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("directory") << "directory"
                               << "Error opening file"
                               << "Surface Plot - wave";
    QTest::newRow("pipe") << "pipe"
                          << "Error opening file"
                          << "Surface Plot - wave";
    QTest::newRow("endless device") << "device"
                                    << "Error opening file"
                                    << "Surface Plot - wave";
    QTest::newRow("directory gone") << "gone"
                                    << "Error opening file"
                                    << "Surface Plot - wave";
    QTest::newRow("100 MB") << "huge"
                            << "%1: larger than 4 MiB, too large for a formula file"
                            << "Surface Plot - wave";
    QTest::newRow("NUL bytes") << "binary"
                               << "%1: not a text file (it holds NUL bytes)"
                               << "Surface Plot - wave";
  }
  void unsuitableFilesAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, title);
    WriteFile(Path("wave.fun"), "z = 1;");
    Load(Path("wave.fun"));
    QString path = Path(kind + ".fun");
    if (kind == "directory") QVERIFY(QDir(dir->path()).mkdir(kind + ".fun"));
    if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == "device") path = "/dev/zero";
    if (kind == "gone") path = Path("gone/x.fun");
    if (kind == "huge") {
      QFile huge(path);
      QVERIFY(huge.open(QIODevice::WriteOnly));
      QVERIFY(huge.resize(100 * 1024 * 1024));  // sparse: no time, no disk
    }
    if (kind == "binary")
      WriteFile(path, QByteArray("\x7f"
                                 "ELF\x02\x01\0\0z = 2;",
                                 13));
    Load(path);
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text, message.contains("%1") ? message.arg(path) : message);
    QCOMPARE(Title(), title);
    QCOMPARE(EditorText(window->editor()), QString("z = 1;"));
    QVERIFY(!window->editor()->document()->isModified());
    if (message.startsWith("%1")) {  // the next dialog still offers the loaded file
      window->commandAction(kCommandSaveAs)->trigger();
      QCOMPARE(dialogs->offeredPaths.back(), Path("wave.fun"));
    }
  }

  // Nothing can be written: reported, and the editor keeps its changes.
  void savingWhereNothingCanBeWritten_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("read-only file system") << "/proc/qurve-test.fun";
    QTest::newRow("a directory") << "<dir>";
  }
  void savingWhereNothingCanBeWritten() {
    QFETCH(QString, target);
    if (target == "<dir>") target = dir->path();
    window->editor()->setPlainText("z = q;");
    window->editor()->document()->setModified(true);
    Save(target);
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text, QString("Error opening file"));
    QVERIFY(window->editor()->document()->isModified());
    QCOMPARE(EditorText(window->editor()), QString("z = q;"));
  }

  void editorPositionsOfCompilerOffsets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("byteOffset");
    QTest::addColumn<int>("position");
    QTest::newRow("ASCII") << "ab\ncd" << int(TextEncoding::kUtf8) << 5 << 4;
    QTest::newRow("inside CR LF: end of the line")
        << "ab\ncd" << int(TextEncoding::kUtf8) << 3 << 2;
    QTest::newRow("after two-byte characters") << "öö\nx$" << int(TextEncoding::kUtf8) << 8 << 5;
    QTest::newRow("Latin-1 one byte each") << "öö\nx$" << int(TextEncoding::kLatin1) << 6 << 5;
    QTest::newRow("after a surrogate pair") << "\U0001D70B=1" << int(TextEncoding::kUtf8) << 5 << 3;
    QTest::newRow("past the end") << "ab" << int(TextEncoding::kUtf8) << 99 << 2;
  }
  void editorPositionsOfCompilerOffsets() {
    QFETCH(QString, text);
    QFETCH(int, encoding);
    QFETCH(int, byteOffset);
    QFETCH(int, position);
    QCOMPARE(EditorPosition(text, TextEncoding(encoding), uint32_t(byteOffset)), position);
  }
};

QURVE_GUI_SUITE(FormulaFilesTest);

}  // namespace qurve::test

#include "formula_files_test.moc"
