// Session and recovery: what the program keeps across runs beside the
// configuration, and unsaved text that survives a killed process.
#include "shell/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "config/settings.h"
#include "gui_test.h"
#include "qurve_version.h"
#include "shell/formula_commands.h"
#include "shell/formula_files.h"

namespace qurve::test {

class SessionTest : public WindowSuite {
  Q_OBJECT
 private:
  QTemporaryDir home;

  QString In(const QString& name) const { return home.filePath(name); }

  // The real program under a home of its own, started the way a desktop
  // starts it.
  // Without a display, as from a text console or ssh.
  void StartProgram(QProcess* program, const QStringList& arguments, bool display = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!display) {
      for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
    }
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", In("config"));
    env.insert("XDG_STATE_HOME", In("state"));
    program->setProcessEnvironment(env);
    program->start(QURVE_PROGRAM, arguments);
    QVERIFY(program->waitForStarted());
  }

 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, In("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, In("config"));
    qputenv("XDG_STATE_HOME", In("state").toUtf8());
  }
  void init() {
    OpenWindow();
    RemoveRecoveryFile(&services.recovery);
  }
  void cleanup() { CloseWindow(); }

  // The program writes unsaved text a few seconds after the last change;
  // killed, it leaves it, and the next start offers it back as unsaved text
  // of its file.
  void killedProgramsUnsavedTextIsOfferedBack() {
    QSettings session(In("config/Velkor/Surface Plot.conf"), QSettings::IniFormat);
    session.setValue("Session/text", "z = p * q;\n# not saved");
    session.setValue("Session/path", In("wave.fun"));
    session.setValue("Session/modified", true);
    session.sync();
    QProcess program;
    StartProgram(&program, {});
    // This test holds the first slot, so the program writes beside it.
    QDir folder(RecoveryFolder());
    QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList({"recovery*.fun"}).isEmpty(), 15000);
    ::kill(program.processId(), SIGKILL);
    QVERIFY(program.waitForFinished());
    QVERIFY(!QFile::exists(RecoveryFilePath(&services.recovery)));

    dialogs->answers.push_back(QMessageBox::Yes);
    QVERIFY(OfferRecovery(window->context()));
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(EditorText(window->editor()), QString("z = p * q;\n# not saved"));
    QVERIFY(window->editor()->document()->isModified());
    QCOMPARE(Title(), QString("Surface Plot - wave"));
    QCOMPARE(window->files()->currentPath, In("wave.fun"));
  }

  // A save removes the recovery file, and so does a clean exit, which keeps
  // the session instead. Changes declined at the close's question are gone:
  // the next start shows the file as saved, and text that never had a file
  // is not kept at all.
  void saveAndCleanExitRemoveTheRecoveryFile() {
    window->EnableSessionAndRecovery();
    window->editor()->setPlainText("z = 1;");
    window->editor()->document()->setModified(true);
    UpdateRecoveryFile(window->context());
    QVERIFY(QFile::exists(RecoveryFilePath(&services.recovery)));
    dialogs->files.push_back(In("saved.fun"));
    window->commandAction(kCommandSaveAs)->trigger();
    QVERIFY(!QFile::exists(RecoveryFilePath(&services.recovery)));

    window->editor()->appendPlainText("z = 2;");
    UpdateRecoveryFile(window->context());
    QVERIFY(QFile::exists(RecoveryFilePath(&services.recovery)));
    dialogs->answers.push_back(QMessageBox::No);
    QVERIFY(window->close());
    QVERIFY(!QFile::exists(RecoveryFilePath(&services.recovery)));

    OpenWindow();
    QVERIFY(!OfferRecovery(window->context()));
    QVERIFY(dialogs->messages.empty());
    RestoreSession(window->context());
    QCOMPARE(EditorText(window->editor()), QString("z = 1;"));
    QVERIFY(!window->editor()->document()->isModified());
    QCOMPARE(Title(), QString("Surface Plot - saved"));
    CloseWindow();

    OpenWindow();
    window->EnableSessionAndRecovery();
    window->editor()->setPlainText("z = 3;");
    window->editor()->document()->setModified(true);
    UpdateRecoveryFile(window->context());
    dialogs->answers.push_back(QMessageBox::No);
    QVERIFY(window->close());
    OpenWindow();
    QVERIFY(!OfferRecovery(window->context()));
    RestoreSession(window->context());
    QCOMPARE(EditorText(window->editor()), QString());
    QVERIFY(!window->editor()->document()->isModified());
    QVERIFY(!window->isWindowModified());
    QCOMPARE(Title(), QString("Surface Plot"));
  }

  // Refused, the recovered text is gone for good and not offered again.
  void declinedRecoveryIsRemoved() {
    QVERIFY(WriteRecoveryFile(&services.recovery, "z = 3;", QString()));
    QVERIFY(!OfferRecovery(window->context()));  // answered No
    QVERIFY(!QFile::exists(RecoveryFilePath(&services.recovery)));
    QCOMPARE(EditorText(window->editor()), QString());
  }

  // Saved text obeys the limit of formula files: a session or a recovery
  // file over it is refused with a message, never cut, and the recovery file
  // is left where it is; what is over it is not written either. A pipe in
  // the recovery file's place is not waited for.
  void savedTextOverTheLimitIsRefused() {
    const QString over(4 * 1024 * 1024 + 1, QLatin1Char('z'));
    QSettings session(In("config/Velkor/Surface Plot.conf"), QSettings::IniFormat);
    session.setValue("Session/text", over);
    session.sync();
    RestoreSession(window->context());
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QCOMPARE(dialogs->messages[0].text,
             QString("The formula of the last session was not restored: it is larger than 4 "
                     "MiB, too large for a formula file."));
    QCOMPARE(EditorText(window->editor()), QString());

    QFile file(RecoveryFilePath(&services.recovery));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("qurve-recovery 1\n\n" + over.toUtf8());
    file.close();
    QVERIFY(!OfferRecovery(window->context()));
    QCOMPARE(dialogs->messages.size(), size_t(2));
    QVERIFY(dialogs->messages[1].text.contains(file.fileName()));
    QVERIFY(dialogs->messages[1].text.endsWith("larger than 4 MiB, too large for a formula file."));
    QCOMPARE(EditorText(window->editor()), QString());
    QVERIFY(file.exists());
    QCOMPARE(file.size(), qint64(18 + over.size()));

    QVERIFY(file.remove());
    QVERIFY(!WriteRecoveryFile(&services.recovery, over, QString()));
    QVERIFY(!file.exists());
    WriteSession({over, QString(), true, false, 0, 0});
    SessionRecord record;
    QCOMPARE(int(ReadSession(&record)), int(KeptText::kNone));

    QCOMPARE(::mkfifo(QFile::encodeName(file.fileName()).constData(), 0600), 0);
    QVERIFY(!OfferRecovery(window->context()));
    QCOMPARE(dialogs->messages.size(), size_t(2));
    RemoveRecoveryFile(&services.recovery);  // as a clean close does
    QVERIFY(QFileInfo(file.fileName()).exists());
    QVERIFY(file.remove());
  }

  // Two programs at once: each keeps its own recovery file, and a start
  // offers only the text of a program that has ended.
  void runningProgramsTextIsNotTaken() {
    QString other = RecoveryFolder() + "/recovery-7";
    int lock = ::open(QFile::encodeName(other + ".lock").constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);  // a program that runs
    QVERIFY(WriteRecoveryFile(&services.recovery, "z = 7;", QString()));
    QVERIFY(QFile::rename(RecoveryFilePath(&services.recovery), other + ".fun"));
    QVERIFY(!OfferRecovery(window->context()));
    QVERIFY(dialogs->messages.empty());
    QVERIFY(QFile::exists(other + ".fun"));

    ::close(lock);  // the program ends without removing its file
    dialogs->answers.push_back(QMessageBox::Yes);
    QVERIFY(OfferRecovery(window->context()));
    QCOMPARE(EditorText(window->editor()), QString("z = 7;"));
    QVERIFY(!QFile::exists(other + ".fun"));
  }

  // Nothing of ours needs a large stack: the program starts and answers
  // under a small limit (ulimit -s 64).
  void smallStackIsEnough() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizers' own frames need a larger stack");
#endif
    QProcess program;
    program.start("sh", {"-c", "ulimit -s 64 && exec \"$0\" --version", QURVE_PROGRAM});
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("Surface Plot " QURVE_VERSION "\n"));
  }

  // What a desktop or a terminal hands the program.
  void commandLine() {
    QFile file(In("ripple.fun"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("z = sin(p);\r\n");
    file.close();
    QVERIFY(OpenFile(window->context(), In("ripple.fun")));
    QCOMPARE(EditorText(window->editor()), QString("z = sin(p);\n"));
    QCOMPARE(Title(), QString("Surface Plot - ripple"));

    QProcess program;
    StartProgram(&program, {"--help"});
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().contains("[file]"));
    // The version is the build's, on the command line and in About.
    StartProgram(&program, {"--version"});
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.readAllStandardOutput(), QByteArray("Surface Plot " QURVE_VERSION "\n"));
    window->commandAction(kCommandAbout)->trigger();
    QCOMPARE(dialogs->messages.size(), size_t(1));
    QVERIFY(dialogs->messages[0].text.contains("Surface Plot " QURVE_VERSION "<"));

    // Help and version need no display; a window does, and says so.
    StartProgram(&program, {"--help"}, false);
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), 0);
    QByteArray help = program.readAllStandardOutput();
    QVERIFY(help.contains("[file]"));
    QVERIFY(help.contains("Help > Surface Plot Manual"));
    StartProgram(&program, {"--version"}, false);
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("Surface Plot " QURVE_VERSION "\n"));
    StartProgram(&program, {}, false);
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().contains("no display"));

    // A text that cannot be written is an error, with or without a display.
    for (bool display : {true, false}) {
      for (const char* option : {"--help", "--version"}) {
        QProcess full;
        full.setStandardOutputFile("/dev/full");
        StartProgram(&full, {option}, display);
        QVERIFY(full.waitForFinished());
        QCOMPARE(full.exitCode(), 1);
        QVERIFY(full.readAllStandardError().endsWith(
            "qurve: standard output: No space left on device\n"));
      }
    }
    StartProgram(&program, {"--frobnicate"}, false);
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().contains("frobnicate"));
  }
};

QURVE_GUI_SUITE(SessionTest);

}  // namespace qurve::test

#include "session_test.moc"
