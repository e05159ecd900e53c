// Prices by name: the configuration value "prices.<name>"
// ("diamondBallScore" reads "prices.diamondBallScore"); 0 when absent.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZPrices : public QZObject {
    QZ_DECLARE_CLASS(QZPrices)
public:
    static int priceNamed(const std::string& name);
};
