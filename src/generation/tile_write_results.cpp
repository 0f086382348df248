/*
 * A spin-locked list of write ends: WriteFinished appends one and wakes the worker, and Take moves
 * them all out.
 */
#include "generation/tile_write_results.h"

#include "base/spin_lock.h"

void TileWriteResults::WriteFinished(int row, int column, const Result& result) {
  {
    SpinLock lock(m_lock);
    m_ended.push_back({row, column, result});
  }
  // Raised after the lock is released, so a woken worker never spins on it.
  m_wake.Raise();
}

void TileWriteResults::Take(std::vector<WriteResult>* results) {
  SpinLock lock(m_lock);
  results->insert(results->end(), m_ended.begin(), m_ended.end());
  m_ended.clear();
}
