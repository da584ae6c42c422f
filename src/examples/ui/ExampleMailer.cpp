/*
 * Runs the desktop's mail command as a child process and follows it to its end. Send starts it and
 * returns without waiting; the process's signals later lead to Ended, which keeps the running
 * count, reports a failure and emits Finished.
 */
#include "examples/ui/ExampleMailer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "examples/ExampleMail.h"

TExampleMailer::TExampleMailer(TMessageBoxes& boxes, QObject* parent) : QObject(parent), boxes_(boxes) {}

QString TExampleMailer::MailProgram() { return QStandardPaths::findExecutable(QString::fromLatin1(MailCommand)); }

bool TExampleMailer::Send(const TShowList& example) {
  const QString program = MailProgram();
  if (program.isEmpty()) {
    boxes_.ShowInformation("EMail service is not available on your computer.");
    return false;
  }
  QStringList args;
  for (const std::string& a : MailArguments(example)) args << QString::fromStdString(a);

  auto* process = new QProcess(this);
  // Nothing to read from us; what the script prints goes nowhere, its
  // complaints to our error output.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    // A command that never started sends no finished signal.
    if (error != QProcess::FailedToStart) return;
    // Deferred, since the process is still emitting this signal.
    process->deleteLater();
    Ended(false);
  });
  connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
    process->deleteLater();
    // A crash also ends here, as CrashExit, and so fails whatever the exit code; the error handler
    // above ignores it, which keeps it to one Ended per start.
    Ended(status == QProcess::NormalExit && exitCode == 0);
  });
  // Counted before start, which may report a failure from within the call: Ended would then take 0
  // to -1.
  ++running_;
  process->start(program, args);
  return true;
}

void TExampleMailer::Ended(bool ok) {
  --running_;
  if (!ok) boxes_.ShowError("Can't send mail.");
  emit Finished(ok);
}
