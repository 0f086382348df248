#include "app/game_steps.h"

ApplicationSteps GameSteps() {
  ApplicationSteps steps;
  return steps;
}
