#pragma once
// TImageInformationForm: bit depth, size, resolution and memory of a picture.
#include <QDialog>
#include <QString>

#include "image/DIBImage.h"

struct TImageInformation {
  QString BitDepth, Width, Height, Resolution, FullSize;
};
TImageInformation DescribeImage(const TDIBImage& image);

class TImageInformationForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImageInformationForm(const TDIBImage& image, QWidget* parent = nullptr);
  TImageInformation Values;
};
