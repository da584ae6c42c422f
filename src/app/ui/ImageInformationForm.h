#pragma once
// TImageInformationForm: bit depth, size, resolution and memory of a picture.
#include <QDialog>
#include <QString>

#include "image/DIBImage.h"

struct TImageInformation {
  QString BitDepth, Width, Height, Resolution, FullSize;
  QString Source;  // how the file's picture was brought to 24 bits; empty when it needed nothing
};
TImageInformation DescribeImage(const TDIBImage& image);

class TImageInformationForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImageInformationForm(const TDIBImage& image, QWidget* parent = nullptr);
  TImageInformation Values;
};
