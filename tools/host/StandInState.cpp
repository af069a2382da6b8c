/*
 * Builds the state on first use, gives its model ApplicationKindEntry's address, and never frees
 * it.
 */
#include "tools/host/StandInState.h"

namespace standin {

StandInState::StandInState()
    : model(reinterpret_cast<void*>(&ApplicationKindEntry)) {}

StandInState& State() {
  static StandInState* const state = std::make_unique<StandInState>().release();
  return *state;
}

}  // namespace standin
