// The Export Animation dialog: format, picture size, frame rate, and what
// moves (the time steps, a turn of the view, or both at once), then the
// file's name.
#pragma once

#include <QSize>
#include <QString>
#include <cstdint>

#include "output/animation.h"
#include "output/picture_file.h"

class QWidget;

namespace qurve {

// What the dialog starts from: the chart view's size and the chart's time
// length (0: no time steps, so only a turn animates it).
struct AnimationOffer {
  QSize chartSize;
  int32_t tmax = 0;
};

// What the user chose. turnFrames 0: the view stays; stepTime false: every
// frame at the time step shown.
struct AnimationChoice {
  QString path;
  output::PictureFormat format = output::PictureFormat::kGif;
  QSize size;
  int fps = output::kDefaultFps;
  int32_t turnFrames = 0;
  bool stepTime = true;
};

// What moves in an animation, in the order the dialog offers it.
enum class AnimationMotion { kTime, kTurn, kTimeAndTurn };

// The turn's frames the dialog proposes: one turn over one pass of the
// time steps when there are some, else four seconds at 25 frames a second.
int32_t DefaultTurnFrames(int32_t tmax);

// The frames and the seconds an animation of this choice lasts, for the
// dialog's summary ("41 frames, 1.64 s").
QString AnimationSummary(const AnimationChoice& choice, int32_t tmax);

// Asks for the animation, then for the file; false when cancelled.
bool AskAnimation(QWidget* owner, const AnimationOffer& offer, AnimationChoice* choice);

}  // namespace qurve
