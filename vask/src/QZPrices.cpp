/*
 * Looks up each named price as the integer config value under "prices.".
 */
#include "vask/QZPrices.h"

#include "vask/QZConfig.h"

QZ_DEFINE_CLASS(QZPrices, QZObject)
QZ_CLASS_OP(QZPrices, "priceNamed:", priceNamed)

int QZPrices::priceNamed(const std::string& name) {
    return QZConfig::intValueForPath("prices." + name);
}
