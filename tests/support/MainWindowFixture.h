#pragma once
// A shown main window over a scratch program folder, with recorded message
// boxes and modal dialogs answered by the test.
#include <QMdiArea>
#include <QtTest>
#include <functional>
#include <typeinfo>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"

// Answers modal dialogs: each handler is given the dialog and returns the
// result; unexpected dialogs are rejected and counted.
struct DialogScript {
  std::deque<std::function<int(QDialog&)>> handlers;
  std::vector<QString> seen;  // window titles, in order
  DialogScript() {
    SetModalRunner([this](QDialog& d) {
      seen.push_back(d.windowTitle());
      if (handlers.empty()) return int(QDialog::Rejected);
      auto h = std::move(handlers.front());
      handlers.pop_front();
      return h(d);
    });
  }
  ~DialogScript() { SetModalRunner({}); }
};

struct MainWindowFixture {
  TempDir dir;
  FakeMessageBoxes boxes;
  DialogScript dialogs;
  TfrmMDIParent w;
  explicit MainWindowFixture(QSize area = QSize(1000, 800)) : w(dir.Path(), &boxes) {
    w.Config().ShowTipsAtStartup = false;
    w.show();
    const QSize now = w.MdiArea()->viewport()->size();
    w.resize(w.size() + area - now);
    QCoreApplication::processEvents();
  }
  TfrmMDIChild* Open(int width, int height, uint32_t seed = 1) {
    static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    return w.Windows().CreateNewImageWindow(PatternImage(width, height, seed), white, black);
  }
};
