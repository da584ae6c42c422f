// Timing of playback: pointer glides against their nominal time (steps ×
// interval) and the blocking wait against the clock and the processor.
// Runs on an offscreen screen wide enough for a 1000-pixel glide. The bounds
// are loose enough for a loaded machine; the measured ratios are printed
// (docs/examples.md keeps them).
#include <QtTest>
#include <cmath>
#include <ctime>

#include "MainWindowFixture.h"
#include "app/ui/ExampleCommands.h"
#include "examples/ui/ExampleEngine.h"

namespace {
double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
}  // namespace

class PlaybackTimingTest : public QObject {
  Q_OBJECT

 private slots:
  void glidesKeepTheirPace() {
    MainWindowFixture f(QSize(600, 300));
    QApplication::setActiveWindow(&f.w);
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QVERIFY(f.w.screen()->geometry().width() >= 1200);
    TExampleEngine& engine = f.w.Examples().Engine();
    for (int speed : {1, 2, 7, 20}) {
      TShowList& list = f.w.Examples().Show();
      list.Reset();
      list.Settings = MakeSettingsSnapshot(f.w.Config(), f.w.Collection());
      TShowCmdMouse m;
      m.Action = saMouseMove;
      m.Anchor = snDialog;  // no dialog: the point as stored
      m.X = 1100;
      m.Y = 100;
      list.AddMouse(m);
      f.w.Config().ExampleSpeed = speed;
      QElapsedTimer t;
      // A plain event loop, as the program runs: QTest's waits sleep 10 ms
      // between their turns.
      QEventLoop loop;
      QObject::connect(&engine, &TExampleEngine::Stopped, &loop, &QEventLoop::quit);
      QTimer::singleShot(10000, &loop, &QEventLoop::quit);
      QVERIFY(engine.StartExample(false));
      engine.Injector().SetPos(QPoint(100, m.Y), false);
      t.start();
      loop.exec();
      QVERIFY(!engine.PlayingExample());
      const double elapsed = t.nsecsElapsed() / 1e6;
      QCOMPARE(engine.Injector().Pos(), QPoint(1100, m.Y));
      const int step = std::max(speed, 2);
      const double nominal = std::ceil(1000.0 / step) * GlideInterval(speed);
      qInfo("glide 1000 px at speed %d: %.1f ms, nominal %.0f ms, ratio %.3f", speed, elapsed, nominal,
            elapsed / nominal);
      QVERIFY2(elapsed / nominal <= 1.5, qPrintable(QString::number(elapsed / nominal)));
    }
  }

  void delayBlocksWithoutSpinning() {
    QElapsedTimer t;
    const double cpu0 = CpuMs();
    t.start();
    TExampleEngine::Delay(2000);
    const double wall = t.nsecsElapsed() / 1e6, cpu = CpuMs() - cpu0;
    qInfo("Delay(2000): %.2f ms, processor %.3f ms (%.3f %%)", wall, cpu, 100 * cpu / wall);
    QVERIFY(wall >= 2000);
    QVERIFY(wall <= 2100);
    QVERIFY(cpu < 0.02 * wall);
    // outside the editor's range: limited, never a day-long freeze
    t.restart();
    TExampleEngine::Delay(-5);
    QVERIFY(t.elapsed() < 50);
  }
};

int main(int argc, char** argv) {
  // A screen of 1600 × 1200 when offscreen (the default one is 800 wide).
  QTemporaryFile config;
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && config.open()) {
    config.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1200,
                     "logicalDpi": 96, "logicalBpp": 32, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
  }
  QApplication app(argc, argv);
  PlaybackTimingTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "PlaybackTimingTest.moc"
