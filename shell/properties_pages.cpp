/*
 * Builds the pages of the Properties sheet, each bound by pointer to fields of a SheetCopies.
 * Edits write into the copies as they are made, so the owner of the copies decides whether they
 * are applied. Tables of labels and member pointers drive the Defaults, Buffers and Animation
 * pages; each text field is parsed on every change, stored when it reads and otherwise reported
 * through a shared FieldNotes label. SheetMemory holds state kept between runs of the sheet, and
 * the About page computes its figures from the chart when refreshed.
 */
#include "shell/properties_pages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "config/decimal.h"
#include "evaluation/pipeline.h"
#include "qurve_version.h"
#include "render/scene.h"
#include "runtime/real80.h"
#include "shell/icons.h"
#include "shell/log_font.h"

namespace qurve {

SheetMemory::SheetMemory() {
  // The custom colour slots of the colour chooser start out black.
  std::fill(std::begin(customColours), std::end(customColours), qRgb(0, 0, 0));
}

namespace {

// Every page keeps its controls at the top, as the fixed-size pages of the
// original layout did, whatever room the sheet gives it.
QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setAlignment(Qt::AlignTop);
  return layout;
}

// The labels of the tables below are marked for translation in this
// context and translated where they are shown; the untranslated label names
// the control.
QString LabelText(const char* label) { return QCoreApplication::translate("PropertyPages", label); }

// The untranslated label, lowercased, becomes the object name ("XMid" gives "xmid"), so controls
// can be found whatever the language.
QString FieldName(const char* label) { return QString::fromLatin1(label).toLower(); }

// An edit field showing `text`. Filling it sends no change: a field the user
// leaves alone keeps the exact value behind it, not the value its text reads
// back as (a decimal text may be cut short of the full value).
QLineEdit* AddField(QFormLayout* form, const char* label, const QString& text) {
  auto* field = new QLineEdit(text);
  field->setObjectName(FieldName(label));
  // Wide enough for "-0000.0000" plus a 12-pixel margin.
  field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("-0000.0000")) + 12);
  // Puts the start of a long value in view rather than its end.
  field->setCursorPosition(0);
  form->addRow(LabelText(label), field);
  return field;
}

QFormLayout* GroupForm(QBoxLayout* layout, const QString& title) {
  auto* group = new QGroupBox(title);
  auto* form = new QFormLayout(group);
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->setLabelAlignment(Qt::AlignLeft);
  layout->addWidget(group);
  return form;
}

// Under a page's fields, what became of each text that was not taken as
// typed: the value kept, or the value used instead. The field's text turns
// red while its note stands. Notes follow the order the fields were noted.
class FieldNotes : public QLabel {
 public:
  FieldNotes() {
    setObjectName(QStringLiteral("fieldNotes"));
    setWordWrap(true);
    QPalette red = palette();
    red.setColor(QPalette::WindowText, kNoteColour);
    setPalette(red);
    hide();
  }
  // An empty note takes the field's note away.
  void Set(QLineEdit* field, const QString& note) {
    // Any earlier note for the field is dropped first, so a field noted again moves to the end of
    // the list.
    auto it = std::find_if(notes_.begin(), notes_.end(),
                           [field](const auto& n) { return n.first == field; });
    if (it != notes_.end()) notes_.erase(it);
    if (!note.isEmpty()) notes_.emplace_back(field, note);
    // Rebuilt from the parent's palette, so taking a note away restores the normal text colour.
    QPalette text = field->parentWidget() ? field->parentWidget()->palette() : QPalette();
    if (!note.isEmpty()) text.setColor(QPalette::Text, kNoteColour);
    field->setPalette(text);
    QStringList lines;
    for (const auto& n : notes_) lines << n.second;
    setText(lines.join(QLatin1Char('\n')));
    // The label hides when no notes remain.
    setVisible(!lines.isEmpty());
  }

 private:
  // Fully opaque red, used for both the notes and the flagged field's text.
  static constexpr QRgb kNoteColour = 0xffb01010;
  std::vector<std::pair<QLineEdit*, QString>> notes_;
};

// The tip shows on the field and on its label.
void ExplainField(QFormLayout* form, QLineEdit* field, const char* tip) {
  field->setToolTip(LabelText(tip));
  // labelForField may find no label; then only the field gets the tip.
  if (QWidget* label = form->labelForField(field)) label->setToolTip(field->toolTip());
}

QString Note(const char* text) { return QCoreApplication::translate("PropertyPages", text); }

// The note for a text that did not read: the value stays.
QString UnreadNote(const char* label, const QString& text, const QString& kept, bool whole) {
  // An empty or blank field gets its own wording; `whole` picks between the whole-number and the
  // decimal wording.
  if (text.trimmed().isEmpty())
    return Note("%1 is empty; it stays %2.").arg(LabelText(label), kept);
  return (whole ? Note("%1: \"%2\" is not a whole number; it stays %3.")
                : Note("%1: \"%2\" is not a number; it stays %3."))
      .arg(LabelText(label), text.trimmed(), kept);
}

// The note for a whole number brought into low..high; empty when it was
// inside.
QString ClampNote(const char* label, uint32_t typed, uint32_t low, uint32_t high) {
  if (typed < low)
    return Note("%1: %2 is less than %3; %3 is used.").arg(LabelText(label)).arg(typed).arg(low);
  // With TMax's range 0..2147483647, typing 3000000000 gives "TMax: 3000000000 is more than
  // 2147483647; 2147483647 is used."
  if (typed > high)
    return Note("%1: %2 is more than %3; %3 is used.").arg(LabelText(label)).arg(typed).arg(high);
  return {};
}

// --- Chart ----------------------------------------------------------------

const char* const kColourLabels[3] = {QT_TRANSLATE_NOOP("PropertyPages", "Background"),
                                      QT_TRANSLATE_NOOP("PropertyPages", "Grid"),
                                      QT_TRANSLATE_NOOP("PropertyPages", "Wire")};

// --- Defaults -------------------------------------------------------------

// The middle point and scale: shown as value / 128, stored as the typed
// value x 128 rounded to the nearest integer, ties to even.
struct FixedPointField {
  const char* label;
  // Pointer to the SettingsBlock member the field edits, so one loop serves every row.
  int32_t SettingsBlock::*member;
};
const FixedPointField kViewFields[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "XMid"), &SettingsBlock::xmid},
    {QT_TRANSLATE_NOOP("PropertyPages", "YMid"), &SettingsBlock::ymid},
    {QT_TRANSLATE_NOOP("PropertyPages", "ZMid"), &SettingsBlock::zmid},
    {QT_TRANSLATE_NOOP("PropertyPages", "Scale"), &SettingsBlock::scale},
};

// The p and q ranges, stored as typed. Neither these nor the fields above
// are range-checked, except that a scale of 0 is refused: the chart would
// shrink to a point that no zoom brings back. A negative scale, or pmin
// above pmax, is taken as it stands (the picture is mirrored).
struct RangeField {
  const char* label;
  Real80 SettingsBlock::*member;
};
const RangeField kNetFields[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "PMin"), &SettingsBlock::pmin},
    {QT_TRANSLATE_NOOP("PropertyPages", "PMax"), &SettingsBlock::pmax},
    {QT_TRANSLATE_NOOP("PropertyPages", "QMin"), &SettingsBlock::qmin},
    {QT_TRANSLATE_NOOP("PropertyPages", "QMax"), &SettingsBlock::qmax},
};

// Reads a middle point or scale field into the copy; returns the field's
// note, empty when the text was taken as typed.
QString StoreFixedPoint(const FixedPointField& f, const QString& text, SettingsBlock* s) {
  // Reads the stored value when the note is built, not when the lambda is made.
  auto kept = [&] { return QString::fromLatin1(FormatFixedPoint(s->*f.member).c_str()); };
  Real80 value;
  if (!ParseDecimalItem(text.toLatin1().toStdString(), &value))
    return UnreadNote(f.label, text, kept(), false);
  int32_t fixed = FixedPointFromDecimal(value);
  // A scale that rounds to 0 is refused and the stored value stays as it was.
  if (f.member == &SettingsBlock::scale && fixed == 0)
    return Note("%1: %2 would shrink the chart to a point; it stays %3.")
        .arg(LabelText(f.label), text, kept());
  // Typing "1.5" stores 1.5 × 128 = 192. The value is stored before the range test, so an
  // out-of-range note names whatever FixedPointFromDecimal produced as the value used.
  s->*f.member = fixed;
  long double scaled = ToLongDouble(value) * 128;
  // The bounds sit half a unit past the int32 limits because the stored value is rounded:
  // 2147483647.4 still rounds into range.
  if (scaled < INT32_MIN - 0.5L || scaled >= INT32_MAX + 0.5L)
    return Note("%1: %2 is out of range; %3 is used.").arg(LabelText(f.label), text, kept());
  return {};
}

// Whole numbers, clamped into their range when stored. The grid allows 200
// points each way, below what the formula itself may ask for.
struct CountField {
  const char* label;
  int32_t SettingsBlock::*member;
  uint32_t low;
  uint32_t high;
};
const CountField kTimeFields[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "TMax"), &SettingsBlock::tmax, 0, 2147483647u}};
const CountField kDensityFields[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "PGran"), &SettingsBlock::pgran, kMinGridPoints,
     kMaxGridPoints},
    {QT_TRANSLATE_NOOP("PropertyPages", "QGran"), &SettingsBlock::qgran, kMinGridPoints,
     kMaxGridPoints},
};

// --- Buffers --------------------------------------------------------------

// Each with what it holds and which message says it is too small.
struct BufferField {
  const char* label;
  uint32_t BufferSizes::*member;
  const char* tip;
};
// Also summed by AboutAllocatedBytes, so every buffer listed here counts towards the memory
// read-out.
const BufferField kBufferFields[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "Operator"), &BufferSizes::operatorSize,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "Bytes for the names a formula uses, while it is compiled.\n"
                       "Enlarge it when a formula with many variables reports\n"
                       "\"Data buffer overflow\".")},
    {QT_TRANSLATE_NOOP("PropertyPages", "Conversion"), &BufferSizes::conversionSize,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "Bytes for the operators and operands of one expression, while it\n"
                       "is compiled (6 bytes each). Enlarge it when a long expression\n"
                       "reports \"Conversion buffer overflow\".")},
    {QT_TRANSLATE_NOOP("PropertyPages", "Break"), &BufferSizes::breakSize,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "Bytes for the open if, while, do and for statements and their\n"
                       "breaks, while the formula is compiled. Enlarge it when deep\n"
                       "nesting reports \"Too many block instructions\" or\n"
                       "\"Too many breaks\".")},
    {QT_TRANSLATE_NOOP("PropertyPages", "Executable"), &BufferSizes::executableSize,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "Bytes for the compiled program (4 bytes per step). Enlarge it\n"
                       "when a long formula reports \"Executable buffer overflow\".")},
    {QT_TRANSLATE_NOOP("PropertyPages", "Data"), &BufferSizes::dataSize,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "Bytes for the variables and the numbers written in the formula\n"
                       "(10 bytes each: 1024 bytes hold about a hundred). Enlarge it\n"
                       "when a formula reports \"Data buffer overflow\".")},
    {QT_TRANSLATE_NOOP("PropertyPages", "Stack"), &BufferSizes::stackSize,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "Bytes for the values a computation holds while it runs\n"
                       "(10 bytes each). Enlarge it when deeply nested brackets\n"
                       "report \"Stack overflow\".")},
};

// --- Animation ------------------------------------------------------------

struct SpeedSlider {
  const char* label;
  int32_t AnimationSettings::*member;
  int low;
  int high;
  const char* tip;
};
const SpeedSlider kAngleSliders[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "Alpha"), &AnimationSettings::alphaSpeed, -20, 20,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "How far Animate turns the surface about its vertical axis at\n"
                       "each tick, in 1/1024 of a turn; negative turns the other way,\n"
                       "0 not at all.")},
    {QT_TRANSLATE_NOOP("PropertyPages", "Beta"), &AnimationSettings::betaSpeed, -20, 20,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "How far Animate tilts the view at each tick, in 1/1024 of a\n"
                       "turn; positive looks more from above, negative more from\n"
                       "the side, 0 keeps the tilt.")},
};
const SpeedSlider kTimeSliders[] = {
    {QT_TRANSLATE_NOOP("PropertyPages", "Speed"), &AnimationSettings::speed, 1, 20,
     QT_TRANSLATE_NOOP("PropertyPages",
                       "How often Animate ticks, each tick one time step: from 1\n"
                       "(about three ticks a second) to 20 (about sixty).")}};
// Tick marks every four steps along each slider.
constexpr int kSliderTickInterval = 4;

// --- About ----------------------------------------------------------------

// The memory read-out counts a flat 24 bytes for every drawn vertex.
constexpr uint64_t kAboutBytesPerVertex = 24;

}  // namespace

// Accepts only decimal digits after trimming, with no sign: " 42 " reads as 42, while "-1", "4.0"
// and "" read as nothing. The check after each digit stops at the first value above UINT32_MAX, so
// "4294967296" fails and the 64-bit sum never overflows.
std::optional<uint32_t> ReadUnsignedField(const QString& text) {
  QString digits = text.trimmed();
  if (digits.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  for (QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c.unicode() - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// --- ChartPage ------------------------------------------------------------

ChartPage::ChartPage(SheetCopies* copies, SheetMemory* memory, const ShellDialogs* dialogs,
                     QWidget* parent)
    : QWidget(parent), copies_(copies), memory_(memory), dialogs_(dialogs) {
  QVBoxLayout* layout = PageLayout(this);
  auto* group = new QGroupBox(tr("Colors"));
  auto* grid = new QGridLayout(group);
  grid->setColumnStretch(0, 1);
  // One row for each of the three palette colours: label, swatch, chooser button.
  for (int i = 0; i < 3; ++i) {
    QString name = FieldName(kColourLabels[i]);
    swatches_[i] = new QFrame;
    swatches_[i]->setObjectName(name + QStringLiteral("Swatch"));
    swatches_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    swatches_[i]->setFixedSize(48, 16);
    swatches_[i]->setAutoFillBackground(true);
    // The swatch shows its colour through the Window role, which autoFillBackground paints.
    ShowSwatch(i);
    auto* button = new QToolButton;
    button->setObjectName(name + QStringLiteral("Button"));
    button->setText(tr("..."));
    button->setToolTip(tr("Choose the %1 colour").arg(LabelText(kColourLabels[i]).toLower()));
    // i is captured by value, so each button changes its own swatch.
    connect(button, &QToolButton::clicked, this, [this, i] { ChooseSwatchColour(i); });
    grid->addWidget(new QLabel(LabelText(kColourLabels[i])), i, 0);
    grid->addWidget(swatches_[i], i, 1);
    grid->addWidget(button, i, 2);
  }
  layout->addWidget(group);
}

void ChartPage::ShowSwatch(int index) {
  QPalette palette = swatches_[index]->palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(copies_->sheetColours[index]));
  swatches_[index]->setPalette(palette);
}

// A cancelled chooser changes nothing; the custom colours it holds are kept
// either way for the next chooser of this run of the program.
void ChartPage::ChooseSwatchColour(int index) {
  QColor chosen;
  QColor initial = QColor::fromRgb(copies_->sheetColours[index]);
  // The custom colours go to the chooser by reference, so the slots it changes are kept in
  // SheetMemory.
  if (!ChooseColour(*dialogs_, this, initial, memory_->customColours, &chosen)) return;
  copies_->sheetColours[index] = chosen.rgb();
  ShowSwatch(index);
}

// --- FormulaPage ----------------------------------------------------------

FormulaPage::FormulaPage(SheetCopies* copies, const ShellDialogs* dialogs, QWidget* parent)
    : QWidget(parent), copies_(copies), dialogs_(dialogs) {
  QVBoxLayout* layout = PageLayout(this);
  auto* fontGroup = new QGroupBox(tr("Formula edit font"));
  auto* fontLayout = new QVBoxLayout(fontGroup);
  faceName_ = new QLineEdit;
  faceName_->setObjectName(QStringLiteral("faceName"));
  // Read-only; the font changes only through Browse.
  faceName_->setReadOnly(true);
  ShowFaceName();
  auto* browse = new QPushButton(tr("Browse"));
  browse->setObjectName(QStringLiteral("browse"));
  connect(browse, &QPushButton::clicked, this, &FormulaPage::BrowseFont);
  fontLayout->addWidget(faceName_);
  fontLayout->addWidget(browse, 0, Qt::AlignRight);
  layout->addWidget(fontGroup);

  auto* formulaGroup = new QGroupBox(tr("Formula"));
  auto* formulaLayout = new QVBoxLayout(formulaGroup);
  auto* friendly = new QCheckBox(tr("Friendly syntax"));
  friendly->setObjectName(QStringLiteral("friendlySyntax"));
  friendly->setChecked(copies_->sheetFriendly != 0);
  // Stored as 1 or 0 in the copy.
  connect(friendly, &QCheckBox::toggled, this,
          [this](bool checked) { copies_->sheetFriendly = checked ? 1 : 0; });
  formulaLayout->addWidget(friendly);
  layout->addWidget(formulaGroup);
}

void FormulaPage::ShowFaceName() {
  const char* face = copies_->sheetFont.faceName;
  // strnlen, because the face name may fill the whole array with no terminator.
  size_t length = strnlen(face, sizeof copies_->sheetFont.faceName);
  faceName_->setText(QString::fromLatin1(face, static_cast<qsizetype>(length)));
  faceName_->setCursorPosition(0);
}

// The chooser's choice replaces the whole description, underline and
// strike-out included.
void FormulaPage::BrowseFont() {
  QFont chosen;
  if (!ChooseFont(*dialogs_, this, FontFromLogFont(copies_->sheetFont), &chosen)) return;
  copies_->sheetFont = LogFontFromFont(chosen);
  ShowFaceName();
}

// --- DefaultsPage ---------------------------------------------------------

DefaultsPage::DefaultsPage(SheetCopies* copies, QWidget* parent)
    : QWidget(parent), copies_(copies) {
  // s points into the copies, and the field lambdas keep that pointer, so the copies have to
  // outlive the page.
  SettingsBlock* s = &copies_->sheetSettings;
  auto* grid = new QGridLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;

  // One notes label serves every field on the page and sits below both columns.
  auto* notes = new FieldNotes;
  QFormLayout* view = GroupForm(left, tr("View"));
  for (const FixedPointField& f : kViewFields) {
    QLineEdit* field =
        AddField(view, f.label, QString::fromLatin1(FormatFixedPoint(s->*f.member).c_str()));
    connect(field, &QLineEdit::textChanged, this, [s, f, field, notes](const QString& text) {
      notes->Set(field, StoreFixedPoint(f, text, s));
    });
  }
  QFormLayout* net = GroupForm(right, tr("Net"));
  for (const RangeField& f : kNetFields) {
    QLineEdit* field =
        AddField(net, f.label, QString::fromLatin1(FormatDecimal(s->*f.member).c_str()));
    connect(field, &QLineEdit::textChanged, this, [s, f, field, notes](const QString& text) {
      // The parse writes straight into the copy, and the note reads the stored value only after
      // that attempt.
      bool read = ParseDecimalItem(text.toLatin1().toStdString(), &(s->*f.member));
      notes->Set(field, read ? QString()
                             : UnreadNote(f.label, text,
                                          QString::fromLatin1(FormatDecimal(s->*f.member).c_str()),
                                          false));
    });
  }
  auto addCounts = [this, s, notes](QFormLayout* form, const CountField* fields, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // Copied, so the lambda below holds its own field description.
      const CountField f = fields[i];
      QLineEdit* field = AddField(form, f.label, QString::number(uint32_t(s->*f.member)));
      connect(field, &QLineEdit::textChanged, this, [s, f, field, notes](const QString& text) {
        std::optional<uint32_t> n = ReadUnsignedField(text);
        if (!n) {
          notes->Set(field, UnreadNote(f.label, text, QString::number(s->*f.member), true));
          return;
        }
        // An out-of-range number is still stored, clamped into low..high, and the note then says
        // which bound was used.
        s->*f.member = static_cast<int32_t>(std::clamp(*n, f.low, f.high));
        notes->Set(field, ClampNote(f.label, *n, f.low, f.high));
      });
    }
  };
  addCounts(GroupForm(left, tr("Time Length")), kTimeFields, std::size(kTimeFields));
  addCounts(GroupForm(right, tr("Net density")), kDensityFields, std::size(kDensityFields));
  left->addStretch();
  right->addStretch();
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  QVBoxLayout* layout = PageLayout(this);
  layout->addLayout(grid);
  layout->addWidget(notes);
}

// --- BuffersPage ----------------------------------------------------------

BuffersPage::BuffersPage(SheetCopies* copies, QWidget* parent) : QWidget(parent), copies_(copies) {
  BufferSizes* sizes = &copies_->sheetBufferSizes;
  QVBoxLayout* layout = PageLayout(this);
  QFormLayout* form = GroupForm(layout, tr("Buffer sizes"));
  auto* notes = new FieldNotes;
  for (const BufferField& f : kBufferFields) {
    QLineEdit* field = AddField(form, f.label, QString::number(sizes->*f.member));
    ExplainField(form, field, f.tip);
    connect(field, &QLineEdit::textChanged, this, [sizes, f, field, notes](const QString& text) {
      std::optional<uint32_t> n = ReadUnsignedField(text);
      if (!n) {
        notes->Set(field, UnreadNote(f.label, text, QString::number(sizes->*f.member), true));
        return;
      }
      // Buffer sizes follow the same rule with the kMinBufferSize..kMaxBufferSize range.
      sizes->*f.member = std::clamp(*n, kMinBufferSize, kMaxBufferSize);
      notes->Set(field, ClampNote(f.label, *n, kMinBufferSize, kMaxBufferSize));
    });
  }
  layout->addWidget(notes);
}

// --- AnimationPage --------------------------------------------------------

AnimationPage::AnimationPage(SheetCopies* copies, QWidget* parent)
    : QWidget(parent), copies_(copies) {
  AnimationSettings* speeds = &copies_->sheetAnimation;
  QVBoxLayout* layout = PageLayout(this);
  auto addSliders = [this, speeds, layout](const QString& title, const SpeedSlider* sliders,
                                           size_t count) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    for (size_t i = 0; i < count; ++i) {
      const SpeedSlider s = sliders[i];
      auto* slider = new QSlider(Qt::Horizontal);
      slider->setObjectName(FieldName(s.label));
      // The range is set before the value, or a speed such as -5 would be clamped into the
      // slider's default range and shown as 0.
      slider->setRange(s.low, s.high);
      slider->setTickInterval(kSliderTickInterval);
      slider->setTickPosition(QSlider::TicksBelow);
      // Set before the valueChanged connection, so this first value is not written back.
      slider->setValue(speeds->*s.member);
      auto* readOut = new QLabel(QString::number(speeds->*s.member));
      readOut->setObjectName(FieldName(s.label) + QStringLiteral("Value"));
      readOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Wide enough for "-20", so the read-out does not change width as the value moves.
      readOut->setMinimumWidth(readOut->fontMetrics().horizontalAdvance(QStringLiteral("-20")));
      connect(slider, &QSlider::valueChanged, this, [speeds, s, readOut](int value) {
        speeds->*s.member = value;
        readOut->setText(QString::number(value));
      });
      auto* label = new QLabel(LabelText(s.label));
      for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(slider)})
        w->setToolTip(LabelText(s.tip));
      grid->addWidget(label, int(i), 0);
      grid->addWidget(slider, int(i), 1);
      grid->addWidget(readOut, int(i), 2);
    }
    layout->addWidget(group);
  };
  addSliders(tr("Angles"), kAngleSliders, std::size(kAngleSliders));
  addSliders(tr("Time"), kTimeSliders, std::size(kTimeSliders));
}

// --- AboutPage ------------------------------------------------------------

AboutPage::AboutPage(SheetCopies* copies, QWidget* parent) : QWidget(parent), copies_(copies) {
  QVBoxLayout* layout = PageLayout(this);
  auto* group = new QGroupBox;
  auto* inside = new QVBoxLayout(group);

  auto* head = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  head->addWidget(icon);
  auto* lines = new QVBoxLayout;
  for (const QString& line :
       {tr(QURVE_PRODUCT_NAME " Version %1").arg(QLatin1String(kVersion)),
        tr("By the " QURVE_PRODUCT_NAME " developers"), tr("Qt 6 edition for Linux desktops")}) {
    auto* text = new QLabel(line);
    text->setAlignment(Qt::AlignHCenter);
    lines->addWidget(text);
  }
  head->addLayout(lines, 1);
  inside->addLayout(head);

  auto* motto =
      new QLabel(tr("A formula is only half understood until you have "
                    "turned it in your hands."));
  motto->setWordWrap(true);
  motto->setContentsMargins(16, 8, 16, 8);
  inside->addWidget(motto);

  auto* figures = new QGridLayout;
  figures->setContentsMargins(16, 0, 16, 0);
  vertices_ = new QLabel;
  vertices_->setObjectName(QStringLiteral("vertexCount"));
  memory_ = new QLabel;
  memory_->setObjectName(QStringLiteral("allocatedMemory"));
  figures->addWidget(new QLabel(tr("Number of vertices")), 0, 0);
  figures->addWidget(vertices_, 0, 1, Qt::AlignRight);
  figures->addWidget(new QLabel(tr("Allocated memory")), 1, 0);
  figures->addWidget(memory_, 1, 1, Qt::AlignRight);
  inside->addLayout(figures);
  layout->addWidget(group);
}

void AboutPage::Refresh() {
  // Reads the live chart through the copies' pointer and the buffer sizes as edited; the sheet
  // calls this when About becomes active.
  vertices_->setText(QString::number(AboutVertexCount(*copies_->chart)));
  memory_->setText(
      QString::number(AboutAllocatedBytes(*copies_->chart, copies_->sheetBufferSizes)));
}

uint32_t AboutVertexCount(const Chart& chart) {
  // Two vertices are added for each of the scene's lines.
  return ChartVertexCount(chart) + 2 * kSceneLineCount;
}

uint64_t AboutAllocatedBytes(const Chart& chart, const BufferSizes& buffers) {
  // Counted in 64 bits: 1000 vertices give 24000 bytes, to which every buffer size and the frame's
  // pixel block are added.
  uint64_t bytes = uint64_t{AboutVertexCount(chart)} * kAboutBytesPerVertex;
  for (const BufferField& f : kBufferFields) bytes += buffers.*f.member;
  return bytes + ChartFrame(chart).pixelBlock.size;
}

}  // namespace qurve
