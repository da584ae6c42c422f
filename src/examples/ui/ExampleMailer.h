#pragma once
// TExampleMailer: sends an example by mail through `xdg-email`, which opens
// the user's mail program with a new message (subject and attachments set;
// the user adds the recipients and sends). The command runs in the
// background: the window stays responsive, and its end is reported by
// signal.
#include <QObject>
#include <QString>

#include "base/MessageBoxes.h"
#include "examples/ShowCom.h"

class TExampleMailer : public QObject {
  Q_OBJECT

 public:
  explicit TExampleMailer(TMessageBoxes& boxes, QObject* parent = nullptr);

  // The full path of `xdg-email` on PATH; empty when the mail service is
  // not available.
  static QString MailProgram();

  // Without the command, says "EMail service is not available on your
  // computer." and returns false. Otherwise starts it with the example's
  // subject and attachments and returns true; a failed start or a non-zero
  // exit then says "Can't send mail.".
  bool Send(const TShowList& example);

  // Commands started and not yet finished.
  int Running() const { return running_; }

 signals:
  // One started send ended; ok: it exited with 0.
  void Finished(bool ok);

 private:
  void Ended(bool ok);
  TMessageBoxes& boxes_;
  int running_ = 0;
};
