#pragma once
// A timer whose ticks arrive as messages on the user-interface thread.
#include "ui/component.h"

namespace ui {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  // 0 stops the timer; a new period restarts it; the same one leaves it running. Starting
  // a timer the system cannot give raises an error.
  void SetInterval(unsigned interval);
  void SetOnTimer(TNotifyEvent handler);
  bool Running() const { return id_ != 0; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
  void Update();

  bool enabled_ = true;
  unsigned interval_ = 1000;
  TNotifyEvent onTimer_;
  UINT_PTR id_ = 0;
};

}  // namespace ui
