#pragma once
#include "app/application.h"

// The game components at the Application's joining positions.
ApplicationSteps GameSteps();
