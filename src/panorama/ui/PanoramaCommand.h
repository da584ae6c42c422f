#pragma once
// The Panorama command of the Image menu: the open pictures go to the
// panorama window, front window first; Start composes them into a new
// picture in a new window. The source windows never change.
#include <QObject>

class TMainWindowInterface;

class TPanoramaCommand : public QObject {
  Q_OBJECT

 public:
  TPanoramaCommand(TMainWindowInterface& main, QObject* parent = nullptr) : QObject(parent), main_(main) {}
  void Execute();

 private:
  TMainWindowInterface& main_;
};
