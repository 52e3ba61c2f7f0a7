// The manual against the program: every command of the command table has
// its entry in the menu reference, every key the window or the chart
// understands is in the keyboard reference (and nothing else is), and F1 in
// a dialog opens the manual at the dialog's part.
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocumentFragment>

#include "gui_test.h"
#include "shell/chart_view.h"
#include "shell/commands.h"
#include "shell/help_window.h"

namespace qurve::test {

namespace {

QString Manual() {
  QFile file(QStringLiteral(":/help/manual.html"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The HTML of the section that starts at anchor `name`, up to the next
// section.
QString Section(const QString& manual, const QString& name) {
  qsizetype start = manual.indexOf(QStringLiteral("<a name=\"%1\"></a>").arg(name));
  if (start < 0) return {};
  qsizetype end = manual.indexOf(QStringLiteral("<h2"), start);
  return manual.mid(start, end < 0 ? -1 : end - start);
}

// The first cells of the section's table rows, split at ", ": the entries
// or keys the tables are about.
QSet<QString> FirstCells(const QString& section) {
  static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td>"),
                                      QRegularExpression::DotMatchesEverythingOption);
  QSet<QString> cells;
  for (const QRegularExpressionMatch& m : row.globalMatch(section)) {
    QString text = QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText().simplified();
    for (const QString& part : text.split(QStringLiteral(", "))) cells.insert(part);
  }
  return cells;
}

// A menu text as the manual names it: no mnemonic, no "...".
QString EntryName(const char* text) {
  QString name = QString::fromUtf8(text).remove(QLatin1Char('&'));
  if (name.endsWith(QStringLiteral("..."))) name.chop(3);
  return name;
}

// A cell that reads back as itself is a key; "Mouse wheel" and the like
// are not.
bool IsKeyText(const QString& text) {
  QKeySequence keys(text, QKeySequence::PortableText);
  return !keys.isEmpty() && keys.toString(QKeySequence::PortableText) == text;
}

}  // namespace

class HelpTest : public WindowSuite {
  Q_OBJECT
 private:
  // Every key the program answers, grouped by what it does: the commands'
  // shortcuts as the window set them, the chart's own keys, and the help
  // window's. A group may hold several keys for one thing (the platform's
  // conventions add some: Ctrl+Shift+Z and Ctrl+Y both redo on some
  // desktops), of which the manual needs one.
  QList<QStringList> ProgramKeys() {
    QList<QStringList> groups;
    auto add = [&groups](const QList<QKeySequence>& keys) {
      QStringList texts;
      for (const QKeySequence& k : keys) texts << k.toString(QKeySequence::PortableText);
      if (!texts.isEmpty()) groups << texts;
    };
    for (const CommandRow& row : CommandRows()) add(window->commandAction(row.id)->shortcuts());
    for (const ChartKey& key : ChartKeys()) {
      add(key.standard != QKeySequence::UnknownKey
              ? QKeySequence::keyBindings(key.standard)
              : QList<QKeySequence>{QKeySequence(QString::fromLatin1(key.keys))});
    }
    HelpWindow help(nullptr);  // all its keys close it
    QList<QKeySequence> closing;
    for (QShortcut* shortcut : help.findChildren<QShortcut*>()) closing << shortcut->keys();
    add(closing);
    return groups;
  }

 private slots:
  void init() { OpenWindow(); }
  void cleanup() { CloseWindow(); }

  void everyCommandHasItsEntryInTheMenuReference() {
    const QSet<QString> entries = FirstCells(Section(Manual(), QStringLiteral("menus")));
    QVERIFY(!entries.isEmpty());
    QStringList missing;
    for (const CommandRow& row : CommandRows()) {
      if (row.text && !entries.contains(EntryName(row.text))) missing << EntryName(row.text);
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not in the manual: " + missing.join(" | ")));
  }

  void everyKeyIsInTheKeyboardReferenceAndNoOther() {
    const QSet<QString> documented = FirstCells(Section(Manual(), QStringLiteral("keys")));
    QSet<QString> program;
    QStringList missing;
    for (const QStringList& group : ProgramKeys()) {
      bool found = false;
      for (const QString& key : group) {
        program.insert(key);
        found = found || documented.contains(key);
      }
      if (!found) missing << group.join(QStringLiteral(" or "));
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not in the manual: " + missing.join(" | ")));
    QStringList unknown;
    for (const QString& cell : documented) {
      if (IsKeyText(cell) && !program.contains(cell)) unknown << cell;
    }
    unknown.sort();
    QVERIFY2(unknown.isEmpty(), qPrintable("the program has no " + unknown.join(" | ")));
  }

  // The dialog's own help window, so that the manual can be read while the
  // dialog waits; it goes with the dialog.
  void f1InADialogOpensItsTopic() {
    QVERIFY(Manual().contains(QStringLiteral("<a name=\"export-picture\"></a>")));
    QDialog dialog(window.get());
    SetHelpTopic(&dialog, QStringLiteral("export-picture"));
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(field, Qt::Key_F1);
    auto* help = dialog.findChild<HelpWindow*>();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->browser()->source().fragment(), QString("export-picture"));
    QVERIFY(help->browser()->verticalScrollBar()->value() > 0);
    QCOMPARE(field->text(), QString());
    dialog.done(QDialog::Rejected);
    QVERIFY(!help->isVisible());
  }
};

QURVE_GUI_SUITE(HelpTest);

}  // namespace qurve::test

#include "help_test.moc"
