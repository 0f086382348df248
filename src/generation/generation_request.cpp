/*
 * Submit and SubmitResume share Take, which fills the settings only while idle and then publishes
 * requested. Start moves requested to running by compare-exchange, and Cancel moves only running
 * to cancelling.
 */
#include "generation/generation_request.h"

bool GenerationRequest::Submit(const RequestSettings& settings) { return Take(settings, false, ResumeTarget()); }

bool GenerationRequest::SubmitResume(const ResumeTarget& target, const RequestSettings& settings) {
  return Take(settings, true, target);
}

bool GenerationRequest::Take(const RequestSettings& settings, bool resume, const ResumeTarget& target) {
  // Only the render thread submits, so an idle request stays idle until the
  // state below is stored.
  if (State() != RequestState::kIdle) return false;
  m_settings = settings;
  m_resume = resume;
  m_resumeChosen = target;
  m_progress.SetStopCause("");
  m_state.store(RequestState::kRequested, std::memory_order_release);
  return true;
}

bool GenerationRequest::Start(MapPoint* corner1, MapPoint* corner2) {
  RequestState expected = RequestState::kRequested;
  // A second Start finds the request running and returns false, so only one taker starts it.
  if (!m_state.compare_exchange_strong(expected, RequestState::kRunning, std::memory_order_acq_rel)) return false;
  *corner1 = m_settings.corner1;
  *corner2 = m_settings.corner2;
  m_progress.BeginRequest();
  return true;
}

void GenerationRequest::Cancel() {
  RequestState expected = RequestState::kRunning;
  // In any state but running this changes nothing, yet the worker is still woken.
  m_state.compare_exchange_strong(expected, RequestState::kCancelling, std::memory_order_acq_rel);
  m_wake.Raise();
}
