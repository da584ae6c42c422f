#include <QApplication>

#include "base/ProgramPaths.h"
#include "app/ui/MDIParent.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TfrmMDIParent window(ProgramFolder());
  window.ShowAsConfigured();
  return app.exec();
}
