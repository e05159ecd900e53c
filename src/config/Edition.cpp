/*
 * Defines the edition flag, which starts out set.
 */
#include "config/Edition.h"

bool PORTALS_VERSION = true;
