// The six pages of the property sheet. Each edits its part of the sheet's
// copies as the user works it, and nothing is written to the program's
// settings here. A text that is not taken as typed keeps the last value or
// is brought into range, and the page says which beside its fields; only a
// scale of 0 is refused.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "config/settings.h"
#include "evaluation/pipeline.h"
#include "shell/dialogs.h"

class QFrame;
class QLabel;
class QLineEdit;

namespace qurve {

// Page indices, in the order of the tabs.
enum PropertyPage {
  kChartProperties = 0,
  kFormulaProperties,
  kDefaultsProperties,
  kBuffersProperties,
  kAnimationProperties,
  kAboutProperties,
  kPropertyPageCount
};

// What the pages edit: filled afresh at every run of the sheet.
struct SheetCopies {
  const Chart* chart;                // the chart shown, for the About page's figures
  SettingsBlock sheetSettings;       // from the chart's default settings
  BufferSizes sheetBufferSizes;      // from the chart's buffer sizes
  AnimationSettings sheetAnimation;  // from the animation settings
  QRgb sheetColours[3];              // the palette, indexed by PaletteIndex
  LogFont sheetFont;                 // from the editor font
  uint8_t sheetFriendly;             // the Friendly syntax flag, 0 or 1
};

// What the sheet remembers from one run to the next until the program ends.
struct SheetMemory {
  SheetMemory();
  int startPage = kChartProperties;        // the page last made active; the first page at first
  QRgb customColours[kCustomColourCount];  // the colour chooser's; all black at start
};

// The colours of background, grid and wire: a swatch and a chooser button
// each.
class ChartPage : public QWidget {
  Q_OBJECT
 public:
  ChartPage(SheetCopies* copies, SheetMemory* memory, const ShellDialogs* dialogs,
            QWidget* parent = nullptr);

 private:
  void ChooseSwatchColour(int index);
  void ShowSwatch(int index);

  SheetCopies* copies_;
  SheetMemory* memory_;
  const ShellDialogs* dialogs_;
  QFrame* swatches_[3];
};

// The editor font (its face name, and "Browse" for the font chooser) and the
// Friendly syntax option.
class FormulaPage : public QWidget {
  Q_OBJECT
 public:
  FormulaPage(SheetCopies* copies, const ShellDialogs* dialogs, QWidget* parent = nullptr);

 private:
  void BrowseFont();
  void ShowFaceName();

  SheetCopies* copies_;
  const ShellDialogs* dialogs_;
  QLineEdit* faceName_;
};

// The default view and grid: eleven fields read back at every change of
// their text. Text that does not read keeps the last value; integers out of
// range are clamped; a scale of 0 is refused; the text itself is never
// corrected, and a note under the fields says what was done instead.
class DefaultsPage : public QWidget {
  Q_OBJECT
 public:
  explicit DefaultsPage(SheetCopies* copies, QWidget* parent = nullptr);

 private:
  SheetCopies* copies_;
};

// The byte sizes of the six compiler and run-time buffers, 1024..65536.
class BuffersPage : public QWidget {
  Q_OBJECT
 public:
  explicit BuffersPage(SheetCopies* copies, QWidget* parent = nullptr);

 private:
  SheetCopies* copies_;
};

// The animation speeds: three sliders with their values beside them.
class AnimationPage : public QWidget {
  Q_OBJECT
 public:
  explicit AnimationPage(SheetCopies* copies, QWidget* parent = nullptr);

 private:
  SheetCopies* copies_;
};

// The version text and two figures of the chart last built, recomputed
// whenever the page becomes active.
class AboutPage : public QWidget {
  Q_OBJECT
 public:
  explicit AboutPage(SheetCopies* copies, QWidget* parent = nullptr);
  void Refresh();

 private:
  SheetCopies* copies_;
  QLabel* vertices_;
  QLabel* memory_;
};

// Vertices the chart last built draws: its grid points and the 44 points
// of the base grid and axes.
uint32_t AboutVertexCount(const Chart& chart);
// Bytes the chart needs with `buffers`: 24 per drawn vertex (AboutVertexCount),
// the six buffer sizes, and the frame's pixel block.
uint64_t AboutAllocatedBytes(const Chart& chart, const BufferSizes& buffers);

// An integer field's text as an unsigned 32-bit number: blanks around the
// digits allowed, no sign; nothing for any other text or a number above
// 4294967295.
std::optional<uint32_t> ReadUnsignedField(const QString& text);

}  // namespace qurve
