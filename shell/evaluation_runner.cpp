#include "shell/evaluation_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <cfenv>
#include <memory>
#include <system_error>
#include <thread>

#include "qurve_version.h"
#include "runtime/executor.h"
#include "runtime/status.h"

namespace qurve {

namespace {

struct WorkerRun {
  std::atomic<bool> finished{false};
  int result = kOk;
};

// Any event posted to the application ends the GUI thread's wait for events.
void WakeGuiThread() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

// A busy indicator with "Cancel". Cancel leaves the dialog up (and the
// window blocked) until the worker has actually stopped.
std::unique_ptr<QProgressDialog> ShowProgressDialog(QWidget* owner, EvaluationRunner* runner) {
  auto dialog = std::make_unique<QProgressDialog>(
      QCoreApplication::translate("EvaluationRunner", "Evaluating the formula..."),
      QCoreApplication::translate("EvaluationRunner", "Cancel"), 0, 0, owner);
  dialog->setObjectName(QStringLiteral("evaluationProgress"));
  dialog->setWindowTitle(QCoreApplication::translate("EvaluationRunner", QURVE_PRODUCT_NAME));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  dialog->setMinimumDuration(0);
  QObject::disconnect(dialog.get(), &QProgressDialog::canceled, dialog.get(),
                      &QProgressDialog::cancel);
  QObject::connect(
      dialog.get(), &QProgressDialog::canceled, dialog.get(), [runner, d = dialog.get()] {
        d->setLabelText(QCoreApplication::translate("EvaluationRunner", "Cancelling..."));
        CancelEvaluation(runner);
      });
  dialog->show();
  return dialog;
}

// Handles events until the worker is done. User input waits (it is
// delivered afterwards) while no dialog is up; once the modal dialog shows,
// input reaches the dialog only.
void WaitForWorker(EvaluationRunner* runner, QWidget* owner, const WorkerRun& run) {
  bool dialogDue = false;
  QTimer dialogTimer;
  dialogTimer.setSingleShot(true);
  QObject::connect(&dialogTimer, &QTimer::timeout, [&dialogDue] { dialogDue = true; });
  dialogTimer.start(runner->dialogDelay);
  std::unique_ptr<QProgressDialog> dialog;
  QPointer<QWidget> activeBefore;
  while (!run.finished.load(std::memory_order_acquire)) {
    if (dialogDue && !dialog) {
      activeBefore = QApplication::activeWindow();
      dialog = ShowProgressDialog(owner, runner);
    }
    QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
    if (!dialog || !dialog->isVisible()) flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
  }
  // The window that was active gets activation back from the dialog: the
  // animation pauses while the main window is inactive.
  if (dialog) {
    dialog->hide();
    if (activeBefore) activeBefore->activateWindow();
  }
}

}  // namespace

int RunEvaluation(EvaluationRunner* runner, QWidget* owner, const std::function<int()>& work) {
  if (runner->busy) return kEvaluationCancelled;
  runner->busy = true;
  if (runner->cancel)
    runner->cancel->store(false);  // a request belongs to the call it was made for
  // The worker computes exactly as the GUI thread would have.
  std::fenv_t environment;
  std::fegetenv(&environment);
  WorkerRun run;
  std::thread worker;
  try {
    worker = std::thread([&] {
      std::fesetenv(&environment);
      run.result = work();
      run.finished.store(true, std::memory_order_release);
      WakeGuiThread();
    });
  } catch (const std::system_error&) {
    // No thread to be had: evaluate here, as before there were workers.
  }
  if (worker.joinable()) {
    WaitForWorker(runner, owner, run);
    worker.join();
  } else {
    run.result = work();
  }
  if (runner->cancel) runner->cancel->store(false);
  runner->busy = false;
  return run.result;
}

void CancelEvaluation(EvaluationRunner* runner) {
  if (runner->busy && runner->cancel) runner->cancel->store(true);
}

}  // namespace qurve
