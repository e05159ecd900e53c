/*
 * Start values of the three tuning values the game may change at run time.
 */
#include "kolv_config.h"

float KOLV_FALL_TIME = 0.125f;
float KOLV_SWITCH_TIME = 0.25f;
unsigned KOLV_ACTIVE_TASKS_COUNT = 2;
