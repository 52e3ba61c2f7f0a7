// Evaluations off the GUI thread: a formula may loop for ever, and the window
// must stay alive and offer a way out while it runs.
#pragma once

#include <atomic>
#include <functional>

class QWidget;

namespace qurve {

struct EvaluationRunner {
  bool busy = false;                    // a pipeline call is running on the worker thread
  std::atomic<bool>* cancel = nullptr;  // the request the running call honours
  int dialogDelay = 500;                // ms an evaluation runs before the progress dialog shows
};

// Runs `work`, one call into the chart pipeline, on a worker thread that
// starts with the GUI thread's floating-point environment, and returns its
// result. Meanwhile the GUI thread goes on handling events other than user
// input (paints, timers), so the window stays alive; a call that takes longer
// than dialogDelay shows a modal progress dialog owned by `owner` whose
// "Cancel" stops the evaluation at its next backward jump or vertex (it then
// ends with kEvaluationCancelled). Nothing on the GUI thread may call into the
// pipeline while `busy` is set; a call of RunEvaluation itself then runs
// nothing and returns kEvaluationCancelled. Short calls show no dialog.
int RunEvaluation(EvaluationRunner* runner, QWidget* owner, const std::function<int()>& work);

// Asks the call in progress to stop; nothing happens when none runs.
void CancelEvaluation(EvaluationRunner* runner);

}  // namespace qurve
