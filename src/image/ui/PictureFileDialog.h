#pragma once
// The open and save dialogs for pictures: the program's filter, start folder
// and filter index, and a preview of the picture under the cursor.
#include <QFileDialog>

class QLabel;

class TPictureFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  enum Kind { Open, Save };
  // folder: where to start; filterIndex: 1-based, as the settings keep it.
  TPictureFileDialog(Kind kind, const QString& folder, int filterIndex, QWidget* parent = nullptr);

  static QStringList Filters();
  // 1-based index of the selected filter.
  int FilterIndex() const;
  QString ChosenFile() const;

  QLabel* Preview() const { return preview_; }
  void ShowPreview(const QString& path);

 private:
  QLabel* preview_;
};
