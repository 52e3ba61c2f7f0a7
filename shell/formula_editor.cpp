#include "shell/formula_editor.h"

#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>

#include "qurve_version.h"
#include "shell/formula_highlighter.h"

namespace qurve {

namespace {

constexpr int kMarginPadding = 6;  // pixels beside the numbers

// Files dropped on the editor open as formula files (the main window does
// that); only text is inserted.
bool CarriesFiles(const QMimeData* data) {
  if (!data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

class LineNumberArea : public QWidget {
 public:
  explicit LineNumberArea(FormulaEditor* editor) : QWidget(editor), editor_(editor) {}
  QSize sizeHint() const override { return {editor_->LineNumberWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->PaintLineNumbers(event); }

 private:
  FormulaEditor* editor_;
};

FormulaEditor::FormulaEditor(QWidget* parent)
    : QPlainTextEdit(parent),
      lineNumbers_(new LineNumberArea(this)),
      highlighter_(new FormulaHighlighter(document())) {
  connect(this, &QPlainTextEdit::blockCountChanged, this, &FormulaEditor::UpdateMargin);
  connect(this, &QPlainTextEdit::updateRequest, this, &FormulaEditor::UpdateLineNumbers);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &FormulaEditor::UpdateSelections);
  connect(document(), &QTextDocument::contentsChange, this, &FormulaEditor::OnContentsChange);
  // Where to begin, shown while the editor is empty; it is never part of
  // the text.
  setPlaceholderText(
      tr("Type a formula here, for example\n"
         "    z = sin(sqrt(p*p + q*q)) * 2;\n"
         "and select the Chart tab (or press F5) to draw it.\n\n"
         "File > Examples opens ready-made formulas to study and change;\n"
         "Help > " QURVE_PRODUCT_NAME " Manual (F1) explains the language and every command."));
  UpdateMargin();
  UpdateSelections();
}

int FormulaEditor::LineNumberWidth() const {
  int digits = QString::number(std::max(1, blockCount())).size();
  return 2 * kMarginPadding +
         fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void FormulaEditor::UpdateMargin() { setViewportMargins(LineNumberWidth(), 0, 0, 0); }

void FormulaEditor::UpdateLineNumbers(const QRect& rect, int dy) {
  if (dy != 0) {
    lineNumbers_->scroll(0, dy);
  } else {
    lineNumbers_->update(0, rect.y(), lineNumbers_->width(), rect.height());
  }
  if (rect.contains(viewport()->rect())) UpdateMargin();
}

void FormulaEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  QRect area = contentsRect();
  lineNumbers_->setGeometry(area.left(), area.top(), LineNumberWidth(), area.height());
}

// The numbers of the visible lines, the current one stronger.
void FormulaEditor::PaintLineNumbers(QPaintEvent* event) {
  QPainter painter(lineNumbers_);
  const QPalette& colours = palette();
  painter.fillRect(event->rect(), colours.color(QPalette::AlternateBase));
  int current = textCursor().blockNumber();
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int lineHeight = fontMetrics().height();
  for (; block.isValid() && top <= event->rect().bottom(); block = block.next()) {
    int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top()) {
      bool here = block.blockNumber() == current;
      painter.setPen(colours.color(here ? QPalette::Text : QPalette::PlaceholderText));
      painter.drawText(0, top, lineNumbers_->width() - kMarginPadding, lineHeight, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    top += height;
  }
}

// The current line's background and the error mark, as extra selections.
void FormulaEditor::UpdateSelections() {
  QList<QTextEdit::ExtraSelection> selections;
  QTextEdit::ExtraSelection line;
  QColor lineColour = palette().color(QPalette::Highlight);
  lineColour.setAlpha(28);
  line.format.setBackground(lineColour);
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = textCursor();
  line.cursor.clearSelection();
  selections.append(line);
  const int end = document()->characterCount() - 1;
  for (const FormulaProblem& problem : problems_) {
    QTextEdit::ExtraSelection mark;
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(problem.kind == ProblemKind::kError ? QColor(Qt::red)
                                                                      : QColor(0xd0, 0x90, 0x00));
    mark.cursor = QTextCursor(document());
    int at = std::clamp(problem.position, 0, end);
    if (at == end && at > 0) --at;  // a problem at the end marks the last character
    mark.cursor.setPosition(at);
    mark.cursor.setPosition(std::min(at + std::max(problem.length, 1), end),
                            QTextCursor::KeepAnchor);
    selections.append(mark);
  }
  if (errorPosition_ >= 0 && !ProblemAt(errorPosition_)) {  // one mark for one place
    QTextEdit::ExtraSelection mark;
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(Qt::red);
    mark.cursor = QTextCursor(document());
    int at = std::min(errorPosition_, end);
    if (at == end && at > 0) --at;  // an error at the end marks the last character
    mark.cursor.setPosition(at);
    mark.cursor.setPosition(std::min(at + 1, end), QTextCursor::KeepAnchor);
    selections.append(mark);
  }
  // The marks just replaced live on until the event loop comes back: this
  // may run inside the document's own clear() (from its contentsChanged),
  // which puts back its list of cursors afterwards and writes to each of
  // them when it goes; a cursor freed in between would be written to after
  // it is gone.
  retiredSelections_.append(extraSelections());
  setExtraSelections(selections);
  if (!retiring_) {
    retiring_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          retiring_ = false;
          retiredSelections_.clear();
        },
        Qt::QueuedConnection);
  }
  lineNumbers_->update();
}

void FormulaEditor::MarkError(int position) {
  errorPosition_ = position;
  UpdateSelections();
}

void FormulaEditor::SetProblems(std::vector<FormulaProblem> problems) {
  problems_ = std::move(problems);
  UpdateSelections();
}

// An error before a warning at the same place: it is what stops the text.
const FormulaProblem* FormulaEditor::ProblemAt(int position) const {
  const FormulaProblem* found = nullptr;
  for (const FormulaProblem& problem : problems_) {
    if (position < problem.position || position >= problem.position + problem.length) continue;
    if (problem.kind == ProblemKind::kError) return &problem;
    if (!found) found = &problem;
  }
  return found;
}

QString FormulaEditor::WordAt(int position) const {
  QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return {};
  const QString line = block.text();
  int at = position - block.position();
  auto inWord = [&line](int i) {
    return i >= 0 && i < line.size() && (line[i].isLetterOrNumber() || line[i] == '_');
  };
  if (!inWord(at)) return {};
  int start = at;
  int stop = at;
  while (inWord(start - 1)) --start;
  while (inWord(stop + 1)) ++stop;
  return line.mid(start, stop - start + 1);
}

// A pointer resting on the text shows the problem under it, else the help
// of the name under it.
bool FormulaEditor::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QPlainTextEdit::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  QTextCursor cursor = cursorForPosition(help->pos());
  // the character under the pointer, not the gap nearest to it
  QRect before = cursorRect(cursor);
  int position = cursor.position();
  if (help->pos().x() < before.left() && position > 0) --position;
  QString text;
  if (const FormulaProblem* problem = ProblemAt(position)) {
    text = ProblemText(*problem);
  } else if (wordHelp_) {
    text = wordHelp_(WordAt(position));
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, viewport());
  }
  return true;
}

void FormulaEditor::keyPressEvent(QKeyEvent* event) {
  if (keyBefore_ && keyBefore_(event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
  if (keyAfter_) keyAfter_(event);
}

void FormulaEditor::OnContentsChange(int, int removed, int added) {
  if (errorPosition_ < 0 || (removed == 0 && added == 0)) return;
  errorPosition_ = -1;
  UpdateSelections();
}

void FormulaEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (CarriesFiles(event->mimeData())) return event->ignore();
  QPlainTextEdit::dragEnterEvent(event);
}

void FormulaEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (CarriesFiles(event->mimeData())) return event->ignore();
  QPlainTextEdit::dragMoveEvent(event);
}

void FormulaEditor::dropEvent(QDropEvent* event) {
  if (CarriesFiles(event->mimeData())) return event->ignore();
  QPlainTextEdit::dropEvent(event);
}

}  // namespace qurve
