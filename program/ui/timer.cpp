/*
 * Runs timers that belong to no window. The setters lead to Update, which kills the old system
 * timer and starts another only when enabled with a nonzero interval and a handler; Tick finds the
 * object through a table keyed by timer id.
 */
#include "ui/timer.h"

#include <map>

#include "ui/application.h"

namespace ui {

namespace {

std::map<UINT_PTR, TTimer*>& timers() {
  static std::map<UINT_PTR, TTimer*> table;
  return table;
}

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  // Cleared first, so that Update only kills and unregisters, and cannot throw here.
  enabled_ = false;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(unsigned interval) {
  if (interval_ == interval) return;
  interval_ = interval;
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TTimer::Update() {
  if (id_) {
    KillTimer(nullptr, id_);
    timers().erase(id_);
    id_ = 0;
  }
  if (enabled_ && interval_ > 0 && onTimer_) {
    id_ = SetTimer(nullptr, 0, interval_, Tick);
    // The system is out of timers: whoever asked for this one learns it.
    if (!id_) throw Exception("タイマーを作成できません");
    timers()[id_] = this;
  }
}

void CALLBACK TTimer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = timers().find(id);
  // KillTimer leaves ticks already queued, so one may arrive after its id was erased.
  if (it == timers().end()) return;
  TTimer* timer = it->second;
  SafeCall([&] { fire(timer->onTimer_, timer); });
}

}  // namespace ui
