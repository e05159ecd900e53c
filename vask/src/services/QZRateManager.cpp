/*
 * Answers a rating request only by writing a log line.
 */
#include "vask/services/QZRateManager.h"

#include "vask/core/QZLog.h"

QZ_DEFINE_CLASS(QZRateManager, QZObject)
QZ_CLASS_OP(QZRateManager, "rate", rate)

void QZRateManager::rate() { QZLog("QZRateManager: rate asked; there is no rating service"); }
