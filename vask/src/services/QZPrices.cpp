/*
 * Reads a named price as an integer from the config under "prices.<name>".
 */
#include "vask/services/QZPrices.h"

#include "vask/services/QZConfig.h"

QZ_DEFINE_CLASS(QZPrices, QZObject)
QZ_CLASS_OP(QZPrices, "priceNamed:", priceNamed)

int QZPrices::priceNamed(const std::string& name) {
    return QZConfig::intValueForPath("prices." + name);
}
