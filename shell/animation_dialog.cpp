/*
 * Builds the Export Animation dialog from two tables, formats and motions, whose rows are added in
 * table order so that a combo box's index picks its row directly. One update closure runs once and
 * then on every field change. It caps the frame rate for the format, enables the turn field only
 * for a motion that turns, and refreshes the summary from ChoiceOf. After OK, the fields are read
 * once more and a save dialog, filtered for the chosen format, asks for the path; the file's
 * suffix may then change the format.
 */
#include "shell/animation_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "output/animation.h"
#include "output/video_encoder.h"
#include "shell/help_window.h"

namespace qurve {

namespace {

// The dialog's texts, in their own translation context.
struct AnimationText {
  // tr here uses the AnimationDialog context, the one the QT_TRANSLATE_NOOP marks in the tables
  // name, so their labels find their translations at run time.
  Q_DECLARE_TR_FUNCTIONS(AnimationDialog)
};

// One row per offered format, in combo-box order; suffix is the one the save dialog appends to a
// name that has none.
struct FormatRow {
  output::PictureFormat format;
  const char* label;
  const char* filter;
  const char* suffix;
};

const FormatRow kFormats[] = {
    {output::PictureFormat::kGif, QT_TRANSLATE_NOOP("AnimationDialog", "Animated GIF"),
     QT_TRANSLATE_NOOP("AnimationDialog", "Animated GIF (*.gif)"), "gif"},
    {output::PictureFormat::kMp4, QT_TRANSLATE_NOOP("AnimationDialog", "MP4 video (H.264)"),
     QT_TRANSLATE_NOOP("AnimationDialog", "MP4 video (*.mp4)"), "mp4"},
    {output::PictureFormat::kWebm, QT_TRANSLATE_NOOP("AnimationDialog", "WebM video (VP9)"),
     QT_TRANSLATE_NOOP("AnimationDialog", "WebM video (*.webm)"), "webm"},
    {output::PictureFormat::kPng, QT_TRANSLATE_NOOP("AnimationDialog", "Numbered PNG pictures"),
     QT_TRANSLATE_NOOP("AnimationDialog", "PNG pictures (*.png)"), "png"},
};

struct MotionRow {
  AnimationMotion motion;
  const char* label;
  // time says whether the motion steps t, turn whether it turns the view; ChoiceOf reads both from
  // the row the motion box's index selects.
  bool time, turn;
};

const MotionRow kMotions[] = {
    {AnimationMotion::kTime, QT_TRANSLATE_NOOP("AnimationDialog", "Time steps (t = 0 to tmax)"),
     true, false},
    {AnimationMotion::kTurn, QT_TRANSLATE_NOOP("AnimationDialog", "A turn of the view"), false,
     true},
    {AnimationMotion::kTimeAndTurn,
     QT_TRANSLATE_NOOP("AnimationDialog", "Time steps and a turn at once"), true, true},
};

// The dialog's fields, read into a choice whenever one changes.
struct Fields {
  QComboBox* format;
  QSpinBox* width;
  QSpinBox* height;
  QSpinBox* fps;
  QComboBox* motion;
  QSpinBox* turnFrames;
  QLabel* summary;
};

// The box is parented to the dialog, which owns and deletes it.
QSpinBox* SpinBox(QWidget* parent, int low, int high, int value, const QString& suffix) {
  auto* box = new QSpinBox(parent);
  box->setRange(low, high);
  box->setValue(value);
  box->setSuffix(suffix);
  return box;
}

AnimationChoice ChoiceOf(const Fields& f) {
  const MotionRow& motion = kMotions[f.motion->currentIndex()];
  AnimationChoice c;
  c.format = kFormats[f.format->currentIndex()].format;
  c.size = QSize(f.width->value(), f.height->value());
  c.fps = f.fps->value();
  // A motion without a turn sends 0, the value that keeps the view still, whatever the turn box
  // holds.
  c.turnFrames = motion.turn ? f.turnFrames->value() : 0;
  c.stepTime = motion.time;
  return c;
}

// A GIF's delays count hundredths of a second: its frame rate stops at 50.
void FollowFormat(const Fields& f) {
  const bool gif = kFormats[f.format->currentIndex()].format == output::PictureFormat::kGif;
  // QSpinBox lowers a value above the new maximum to that maximum, so switching to GIF can lower
  // the rate shown.
  f.fps->setMaximum(gif ? output::kMaxGifFps : output::kMaxFps);
}

// Without time steps only a turn animates the chart: the choices over time
// are not offered, and the dialog says why.
void OfferMotions(const Fields& f, int32_t tmax, QLabel* note) {
  for (int i = 0; i < static_cast<int>(std::size(kMotions)); ++i) {
    const MotionRow& m = kMotions[i];
    f.motion->addItem(AnimationText::tr(m.label), static_cast<int>(m.motion));
    if (m.time && tmax == 0) {
      // Zero in the item-flags role clears every flag of that row, so it cannot be chosen.
      f.motion->setItemData(i, 0, Qt::UserRole - 1);  // disabled
    }
  }
  // With no time steps the rows that step time are unselectable, so row 1, the turn alone, is
  // preselected.
  f.motion->setCurrentIndex(tmax == 0 ? 1 : 0);
  note->setVisible(tmax == 0);
}

}  // namespace

int32_t DefaultTurnFrames(int32_t tmax) {
  // One turn frame per time step from 0 to tmax: a tmax of 40 gives 41, kept between 2 and
  // kMaxTurnFrames; a tmax of 0 or less falls back to 100.
  return tmax > 0 ? std::clamp<int32_t>(tmax + 1, 2, output::kMaxTurnFrames) : 100;
}

QString AnimationSummary(const AnimationChoice& choice, int32_t tmax) {
  output::AnimationSpec spec;
  spec.last = std::max(tmax, 0);
  spec.turnFrames = choice.turnFrames;
  spec.stepTime = choice.stepTime;
  const int32_t frames = output::AnimationFrameCount(spec);
  // The rate is floored at 1 so the division cannot be by zero; 41 frames at 25 fps give 1.64 s.
  const QString seconds = QString::number(double(frames) / std::max(choice.fps, 1), 'f', 2);
  QString text = frames == 1 ? AnimationText::tr("1 frame, %1 s").arg(seconds)
                             : AnimationText::tr("%1 frames, %2 s").arg(frames).arg(seconds);
  // When VideoSize changes the picture's size for the format, the summary names the size the file
  // will get.
  const QSize video = output::VideoSize(choice.format, choice.size);
  if (video != choice.size)
    text += AnimationText::tr("; H.264 needs even sides: the video is %1 x %2")
                .arg(video.width())
                .arg(video.height());
  return text;
}

bool AskAnimation(QWidget* owner, const AnimationOffer& offer, AnimationChoice* choice) {
  QDialog dialog(owner);
  const QString title = AnimationText::tr("Export Animation");
  dialog.setWindowTitle(title);
  SetHelpTopic(&dialog, QStringLiteral("export-animation"));
  auto* form = new QFormLayout(&dialog);
  Fields f{};
  f.format = new QComboBox(&dialog);
  for (const FormatRow& row : kFormats) f.format->addItem(AnimationText::tr(row.label));
  f.width = SpinBox(&dialog, 1, output::kMaxPictureSide, offer.chartSize.width(),
                    AnimationText::tr(" px"));
  f.height = SpinBox(&dialog, 1, output::kMaxPictureSide, offer.chartSize.height(),
                     AnimationText::tr(" px"));
  // The upper bound starts at the GIF limit because the format box opens on its first row, GIF;
  // update then sets the bound for the format shown.
  f.fps = SpinBox(&dialog, 1, output::kMaxGifFps, output::kDefaultFps,
                  AnimationText::tr(" frames a second"));
  f.motion = new QComboBox(&dialog);
  f.turnFrames = SpinBox(&dialog, 2, output::kMaxTurnFrames, DefaultTurnFrames(offer.tmax),
                         AnimationText::tr(" frames"));
  f.summary = new QLabel(&dialog);
  auto* note = new QLabel(
      AnimationText::tr("This chart has no time steps (tmax = 0): a turn of the view animates it."),
      &dialog);
  note->setWordWrap(true);
  // Filled before the connections below, so adding items triggers no update; the explicit call
  // below draws the first summary.
  OfferMotions(f, offer.tmax, note);
  form->addRow(AnimationText::tr("&Format:"), f.format);
  form->addRow(AnimationText::tr("&Width:"), f.width);
  form->addRow(AnimationText::tr("&Height:"), f.height);
  form->addRow(AnimationText::tr("Frame &rate:"), f.fps);
  form->addRow(AnimationText::tr("&Animate:"), f.motion);
  form->addRow(AnimationText::tr("&Turn in:"), f.turnFrames);
  form->addRow(note);
  form->addRow(f.summary);
  auto update = [&f, &offer] {
    FollowFormat(f);
    f.turnFrames->setEnabled(kMotions[f.motion->currentIndex()].turn);
    f.summary->setText(AnimationSummary(ChoiceOf(f), offer.tmax));
  };
  for (QComboBox* box : {f.format, f.motion})
    QObject::connect(box, &QComboBox::currentIndexChanged, &dialog, update);
  for (QSpinBox* box : {f.width, f.height, f.fps, f.turnFrames})
    QObject::connect(box, &QSpinBox::valueChanged, &dialog, update);
  update();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;

  // The dialog is destroyed only on return, so its widgets still hold the accepted values here.
  AnimationChoice chosen = ChoiceOf(f);
  const FormatRow& row = kFormats[f.format->currentIndex()];
  QFileDialog files(owner, title);
  files.setAcceptMode(QFileDialog::AcceptSave);
  files.setNameFilter(AnimationText::tr(row.filter));
  files.setDefaultSuffix(QString::fromLatin1(row.suffix));
  // A cancelled save dialog, or one that returns no file, cancels the whole export.
  if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return false;
  chosen.path = files.selectedFiles().first();
  // A name that asks for another animation format gets that format.
  output::PictureFormat named;
  // A vector format named by the suffix is ignored, and the dialog's format stays.
  if (output::FormatFromPath(chosen.path.toStdString(), &named) &&
      !output::FormatInfo(named).vector)
    chosen.format = named;
  *choice = chosen;
  return true;
}

}  // namespace qurve
