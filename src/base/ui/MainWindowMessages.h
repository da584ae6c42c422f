#pragma once
// The main window's own messages, posted as events. The numbers are fixed:
// recorded examples carry them.
#include <QEvent>
#include <cstdint>

constexpr QEvent::Type msgSwitchToolMode = static_cast<QEvent::Type>(QEvent::User + 0x0498);
constexpr QEvent::Type msgAddColor = static_cast<QEvent::Type>(QEvent::User + 0x049A);
constexpr QEvent::Type msgSaveImageWindow = static_cast<QEvent::Type>(QEvent::User + 0x049C);
constexpr QEvent::Type msgRecorder049E = static_cast<QEvent::Type>(QEvent::User + 0x049E);
constexpr QEvent::Type msgRecorder04A0 = static_cast<QEvent::Type>(QEvent::User + 0x04A0);
constexpr QEvent::Type msgRecorder04A1 = static_cast<QEvent::Type>(QEvent::User + 0x04A1);
constexpr QEvent::Type msgStartupChecks = static_cast<QEvent::Type>(QEvent::User + 0x04A3);

// The window-message number a posted event stands for ($0498 ...).
constexpr int MessageNumber(QEvent::Type type) { return static_cast<int>(type) - QEvent::User; }

class TMainWindowMessage : public QEvent {
 public:
  TMainWindowMessage(QEvent::Type type, intptr_t lParam = 0) : QEvent(type), LParam(lParam) {}
  intptr_t LParam;
  intptr_t Result = 0;  // answer of a message sent (not posted), as SendMessage returns one
};
