// Formula files: bytes in and out, titles, and the text conversions between
// file, editor and compiler.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "config/settings.h"
#include "gui_test.h"
#include "shell/formula_text.h"
#include "shell/main_window.h"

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
  void Save(const QString& path) {
    dialogs->files.push_back(path);
    window->commandAction(kCommandSave)->trigger();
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
    QCOMPARE(window->windowTitle(), QString("Surface Plot - wave"));
    QVERIFY(!window->editor()->document()->isModified());

    Save(Path("copy.txt"));
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(ReadFile(Path("copy.txt")), bytes);
    QCOMPARE(window->windowTitle(), QString("Surface Plot - copy"));
  }

  void loadEdgeCases_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // "<missing>": the file does not exist
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("title");
    QTest::newRow("stops at a zero byte") << "z.fun" << QByteArray("z = 1;\0z = 2;", 13) << "z = 1;"
                                          << "z";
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
    QCOMPARE(window->windowTitle(), "Surface Plot - " + title);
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
    QCOMPARE(window->windowTitle(), QString("Surface Plot"));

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
    QCOMPARE(window->windowTitle(), QString("Surface Plot"));
  }

  // Closing with changes: Yes, then a cancelled save dialog, still closes
  // and writes nothing.
  void closingOffersSaveAndCannotBeCancelled() {
    window->show();
    window->editor()->setPlainText("z = 1;");
    window->editor()->document()->setModified(true);
    dialogs->answers.push_back(QMessageBox::Yes);
    QVERIFY(window->close());
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->offeredPaths.size(), size_t(1));
    QVERIFY(QDir(dir->path()).isEmpty());
  }

  // What cannot be a formula file is refused without reading it: a pipe or
  // a device would block or never end, 100 MB would freeze the editor. The
  // loaded formula and its modification state stay.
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
                            << "Error reading file"
                            << "Surface Plot";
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
    Load(path);
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text, message);
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(EditorText(window->editor()), QString("z = 1;"));
    QVERIFY(!window->editor()->document()->isModified());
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
