// The scene that creates the first player ("data/scenes/welcome.sg.xml",
// loaded when the scene is shown: a load holds the scene, which its
// constructor cannot allow yet). On entering it proposes the system user's name (only the characters the
// name field's font can draw) in the engine's player form and shows the form
// (state "add_first_user"); once the form has added the player, the player
// gets the initial resources and the first part opens.
#pragma once

#include "vask/scene/QZScene.h"

class WelcomeScene : public QZScene {
    QZ_DECLARE_CLASS(WelcomeScene)
public:
    static constexpr const char* kSceneFile = "data/scenes/welcome.sg.xml";
    static constexpr const char* kNameInput = "first_username_input";
    static constexpr const char* kFormState = "add_first_user";

    WelcomeScene();
    void onEnterStage() override;
    // The player form added the player.
    void userAdded() override;
    // The system user's name as the name field's font can draw it; empty
    // without the field or a drawable character.
    std::string proposedName() const;
};
