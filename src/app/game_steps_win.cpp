#include "app/game_steps.h"

ApplicationSteps GameSteps() {
  ApplicationSteps steps;
  steps.generateLevel = [](Application& application, float corner1X, float corner1Y, float corner2X,
                           float corner2Y) { application.GenerationRun(corner1X, corner1Y, corner2X, corner2Y); };
  return steps;
}
