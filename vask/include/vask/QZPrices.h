// Prices by name: the configuration value "prices.<name>"
// ("diamondBallScore" reads "prices.diamondBallScore"); 0 when absent.
#pragma once

#include <string>

#include "vask/QZObject.h"
#include "vask/QZRegistry.h"

class QZPrices : public QZObject {
    QZ_DECLARE_CLASS(QZPrices)
public:
    static int priceNamed(const std::string& name);
};
