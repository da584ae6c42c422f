#include "examples/Recording.h"

#include <variant>

namespace {

TShowCmdMouse* LastMouse(const TShowList& list) {
  if (list.Count() == 0) return nullptr;
  return std::get_if<TShowCmdMouse>(list.Items(list.Count() - 1));
}

const TShowCmdMouse* MouseAt(const TShowList& list, int index) {
  if (index < 0 || index >= list.Count()) return nullptr;
  return std::get_if<TShowCmdMouse>(list.Items(index));
}

bool IsClientMouseMessage(TRecordedMessage m) {
  return (m >= rmLButtonDown && m <= rmRButtonDblClk) || m == rmMouseMove;
}

bool SamePlace(const TShowCmdMouse& a, const TShowCmdMouse& b) {
  return a.Anchor == b.Anchor && a.X == b.X && a.Y == b.Y && a.WindowNumber == b.WindowNumber;
}

// The command at index is a mouse command with action at the template's place.
bool IsAt(const TShowList& list, int index, uint8_t action, const TShowCmdMouse& place) {
  const TShowCmdMouse* m = MouseAt(list, index);
  return m && m->Action == action && SamePlace(*m, place);
}

bool IsDelay(const TShowList& list, int index) {
  return index >= 0 && index < list.Count() && CommandKind(*list.Items(index)) == ckDelay;
}

// Where playback puts the point a relative command adds to: the last mouse
// command that is not relative, else command 0; the screen origin when that
// is no mouse command or itself relative.
TPoint RelativeBasePoint(const TShowList& list, const TPlaybackGeometry& g) {
  int base = 0;
  for (int i = list.Count() - 1; i >= 0; --i)
    if (const TShowCmdMouse* m = MouseAt(list, i); m && m->Anchor != snRelative) {
      base = i;
      break;
    }
  const TShowCmdMouse* m = MouseAt(list, base);
  if (!m || m->Anchor == snRelative) return {0, 0};
  return CommandScreenPoint(list, base, g).value_or(TPoint{0, 0});
}

}  // namespace

TShowCmdMouse LocateAnchor(const TShowList& list, const TRecordingGeometry& g, TPoint p, const TRecordedEvent& e,
                           uint8_t preset) {
  TShowCmdMouse m;
  m.WindowNumber = e.Window;
  uint8_t anchor = preset;
  const TActiveForm form = g.ActiveForm();
  if (anchor == snNone && form == afDialog) anchor = snDialog;
  if (form == afPanorama) anchor = snPanorama;
  if (anchor == snNone && e.Window != -1 && e.OnImageWindow) {
    if (e.Message == rmNcLButtonDown)
      anchor = e.HitTest == htMinButton || e.HitTest == htMaxButton || e.HitTest == htClose ? snChildTopRight
                                                                                           : snChildTopLeft;
    else
      anchor = IsClientMouseMessage(e.Message) ? snChildImage : snChildTopLeft;
  }
  TPoint controlPoint;
  if (anchor == snNone) {
    for (int a = FirstControlAnchor; a <= LastControlAnchor && anchor == snNone; ++a) {
      const std::optional<TRect> r = g.ControlRect(a);
      if (!r) continue;
      // The image operation's list belongs to its combo box: points in it
      // are the combo box's, even outside its rectangle.
      if (r->Contains(p.X, p.Y) || (a == snImageOperation && g.ImageOperationListShown())) {
        anchor = static_cast<uint8_t>(a);
        controlPoint = {p.X - r->Left, p.Y - r->Top};
      }
    }
  }
  if (anchor == snNone) anchor = p.Y < g.LowPanelTop() ? snTopLeft : snBottomLeft;

  m.ScaleX = m.ScaleY = 1;
  const auto fallback = [&] {
    const TRect main = g.MainWindowRect();
    anchor = snTopLeft;
    m.X = p.X - main.Left;
    m.Y = p.Y - main.Top;
  };
  switch (anchor) {
    case snTopLeft:
    case snBottomLeft: {
      const TRect main = g.MainWindowRect();
      m.X = p.X - main.Left;
      m.Y = p.Y - (anchor == snTopLeft ? main.Top : main.Bottom);
      break;
    }
    case snDialog:
      if (const auto d = g.DialogRect())
        m.X = p.X - d->Left, m.Y = p.Y - d->Top;
      else
        m.X = p.X, m.Y = p.Y;
      break;
    case snChildImage:
      if (const auto i = g.ScreenToImage(e.Window, p)) {
        m.X = i->X, m.Y = i->Y;
        m.ScaleX = m.ScaleY = 0;
      } else {
        fallback();
      }
      break;
    case snRelative: {
      const TPoint base = RelativeBasePoint(list, g);
      m.X = p.X - base.X;
      m.Y = p.Y - base.Y;
      break;
    }
    case snChildTopLeft:
    case snChildTopRight:
      if (const auto c = g.ChildRect(e.Window)) {
        m.X = p.X - (anchor == snChildTopLeft ? c->Left : c->Right);
        m.Y = p.Y - c->Top;
      } else {
        fallback();
      }
      break;
    case snPanorama:
      if (!g.PanoramaPointToAnchor(p, m)) fallback();
      break;
    default:  // a control
      m.X = controlPoint.X;
      m.Y = controlPoint.Y;
      break;
  }
  m.Anchor = anchor;
  return m;
}

void TRecordingRules::Record(TShowList& list, const TRecordedEvent& e, const TRecordingGeometry& g) {
  const auto locate = [&](uint8_t preset = snNone) { return LocateAnchor(list, g, e.Pointer, e, preset); };
  const auto add = [&](const TShowCmdMouse& t, uint8_t action) {
    TShowCmdMouse c = t;
    c.Action = action;
    list.AddMouse(c);
  };
  const auto delay = [&] { list.AddDelay(ClickDelay); };

  switch (e.Message) {
    case rmNcMouseMove:
      if (!CaptionMoveStarted) return;
      CaptionMoveStarted = false;
      add(locate(snTopLeft), saMoveWindow);
      return;

    case rmNcLButtonDown: {
      const TShowCmdMouse t = locate();
      if (e.OnMainWindow) {
        add(t, saMouseMove), add(t, saLButtonDown), delay();
      } else if (e.HitTest == htCaption) {
        add(t, saMouseMove);
        CaptionMoveStarted = true;
      } else if (e.HitTest == htMinButton || e.HitTest == htMaxButton || e.HitTest == htClose) {
        add(t, saMouseMove), add(t, saLButtonClick), delay();
      }
      return;
    }

    case rmLButtonUp:
    case rmNcLButtonUp:
    case rmRButtonUp:
    case rmNcRButtonUp: {
      const bool left = e.Message == rmLButtonUp || e.Message == rmNcLButtonUp;
      const TShowCmdMouse t = locate();
      TShowCmdMouse* last = LastMouse(list);
      if (last && last->X == t.X && last->Y == t.Y) {
        // A double click stays one: its release only ends it.
        if (last->Action != saLButtonDblClk && last->Action != saRButtonDblClk)
          last->Action = left ? saLButtonClick : saRButtonClick;
      } else {
        add(t, saMouseMove), add(t, left ? saLButtonUp : saRButtonUp);
      }
      delay();
      return;
    }

    case rmLButtonDown:
    case rmNcRButtonDown:
    case rmRButtonDown: {
      const TShowCmdMouse t = locate();
      add(t, saMouseMove), add(t, e.Message == rmLButtonDown ? saLButtonDown : saRButtonDown);
      return;
    }

    case rmLButtonDblClk:
    case rmNcLButtonDblClk:
    case rmRButtonDblClk:
    case rmNcRButtonDblClk: {
      const bool left = e.Message == rmLButtonDblClk || e.Message == rmNcLButtonDblClk;
      const TShowCmdMouse t = locate();
      const int n = list.Count();
      // The double click takes the place of the presses it is made of: a
      // second press already recorded at this place, and the first click
      // with its delay. Played, it is one double click again.
      if (IsAt(list, n - 1, left ? saLButtonDown : saRButtonDown, t) && IsAt(list, n - 2, saMouseMove, t)) {
        list.Delete(n - 1);
        list.Delete(n - 2);
      }
      const int k = list.Count();
      if (IsDelay(list, k - 1) && IsAt(list, k - 2, left ? saLButtonClick : saRButtonClick, t) &&
          IsAt(list, k - 3, saMouseMove, t)) {
        list.Delete(k - 1);
        list.Delete(k - 2);
        list.Delete(k - 3);
      }
      add(t, saMouseMove), add(t, left ? saLButtonDblClk : saRButtonDblClk);
      return;
    }

    case rmMouseMove: {
      // A release the recorder did not see (it happened outside the
      // program's windows).
      const TShowCmdMouse* last = LastMouse(list);
      if (!last || last->Action != saLButtonDown || e.LeftButtonHeld) return;
      const TShowCmdMouse t = locate();
      add(t, saMouseMove), add(t, saLButtonUp), delay();
      return;
    }

    case rmMenuCommand: {
      const TShowCmdMouse t = locate();
      add(t, saMouseMove), add(t, saLButtonClick), delay();
      return;
    }
    case rmMenuSelect:
      add(locate(), saMouseMove);
      return;
    case rmPopupCommand: {
      const TShowCmdMouse t = locate(snRelative);
      add(t, saMouseMove), add(t, saLButtonClick), delay();
      return;
    }
  }
}

void DeleteInvokingClick(TShowList& list) {
  while (list.Count() > 0) {
    const int last = list.Count() - 1;
    // A picture opened before is a step of the example, never the click
    // that invoked this command: one started without a recorded click
    // (from the program itself) must not take it away.
    if (CommandKind(*list.Items(last)) == ckOpenFile) return;
    const TShowCmdMouse* m = MouseAt(list, last);
    const bool click = m && (m->Action == saLButtonDown || m->Action == saLButtonClick);
    list.Delete(last);
    if (click) return;
  }
}
