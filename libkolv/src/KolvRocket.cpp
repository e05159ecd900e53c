/*
 * Defines the class record for KolvRocket, with QZObject as its base; all of its behaviour is
 * inline in the header.
 */
#include "KolvRocket.h"

QZ_DEFINE_CLASS(KolvRocket, QZObject)
