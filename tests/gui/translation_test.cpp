// Every text the program shows goes through Qt's translation: a translator
// that marks each text it is asked for shows any text that bypasses it.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <algorithm>

#include "gui_test.h"
#include "shell/formula_commands.h"
#include "shell/help_window.h"
#include "shell/properties.h"

namespace qurve::test {

namespace {

// Every translated text is wrapped in kOpen and kClose; a shown text without kOpen never passed
// through a translator.
const QString kOpen = QStringLiteral("\u27e6");
const QString kClose = QStringLiteral("\u27e7");

class MarkingTranslator : public QTranslator {
 public:
  // Reports holding translations even though no file is loaded.
  bool isEmpty() const override { return false; }
  // Context, disambiguation and count are ignored: each source text, for example "Open", comes
  // back as kOpen + "Open" + kClose.
  QString translate(const char*, const char* source, const char*, int) const override {
    return kOpen + QString::fromUtf8(source) + kClose;
  }
};

// The texts a user reads on `root` and everything inside it.
QStringList ShownTexts(QWidget* root) {
  // The window title counts as shown text too.
  QStringList texts{root->windowTitle()};
  for (QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) texts << button->text();
  for (QGroupBox* group : root->findChildren<QGroupBox*>()) texts << group->title();
  for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
  }
  for (QComboBox* box : root->findChildren<QComboBox*>()) {
    texts << box->toolTip();
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  }
  for (QMenu* menu : root->findChildren<QMenu*>()) {
    // Fired before the actions are collected below, so actions a submenu adds on opening are among
    // them.
    emit menu->aboutToShow();  // submenus fill themselves when they open
    texts << menu->title();
  }
  for (QAction* action : root->findChildren<QAction*>())
    texts << action->text() << action->toolTip();
  return texts;
}

// Texts without a letter (numbers, "...") need no translation; the
// product's name and the examples' file names are names.
QStringList Untranslated(const QStringList& texts) {
  QStringList names;
  // Example file names from the resources, without their extension, are allowed untranslated, for
  // example "a.b.fun" gives "a.b".
  for (const QFileInfo& file : QDir(":/examples").entryInfoList()) names << file.completeBaseName();
  QStringList bare;
  for (const QString& text : texts) {
    bool hasLetter = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    // Skips texts without letters, marked texts, anything starting with the product name (such as
    // "Surface Plot - wave") and example names.
    if (!hasLetter || text.contains(kOpen) || text.startsWith("Surface Plot") ||
        names.contains(text))
      continue;
    bare << text;
  }
  return bare;
}

}  // namespace

class TranslationTest : public WindowSuite {
  Q_OBJECT
 private:
  MarkingTranslator translator;

 private slots:
  void init() {
    // Installed before the window is built, so texts set during construction also go through the
    // translator.
    QCoreApplication::installTranslator(&translator);
    OpenWindow();
  }
  void cleanup() {
    CloseWindow();
    QCoreApplication::removeTranslator(&translator);
    // The test swaps in a capturing runner; putting back a plain exec keeps later tests showing
    // the real sheet.
    services.runPropertySheet = [](PropertySheet* sheet) { return sheet->exec(); };
  }

  void windowSheetAndHelpShowOnlyTranslatedTexts() {
    QCOMPARE(Untranslated(ShownTexts(window.get())), QStringList());
    QStringList sheetTexts;
    // Collects the sheet's texts once it is built and rejects it at once instead of showing it
    // modally.
    services.runPropertySheet = [&sheetTexts](PropertySheet* sheet) {
      sheetTexts = ShownTexts(sheet);
      return int(QDialog::Rejected);
    };
    window->commandAction(kCommandProperties)->trigger();
    // More than 20 texts shows the capture really ran over a filled sheet, not an empty one.
    QVERIFY(sheetTexts.size() > 20);
    QCOMPARE(Untranslated(sheetTexts), QStringList());
    window->commandAction(kCommandHelp)->trigger();
    QCOMPARE(Untranslated({window->helpWindow()->windowTitle()}), QStringList());
  }

  // Message boxes: a compilation error, an execution error and a file
  // refused as not text.
  void errorBoxesAreTranslated() {
    SelectChartWith("z = ;");
    SelectChartWith("z = 1 / 0;");
    QTemporaryDir dir;
    QFile binary(dir.filePath("a.out"));
    // The literal is split so "\x7f" is not read together with the following "E" as one hex
    // escape; the five bytes include a zero byte, so the file is refused as not text.
    QVERIFY(binary.open(QIODevice::WriteOnly) && binary.write("\x7f"
                                                              "ELF\0",
                                                              5) == 5);
    binary.close();
    QVERIFY(!OpenFile(window->context(), binary.fileName()));
    // One message each for the compilation error and the execution error, and the third for the
    // refused file.
    QCOMPARE(dialogs->messages.size(), size_t(3));
    QVERIFY(dialogs->messages[2].text.contains(kOpen + "not a text file"));
    for (const ShownMessage& m : dialogs->messages) {
      QCOMPARE(Untranslated({m.caption}), QStringList());
      // A message text has to start with a translated part, not just contain one.
      QVERIFY2(m.text.startsWith(kOpen), qPrintable(m.text));
    }
  }
};

QURVE_GUI_SUITE(TranslationTest);

}  // namespace qurve::test

#include "translation_test.moc"
