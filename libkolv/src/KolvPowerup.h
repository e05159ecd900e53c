// One self-filling power-up ("hammer", "remcolor" or "rocket"), bound to the
// player's resource of its name with an "s" added. While the selected player
// owns none, play time and removed balls fill it; a full power-up gives the
// player one, starts again from 0 and tells the running board's delegate
// `powerupReady:`.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDictionary;
class QZNumberDataSource;
class QZStringDataSource;

class KolvPowerup : public QZObject {
    QZ_DECLARE_CLASS(KolvPowerup)
public:
    static constexpr float kDefaultFillTime = 60.0f;
    static constexpr float kDefaultSpeedUp = 1.0f;

    // No name, fill time 60 s, speed-up 1 s per ball, fill 0, "unavailable",
    // "disabled".
    KolvPowerup();
    // Keeps the name and the operation name, follows the player's amount of
    // the plural resource (subscribed to the user manager) and reads it now.
    KolvPowerup(std::string name, std::string selector);
    // The same, then "fillTime" and "speedUp" from the configuration
    // dictionary where present. A fill time that is no number, or 0 or
    // below, keeps the default (with a log line).
    KolvPowerup(std::string name, std::string selector, const QZDictionary* config);
    ~KolvPowerup() override;

    static QZRef<KolvPowerup> powerupWithNameSelectorConfig(std::string name, std::string selector,
                                                            const QZDictionary* config);

    // Reads the selected player's amount of the plural resource into count,
    // and "available" or "unavailable" into availableState.
    void notifyUserChange(QZObject* ignored);
    // Fills by seconds of play, unless the player owns one.
    void fillFor(float seconds);
    // Fills by one removed ball (speedUp seconds), unless the player owns one.
    void speedUpFill();
    // Gives the player one, empties the fill and tells the board's delegate.
    void handleFilled();
    void reset();
    // Sets the fill as given (no check against 1).
    void setFill(float fill);

    const std::string& name() const { return name_; }
    const std::string& selector() const { return selector_; }
    const std::string& pluralName() const { return pluralName_; }
    float fillTime() const { return fillTime_; }
    float speedUp() const { return speedUp_; }
    float fill() const { return fill_; }
    QZNumberDataSource* progress() const { return progress_.get(); }
    QZNumberDataSource* count() const { return count_.get(); }
    QZStringDataSource* availableState() const { return availableState_.get(); }
    QZStringDataSource* enabledState() const { return enabledState_.get(); }

private:
    void addFill(float amount);

    std::string name_;
    std::string selector_;
    float fillTime_ = kDefaultFillTime;
    float speedUp_ = kDefaultSpeedUp;
    float fill_ = 0.0f;
    QZRef<QZNumberDataSource> progress_;
    QZRef<QZNumberDataSource> count_;
    QZRef<QZStringDataSource> availableState_;
    QZRef<QZStringDataSource> enabledState_;
    std::string pluralName_;
    bool subscribed_ = false;
};
