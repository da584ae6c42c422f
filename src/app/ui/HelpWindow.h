#pragma once
// THelpWindow: the program's help pages in a browser window, opened at a
// context number (one anchor per number).
#include <QString>
#include <QWidget>

class QTextBrowser;

// The page and anchor of a context number; the contents page for unknown ones.
QString HelpUrlFor(int context);

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  THelpWindow();
  void ShowContext(int context);
  void ShowContents();
  QTextBrowser* Browser() const { return browser_; }

 private:
  void Present();
  QTextBrowser* browser_;
};
